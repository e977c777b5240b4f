#include "Fondamenta/Difetti.hpp"

#include <cerrno>
#include <exception>
#include <utility>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"

namespace fondamenta {

namespace {
const Registro& registro() {
  static const Registro r("impostazioni");
  return r;
}
}  // namespace

std::optional<nlohmann::json> Difetti::grezzo(std::string_view nome) const {
  std::lock_guard lock(m_);
  const auto it = valori_.find(nome);
  if (it == valori_.end()) return std::nullopt;
  return *it;
}

nlohmann::json Difetti::tutto() const {
  std::lock_guard lock(m_);
  return valori_;
}

void Difetti::sostituisciTutto(nlohmann::json valori) {
  std::lock_guard lock(m_);
  valori_ = std::move(valori);
}

Sottoscrizione Difetti::osserva(std::string_view nome, std::function<void()> f) {
  std::lock_guard lock(m_);
  auto it = segnali_.find(nome);
  if (it == segnali_.end()) it = segnali_.emplace(std::string(nome), std::make_unique<Segnale<>>()).first;
  return it->second->collega(std::move(f));
}

void Difetti::cambia(const std::string& nome, std::optional<nlohmann::json> nuovo) {
  Segnale<>* segnale = nullptr;
  {
    std::lock_guard lock(m_);
    const auto it = valori_.find(nome);
    if (it == valori_.end() ? !nuovo : (nuovo && *it == *nuovo)) return;
    if (nuovo) valori_[nome] = std::move(*nuovo);
    else valori_.erase(it);
    persisti(valori_);
    if (auto s = segnali_.find(nome); s != segnali_.end()) segnale = s->second.get();
  }
  // Signals live as long as the store, so the pointer stays valid outside the lock.
  if (segnale) segnale->emetti();
  annunciaSalvataggio();
}

void Difetti::annunciaSalvataggio() {
  bool cambiato;
  {
    std::lock_guard lock(m_);
    cambiato = std::exchange(salvataggioCambiato_, false);
  }
  if (cambiato) salvataggio_.emetti();
}

DifettiMemoria::DifettiMemoria(nlohmann::json iniziali) {
  if (iniziali.is_object()) sostituisciTutto(std::move(iniziali));
}

std::filesystem::path DifettiFile::percorsoPredefinito() { return Percorsi::configurazione() / "impostazioni.json"; }

DifettiFile::DifettiFile(std::filesystem::path percorso) : percorso_(std::move(percorso)) {
  FileAtomico::togliProvvisori(percorso_);
  try {
    const auto testo = FileAtomico::leggiSePresente(percorso_);
    if (!testo) return;
    auto valori = Json::analizza(*testo);
    if (!valori.is_object()) throw ErroreJson("Il file delle impostazioni non contiene un oggetto JSON.");
    sostituisciTutto(std::move(valori));
    return;
  } catch (const Errore& e) {
    registro().errore("impostazioni illeggibili, si riparte dai valori predefiniti: {}", e.descrizione());
  }
  // Kept aside for the user, never overwritten.
  try {
    const auto spostato = FileAtomico::spostaDaParte(percorso_);
    registro().notice("file delle impostazioni illeggibile spostato in {}", spostato.string());
  } catch (const Errore& e) {
    bloccato_ = true;
    registro().errore("{}; le modifiche non saranno salvate finché resta al suo posto", e.descrizione());
  }
}

DifettiFile::~DifettiFile() {
  try {
    salva();
  } catch (const Errore& e) {
    registro().errore("impostazioni non salvate: {}", e.descrizione());
  }
}

void DifettiFile::persisti(const nlohmann::json& valori) {
  try {
    scrivi(valori);
    daScrivere_ = false;
    segnaNonSalvato(std::nullopt);
  } catch (const Errore& e) {
    daScrivere_ = true;
    registro().errore("impostazioni non salvate: {}", e.descrizione());
    segnaNonSalvato(e.descrizione());
  }
}

void DifettiFile::salva() {
  std::exception_ptr errore;
  {
    std::lock_guard lock(mutex());
    if (!daScrivere_) return;
    try {
      scrivi(valori());
      daScrivere_ = false;
      segnaNonSalvato(std::nullopt);
    } catch (const Errore& e) {
      segnaNonSalvato(e.descrizione());
      errore = std::current_exception();
    }
  }
  annunciaSalvataggio();
  if (errore) std::rethrow_exception(errore);
}

std::optional<std::string> DifettiFile::nonSalvato() const {
  std::lock_guard lock(mutex());
  return nonSalvato_;
}

// With the lock held.
void DifettiFile::segnaNonSalvato(std::optional<std::string> motivo) {
  if (nonSalvato_ == motivo) return;
  nonSalvato_ = std::move(motivo);
  salvataggioCambiato();
}

void DifettiFile::scrivi(const nlohmann::json& valori) {
  if (bloccato_) {
    try {
      FileAtomico::spostaDaParte(percorso_);
    } catch (const ErroreFile& e) {
      if (e.codice() != ENOENT) throw;  // gone meanwhile: nothing left to keep
    }
    bloccato_ = false;
  }
  FileAtomico::Opzioni o;
  o.creaCartella = true;
  FileAtomico::scrivi(percorso_, Json::scrivi(valori, 2) + "\n", o);
}

}  // namespace fondamenta

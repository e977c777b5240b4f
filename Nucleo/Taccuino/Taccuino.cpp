#include "Nucleo/Taccuino/Taccuino.hpp"

#include <algorithm>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Riprova.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/JsonBarre.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using fondamenta::Compito;
using fondamenta::FileAtomico;

namespace {
const fondamenta::Registro& registroTaccuino() {
  static const fondamenta::Registro r("note");
  return r;
}
}  // namespace

fs::path Taccuino::filePredefinito() { return fondamenta::Percorsi::datiApplicazione() / "scratchpad.json"; }

std::shared_ptr<Taccuino> Taccuino::crea(fs::path file) {
  return std::shared_ptr<Taccuino>(new Taccuino(std::move(file)));
}

Taccuino::Taccuino(fs::path file)
    : file_(std::move(file)), coda_(std::make_unique<fondamenta::Seriale>("velanto.taccuino")) {
  FileAtomico::togliProvvisori(file_);
  std::optional<std::string> dati;
  try {
    dati = FileAtomico::leggiSePresente(file_);
    if (dati) note_ = decodifica(*dati);
  } catch (const std::exception&) {
    // There but unreadable or undecodable: an empty list, the file kept and said.
    illeggibile_ = true;
    nonLetto_ = NonLetto{fondamenta::descrizioneDi(std::current_exception()), std::nullopt};
    registroTaccuino().errore("note non lette: {}", nonLetto_->motivo);
  }
}

std::optional<Taccuino::NonLetto> Taccuino::nonLetto() const {
  std::lock_guard l(m_);
  return nonLetto_;
}

Taccuino::~Taccuino() { riprova_.annulla(); }

std::vector<NotaRapida> Taccuino::decodifica(std::string_view dati) {
  const auto j = fondamenta::Json::analizza(dati, fondamenta::LimitiJson::fileProprio());
  if (!j.is_array()) throw fondamenta::ErroreJson("Il file delle note non è un elenco.");
  return fondamenta::Json::decodifica<std::vector<NotaRapida>>(j);
}

std::string Taccuino::codifica(const std::vector<NotaRapida>& note) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& n : note) a.push_back(n);
  // Keys come out sorted.
  return fondamenta::scriviJsonConBarre(a, 2);
}

std::vector<NotaRapida> Taccuino::filtra(std::vector<NotaRapida> note, std::string_view query) {
  std::stable_sort(note.begin(), note.end(),
                   [](const NotaRapida& a, const NotaRapida& b) { return a.modificata > b.modificata; });
  const auto q = fondamenta::testo::rifila(query, fondamenta::testo::Insieme::spazi);
  if (q.empty()) return note;
  const auto chiave = fondamenta::testo::minuscolo(q);
  std::erase_if(note, [&](const NotaRapida& n) {
    return fondamenta::testo::minuscolo(n.testo).find(chiave) == std::string::npos;
  });
  return note;
}

void Taccuino::scrivi_() {
  // The list in memory has changed, whether or not the file write below succeeds.
  cambi_.annuncia();
  try {
    scriviFile_();
  } catch (...) {
    // The change stays in memory; the window says it is not saved and it is
    // written again later, and at quit.
    daScrivere_ = true;
    const auto motivo = fondamenta::descrizioneDi(std::current_exception());
    if (nonSalvato() != motivo) registroTaccuino().errore("note non salvate: {}", motivo);
    impostaNonSalvato_(motivo);
    programmaRiprova_();
    throw;
  }
  if (daScrivere_) registroTaccuino().notice("note salvate dopo un salvataggio non riuscito");
  daScrivere_ = false;
  cambiate_.clear();
  impostaNonSalvato_(std::nullopt);
}

void Taccuino::impostaNonSalvato_(std::optional<std::string> motivo) {
  {
    std::lock_guard l(m_);
    if (nonSalvato_ == motivo) return;
    nonSalvato_ = std::move(motivo);
  }
  salvataggio_.annuncia();
}

std::optional<std::string> Taccuino::nonSalvato() const {
  std::lock_guard l(m_);
  return nonSalvato_;
}

void Taccuino::programmaRiprova_() {
  if (inRiprova_) return;
  inRiprova_ = true;
  std::weak_ptr<Taccuino> debole = weak_from_this();
  riprova_ = fondamenta::riprovaOgni(
      fondamenta::principale(), kRiprova,
      [debole]() -> Compito<bool> {
        auto io = debole.lock();
        if (!io) co_return true;
        auto tentativo = io->tentaAncora_();
        co_return co_await std::move(tentativo);
      },
      "taccuino.riprova");
}

// True when nothing is left to write.
Compito<bool> Taccuino::tentaAncora_() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  if (io->daScrivere_) {
    try {
      io->scrivi_();
    } catch (const std::exception&) {
      co_return false;
    }
  }
  io->inRiprova_ = false;
  co_return true;
}

void Taccuino::bozza(NotaRapida nota) {
  std::lock_guard l(m_);
  if (std::find(tolte_.begin(), tolte_.end(), nota.id) != tolte_.end()) return;
  std::erase_if(bozze_, [&](const NotaRapida& n) { return n.id == nota.id; });
  bozze_.push_back(std::move(nota));
}

bool Taccuino::tolta(const fondamenta::Uuid& id) const {
  std::lock_guard l(m_);
  return std::find(tolte_.begin(), tolte_.end(), id) != tolte_.end();
}

void Taccuino::scartaBozza(const fondamenta::Uuid& id) {
  std::lock_guard l(m_);
  std::erase_if(bozze_, [&](const NotaRapida& n) { return n.id == id; });
}

Compito<void> Taccuino::scriviInSospeso() {
  auto io = shared_from_this();
  if (fondamenta::principale().corrente()) io->raccolta_.emetti();
  co_await fondamenta::passaA(*coda_);
  std::vector<NotaRapida> bozze;
  {
    std::lock_guard l(io->m_);
    bozze.swap(io->bozze_);
  }
  const bool bozzeDaScrivere = !bozze.empty();
  for (auto& b : bozze) io->applica_(std::move(b));
  if (io->daScrivere_ || bozzeDaScrivere) io->scrivi_();
}

Compito<std::vector<NotaRapida>> Taccuino::nonScritte() {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  std::vector<NotaRapida> r;
  if (!io->daScrivere_) co_return r;
  for (const auto& n : io->note_)
    if (std::find(io->cambiate_.begin(), io->cambiate_.end(), n.id) != io->cambiate_.end()) r.push_back(n);
  co_return filtra(std::move(r), "");
}

void Taccuino::scriviFile_() {
  FileAtomico::creaCartella(file_.parent_path());
  const auto dati = codifica(note_);
  if (illeggibile_) {
    // A file we could not read is kept beside, never silently replaced.
    std::optional<fs::path> daParte;
    try {
      daParte = FileAtomico::spostaDaParte(file_);
    } catch (const std::exception&) {
      std::error_code e;
      if (fs::exists(file_, e) || e) throw;  // never written over while it cannot be set aside
    }
    illeggibile_ = false;
    if (daParte) {
      registroTaccuino().notice("note non lette messe da parte in {}", daParte->filename().string());
      {
        std::lock_guard l(m_);
        nonLetto_->daParte = daParte;
      }
      salvataggio_.annuncia();
    }
  }
  // 0600 is set on the temporary before the rename.
  FileAtomico::scrivi(file_, dati, FileAtomico::Opzioni{.permessi = 0600, .creaCartella = false});
}

Compito<std::vector<NotaRapida>> Taccuino::cerca(std::string query) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  co_return filtra(io->note_, query);
}

Compito<void> Taccuino::salva(NotaRapida nota) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  io->salva_(std::move(nota));
}

Compito<bool> Taccuino::salvaModifica(NotaRapida nota) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  // Checked on the queue, after any removal asked for before: it never comes back.
  if (io->tolta(nota.id)) co_return false;
  io->salva_(std::move(nota));
  co_return true;
}

void Taccuino::salva_(NotaRapida nota) {
  {
    // A draft typed after this text stays for the quit.
    std::lock_guard l(m_);
    std::erase_if(bozze_, [&](const NotaRapida& n) { return n.id == nota.id && n.testo == nota.testo; });
    std::erase(tolte_, nota.id);
  }
  applica_(std::move(nota));
  scrivi_();
}

Compito<void> Taccuino::salvaTutte(std::vector<NotaRapida> note) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  {
    std::lock_guard l(io->m_);
    for (const auto& nota : note) {
      std::erase_if(io->bozze_, [&](const NotaRapida& n) { return n.id == nota.id; });
      std::erase(io->tolte_, nota.id);
    }
  }
  // One time for all: the list keeps them in this order.
  const auto adesso = fondamenta::orologioParete().adesso();
  for (auto& nota : note) io->applica_(std::move(nota), adesso, true);
  io->scrivi_();
}

void Taccuino::applica_(NotaRapida nota, std::optional<std::chrono::system_clock::time_point> quando,
                        bool ancheVuota) {
  nota.modificata = quando.value_or(fondamenta::orologioParete().adesso());
  std::erase_if(note_, [&](const NotaRapida& n) { return n.id == nota.id; });
  if (std::find(cambiate_.begin(), cambiate_.end(), nota.id) == cambiate_.end()) cambiate_.push_back(nota.id);
  if (ancheVuota || !fondamenta::testo::rifila(nota.testo).empty()) note_.push_back(std::move(nota));
}

Compito<void> Taccuino::togli(fondamenta::Uuid id) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  {
    std::lock_guard l(io->m_);
    std::erase_if(io->bozze_, [&](const NotaRapida& n) { return n.id == id; });
    if (std::find(io->tolte_.begin(), io->tolte_.end(), id) == io->tolte_.end()) io->tolte_.push_back(id);
  }
  std::erase_if(io->note_, [&](const NotaRapida& n) { return n.id == id; });
  io->scrivi_();
}

}  // namespace nucleo

/*
 * Keeps the trash list in memory and mirrors it to an index file, together with the audio files
 * and meeting folders that items own. The constructor reads the index once and notes how well that
 * went; later saves and the orphan sweep depend on those notes. Changes take the mutex, edit the
 * list, delete files where asked and end in salva_, which writes the whole list again.
 */
#include "Nucleo/Cestino/ArchivioCestino.hpp"

#include <algorithm>
#include <unordered_set>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Percorsi.hpp"

namespace nucleo {

namespace fs = std::filesystem;
using fondamenta::FileAtomico;

fs::path ArchivioCestino::cartellaPredefinita() { return fondamenta::Percorsi::datiApplicazione() / "cestino"; }

ArchivioCestino::ArchivioCestino(fs::path cartella) : cartella_(std::move(cartella)) {
  FileAtomico::togliProvvisori(fileIndice());  // of a run killed mid-write
  std::optional<std::string> dati;
  try {
    dati = FileAtomico::leggiSePresente(fileIndice());
  } catch (const std::exception&) {
    intero_ = false;
    return;
  }
  if (!dati) return;
  try {
    auto letto = cervello::Cestino::decodificaElenco(*dati);
    elementi_ = std::move(letto.elementi);
    illeggibili_ = std::move(letto.illeggibili);
    intero_ = illeggibili_.empty();
  } catch (const std::exception&) {
    // Text that was read but did not decode is only flagged here; the file stays untouched until
    // the first save moves it aside.
    indiceIlleggibile_ = true;
    intero_ = false;
  }
}

fs::path ArchivioCestino::cartellaRiunione(const fondamenta::Uuid& riunione) const {
  return cartella_ / "riunioni" / riunione.testo();
}

fs::path ArchivioCestino::fileAudio(const fondamenta::Uuid& elemento) const {
  return cartella_ / "audio" / (elemento.testo() + ".wav");
}

std::vector<ArchivioCestino::Elemento> ArchivioCestino::elencoOrdinato() const {
  std::vector<Elemento> copia;
  {
    // The lock covers the copy alone; sorting works on private data and does not hold up other
    // threads.
    std::lock_guard l(m_);
    copia = elementi_;
  }
  return cervello::Cestino::ordinati(std::move(copia));
}

void ArchivioCestino::preparaCartelle() const {
  FileAtomico::creaCartella(cartella_, 0700);
  FileAtomico::creaCartella(cartella_ / "riunioni", 0700);
  FileAtomico::creaCartella(cartella_ / "audio", 0700);
}

// Runs with m_ already held by the caller. The mutex is not recursive, so locking it here would
// deadlock.
void ArchivioCestino::salva_(const std::vector<Elemento>& elementi) {
  preparaCartelle();
  const auto dati = cervello::Cestino::codificaElenco(elementi, illeggibili_);
  if (indiceIlleggibile_) {
    // An index we could not read is kept beside, never silently replaced.
    try {
      FileAtomico::spostaDaParte(fileIndice());
    } catch (const std::exception&) {
    }
    indiceIlleggibile_ = false;
  }
  FileAtomico::scrivi(fileIndice(), dati, FileAtomico::Opzioni{.permessi = 0600});
}

// A missing file or a failed delete is ignored, so it cannot stop the item from leaving the list.
// A meeting item without a meeting id has no folder to delete.
void ArchivioCestino::eliminaFile_(const Elemento& e) const {
  std::error_code ignora;
  if (e.tipo == Elemento::Tipo::dettatura) fs::remove(fileAudio(e.id), ignora);
  else if (e.tipo == Elemento::Tipo::riunione && e.riunione) fs::remove_all(cartellaRiunione(*e.riunione), ignora);
}

void ArchivioCestino::aggiungi(Elemento elemento) {
  std::lock_guard l(m_);
  elementi_.push_back(std::move(elemento));
  try {
    salva_(elementi_);
  } catch (...) {
    // The lock has been held since the push, so the last element is still the one just added.
    elementi_.pop_back();
    throw;
  }
}

std::optional<ArchivioCestino::Elemento> ArchivioCestino::togli(const fondamenta::Uuid& id, bool eliminaFile) {
  std::lock_guard l(m_);
  const auto it = std::find_if(elementi_.begin(), elementi_.end(), [&](const Elemento& e) { return e.id == id; });
  if (it == elementi_.end()) return std::nullopt;
  // Moved out before the erase, which would otherwise destroy the item that is to be returned.
  Elemento tolto = std::move(*it);
  elementi_.erase(it);
  if (eliminaFile) eliminaFile_(tolto);
  salva_(elementi_);
  return tolto;
}

// Expects m_ held and a selection that is a separate copy, since elementi_ shrinks here. Removal
// goes by id: with a duplicate id, both entries leave the list even if one was selected. A single
// save covers the whole batch.
void ArchivioCestino::togliSelezionati_(const std::vector<Elemento>& selezionati) {
  std::unordered_set<fondamenta::Uuid> ids;
  for (const auto& e : selezionati) {
    eliminaFile_(e);
    ids.insert(e.id);
  }
  std::erase_if(elementi_, [&](const Elemento& e) { return ids.contains(e.id); });
  salva_(elementi_);
}

void ArchivioCestino::svuota(std::optional<Elemento::Tipo> tipo) {
  std::lock_guard l(m_);
  std::vector<Elemento> selezionati;
  std::copy_if(elementi_.begin(), elementi_.end(), std::back_inserter(selezionati),
               [&](const Elemento& e) { return !tipo || e.tipo == *tipo; });
  if (selezionati.empty()) return;
  togliSelezionati_(selezionati);
}

int ArchivioCestino::eliminaScaduti(Elemento::Data oggi) {
  std::lock_guard l(m_);
  const auto selezionati = cervello::Cestino::scaduti(elementi_, oggi);
  if (selezionati.empty()) return 0;
  togliSelezionati_(selezionati);
  return static_cast<int>(selezionati.size());
}

}  // namespace nucleo

namespace nucleo {

bool ArchivioCestino::indiceMessoDaParte() const {
  std::error_code errore;
  // Matches names such as "cestino.json.corrotto-1". If the folder cannot be opened, errore is
  // set, the loop does not run and the answer is false.
  for (fs::directory_iterator it(cartella_, errore), fine; !errore && it != fine; it.increment(errore))
    if (it->path().filename().string().starts_with(fileIndice().filename().string() + ".corrotto-")) return true;
  return false;
}

int ArchivioCestino::eliminaOrfani() {
  std::lock_guard l(m_);
  // Which files an item owns is known only from an index read whole: an item
  // that did not read, or an index kept aside, may own any of them.
  if (!intero_ || indiceMessoDaParte()) return 0;
  // Ownership is compared as path text. It works because both sides start from cartella_: with the
  // folder /d, a dictation with id X gives /d/audio/X.wav, the same text the directory walk
  // yields. Building either side differently would make owned files look orphaned.
  std::unordered_set<std::string> posseduti;
  for (const auto& e : elementi_) {
    if (e.tipo == Elemento::Tipo::dettatura) posseduti.insert(fileAudio(e.id).string());
    if (e.tipo == Elemento::Tipo::riunione && e.riunione) posseduti.insert(cartellaRiunione(*e.riunione).string());
  }
  int tolti = 0;
  for (const auto* sotto : {"audio", "riunioni"}) {
    // Fresh for each sub-folder, so one that is missing ends its own walk without skipping the
    // other.
    std::error_code errore;
    for (fs::directory_iterator it(cartella_ / sotto, errore), fine; !errore && it != fine; it.increment(errore)) {
      if (posseduti.contains(it->path().string())) continue;
      std::error_code ignora;
      if (fs::remove_all(it->path(), ignora) > 0) ++tolti;
    }
  }
  return tolti;
}

}  // namespace nucleo

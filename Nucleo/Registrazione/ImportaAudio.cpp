/*
 * Builds a complete meeting folder in staging and hands it to the archive as the last step. leggi
 * checks the source file, converts its sound, adds the empty second channel and the note, and then
 * lets the archive adopt the folder. Each failure after the folder's name is chosen removes that
 * folder before the error goes on. togliRimaste clears what earlier runs left in the staging area.
 */
#include "Nucleo/Registrazione/ImportaAudio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Nucleo/Audio/LettoreAudio.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"

namespace nucleo::ImportaAudio {

namespace fs = std::filesystem;
using fondamenta::Compito;

namespace {

// Ignores its own failure, so the error that led here is the one the caller sees.
void togli(const fs::path& cartella) {
  std::error_code e;
  fs::remove_all(cartella, e);
}

bool creaCartella(const fs::path& p) {
  std::error_code e;
  fs::create_directories(p, e);
  if (e || !fs::is_directory(p, e)) return false;
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, e);
  return true;
}

}  // namespace

fs::path cartellaImportazioni(const ArchivioRiunioni& archivio) {
  return archivio.cartella().parent_path() / "importazioni";
}

int togliRimaste(const fs::path& cartella) {
  std::error_code e;
  fs::directory_iterator it(cartella, e);
  if (e) return 0;
  // The paths are gathered first, so the folder isn't changed while it is being iterated.
  std::vector<fs::path> voci;
  for (; it != fs::directory_iterator(); it.increment(e)) {
    if (e) break;
    voci.push_back(it->path());
  }
  int tolte = 0;
  for (auto& v : voci) {
    std::error_code r;
    // On an error remove_all returns the largest unsigned value, so the count alone would pass as
    // a success.
    if (fs::remove_all(v, r) > 0 && !r) ++tolte;
  }
  return tolte;
}

std::string titolo(std::string_view nome) {
  std::string_view radice = nome;
  // Only the last extension goes: "a.b.mp3" gives "a.b". A name such as ".mp3", whose only dot
  // comes first, stays whole.
  if (auto punto = nome.rfind('.'); punto != std::string_view::npos && punto > 0) radice = nome.substr(0, punto);
  auto t = fondamenta::testo::rifila(radice);
  // A name like " .mp3" leaves nothing after trimming, so the whole name serves as the title.
  if (t.empty()) t = fondamenta::testo::rifila(nome);
  return std::string(fondamenta::testo::prefissoCaratteri(t, 120));
}

Compito<Esito> leggi(fs::path file, std::shared_ptr<ArchivioRiunioni> archivio, Opzioni opzioni,
                     std::optional<fs::path> radice, std::chrono::system_clock::time_point adesso,
                     std::function<void(double)> avanzamento) {
  auto fatti = LettoreAudio::informazioni(file, adesso, opzioni.durataMassima);
  const auto info = co_await std::move(fatti);
  const auto id = fondamenta::Uuid::casuale();
  const fs::path cartella = radice.value_or(cartellaImportazioni(*archivio)) / id.testo();
  // The shared parent is made in a step of its own so that it too becomes accessible to the owner
  // only.
  if (!creaCartella(cartella.parent_path()) || !creaCartella(cartella)) {
    togli(cartella);
    throw LettoreAudio::Errore::scrittura(info.nome);
  }
  const auto inizio = fondamenta::orologio().adesso();
  LettoreAudio::Risultato letto;
  try {
    auto conversione =
        LettoreAudio::converti(file, cartella / "io.pcm", opzioni.durataMassima, std::move(avanzamento), true);
    letto = co_await std::move(conversione);
  } catch (...) {
    togli(cartella);
    throw;
  }
  const double secondiLettura = fondamenta::secondi(fondamenta::orologio().adesso() - inizio);
  {
    // The second channel exists as an empty file, readable and writable by the owner only.
    int fd = ::open((cartella / "altri.pcm").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      togli(cartella);
      throw LettoreAudio::Errore::scrittura(info.nome);
    }
    ::close(fd);
  }
  // The length comes from the samples really converted: 160000 give 10 s.
  auto riunione = cervello::Riunione::importataDa(id, titolo(info.nome), info.creatoIl, info.nome,
                                                  static_cast<double>(letto.campioni) / 16000.0, opzioni.lingua,
                                                  opzioni.tieniAudio, opzioni.nomeIo, opzioni.cartella);
  try {
    fondamenta::FileAtomico::scrivi(cartella / "nota.json", riunione.datiJSON(), {.permessi = 0600});
  } catch (...) {
    togli(cartella);
    throw LettoreAudio::Errore::daErrore(std::current_exception(), info.nome, true);
  }
  // The last look at cancellation before the archive takes the folder; past this point the import
  // runs to its end.
  if (fondamenta::annullato()) {
    togli(cartella);
    throw fondamenta::Annullato();
  }
  std::optional<cervello::Riunione> accolta;
  try {
    auto accogli = archivio->accogli(cartella);
    accolta = co_await std::move(accogli);
  } catch (...) {
    togli(cartella);
    throw LettoreAudio::Errore::daErrore(std::current_exception(), info.nome, true);
  }
  // The archive can also answer with no meeting, which counts as a write error.
  if (!accolta) {
    togli(cartella);
    throw LettoreAudio::Errore::scrittura(info.nome);
  }
  co_return Esito{std::move(*accolta), letto.picco, secondiLettura};
}

}  // namespace nucleo::ImportaAudio

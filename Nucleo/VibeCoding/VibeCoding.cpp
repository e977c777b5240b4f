/*
 * Finds the project behind an editor window and supplies its file names and identifiers as
 * dictation terms. The two public coroutines first move to the object's serial queue, which guards
 * both caches without a lock. They then resolve the window title and bundle to a folder and ask
 * whether a fresh listing of it is held. Only arricchisci starts a listing for a cold folder;
 * nomiFile just answers with an empty list.
 */
#include "Nucleo/VibeCoding/VibeCoding.hpp"

#include <unistd.h>

#include <sstream>
#include <system_error>

#include "Cervello/Codice/VibeCoding.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Utf8.hpp"
#include "Piattaforma/Processi/Comando.hpp"

namespace nucleo {

namespace fs = std::filesystem;
namespace vc = cervello::VibeCoding;

namespace {

fondamenta::Registro& registroVibeCoding() {
  static fondamenta::Registro r("vibe-coding");
  return r;
}

// Gives nullopt when the file cannot be opened or the read breaks. An empty file still gives an
// empty string, since inserting no characters marks the string stream, not the file.
std::optional<std::string> leggiTesto(const fs::path& p) {
  fondamenta::FileInLettura f(p);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return fondamenta::testo::riparaUtf8(s.str());
}

}  // namespace

LessicoProgetto::LessicoProgetto(fondamenta::Durata durata, fs::path cartellaEditori, std::string git)
    : durata_(durata),
      cartellaEditori_(std::move(cartellaEditori)),
      git_(std::move(git)),
      coda_(std::make_shared<fondamenta::Seriale>("velanto.lessico")) {}

std::optional<fs::path> LessicoProgetto::cartellaProgetto(std::string_view progetto, std::string_view bundleID,
                                                          const fs::path& cartellaEditori) {
  const auto& tabella = vc::cartelleEditor();
  auto editor = tabella.find(bundleID);
  if (editor == tabella.end()) return std::nullopt;
  auto stato = leggiTesto(cartellaEditori / editor->second / statoEditor);
  if (!stato) return std::nullopt;
  for (const auto& url : vc::urlDiFile(*stato)) {
    auto [nome, percorso] = vc::nomeEPercorso(url);
    fs::path p(percorso);
    // A path ending in a slash has an empty filename: "/a/b/" becomes "/a/b", so both spellings
    // share one cache key.
    if (p.filename().empty()) p = p.parent_path();
    std::error_code e;
    // The error_code form returns false for a folder that is gone or unreachable instead of
    // throwing, and the search moves on to the next URL.
    if (nome == progetto && fs::is_directory(p, e)) return p;
  }
  return std::nullopt;
}

std::vector<std::string> LessicoProgetto::elencaConGit(const fs::path& cartella, const std::string& git) {
  auto esito = piattaforma::eseguiComando(git, {"-C", cartella.string(), "ls-files"}, tettoGit);
  if (!esito.avviato) return {};
  // Outside a repository Git writes nothing here: the list is empty.
  const auto testo = fondamenta::testo::riparaUtf8(esito.uscita);
  std::vector<std::string> righe;
  std::size_t da = 0;
  // Splits on newlines, skipping empty lines and accepting a last line without one: "a\n\nb" gives
  // "a" and "b".
  while (da < testo.size() && righe.size() < righeMassime) {
    auto fine = testo.find('\n', da);
    if (fine == std::string::npos) fine = testo.size();
    if (fine > da) righe.push_back(testo.substr(da, fine - da));
    da = fine + 1;
  }
  registroVibeCoding().info("git ls-files: {} file", static_cast<long>(righe.size()));
  return righe;
}

bool LessicoProgetto::strumentiSviluppatore() const { return ::access(git_.c_str(), X_OK) == 0; }

std::optional<LessicoProgetto::Progetto> LessicoProgetto::progetto(const cervello::ContestoDettatura& c) const {
  if (!c.bundleID || !vc::cartelleEditor().contains(*c.bundleID)) return std::nullopt;
  auto fp = vc::fileEProgetto(c.titoloFinestra);
  if (!fp.progetto) return std::nullopt;
  auto cartella = cartellaProgetto(*fp.progetto, *c.bundleID, cartellaEditori_);
  if (!cartella) return std::nullopt;
  return Progetto{*cartella, fp.file};
}

// Fresh means strictly younger than durata_. A stale entry stays in the map until the next listing
// overwrites it.
bool LessicoProgetto::memorizzato(const fs::path& cartella) const {
  auto i = cache_.find(cartella.string());
  return i != cache_.end() && fondamenta::orologioParete().adesso() - i->second.quando < durata_;
}

// May block the queue while Git runs, so arricchisci checks memorizzato first. The returned
// reference survives insertions for other folders, but a later refresh of the same folder replaces
// its contents.
const LessicoProgetto::Elenco& LessicoProgetto::fileDelProgetto(const fs::path& cartella) {
  const auto chiave = cartella.string();
  if (memorizzato(cartella)) return cache_.at(chiave);
  std::vector<std::string> percorsi;
  if (!strumentiSviluppatore())
    registroVibeCoding().info("git ls-files saltato: niente strumenti da sviluppatore su questo computer");
  else percorsi = elencaConGit(cartella, git_);
  auto file = vc::nomiFile(percorsi);
  // An empty listing is kept and served like any other.
  auto& voce = cache_[chiave];
  // The time is taken after Git has finished, so a slow listing does not shorten its own validity.
  // The names were derived above, before percorsi is moved away here.
  voce = Elenco{fondamenta::orologioParete().adesso(), std::move(file), std::move(percorsi)};
  return voce;
}

std::vector<std::string> LessicoProgetto::identificatori(const fs::path& file) {
  const auto chiave = file.string();
  const auto adesso = fondamenta::orologioParete().adesso();
  if (auto i = identificatoriPerFile_.find(chiave);
      i != identificatoriPerFile_.end() && adesso - i->second.quando < validitaIdentificatori)
    return i->second.voci;
  // An unreadable file counts as empty text, and its result is cached too, so it is not tried
  // again until the 60 seconds are over.
  auto voci = vc::identificatori(leggiTesto(file).value_or(""), identificatoriPerFile);
  identificatoriPerFile_[chiave] = Identificatori{adesso, voci};
  return voci;
}

std::vector<std::string> LessicoProgetto::termini(const fs::path& cartella, const std::optional<std::string>& file) {
  const auto elenco = fileDelProgetto(cartella);
  std::vector<std::string> ids;
  // The title gives only a file name; identifiers are read only if it matches a listed path, which
  // Git gives relative to the project folder.
  if (file)
    if (auto p = vc::percorsoDi(*file, elenco.percorsi)) ids = identificatori(cartella / *p);
  return vc::unisciTermini(file, ids, elenco.file);
}

fondamenta::Compito<cervello::ContestoDettatura> LessicoProgetto::arricchisci(cervello::ContestoDettatura contesto) {
  // Needs the object to be owned by a shared_ptr; the copy keeps it alive while the coroutine
  // waits for the queue.
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto p = progetto(contesto);
  if (!p) co_return contesto;
  if (memorizzato(p->cartella)) {
    contesto.terminiProgetto = termini(p->cartella, p->file);
    co_return contesto;
  }
  // Listed in the background: this dictation goes on without terms.
  fondamenta::avvia(*coda_, [io, cartella = p->cartella]() -> fondamenta::Compito<> {
    // If several dictations queued this job for one cold folder, the later ones find the entry
    // still fresh and do not run Git again.
    io->fileDelProgetto(cartella);
    co_return;
  });
  co_return contesto;
}

fondamenta::Compito<std::vector<std::string>> LessicoProgetto::nomiFile(cervello::ContestoDettatura contesto) {
  auto io = shared_from_this();
  co_await fondamenta::passaA(*coda_);
  auto p = progetto(contesto);
  if (!p || !memorizzato(p->cartella)) co_return std::vector<std::string>{};
  co_return fileDelProgetto(p->cartella).file;
}

}  // namespace nucleo

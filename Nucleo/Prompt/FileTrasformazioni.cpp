/*
 * Loads and saves the user's transforms and snippets as JSON files, leaving the encoding to the
 * cervello functions and the disk work to FileAtomico. Callers pass the path, normally the one
 * from file(). The two halves treat failure differently: loading transforms falls back to the
 * built-in list, while snippet errors reach the caller. Nothing is cached except the built-in
 * list, so each lookup reads the file again.
 */
#include "Nucleo/Prompt/FileTrasformazioni.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "Cervello/Prompt/TrasformazioneJson.hpp"
#include "Fondamenta/ElencoJson.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Percorsi.hpp"

namespace nucleo {

namespace {

// The snippet file is written whole, then made owner-only again.
void scriviSnippet(const std::string& dati, const std::filesystem::path& file) {
  fondamenta::FileAtomico::creaCartella(file.parent_path());
  fondamenta::FileAtomico::scrivi(file, dati, {0600, false, 0700});
  // A failure here is reported as a write error although the new content is already in place, so
  // an exception from this function doesn't prove the old file is still there.
  if (::chmod(file.c_str(), 0600) != 0)
    throw fondamenta::ErroreFile(fondamenta::ErroreFile::Operazione::scrittura, file, errno);
}

}  // namespace

bool interfacciaInglese() { return fondamenta::Localizzazione::linguaDiSistema() == "en"; }

namespace Trasformazioni {

std::filesystem::path file() { return fondamenta::Percorsi::datiApplicazione() / "trasformazioni.json"; }

const std::vector<cervello::Trasformazione>& predefinite() {
  static const auto elenco = cervello::Trasformazioni::predefinite(interfacciaInglese());
  return elenco;
}

std::vector<cervello::Trasformazione> carica(const std::filesystem::path& file) {
  try {
    // With three readable entries and one unreadable, the three are returned. With none readable
    // and two unreadable, the built-ins are. A valid empty list stays empty, so a user who removed
    // every transform doesn't get the built-ins back. An absent file skips this block.
    if (auto dati = fondamenta::FileAtomico::leggiSePresente(file)) {
      auto letto = fondamenta::ElencoJson::leggi<cervello::Trasformazione>(*dati);
      // Nothing that reads: the built-in ones, as for a file that does not read at all.
      if (!letto.voci.empty() || letto.illeggibili.empty()) return std::move(letto.voci);
    }
  } catch (const std::exception&) {}
  return predefinite();
}

void salva(const std::vector<cervello::Trasformazione>& elenco, const std::filesystem::path& file) {
  fondamenta::FileAtomico::creaCartella(file.parent_path());
  // This must come before the write, which replaces the file that the carried-over entries are
  // taken from.
  const auto resto = fondamenta::ElencoJson::daRiportare<cervello::Trasformazione>(file);
  fondamenta::FileAtomico::scrivi(file, cervello::Trasformazioni::codifica(elenco, resto), {0644, false, 0700});
}

std::optional<cervello::Trasformazione> cerca(const std::filesystem::path& file, std::string_view id) {
  // The loaded list lives until the loop ends, so the match is returned as a copy. When carica
  // falls back, the search runs over the built-ins.
  for (auto& t : carica(file))
    if (t.id == id) return t;
  return std::nullopt;
}

std::optional<cervello::Trasformazione> perScorciatoia(const std::filesystem::path& file, int cifra) {
  for (auto& t : carica(file))
    if (t.scorciatoia == cifra) return t;
  return std::nullopt;
}

// The fields are filled by position, so their order must follow the target type. The id is not
// passed on.
Trasformazione comeTrasformazione(const cervello::Trasformazione& t) { return {t.nome, t.istruzioni, t.scorciatoia}; }

}  // namespace Trasformazioni

namespace Snippet {

std::filesystem::path file() { return fondamenta::Percorsi::datiApplicazione() / "snippet.json"; }

std::vector<cervello::VoceSnippet> carica(const std::filesystem::path& file) {
  return cervello::Snippet::decodifica(fondamenta::FileAtomico::leggiSePresente(file));
}

std::map<std::string, std::string> caricaDizionario(const std::filesystem::path& file) {
  return cervello::Snippet::dizionario(carica(file));
}

std::vector<cervello::VoceSnippet> aggiungi(std::string_view frase, std::string_view testo,
                                            const std::filesystem::path& file) {
  auto esito = cervello::Snippet::aggiungiNeiDati(frase, testo, fondamenta::FileAtomico::leggiSePresente(file));
  // Without dati there is nothing to write and the file is left alone; the list is returned in
  // both cases. If the write throws, the caller gets no list.
  if (esito.dati) scriviSnippet(*esito.dati, file);
  return esito.lista;
}

std::vector<cervello::VoceSnippet> togli(std::string_view frase, const std::filesystem::path& file) {
  auto esito = cervello::Snippet::togliDaiDati(frase, fondamenta::FileAtomico::leggiSePresente(file));
  if (esito.dati) scriviSnippet(*esito.dati, file);
  return esito.lista;
}

void salva(const std::vector<cervello::VoceSnippet>& elenco, const std::filesystem::path& file) {
  // The given list becomes the whole content; unlike aggiungi and togli, this doesn't start from
  // what is on disk.
  scriviSnippet(cervello::Snippet::codifica(elenco), file);
}

}  // namespace Snippet

}  // namespace nucleo

#pragma once
// The glossary files in the data folder's "glossario" folder: the personal file
// the glossary page edits, the read-only local file, the built-in list compiled
// into this module, and the composition of the dictation glossary and snippets
// with the team's cached items. Absent files read as empty; a damaged file is an
// error for the caller and is never rewritten here.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace nucleo {

// <dati>/glossario
std::filesystem::path cartellaGlossario(const std::filesystem::path& dati);

namespace GlossarioPersonale {
std::filesystem::path file(const std::filesystem::path& dati);  // glossario-personale.json
// Absent: empty. Unreadable or not a list of entries: throws.
std::vector<cervello::VoceGlossario> carica(const std::filesystem::path& file);
// Creates the folder, then replaces the file in one step (mode 0600).
void salva(const std::vector<cervello::VoceGlossario>& voci, const std::filesystem::path& file);
// The base glossary with the personal entries folded in (no team terms).
std::vector<cervello::VoceGlossario> caricaUnito(const std::filesystem::path& dati, const std::filesystem::path& file);

struct Importate {
  std::size_t voci = 0;    // entries read from the chosen file
  int saltate = 0;         // its rows or items passed over
  int oltreIlMassimo = 0;  // entries left out past the cap of one import
  int troppoLunghe = 0;    // entries left out for a term or variant over the length cap
};
// The largest file imported.
inline constexpr std::uint64_t kMassimoByte = 2 * 1024 * 1024;
// The chosen file's text: UTF-8, else ISO Latin 1. Anything but a regular file,
// a file over kMassimoByte and a file that is not text (a NUL byte, or control
// characters past one byte in a hundred) are refused with the system's message.
std::string leggiTesto(const std::filesystem::path& scelto);
// What an import did, as the user reads it.
std::string riepilogo(const Importate& importate);
// Reads the chosen file and the personal file, folds the file's entries into
// the personal list and saves it in one step: any error leaves the personal
// file as it was.
Importate importa(const std::filesystem::path& scelto, const std::filesystem::path& file);
}  // namespace GlossarioPersonale

namespace GlossarioLocale {
std::filesystem::path file(const std::filesystem::path& dati);  // glossario-locale.json
// The built-in list's bytes, compiled in.
std::string_view datiIncorporati();
std::vector<cervello::VoceGlossario> incorporato();
// Built-in list, local file (absent: none; unreadable or damaged: throws) and the
// learnt entries of `fileAppreso` (absent, unreadable or damaged: left out).
std::vector<cervello::VoceGlossario> carica(const std::filesystem::path& fileLocale,
                                            const std::optional<std::filesystem::path>& fileAppreso);
}  // namespace GlossarioLocale

// The team's cached items: an absent, unreadable or undecodable cache gives none.
namespace Condivisi {
std::optional<std::string> leggiCache(const std::filesystem::path& file);
std::vector<cervello::VoceGlossario> termini(const std::filesystem::path& file);
std::vector<cervello::VoceSnippet> snippet(const std::filesystem::path& file);
std::vector<cervello::ModelloRiassunto> modelli(const std::filesystem::path& file);
}  // namespace Condivisi

namespace InvioStatistiche {
std::filesystem::path fileGlossarioTeam(const std::filesystem::path& dati);  // glossario-team.json
std::filesystem::path fileSnippetTeam(const std::filesystem::path& dati);    // snippet-team.json
std::filesystem::path fileModelliTeam(const std::filesystem::path& dati);    // modelli-team.json

// One reading of the glossary files, for dictation and for the pages that show
// them: the personal entries and the learnt glossary as read (or why each does
// not read), and the dictation's glossary made of them with the local file and
// the team's terms (none, and its error, when the local or personal file does
// not read; a learnt file that does not read is left out of it).
struct LetturaGlossario {
  std::vector<cervello::VoceGlossario> unito;
  std::exception_ptr erroreUnito;
  std::vector<cervello::VoceGlossario> personali;
  std::exception_ptr errorePersonali;
  cervello::GlossarioAppreso appreso;
  std::exception_ptr erroreAppreso;
};
LetturaGlossario leggiGlossario(const std::filesystem::path& dati, const std::filesystem::path& filePersonale,
                                const std::filesystem::path& fileTeam);
// Base glossary (local file and learnt entries of <dati>/glossario), then the
// team's terms, then the personal entries. Throws when the local or personal
// file cannot be read or decoded.
std::vector<cervello::VoceGlossario> glossarioUnito(const std::filesystem::path& dati,
                                                    const std::filesystem::path& filePersonale,
                                                    const std::filesystem::path& fileTeam);

// The same for the snippets: the personal file's (the snippet document; absent:
// none) as read, or why it does not read, and the dictation's dictionary of the
// team's snippets, then the personal ones (empty when the personal file does not read).
struct LetturaSnippet {
  std::map<std::string, std::string> uniti;
  std::vector<cervello::VoceSnippet> personali;
  std::exception_ptr errorePersonali;
};
LetturaSnippet leggiSnippet(const std::filesystem::path& filePersonale, const std::filesystem::path& fileTeam);
// The dictation's snippet dictionary alone; a damaged personal file throws.
std::map<std::string, std::string> snippetUniti(const std::filesystem::path& filePersonale,
                                                const std::filesystem::path& fileTeam);
}  // namespace InvioStatistiche

}  // namespace nucleo

#pragma once
// The user's personal report templates ("riassunti/modelli.json") and the choice
// of the template a report is written from: built-in first, then personal, then
// the team's, with the automatic built-in template as the fallback.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Cervello/Glossario/Condivisi.hpp"
#include "Cervello/Riunioni/ModelloPersonale.hpp"

namespace nucleo::ModelliRiassunto {

inline constexpr const char* idAutomatico = cervello::ModelloRiassunto::idAutomatico;

// $XDG_DATA_HOME/Velanto/riassunti/modelli.json.
std::filesystem::path fileModelliPersonali();
// Empty when the file is missing, unreadable or not a list of templates.
std::vector<cervello::ModelloPersonale> caricaModelliPersonali(const std::filesystem::path& da);
// Folder 0700, atomic write, file 0600. Throws the folder's and the write's errors.
void salvaModelliPersonali(const std::vector<cervello::ModelloPersonale>& modelli, const std::filesystem::path& in);

// The built-in templates of the language (as the report module gives them), then
// the personal ones, then the team's.
std::vector<cervello::ModelloRiassunto> modelliRiassuntoDisponibili(
    const std::vector<cervello::ModelloRiassunto>& predefiniti,
    const std::vector<cervello::ModelloPersonale>& personali,
    const std::vector<cervello::Condivisi::ModelloTeam>& team);
// The first offered template with that identifier, read from the two files; else
// the built-in "automatico"; none only when the built-in list lacks it too.
std::optional<cervello::ModelloRiassunto> modelloRiassuntoPerId(
    std::string_view id, const std::vector<cervello::ModelloRiassunto>& predefiniti,
    const std::filesystem::path& filePersonali, const std::filesystem::path& fileTeam);

}  // namespace nucleo::ModelliRiassunto

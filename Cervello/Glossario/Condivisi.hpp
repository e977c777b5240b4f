#pragma once
// Items shared within the user's team (terms, snippets, report templates) as
// their cache files hold them, and their conversion into the program's own
// glossary entries, snippets and report templates.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"
#include "Cervello/Riunioni/ModelloRiassunto.hpp"

namespace cervello {

namespace Condivisi {

struct TermineTeam {
  std::string id;
  std::string termine;
  std::vector<std::string> varianti;
  bool nelPrompt = false;
  bool mio = false;
  bool operator==(const TermineTeam&) const = default;
};

struct SnippetTeam {
  std::string id;
  std::string innesco;
  std::string testo;
  bool mio = false;
  bool operator==(const SnippetTeam&) const = default;
};

struct ModelloTeam {
  std::string id;
  std::string nome;
  std::string istruzioni;
  bool mio = false;
  bool operator==(const ModelloTeam&) const = default;

  // "team:<id>", the first 4000 characters of the instructions, the lengths of a
  // personal template.
  ModelloRiassunto comeModelloRiassunto() const;
};

// Every key required. Read with the glossary's JSON (nlohmann::json).
void to_json(nlohmann::json& j, const TermineTeam& v);
void from_json(const nlohmann::json& j, TermineTeam& v);
void to_json(nlohmann::json& j, const SnippetTeam& v);
void from_json(const nlohmann::json& j, SnippetTeam& v);
void to_json(nlohmann::json& j, const ModelloTeam& v);
void from_json(const nlohmann::json& j, ModelloTeam& v);

// A cache's bytes (none: absent or unreadable) as a list; anything that does not
// decode whole, down to one bad element, gives the empty list.
std::vector<TermineTeam> decodificaTermini(const std::optional<std::string>& dati);
std::vector<SnippetTeam> decodificaSnippet(const std::optional<std::string>& dati);
std::vector<ModelloTeam> decodificaModelli(const std::optional<std::string>& dati);

// Entries "team"/"team" with the term, variants and nelPrompt copied.
std::vector<VoceGlossario> vociGlossario(const std::vector<TermineTeam>& termini);
std::vector<VoceSnippet> vociSnippet(const std::vector<SnippetTeam>& snippet);

// glossario, then the team's entries, then the personal ones, each folded in by term.
std::vector<VoceGlossario> unisciGlossario(std::vector<VoceGlossario> glossario, const std::vector<VoceGlossario>& team,
                                           const std::vector<VoceGlossario>& personali);
// The dictation's snippet dictionary; a personal snippet wins over a team one
// with the same phrase key.
std::map<std::string, std::string> unisciSnippet(const std::vector<VoceSnippet>& team,
                                                 const std::vector<VoceSnippet>& personali);

}  // namespace Condivisi
}  // namespace cervello

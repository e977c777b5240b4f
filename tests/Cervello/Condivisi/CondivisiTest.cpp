// The team's shared items: caches that read whole or not at all, and their
// conversion into glossary entries, snippets and report templates.
#include <gtest/gtest.h>

#include "Cervello/Glossario/Condivisi.hpp"

using cervello::VoceGlossario;
using cervello::VoceSnippet;
namespace C = cervello::Condivisi;
using Dati = std::optional<std::string>;

TEST(Condivisi, ACacheThatDoesNotDecodeWholeGivesNothing) {
  // A valid entry, reused in the broken lists below so that what is added around it is the reason
  // for their failure.
  const std::string termine = R"({"id":"1","termine":"Velanto","varianti":["velanto"],"nelPrompt":true,"mio":false})";
  // One bad element empties the list, even after a good one. The last value is balanced JSON
  // nested 200000 levels deep: it must end in an empty result, not in an exhausted stack.
  const std::vector<Dati> vuote{
      std::nullopt,
      "[]",
      "",
      "non json",
      "{}",
      "[1]",
      "[" + termine + R"(,{"id":"2","termine":"x","varianti":[],"nelPrompt":true}])",  // no "mio"
      "[" + termine,
      std::string(200000, '[') + std::string(200000, ']')};
  for (const auto& d : vuote) EXPECT_TRUE(C::decodificaTermini(d).empty()) << d.value_or("(nessuno)");
  EXPECT_EQ(C::decodificaTermini("[" + termine + "]"),
            (std::vector<C::TermineTeam>{{"1", "Velanto", {"velanto"}, true, false}}));
  EXPECT_EQ(C::decodificaSnippet(R"([{"id":"s","innesco":"firma","testo":"Anna","mio":true}])"),
            (std::vector<C::SnippetTeam>{{"s", "firma", "Anna", true}}));
  // A number where a string is expected counts as a failed decode; it is not converted to "3".
  EXPECT_TRUE(C::decodificaSnippet(R"([{"id":"s","innesco":"firma","testo":3,"mio":true}])").empty());
  EXPECT_EQ(C::decodificaModelli(R"([{"id":"m","nome":"Breve","istruzioni":"Riassumi.","mio":false}])"),
            (std::vector<C::ModelloTeam>{{"m", "Breve", "Riassumi.", false}}));
  EXPECT_TRUE(C::decodificaModelli(R"([{"id":"m","nome":"Breve","mio":false}])").empty());
}

TEST(Condivisi, TeamTermsBecomeTeamEntriesAndAPersonalEntryFoldsIntoThem) {
  // The first item has mio set and the second does not, yet both become entries marked "team".
  auto team = C::vociGlossario({{"1", "Velanto", {"velanto"}, true, true}, {"2", "Rossi", {}, false, false}});
  EXPECT_EQ(team[0], (VoceGlossario{"Velanto", {"velanto"}, "team", "team", true, std::nullopt}));
  std::vector<VoceGlossario> personali{{"rossi", {"rosi"}, "personale", "manuale", true, std::nullopt}};
  std::vector<VoceGlossario> base{{"Anna", {}, "nome", "base", false, std::nullopt}};
  // "rossi" matches "Rossi" without regard to case, so it adds no entry of its own. Its variant
  // "rosi" and its true flag move into the team entry, which keeps the team's spelling and its
  // place after the base entries.
  EXPECT_EQ(C::unisciGlossario(base, team, personali),
            (std::vector<VoceGlossario>{base[0], team[0], {"Rossi", {"rosi"}, "team", "team", true, std::nullopt}}));
}

TEST(Condivisi, APersonalSnippetWinsOverATeamOneWithTheSamePhraseKey) {
  // "Firmà", "firma" and "FIRMA" share one key once case and accents are folded. The personal
  // phrase replaces both team ones; without it the later team item wins, under its own spelling.
  auto team = C::vociSnippet(
      {{"a", "Firmà", "team 1", false}, {"b", "saluto", "ciao", false}, {"c", "firma", "team 2", false}});
  EXPECT_EQ(team[0], (VoceSnippet{"Firmà", "team 1"}));
  EXPECT_EQ(C::unisciSnippet(team, {{"FIRMA", "mia"}}),
            (std::map<std::string, std::string>{{"FIRMA", "mia"}, {"saluto", "ciao"}}));
  EXPECT_EQ(C::unisciSnippet(team, {}), (std::map<std::string, std::string>{{"firma", "team 2"}, {"saluto", "ciao"}}));
}

TEST(Condivisi, ATeamTemplateKeepsTheFirst4000CharactersUnderItsTeamIdentifier) {
  // "è" is character 4000 but takes two bytes in UTF-8, so the kept text is 4001 bytes long. A cut
  // at 4000 bytes would split the letter.
  const std::string lunghe = std::string(3999, 'a') + "è" + std::string(1000, 'b');
  auto m = C::ModelloTeam{"42", "Verbale", lunghe, true}.comeModelloRiassunto();
  EXPECT_EQ(m, (cervello::ModelloRiassunto{"team:42", "Verbale", "", std::string(3999, 'a') + "è", 0.25, 200, 4000}));
  EXPECT_EQ((C::ModelloTeam{"1", "n", "corte", false}.comeModelloRiassunto().istruzioni), "corte");
}

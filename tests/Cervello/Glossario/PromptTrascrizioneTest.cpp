// The speech engine's glossary prompt: which terms, in which order, within the limit.
#include <gtest/gtest.h>

#include "Cervello/Glossario/Glossario.hpp"

using cervello::ContestoDettatura;
using cervello::LinguaDettatura;
using cervello::VoceGlossario;
namespace G = cervello::Glossario;

namespace {
VoceGlossario voce(std::string termine, bool nelPrompt) {
  VoceGlossario v;
  v.termine = std::move(termine);
  v.nelPrompt = nelPrompt;
  return v;
}
}  // namespace

TEST(PromptTrascrizione, PhraseOfTerms) {
  EXPECT_EQ(G::fraseTermini({}, LinguaDettatura::it), "");
  EXPECT_EQ(G::fraseTermini({"Velanto"}, LinguaDettatura::it), "Parliamo di Velanto.");
  EXPECT_EQ(G::fraseTermini({"a", "b", "c"}, LinguaDettatura::en), "We're talking about a, b and c.");
  EXPECT_EQ(G::fraseTermini({"a", "b"}, LinguaDettatura::it), "Parliamo di a e b.");
}

TEST(PromptTrascrizione, ContextTermsThenProjectTermsThenMarkedTermsWithinTheLimit) {
  std::vector<VoceGlossario> g{voce("Kubernetes", false), voce("Velanto", true), voce("New York", false),
                               voce("Zoë", true)};
  EXPECT_EQ(G::promptPerTrascrizione(g, std::nullopt, 420), "Parliamo di Velanto e Zoë.");
  ContestoDettatura c;
  c.titoloFinestra = "Viaggio a new-york";
  c.testoPrima = "il cluster kubernetes, ancora";
  c.terminiProgetto = {" ", "ServizioVoce", "velanto"};
  c.lingua = LinguaDettatura::en;
  EXPECT_EQ(G::promptPerTrascrizione(g, c, 420),
            "We're talking about Kubernetes, New York, ServizioVoce, velanto and Zoë.");
  // The project wrote "velanto" first: the marked "Velanto" is the same term.
  // Terms are added while the phrase fits: "Parliamo di Velanto e Zoë." has 26 characters.
  EXPECT_EQ(G::promptPerTrascrizione(g, std::nullopt, 26), "Parliamo di Velanto e Zoë.");
  EXPECT_EQ(G::promptPerTrascrizione(g, std::nullopt, 25), "Parliamo di Velanto.");
  EXPECT_EQ(G::promptPerTrascrizione(g, std::nullopt, 19), "");
  EXPECT_EQ(G::promptPerTrascrizione({}, std::nullopt, 420), "");
}

/*
 * Tests the word lookup with a fake checker that counts its questions, so that cache hits become
 * visible. Lessico::usa installs a checker for the static Lessico functions, so it carries over
 * from one test to the next; tests that install one finish with usa(std::nullopt) to go back to
 * the system checker. The word-set test uses no checker and only looks at fixed lists.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Cervello/Glossario/Lessico.hpp"
#include "Cervello/Glossario/ParoleComuni.hpp"

using namespace cervello;

namespace {
// A replacement checker that counts what it is asked.
struct Conta {
  std::map<std::string, int> chieste;
  Lessico::Verifica verifica(std::set<std::string> note) {
    // The closure holds a pointer to this object but its own copy of the set, so the Conta must
    // outlive the time its checker is installed.
    return [this, note](const std::string& p) {
      ++chieste[p];
      return note.count(p) > 0;
    };
  }
};
}  // namespace

TEST(LessicoReale, RealWordsAreAskedOnceAndNonWordsNever) {
  Conta conta;
  Lessico::usa(conta.verifica({"casa", "Roma", "dettatura"}));
  for (const char* p : {"a", "e", "", "l'uomo", "e-mail", "mp3", "x y"}) EXPECT_FALSE(Lessico::esiste(p)) << p;
  // This has to come before the lookups below that use chieste[...], because operator[] inserts a
  // missing key with count 0.
  EXPECT_TRUE(conta.chieste.empty());

  EXPECT_TRUE(Lessico::esiste("Casa"));
  EXPECT_TRUE(Lessico::esiste("casa"));
  EXPECT_EQ(conta.chieste["casa"], 1) << "Casa and casa share one cache entry";

  // esisteComeNome asks about the capitalised form: "Roma" is in the fake's set, "Casa" is not.
  EXPECT_TRUE(Lessico::esisteComeNome("roma"));
  EXPECT_FALSE(Lessico::esisteComeNome("casa"));
  EXPECT_EQ(conta.chieste["Casa"], 1) << "the capitalised question has an entry of its own";
  EXPECT_TRUE(Lessico::pronto());

  Lessico::usa(conta.verifica({}));
  EXPECT_FALSE(Lessico::esiste("casa"));
  EXPECT_EQ(conta.chieste["casa"], 2) << "a new checker empties the cache";
  EXPECT_FALSE(Lessico::pronto());
  Lessico::usa(std::nullopt);
  EXPECT_TRUE(Lessico::pronto()) << "the system checker is always relied on";
}

TEST(LessicoReale, WordSets) {
  EXPECT_EQ(CorrezioneFuzzy::paroleVuote().size(), 86u);
  // The entries are stored without accents, so a word must lose its accents before it is looked
  // up.
  EXPECT_TRUE(CorrezioneFuzzy::paroleVuote().count("piu"));
  EXPECT_FALSE(CorrezioneFuzzy::paroleVuote().count("più"));
  EXPECT_EQ(ParoleComuni::aggiunte().size(), 34u);
  EXPECT_TRUE(ParoleComuni::italiane().count("hub"));
  EXPECT_TRUE(ParoleComuni::italiane().count("abbassa"));
  EXPECT_TRUE(ParoleComuni::italiane().count("zoomato"));
  EXPECT_EQ(ParoleComuni::dividi("a  b\n\nc "), (std::unordered_set<std::string>{"a", "b", "c"}));
}

// An answer is cached only if no new checker came while it was being asked: the
// checker here is replaced during its own call, as another thread may do.
TEST(LessicoReale, AnAnswerFromACheckerReplacedMeanwhileIsNotCached) {
  Conta conta;
  // The first lookup runs this lambda, which installs the counting checker and then answers true.
  // Had that true been cached, the second lookup would return it and the count would stay at 0
  // instead of 1.
  Lessico::usa([&conta](const std::string&) {
    Lessico::usa(conta.verifica({}));
    return true;
  });
  EXPECT_TRUE(Lessico::esiste("casa")) << "the caller has the answer it asked for";
  EXPECT_FALSE(Lessico::esiste("casa")) << "the next one asks the new checker";
  EXPECT_EQ(conta.chieste["casa"], 1);
  Lessico::usa(std::nullopt);
}

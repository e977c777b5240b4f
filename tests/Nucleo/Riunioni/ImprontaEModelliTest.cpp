/*
 * Checks the voice print, a running mean of normalised vectors kept in a JSON file, and the
 * templates for meeting reports. The voice print is tested first as plain arithmetic and then
 * through its file. Report templates come from three sources, the built-in list, a personal file
 * and a team file, told apart by the prefix of their id. Missing or malformed files count as
 * empty, and an id that finds nothing leads to the automatic template.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Nucleo/Riunioni/ArchivioImpronta.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using namespace prova_riunioni;
using cervello::ImprontaVoce;
using cervello::ModelloPersonale;
using cervello::ModelloRiassunto;
namespace MR = nucleo::ModelliRiassunto;
namespace AI = nucleo::ArchivioImpronta;

namespace {

// The "automatico" entry is the one the tests fall back to. Its 0.25, 200 and 4000 reappear in the
// personal template below, while "riunione" has other numbers so the two cannot be confused.
const std::vector<ModelloRiassunto> kPredefiniti = {{"automatico", "Automatico", "", std::nullopt, 0.25, 200, 4000},
                                                    {"riunione", "Riunione", "", std::nullopt, 0.3, 150, 3000}};

// None of these folders exists at first, so saving has to create them.
class File : public ::testing::Test {
 protected:
  prova_basi::CartellaProvvisoria c;
  fs::path personali = *c / "Velanto" / "riassunti" / "modelli.json";
  fs::path team = *c / "Velanto" / "glossario" / "modelli-team.json";
  fs::path impronta = *c / "Velanto" / "impronta-voce.json";
};

}  // namespace

TEST(ImprontaVoceTest, RunningMeanOfNormalisedVectors) {
  ImprontaVoce v{"m", {}, 0};
  v.aggiungi({3, 4}, "m");
  // (3, 4) has length 5, so it is stored as (0.6, 0.8).
  EXPECT_EQ(v.vettore, (std::vector<float>{0.6f, 0.8f}));
  EXPECT_EQ(v.dettature, 1);
  v.aggiungi({0, 0}, "m");
  v.aggiungi({}, "m");
  v.aggiungi({std::nanf(""), 1}, "m");
  EXPECT_EQ(v.dettature, 1) << "vectors without a direction change nothing";
  v.aggiungi({0, 2}, "m");  // mean of (0.6, 0.8) and (0, 1) with weight 1, normalised
  // The mean before normalising: (0.6 + 0) / 2 = 0.3 and (0.8 + 1) / 2 = 0.9.
  const double x = 0.3, y = 0.9, l = std::sqrt(x * x + y * y);
  EXPECT_NEAR(v.vettore[0], x / l, 1e-6);
  EXPECT_NEAR(v.vettore[1], y / l, 1e-6);
  EXPECT_EQ(v.dettature, 2);

  // Set directly to get past the limit. The old vector then weighs 29, not 100, so a new one
  // always moves the mean by about a thirtieth.
  v.dettature = 100;
  const auto prima = v.vettore;
  v.aggiungi({1, 0}, "m");
  EXPECT_NEAR(v.vettore[0], (prima[0] * 29 + 1) / 30 / std::hypot((prima[0] * 29 + 1) / 30, prima[1] * 29 / 30), 1e-6)
      << "the weight stops at 29";
  v.aggiungi({1, 0, 0}, "m");
  EXPECT_EQ(v.vettore, (std::vector<float>{1, 0, 0})) << "another length starts afresh";
  EXPECT_EQ(v.dettature, 1);
  // Vectors of different models cannot be averaged, so another model name starts afresh even at
  // the same length.
  v.aggiungi({0, 1, 0}, "altro");
  EXPECT_EQ(v.modello, "altro");
  EXPECT_EQ(v.dettature, 1);
}

TEST_F(File, VoicePrintWrittenReadAndRemoved) {
  EXPECT_FALSE(AI::carica(impronta));
  // Reads the file, adds the vector and writes it back; with no file yet it begins a new print.
  // (0, 5) is stored as (0, 1).
  const auto v = AI::aggiorna({0, 5}, "ecapa", impronta);
  EXPECT_EQ(v, (ImprontaVoce{"ecapa", {0, 1}, 1}));
  EXPECT_EQ(leggi(impronta), R"({"dettature":1,"modello":"ecapa","vettore":[0.0,1.0]})");
  EXPECT_EQ(permessi(impronta), 0600u);
  EXPECT_EQ(AI::carica(impronta), v);
  EXPECT_EQ(AI::aggiorna({0, 1}, "ecapa", impronta).dettature, 2);
  // A vector of the wrong type makes the whole print unreadable, which counts as having none and
  // does not throw.
  scriviFile(impronta, R"({"modello":"x","vettore":"no","dettature":1})");
  EXPECT_FALSE(AI::carica(impronta));
  AI::elimina(impronta);
  // The second call finds no file and must not fail.
  AI::elimina(impronta);
  EXPECT_FALSE(fs::exists(impronta));
  EXPECT_EQ(AI::file().filename(), "impronta-voce.json");
}

TEST_F(File, PersonalTemplatesStore) {
  EXPECT_TRUE(MR::caricaModelliPersonali(personali).empty());
  // Spaces are trimmed before the text is cut: the name keeps 60 letters, where cutting first
  // would leave 58 after the two leading spaces. The instructions end at 4000 in the same way.
  MR::salvaModelliPersonali({{"a/1", "  " + std::string(80, 'n') + " \n", "  " + std::string(4100, 'i')}}, personali);
  EXPECT_EQ(permessi(personali), 0600u);
  EXPECT_EQ(permessi(personali.parent_path()), 0700u);
  EXPECT_NE(leggi(personali).find("\"a/1\""), std::string::npos) << "slashes as they are";
  const auto letti = MR::caricaModelliPersonali(personali);
  ASSERT_EQ(letti.size(), 1u);
  EXPECT_EQ(letti[0].nome, std::string(60, 'n'));
  EXPECT_EQ(letti[0].istruzioni.size(), 4000u);
  scriviFile(personali, R"({"id":"x","nome":"y","istruzioni":"z"})");
  EXPECT_TRUE(MR::caricaModelliPersonali(personali).empty()) << "an object instead of a list";
}

TEST_F(File, TheTemplateOfAReport) {
  EXPECT_EQ(MR::modelloRiassuntoPerId("riunione", kPredefiniti, personali, team)->nome, "Riunione");
  // No personal file exists yet, so the id finds nothing.
  EXPECT_EQ(MR::modelloRiassuntoPerId("personale:p1", kPredefiniti, personali, team)->id, "automatico");
  MR::salvaModelliPersonali({{"p1", "Mio", "fai così"}}, personali);
  scriviFile(team, R"([{"id":"t1","nome":"Del team","istruzioni":"scrivi","mio":false}])");
  const auto mio = MR::modelloRiassuntoPerId("personale:p1", kPredefiniti, personali, team);
  // A personal template has just a name and instructions; the numbers match those of the automatic
  // one. Its id keeps the prefix, so it can be looked up again.
  EXPECT_EQ(mio, (ModelloRiassunto{"personale:p1", "Mio", "", "fai così", 0.25, 200, 4000}));
  EXPECT_EQ(MR::modelloRiassuntoPerId("team:t1", kPredefiniti, personali, team)->nome, "Del team");
  MR::salvaModelliPersonali({}, personali);
  EXPECT_EQ(MR::modelloRiassuntoPerId("personale:p1", kPredefiniti, personali, team)->id, "automatico")
      << "a deleted template falls back to the automatic one";

  const auto offerti = MR::modelliRiassuntoDisponibili(kPredefiniti, {{"p1", "Mio", "x"}}, {{"t1", "T", "y", false}});
  // Built-in templates come first, then personal, then team ones, and the stored ids p1 and t1
  // gain their prefixes here.
  ASSERT_EQ(offerti.size(), 4u);
  EXPECT_EQ(offerti[0].id, "automatico");
  EXPECT_EQ(offerti[2].id, "personale:p1");
  EXPECT_EQ(offerti[3].id, "team:t1");
}

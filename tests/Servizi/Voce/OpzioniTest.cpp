/*
 * Checks how the command line and the environment become an Opzioni, and the helper rules behind
 * its defaults: thread count, load, nice value and the text of each refusal. Tests that parse go
 * through leggi, which hands Opzioni::leggi a fixed folder and a lookup into a map instead of the
 * real environment. That map is shared by the whole file, so each parsing test assigns it before
 * its first call. The remaining tests are mostly tables of inputs and expected results.
 */
#include "Servizi/Voce/Opzioni.hpp"
#include "Servizi/Voce/Priorita.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <optional>
#include <thread>

namespace servizi::voce {
namespace {

std::map<std::string, std::string> variabili;
// A name not in the map gives nullptr, as getenv does for an unset variable. The pointer returned
// belongs to the map's string, so it holds only until that entry is changed or the map is
// replaced.
const char* ambiente(const char* n) {
  auto it = variabili.find(n);
  return it == variabili.end() ? nullptr : it->second.c_str();
}

Opzioni leggi(std::vector<std::string> a) { return Opzioni::leggi(a, "/srv/voce", ambiente); }

TEST(Opzioni, RigaDiComandoDellApp) {
  variabili = {{"VELANTO_VOCE_TOKEN", "t0k3n"}};
  auto o = leggi({"--ascolto", "3", "--genitore", "777"});
  EXPECT_EQ(o.ascolto, 3);
  // No --porta was given, and -1 is how that shows.
  EXPECT_EQ(o.porta, -1);
  EXPECT_EQ(o.genitore, 777);
  EXPECT_EQ(o.token, "t0k3n");
  EXPECT_EQ(o.modello, "/srv/voce/modello.onnx");
  EXPECT_EQ(o.vocabolario, "/srv/voce/vocabolario.txt");
  EXPECT_EQ(o.runtime, "/srv/voce/libonnxruntime.so.1");
  // The processor count depends on the machine running the test, so the expected value is computed
  // rather than written as a number.
  EXPECT_EQ(o.calcolo.fili, filiPredefiniti(static_cast<unsigned>(processoriConcessi())));
  EXPECT_FALSE(o.calcolo.filiDalCarico);
  EXPECT_FALSE(o.calcolo.attesaAttiva);
  EXPECT_EQ(o.calcolo.fasci, fasciPredefiniti);
  // An explicit --modello wins over --cartella, while the vocabulary, not named here, still comes
  // from the folder.
  o = leggi({"--porta", "1", "--cartella", "/altrove", "--modello", "/m/altro.onnx", "--fili", "3"});
  EXPECT_EQ(o.modello, "/m/altro.onnx");
  EXPECT_EQ(o.vocabolario, "/altrove/vocabolario.txt");
  EXPECT_EQ(o.calcolo.fili, 3);
  // The variable counts when --fili is absent (2); with --fili 1 the option wins.
  variabili["VELANTO_VOCE_FILI"] = "2";
  EXPECT_EQ(leggi({"--porta", "65535"}).calcolo.fili, 2);
  EXPECT_EQ(leggi({"--porta", "65535", "--fili", "1"}).calcolo.fili, 1);
}

TEST(Opzioni, IFiliPredefinitiSonoIProcessoriFinoASei) {
  // A count of 0 (not known) still gives one thread.
  const std::pair<unsigned, int> casi[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 6}, {64, 6}};
  for (auto [processori, fili] : casi) EXPECT_EQ(filiPredefiniti(processori), fili) << processori << " processori";
}

// Started on fewer processors than the machine has (taskset, a cpuset), the
// service runs no more threads than it has processors: the extra ones would
// wait for each other on a busy machine.
TEST(Opzioni, IFiliPredefinitiSonoIProcessoriConcessi) {
  cpu_set_t prima;
  ASSERT_EQ(sched_getaffinity(0, sizeof prima, &prima), 0);
  // Processor 0 may be outside the allowed set, so the first allowed one is searched for.
  int primo = 0;
  while (!CPU_ISSET(primo, &prima)) ++primo;
  cpu_set_t uno;
  CPU_ZERO(&uno);
  CPU_SET(primo, &uno);
  ASSERT_EQ(sched_setaffinity(0, sizeof uno, &uno), 0);
  variabili = {{"VELANTO_VOCE_TOKEN", "t"}};
  // Both values are taken while the thread is pinned but compared only after the old mask is back,
  // so a failed comparison cannot leave later tests on one processor.
  const int fili = leggi({"--porta", "1"}).calcolo.fili;
  const int processori = processoriConcessi();
  ASSERT_EQ(sched_setaffinity(0, sizeof prima, &prima), 0);
  EXPECT_EQ(processori, 1);
  EXPECT_EQ(fili, 1);
  EXPECT_EQ(processoriConcessi(), CPU_COUNT(&prima));
}

TEST(Opzioni, FasciEFiliDelModello) {
  variabili = {{"VELANTO_VOCE_TOKEN", "t"}};
  auto o = leggi({"--porta", "1", "--fasci", "4", "--fili-dal-carico", "--attesa-attiva"});
  EXPECT_EQ(o.calcolo.fasci, 4);
  EXPECT_TRUE(o.calcolo.filiDalCarico);
  EXPECT_TRUE(o.calcolo.attesaAttiva);
  // This stays set to the end of the test: the last description below says "1 fascio" because of
  // it, while the one before passes --fasci 2.
  variabili["VELANTO_VOCE_FASCI"] = "1";
  EXPECT_EQ(leggi({"--porta", "1"}).calcolo.fasci, 1);
  EXPECT_EQ(leggi({"--porta", "1", "--fasci", "8"}).calcolo.fasci, 8);
  EXPECT_EQ(descrizione(leggi({"--porta", "1", "--fili", "4", "--fasci", "2", "--fili-dal-carico"}).calcolo),
            "fino a 4 fili secondo il carico, 2 fasci");
  EXPECT_EQ(descrizione(leggi({"--porta", "1", "--fili", "3", "--attesa-attiva"}).calcolo),
            "3 fili, 1 fascio, attesa attiva");
}

// Free cores = processors - load; a power of two below the maximum, the maximum
// when there is room for it, never less than one.
TEST(Opzioni, FiliSecondoIlCarico) {
  struct Caso {
    int massimo, processori;
    double carico;
    int atteso;
  };
  // With 8 processors and load 4.1, 3.9 are free: less than the maximum of 4, so 2. A maximum of 3
  // is given whole at load 5.0 (3 free), though no power of two, and drops to 2 at 5.5.
  const std::vector<Caso> casi{
      {4, 8, 0.0, 4},  {4, 8, 4.0, 4},  {4, 8, 4.1, 2}, {4, 8, 6.0, 2},  {4, 8, 6.1, 1},
      {4, 8, 37.0, 1}, {3, 8, 5.0, 3},  {3, 8, 5.5, 2}, {4, 2, 0.0, 2},  {1, 8, 0.0, 1},
      {8, 16, 8.0, 8}, {8, 16, 9.0, 4}, {0, 8, 0.0, 1}, {4, 8, -1.0, 4},
  };
  for (const auto& c : casi)
    EXPECT_EQ(filiPerCarico(c.massimo, c.processori, c.carico), c.atteso)
        << c.massimo << " su " << c.processori << " al carico " << c.carico;
  // The machine's real load is unknown here, so only the bounds can be checked.
  EXPECT_GE(filiPerCaricoAttuale(4), 1);
  EXPECT_LE(filiPerCaricoAttuale(4), 4);
}

// RLIMIT_NICE r allows a nice value down to 20 - r; we ask at most five steps.
TEST(Opzioni, PrioritaSoloQuantoConcesso) {
  struct Caso {
    int nice;
    long limite;
    int atteso;
  };
  // Nice 10 with limit 12 may go down to 8, hence 2 steps; nice 0 with limit 40 could reach -20
  // but stops at 5.
  const std::vector<Caso> casi{
      {0, 0, 0}, {0, 20, 0}, {0, 21, 1}, {0, 25, 5}, {0, 40, 5}, {10, 15, 5}, {10, 12, 2}, {10, 10, 0}, {0, 99, 5},
  };
  for (const auto& c : casi)
    EXPECT_EQ(abbassamentoConcesso(c.nice, c.limite), c.atteso) << c.nice << " con limite " << c.limite;
}

// The group's nice value is read back before it is lowered: an unknown text leaves it alone.
TEST(Opzioni, NiceDelGruppoDiPianificazione) {
  // Zero is a valid reading, so an unreadable text needs nullopt to be told apart from it. The
  // value 20 is refused because nice ends at 19.
  const std::vector<std::pair<std::string, std::optional<int>>> casi{
      {"/autogroup-107 nice 0\n", 0},
      {"/autogroup-3 nice -5", -5},
      {"/autogroup-9 nice 19\n", 19},
      {"", std::nullopt},
      {"nice 0", std::nullopt},
      {"/autogroup-1 nice x", std::nullopt},
      {"/autogroup-1 nice 20", std::nullopt},
      {"/gruppo-1 nice 0", std::nullopt},
  };
  for (const auto& [testo, atteso] : casi) EXPECT_EQ(niceDelGruppo(testo), atteso) << "«" << testo << "»";
}

TEST(Opzioni, ErroriChiari) {
  variabili = {{"VELANTO_VOCE_TOKEN", "t"}};
  const std::vector<std::pair<std::vector<std::string>, std::string>> casi{
      {{}, "manca --ascolto o --porta"},
      {{"--ascolto", "2"}, "--ascolto vuole un intero tra 3 e 1023, non «2»"},
      {{"--ascolto", "3", "--porta", "80"}, "--ascolto e --porta insieme"},
      {{"--porta", "0"}, "--porta vuole un intero tra 1 e 65535, non «0»"},
      {{"--porta", "65536"}, "--porta vuole un intero tra 1 e 65535, non «65536»"},
      {{"--porta", "80x"}, "--porta vuole un intero tra 1 e 65535, non «80x»"},
      {{"--porta", "80", "--fili", "65"}, "--fili vuole un intero tra 1 e 64, non «65»"},
      {{"--porta", "80", "--fasci", "0"}, "--fasci vuole un intero tra 1 e 8, non «0»"},
      {{"--porta", "80", "--fasci", "9"}, "--fasci vuole un intero tra 1 e 8, non «9»"},
      {{"--porta", "80", "--boh", "1"}, "opzione sconosciuta: --boh"},
      {{"--porta"}, "opzione sconosciuta o senza valore: --porta"},
  };
  for (const auto& [argomenti, messaggio] : casi) {
    try {
      leggi(argomenti);
      // Reached only when leggi accepted the arguments; the failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << messaggio;
    } catch (const ErroreOpzioni& e) {
      EXPECT_EQ(std::string(e.what()), messaggio);
    }
  }
  variabili = {};
  EXPECT_THROW(leggi({"--porta", "80"}), ErroreOpzioni);  // no token
  EXPECT_NO_THROW(leggi({"--verifica"}));                 // a check needs neither port nor token
}

}  // namespace
}  // namespace servizi::voce

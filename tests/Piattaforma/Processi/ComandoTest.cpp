// Short commands by argument vector, with their output and a time limit.
#include <gtest/gtest.h>

#include <chrono>

#include "Piattaforma/Processi/Comando.hpp"

using namespace piattaforma;
using namespace std::chrono_literals;

namespace {

// Runs short-lived real programs through eseguiComando and checks what its result reports: whether
// the program started, its standard output and its exit status.
TEST(Comando, ArgumentsReachTheProgramAsTheyAreAndItsOutputComesBack) {
  auto e =
      eseguiComando("/bin/sh", {"-c", "printf '%s|' \"$@\"; echo errore >&2; exit 3", "sh", "a b", "$HOME", ";ls"}, 5s);
  EXPECT_TRUE(e.avviato);
  // printf repeats its format for each argument; "errore", sent to standard error, must stay out.
  EXPECT_EQ(e.uscita, "a b|$HOME|;ls|");
  EXPECT_EQ(e.stato, 3);
}

TEST(Comando, AProgramThatCannotStartSaysSo) {
  auto e = eseguiComando("/percorso/che/non/esiste", {}, 5s);
  EXPECT_FALSE(e.avviato);
  EXPECT_EQ(e.uscita, "");
}

TEST(Comando, OneThatRunsTooLongIsEndedWithWhatItWroteKept) {
  const auto inizio = std::chrono::steady_clock::now();
  auto e = eseguiComando("/bin/sh", {"-c", "echo prima; sleep 30; echo dopo"}, 300ms);
  // Well under the 30 seconds of the sleep, so only a command cut short passes.
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 10s);
  EXPECT_EQ(e.uscita, "prima\n");
  EXPECT_EQ(e.stato, -1);
}

}  // namespace

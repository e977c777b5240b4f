// The application binary before it needs a display: its usage text, an unknown
// option, and a clear refusal without an X session.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Velanto/Avvio/AvvioApp.hpp"
#include "Velanto/BinarioProva.hpp"

extern char** environ;

namespace {

using prova_binario::attendiTesto;
using prova_binario::eseguibile;

// Runs the binary with `argomenti` and an environment without `togli`; gives its
// exit code and everything it wrote.
std::pair<int, std::string> esegui(std::vector<std::string> argomenti, const std::string& togli,
                                   std::vector<std::string> aggiungi = {}) {
  int tubo[2];
  if (pipe(tubo) != 0) return {-1, {}};
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 2);
  posix_spawn_file_actions_addclose(&azioni, tubo[0]);
  std::vector<std::string> amb;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind(togli + "=", 0) != 0 && std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0)
      amb.emplace_back(*e);
  for (auto& a : aggiungi) amb.push_back(a);
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string percorso = eseguibile().string();
  std::vector<char*> argv{percorso.data()};
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, percorso.c_str(), &azioni, nullptr, argv.data(), envp.data()) != 0) return {-1, {}};
  posix_spawn_file_actions_destroy(&azioni);
  close(tubo[1]);
  std::string letto;
  attendiTesto(tubo[0], letto, "\x01", std::chrono::seconds(30));  // until it closes its output
  close(tubo[0]);
  int stato = 0;
  waitpid(pid, &stato, 0);
  return {WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato), letto};
}

// The mark a copy that gave way leaves for the copy it starts is that launch's
// only: read, it leaves the environment, so nothing this launch starts (nor a
// downloaded copy started from one of those) inherits it.
TEST(Avvio, TheRelaunchMarkLeavesTheEnvironmentOnceRead) {
  ::setenv(nucleo::Aggiornamenti::kSegnoRiapertura, "1", 1);
  EXPECT_TRUE(velanto::AvvioApp::contestoReale().riaperta);
  EXPECT_EQ(std::getenv(nucleo::Aggiornamenti::kSegnoRiapertura), nullptr);
  EXPECT_FALSE(velanto::AvvioApp::contestoReale().riaperta);
}

TEST(Avvio, HelpPrintsTheUsageWithoutADisplayAndQuits) {
  for (const char* opzione : {"--help", "-h"}) {
    auto [codice, testo] = esegui({opzione}, "DISPLAY");
    EXPECT_EQ(codice, 0) << testo;
    EXPECT_NE(testo.find("Uso: velanto"), std::string::npos) << testo;
    EXPECT_NE(testo.find("Esci da Velanto"), std::string::npos) << testo;
    EXPECT_NE(testo.find("journal"), std::string::npos) << testo;
  }
}

TEST(Avvio, AnUnknownOptionIsRefusedWithTheUsage) {
  auto [codice, testo] = esegui({"--boh"}, "DISPLAY");
  EXPECT_EQ(codice, 2);
  EXPECT_NE(testo.find("opzione sconosciuta «--boh»"), std::string::npos) << testo;
  EXPECT_NE(testo.find("Uso: velanto"), std::string::npos) << testo;
}

TEST(Avvio, WithoutAnXSessionItSaysSoAndEndsWithoutAborting) {
  auto [senza, testo] = esegui({}, "DISPLAY");
  EXPECT_EQ(senza, 1) << testo;
  EXPECT_NE(testo.find("serve una sessione grafica X11"), std::string::npos) << testo;
  // A display named but not there.
  auto [irraggiungibile, testo2] = esegui({}, "DISPLAY", {"DISPLAY=:97"});
  EXPECT_EQ(irraggiungibile, 1) << testo2;
  EXPECT_NE(testo2.find("non riesco ad aprire il display X11"), std::string::npos) << testo2;
  // The login entry's argument is not an unknown option: the launch goes on.
  auto [allAccesso, testo3] = esegui({"--autostart"}, "DISPLAY");
  EXPECT_EQ(allAccesso, 1) << testo3;
  EXPECT_NE(testo3.find("serve una sessione grafica X11"), std::string::npos) << testo3;
}

}  // namespace

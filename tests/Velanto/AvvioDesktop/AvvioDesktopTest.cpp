// The application binary starts on the harness's display, logs its start, and
// quits cleanly on a signal, shutting the core down in order first.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Harness.hpp"

#include "Velanto/BinarioProva.hpp"

extern char** environ;

namespace {

using prova_binario::attendiTesto;
using prova_binario::eseguibile;

class Avvio : public ::testing::TestWithParam<int> {};

TEST_P(Avvio, StartsLogsAndQuitsOnSignal) {
  auto exe = eseguibile();
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 2);
  posix_spawn_file_actions_addclose(&azioni, tubo[0]);
  VELANTO_SOLO_NEL_HARNESS();
  // Folders of its own: never the harness's shared ones, never a user's.
  std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/avvio-XXXXXX";
  ASSERT_NE(mkdtemp(radice.data()), nullptr);
  std::vector<std::string> amb;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
        v.rfind("XDG_CACHE_HOME=", 0) != 0 && v.rfind("ASAN_OPTIONS=", 0) != 0)
      amb.push_back(v);
  }
  amb.push_back("XDG_DATA_HOME=" + radice + "/data");
  amb.push_back("XDG_CONFIG_HOME=" + radice + "/config");
  amb.push_back("XDG_CACHE_HOME=" + radice + "/cache");
  amb.emplace_back("VELANTO_REGISTRO_STDERR=1");
  // Qt's GL plugins, unloaded at exit, leave allocations the leak checker cannot
  // name ("unknown module"): leaks are not checked for the whole application.
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string percorso = exe.string();
  char* argv[] = {percorso.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, percorso.c_str(), &azioni, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&azioni);
  close(tubo[1]);

  std::string letto;
  bool avviata = attendiTesto(tubo[0], letto, "app: avviata", std::chrono::seconds(30));
  kill(pid, GetParam());
  bool chiusa = attendiTesto(tubo[0], letto, "app: chiusa in ordine", std::chrono::seconds(30));
  if (!chiusa) kill(pid, SIGKILL);
  attendiTesto(tubo[0], letto, "\x01", std::chrono::seconds(30));  // the rest, until it closes its output
  int stato = 0;
  waitpid(pid, &stato, 0);
  close(tubo[0]);
  EXPECT_TRUE(avviata) << letto;
  EXPECT_TRUE(chiusa) << letto;
  ASSERT_TRUE(WIFEXITED(stato)) << letto;
  EXPECT_EQ(WEXITSTATUS(stato), 0) << letto;
}

INSTANTIATE_TEST_SUITE_P(Segnali, Avvio, ::testing::Values(SIGINT, SIGTERM));

}  // namespace

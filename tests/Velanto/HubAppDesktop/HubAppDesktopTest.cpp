// The real application on the harness's desktop (no tray area there): the main
// window maps at launch, a second launch brings the same one back instead of
// starting again, and Ctrl+Alt+N maps the quick-notes window, whose typed text
// reaches scratchpad.json after the autosave.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.hpp"
#include "Velanto/BinarioProva.hpp"
#include "Velanto/ComandoProva.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

using prova_comando::esegui;
using prova_comando::finestre;

bool attendi(const std::function<bool()>& fatto, std::chrono::seconds limite) {
  const auto fine = std::chrono::steady_clock::now() + limite;
  while (!fatto()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string geometria(const std::string& id) { return esegui({"xdotool", "getwindowgeometry", id}).value_or(""); }

std::optional<std::string> hub() {
  for (const auto& id : finestre("Velanto"))
    if (geometria(id).find("980x680") != std::string::npos) return id;
  return std::nullopt;
}

struct Processo {
  pid_t pid = -1;
  ~Processo() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int st;
      for (int i = 0; i < 200 && waitpid(pid, &st, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
      if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
      }
    }
  }
};

pid_t lancia(const std::string& radice, const std::string& uscita) {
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
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string programma = prova_binario::eseguibile().string();
  char* argv[] = {programma.data(), nullptr};
  posix_spawn_file_actions_t az;
  posix_spawn_file_actions_init(&az);
  posix_spawn_file_actions_addopen(&az, 1, uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&az, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &az, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&az);
  return pid;
}

int fine(pid_t pid, std::chrono::seconds limite) {
  int st = 0;
  if (!attendi([&] { return waitpid(pid, &st, WNOHANG) == pid; }, limite)) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string leggi(const std::filesystem::path& f) {
  std::ifstream in(f);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HubAppDesktop, SecondLaunchRaisesTheHubAndCtrlAltNWritesAQuickNote) {
  VELANTO_SOLO_NEL_HARNESS();
  const std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/hub-app";
  std::filesystem::remove_all(radice);
  std::filesystem::create_directories(radice);
  Processo primo{lancia(radice, radice + "/primo.log")};
  ASSERT_GT(primo.pid, 0);
  ASSERT_TRUE(attendi([] { return hub().has_value(); }, 60s)) << leggi(radice + "/primo.log");
  const auto id = *hub();
  auto fuoco = [] {
    auto f = esegui({"xdotool", "getwindowfocus"});
    return f ? f->substr(0, f->find_last_not_of("\n") + 1) : std::string();
  };

  // The chords are held once the start-up is done.
  ASSERT_TRUE(attendi([&] { return leggi(radice + "/primo.log").find("app: pronta") != std::string::npos; }, 60s))
      << leggi(radice + "/primo.log");
  // Ctrl+Alt+N from anywhere: the quick-notes window, on a new note, with the focus.
  ASSERT_TRUE(esegui({"xdotool", "key", "--clearmodifiers", "ctrl+alt+n"}));
  ASSERT_TRUE(attendi([] { return !finestre("Scratchpad").empty(); }, 10s)) << leggi(radice + "/primo.log");
  const auto nota = finestre("Scratchpad").front();
  EXPECT_NE(geometria(nota).find("820x560"), std::string::npos) << geometria(nota);
  ASSERT_TRUE(attendi([&] { return fuoco() == nota; }, 10s)) << fuoco();
  // Typed at once, with no click: the editor has the keyboard.
  ASSERT_TRUE(esegui({"xdotool", "type", "--delay", "20", "Comprare il pane"}));
  const auto file = std::filesystem::path(radice) / "data" / "Velanto" / "scratchpad.json";
  ASSERT_TRUE(attendi(
      [&] {
        try {
          auto j = nlohmann::json::parse(leggi(file));
          return j.size() == 1 && j[0]["testo"] == "Comprare il pane";
        } catch (...) {
          return false;
        }
      },
      10s))
      << leggi(file) << leggi(radice + "/primo.log");

  // Launched again: the running one brings its hub forward, nothing new maps.
  auto ordinate = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto prima = ordinate(finestre("Velanto"));
  const pid_t secondo = lancia(radice, radice + "/secondo.log");
  ASSERT_GT(secondo, 0);
  EXPECT_EQ(fine(secondo, 30s), 0) << leggi(radice + "/secondo.log");
  ASSERT_TRUE(attendi([&] { return fuoco() == id; }, 10s)) << fuoco() << leggi(radice + "/primo.log");
  EXPECT_EQ(*hub(), id);
  // The pill shares the title and hides once its start-up notice is over: no
  // window may be new, one may have gone.
  for (const auto& f : finestre("Velanto"))
    EXPECT_TRUE(std::binary_search(prima.begin(), prima.end(), f)) << f << " is new";

  // Ctrl+Alt+N again: the same quick-notes window comes forward.
  ASSERT_TRUE(esegui({"xdotool", "key", "--clearmodifiers", "ctrl+alt+n"}));
  ASSERT_TRUE(attendi([&] { return fuoco() == nota; }, 10s)) << fuoco();
  EXPECT_EQ(finestre("Scratchpad"), std::vector<std::string>{nota});
}

}  // namespace

// The real binary as the only instance of the session: a second launch carrying
// a callback address hands it to the running one over the session bus and
// exits; the first logs that it arrived, never what it holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <xcb/xcb.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChiudiFinestra.hpp"
#include "Harness.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/BinarioProva.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string leggi(const std::string& f) {
  std::ifstream in(f);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The binary with private folders, its output in a file.
pid_t lancia(const std::string& radice, const std::vector<std::string>& argomenti, const std::string& uscita) {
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
  amb.emplace_back("VELANTO_REGISTRO=info");
  amb.emplace_back("ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=0");
  std::vector<char*> envp;
  for (auto& s : amb) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> a{prova_binario::eseguibile().string()};
  a.insert(a.end(), argomenti.begin(), argomenti.end());
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t az;
  posix_spawn_file_actions_init(&az);
  posix_spawn_file_actions_addopen(&az, 1, uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&az, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &az, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&az);
  return pid;
}

// The exit status within `limite`, or -1.
int fine(pid_t pid, std::chrono::seconds limite) {
  auto scadenza = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < scadenza) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

bool attendiNelFile(const std::string& f, const std::string& cosa, std::chrono::seconds limite) {
  auto scadenza = std::chrono::steady_clock::now() + limite;
  while (leggi(f).find(cosa) == std::string::npos) {
    if (std::chrono::steady_clock::now() > scadenza) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

using prova_comando::esegui;

// Velanto's main window, when mapped: an ordinary window. The pill bears the
// same title and shows the start's notices, as a tool window.
std::optional<xcb_window_t> finestraVelanto() {
  for (const auto& id : prova_comando::finestre("Velanto"))
    if (prova_comando::tipo(id) == "NORMAL") return static_cast<xcb_window_t>(std::stoul(id));
  return std::nullopt;
}

// The window with the keyboard focus, as `xdotool getwindowfocus` tells it (the
// harness has no window manager to name an active window).
std::optional<xcb_window_t> fuoco() {
  auto r = esegui({"xdotool", "getwindowfocus"});
  if (!r || r->empty()) return std::nullopt;
  return static_cast<xcb_window_t>(std::stoul(*r));
}

template <class F>
bool attendiChe(F fatto, std::chrono::milliseconds limite) {
  auto scadenza = std::chrono::steady_clock::now() + limite;
  while (!fatto()) {
    if (std::chrono::steady_clock::now() > scadenza) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Kills the first instance when a test ends early.
struct Fine {
  pid_t p;
  ~Fine() {
    if (p > 0) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
};

// A window of another application the user is typing in: mapped, with the focus.
struct AltraApp {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t w = xcb_generate_id(c);
  AltraApp() {
    auto* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t valori[] = {s->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 600, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL, valori);
    xcb_map_window(c, w);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  ~AltraApp() {
    xcb_destroy_window(c, w);
    xcb_disconnect(c);
  }
  // The window manager's close button: WM_DELETE_WINDOW to the window.
  void chiudi(xcb_window_t finestra) { chiudiFinestra(finestra); }
};

}  // namespace

// On a desktop without a tray area: the first start maps Velanto's window and
// leaves the focus where the user was typing; once the window is closed, a
// second launch brings it back, to the front.
TEST(IstanzaApp, WithoutATrayTheWindowOpensWithoutTheFocusAndASecondLaunchBringsItBack) {
  VELANTO_SOLO_NEL_HARNESS();
  std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/senza-vassoio-XXXXXX";
  ASSERT_NE(mkdtemp(radice.data()), nullptr);
  const std::string log1 = radice + "/prima.log", log2 = radice + "/seconda.log";
  // A user past the first start: the welcome window is another test's business.
  std::filesystem::create_directories(radice + "/config/Velanto");
  std::ofstream(radice + "/config/Velanto/impostazioni.json") << R"({"primoAvvioFatto": true})";
  AltraApp altra;
  ASSERT_EQ(fuoco(), altra.w);
  pid_t prima = lancia(radice, {}, log1);
  ASSERT_GT(prima, 0);
  Fine guardia{prima};
  ASSERT_TRUE(attendiNelFile(log1, "Velanto apre la sua finestra", 30s)) << leggi(log1);
  std::optional<xcb_window_t> mia;
  ASSERT_TRUE(attendiChe([&] { return (mia = finestraVelanto()).has_value(); }, 10s)) << leggi(log1);
  // A focus taken at the map would come within moments of it.
  EXPECT_FALSE(attendiChe([&] { return fuoco() != altra.w; }, 1500ms)) << "the start took the focus";
  EXPECT_EQ(fuoco(), altra.w);

  altra.chiudi(*mia);
  ASSERT_TRUE(attendiChe([] { return !finestraVelanto(); }, 10s)) << "the window did not close";
  ASSERT_EQ(kill(prima, 0), 0) << "closing the window ended Velanto";

  pid_t seconda = lancia(radice, {}, log2);
  ASSERT_GT(seconda, 0);
  EXPECT_EQ(fine(seconda, 15s), 0) << leggi(log2);
  // Asked for by the user this time: it comes to the front with the focus. The main
  // window is looked for again each time: while it maps, the start's notice in the
  // pill may be the only window of that title.
  EXPECT_TRUE(attendiChe(
      [&] {
        mia = finestraVelanto();
        return mia && fuoco() == mia;
      },
      10s))
      << "the window came back without the focus" << leggi(log1);

  kill(prima, SIGTERM);
  EXPECT_EQ(fine(prima, 30s), 0) << leggi(log1);
  guardia.p = -1;
}

TEST(IstanzaApp, ASecondLaunchHandsItsCallbackToTheRunningOneAndExits) {
  VELANTO_SOLO_NEL_HARNESS();
  std::string radice = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/istanza-XXXXXX";
  ASSERT_NE(mkdtemp(radice.data()), nullptr);
  const std::string log1 = radice + "/prima.log", log2 = radice + "/seconda.log", log3 = radice + "/terza.log";
  pid_t prima = lancia(radice, {}, log1);
  ASSERT_GT(prima, 0);
  Fine guardia{prima};
  ASSERT_TRUE(attendiNelFile(log1, "app: avviata", 30s)) << leggi(log1);

  pid_t seconda = lancia(radice, {"velanto://altro?codice=SEGRETO-UNO&state=s1"}, log2);
  ASSERT_GT(seconda, 0);
  EXPECT_EQ(fine(seconda, 15s), 0) << leggi(log2);
  EXPECT_EQ(leggi(log2).find("app: avviata"), std::string::npos) << leggi(log2);
  EXPECT_TRUE(attendiNelFile(log1, "indirizzo ricevuto da un altro avvio", 10s)) << leggi(log1);
  EXPECT_TRUE(attendiNelFile(log1, "app: indirizzo velanto ricevuto", 10s)) << leggi(log1);
  // The account takes it, and ignores a host that is not the sign-in's.
  EXPECT_TRUE(attendiNelFile(log1, "indirizzo sconosciuto: <private>", 10s)) << leggi(log1);

  // An address the owner would refuse ends this launch with an error: no second
  // instance starts with its own speech service.
  const std::string log4 = radice + "/quarta.log";
  pid_t quarta = lancia(radice, {"velanto://accesso?x=" + std::string(9000, 'x')}, log4);
  ASSERT_GT(quarta, 0);
  EXPECT_EQ(fine(quarta, 15s), 1) << leggi(log4);
  EXPECT_NE(leggi(log4).find("indirizzo troppo lungo"), std::string::npos) << leggi(log4);
  EXPECT_EQ(leggi(log4).find("app: avviata"), std::string::npos) << leggi(log4);

  // Anything but a callback address is still refused before the bus.
  pid_t terza = lancia(radice, {"--sconosciuta"}, log3);
  EXPECT_EQ(fine(terza, 15s), 2);

  kill(prima, SIGTERM);
  EXPECT_EQ(fine(prima, 30s), 0) << leggi(log1);
  guardia.p = -1;
  EXPECT_EQ(leggi(log1).find("SEGRETO"), std::string::npos) << leggi(log1);
}

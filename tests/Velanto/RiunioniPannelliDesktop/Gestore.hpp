#pragma once
// The desktop tests of the meeting panels share a real window manager (openbox,
// started and stopped by process id), a titled fixture window that holds the
// keyboard, and small commands run by argument vector.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Velanto/ApplicazioneProva.hpp"

extern char** environ;

namespace prova_gestore {


inline pid_t lancia(std::vector<std::string> argomenti, const std::string& registro) {
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_addopen(&azioni, 1, registro.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&azioni, 1, 2);
  const int e = posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&azioni);
  return e == 0 ? pid : -1;
}

// A command's standard output (argument vector, no shell).
inline std::string uscita(std::vector<std::string> argomenti) {
  int tubo[2];
  if (pipe(tubo) != 0) return {};
  std::vector<char*> argv;
  for (auto& a : argomenti) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 1);
  posix_spawn_file_actions_addclose(&azioni, tubo[0]);
  pid_t pid = 0;
  const int e = posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&azioni);
  close(tubo[1]);
  std::string s;
  std::array<char, 256> b{};
  ssize_t n;
  while (e == 0 && (n = read(tubo[0], b.data(), b.size())) > 0) s.append(b.data(), std::size_t(n));
  close(tubo[0]);
  if (e == 0) waitpid(pid, nullptr, 0);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

inline std::string attiva() { return uscita({"xdotool", "getactivewindow"}); }

// A plain titled X window that holds the keyboard, as the call's window would;
// with a process and a class, one window of that program.
class FinestraProva {
 public:
  explicit FinestraProva(const std::string& titolo, uint32_t processo = 0, const std::string& classi = {})
      : titolo_(titolo) {
    c_ = xcb_connect(nullptr, nullptr);
    auto* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    w_ = xcb_generate_id(c_);
    const uint32_t valori[] = {s->white_pixel};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, s->root, 100, 100, 640, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL, valori);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(titolo.size()),
                        titolo.data());
    if (!classi.empty())
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          uint32_t(classi.size()), classi.data());
    if (processo) {
      auto* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 11, "_NET_WM_PID"), nullptr);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w_, a->atom, XCB_ATOM_CARDINAL, 32, 1, &processo);
      std::free(a);
    }
    xcb_map_window(c_, w_);
    xcb_flush(c_);
  }
  ~FinestraProva() {
    xcb_destroy_window(c_, w_);
    xcb_disconnect(c_);
  }
  std::string id() const { return std::to_string(w_); }
  // Viewable; a map request that reached a manager still starting is asked again.
  bool mappata() const {
    return prova_app::attendi(
        [&] {
          if (!uscita({"xdotool", "search", "--onlyvisible", "--name", titolo_}).empty()) return true;
          uscita({"xdotool", "windowmap", id()});
          return false;
        },
        10000);
  }

 private:
  std::string titolo_;
  xcb_connection_t* c_;
  xcb_window_t w_;
};


// Openbox on the harness's display, up once it names its check window on the
// root (the name an earlier manager left goes first: window ids come back).
class Gestore {
 public:
  explicit Gestore(const std::string& cartella) {
    std::filesystem::create_directories(cartella);
    uscita({"xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
    pid_ = lancia({"openbox", "--replace", "--sm-disable"}, cartella + "/openbox.log");
    pronto_ = pid_ > 0 && prova_app::attendi(
                              [] {
                                return uscita({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                                       std::string::npos;
                              },
                              10000);
  }
  ~Gestore() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    // The display as the harness gives it to the tests that follow on it: no
    // manager named, no active window (a gone one would pass for the window in
    // front), the keyboard under the pointer.
    uscita({"xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
    uscita({"xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"});
    auto* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
  }
  bool pronto() const { return pronto_; }

 private:
  pid_t pid_ = -1;
  bool pronto_ = false;
};

}  // namespace prova_gestore

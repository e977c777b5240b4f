#pragma once
// A real browser on the harness's display with the paste tests' page (its
// three fields, busy on demand): its window found and in front, and what the
// page says it holds read off its title. Keys as a user's keyboard sends them.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Harness.hpp"
#include "tests/Nucleo/IncollaDesktop/Processi.hpp"

namespace nucleo::prova {

using namespace std::chrono_literals;

inline const std::string kQui = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/BersaglioLentoDesktop/";

inline void tasti(const std::string& quali) { uscita({"/usr/bin/python3", kQui + "tasti.py", quali}); }

inline std::string cartella(const std::string& nome) {
  auto p = std::string(std::getenv("VELANTO_AMBIENTE_DESKTOP")) + "/" + nome;
  std::filesystem::create_directories(p);
  return p;
}

inline std::string xclip(const std::string& tipo) {
  return uscita({"timeout", "5", "xclip", "-selection", "clipboard", "-o", "-t", tipo});
}

// A browser with the page, its window found and in front.
struct Browser {
  std::unique_ptr<Processo> processo;
  std::string finestra;

  Browser(const std::string& quale, const std::string& pagina) {
    std::vector<std::string> argv;
    if (quale == "chromium") {
      argv = {"chromium", "--no-first-run", "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--disable-gpu", "--user-data-dir=" + cartella("chromium"), "--app=" + pagina};
      // Its sandbox refuses to start as root; a user's runs with it.
      if (::geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
    } else {
      argv = {"firefox-esr", "--no-remote", "--profile", cartella("firefox"), pagina};
    }
    // What the browsers log of the machine's missing services is no part of the test.
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>/dev/null", "sh"});
    processo = std::make_unique<Processo>(argv);
    const std::string classe = quale == "chromium" ? "chromium" : "firefox";
    prova_harness::finoA([&] {
      auto trovate = uscita({"xdotool", "search", "--onlyvisible", "--class", classe});
      for (std::size_t a = 0, b; a < trovate.size(); a = b + 1) {
        b = trovate.find('\n', a);
        if (b == std::string::npos) b = trovate.size();
        auto w = trovate.substr(a, b - a);
        if (!w.empty() && titolo(w).find("V|") != std::string::npos) {
          finestra = w;
          return true;
        }
      }
      return false;
    });
    if (!finestra.empty()) uscita({"xdotool", "windowactivate", "--sync", finestra});
  }

  static std::string titolo(const std::string& w) { return uscita({"xdotool", "getwindowname", w}); }
  // What the page says: the count of its cases, then the three fields' text.
  std::string stato() const {
    auto t = titolo(finestra);
    auto i = t.find("V|");
    if (i == std::string::npos) return {};
    auto fine = t.rfind(']');
    return fine == std::string::npos || fine < i ? std::string() : t.substr(i + 2, fine - i - 1);
  }
  // Waits (bounded) until the page says `atteso`; what it said last.
  std::string attendi(const std::string& atteso, std::chrono::seconds limite = 30s) const {
    std::string s;
    prova_harness::finoA([&] { return (s = stato()) == atteso; }, limite);
    return s;
  }
};

// `n`: the page's case count; `testi`: its three fields, in order.
inline std::string statoPagina(int n, const std::string& a, const std::string& b, const std::string& c) {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  return std::to_string(n) + "|[" + q(a) + "," + q(b) + "," + q(c) + "]";
}

// The root window's properties by name.
inline std::set<std::string> proprietaRadice() {
  std::set<std::string> r;
  auto tutte = uscita({"xprop", "-root"});
  for (std::size_t a = 0, b; a < tutte.size(); a = b + 1) {
    b = tutte.find('\n', a);
    if (b == std::string::npos) b = tutte.size();
    auto riga = tutte.substr(a, b - a);
    auto fine = riga.find_first_of("(:");
    if (fine != std::string::npos && fine > 0 && riga[0] != ' ' && riga[0] != '\t') r.insert(riga.substr(0, fine));
  }
  return r;
}

// A window manager for one test, as a user's desktop has: it gives a browser
// the focus and names the window in front. Its root properties go with it, or
// the next tests of the display would take its last active window for the one
// in front.
struct Openbox {
  std::set<std::string> prima = proprietaRadice();
  std::unique_ptr<Processo> processo = std::make_unique<Processo>(std::vector<std::string>{"openbox", "--sm-disable"});
  bool pronto = prova_harness::finoA(
      [] { return uscita({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; });
  ~Openbox() {
    processo.reset();
    for (const auto& p : proprietaRadice())
      if (!prima.contains(p)) uscita({"xprop", "-root", "-remove", p});
  }
};

}  // namespace nucleo::prova

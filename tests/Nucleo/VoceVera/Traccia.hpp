#pragma once
// What the privacy tests share: the user's folders of a test, which must stay
// empty, and a process's system calls as strace writes them (-f -y), read for
// what a process trusted with the user's audio must never do.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Fondamenta/Basi/AmbienteSalvato.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace prova_traccia {

// The user's folders of this test, set for the app side: none may gain a file.
struct CartelleUtente {
  // Put back when the test ends: later tests of the program get the user's folders back.
  prova_basi::AmbienteSalvato ambiente{"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};
  prova_basi::CartellaProvvisoria radice;
  std::vector<std::filesystem::path> tutte;
  CartelleUtente() {
    for (auto [variabile, nome] : std::vector<std::pair<const char*, const char*>>{{"HOME", "casa"},
                                                                                  {"XDG_CACHE_HOME", "cache"},
                                                                                  {"XDG_CONFIG_HOME", "config"},
                                                                                  {"XDG_DATA_HOME", "dati"},
                                                                                  {"TMPDIR", "tmp"}}) {
      std::filesystem::create_directories(radice / nome);
      setenv(variabile, (radice / nome).c_str(), 1);
      tutte.push_back(radice / nome);
    }
  }
  std::vector<std::string> contenuto() const {
    std::vector<std::string> r;
    for (const auto& c : tutte)
      for (const auto& e : std::filesystem::recursive_directory_iterator(c)) r.push_back(e.path().string());
    return r;
  }
};

// What a finished call returned, from its line in the trace: strace pads the
// column before " = " to a width of its own, and a quoted argument may hold
// ") = " itself, so the last one counts. None when strace could not tell ("= ?").
inline std::optional<long long> ritorno(const std::string& riga) {
  static const std::regex esito(R"(\) *= (-?\d+|\?))");
  std::optional<long long> r;
  for (std::sregex_iterator i(riga.begin(), riga.end(), esito), e; i != e; ++i)
    r = (*i)[1] == "?" ? std::nullopt : std::optional<long long>(std::stoll((*i)[1]));
  return r;
}

// What strace saw the service do that it must never do: a socket of its own (a
// refused attempt reaches nothing), a connection attempt, a name look-up, a file
// written outside its folder.
inline std::vector<std::string> sconfinamenti(const std::string& traccia, const std::filesystem::path& cartella) {
  static const std::regex chiamata(R"(^(\d+) +(\w+)\((.*)$)");
  static const std::regex ripresa(R"(^(\d+) +<\.\.\. \w+ resumed>(.*)$)");
  // A path argument, after its folder's descriptor in the *at calls: AT_FDCWD or N,
  // each followed by </folder> where strace names it.
  static const std::regex percorso(R"re((?:(?:AT_FDCWD|\d+)(?:<([^>]*)>)?, )?"([^"]*)")re");
  const std::string dentro = std::filesystem::weakly_canonical(cartella).string() + "/";
  std::vector<std::string> fuori;
  std::map<std::string, std::string> sospese;  // by thread: a call whose end comes later
  std::istringstream righe(traccia);
  for (std::string riga; std::getline(righe, riga);) {
    std::smatch m;
    if (std::regex_search(riga, m, ripresa)) {
      auto it = sospese.find(m[1]);
      if (it == sospese.end()) continue;
      riga = it->second + std::string(m[2]);
      sospese.erase(it);
    } else if (const auto u = riga.find(" <unfinished ...>"); u != std::string::npos) {
      std::smatch t;
      if (std::regex_search(riga, t, chiamata)) sospese[t[1]] = riga.substr(0, u);
      continue;
    }
    if (!std::regex_search(riga, m, chiamata)) continue;
    const std::string nome = m[2], argomenti = m[3];
    auto cattivo = [&] { fuori.push_back(riga); };
    const auto r = ritorno(argomenti);
    const bool rifiutata = r && *r < 0;
    if (nome == "socket" && !rifiutata) cattivo();
    else if (nome == "connect" || nome == "bind" || nome == "listen") cattivo();
    else if ((nome == "sendto" || nome == "sendmsg") && argomenti.find("sa_family=") != std::string::npos) cattivo();
    else if ((nome == "accept" || nome == "accept4") && argomenti.rfind("3<", 0) != 0) cattivo();
    else if (nome == "openat" || nome == "open" || nome == "creat" || nome == "mkdir" || nome == "mkdirat" ||
             nome == "rename" || nome == "renameat" || nome == "renameat2" || nome == "unlink" || nome == "unlinkat" ||
             nome == "link" || nome == "linkat" || nome == "symlink" || nome == "symlinkat") {
      const bool scrive = (nome != "open" && nome != "openat") || argomenti.find("O_WRONLY") != std::string::npos ||
                          argomenti.find("O_RDWR") != std::string::npos ||
                          argomenti.find("O_CREAT") != std::string::npos;
      // Each path with the folder it is relative to ("-y" names the folder of a descriptor).
      for (std::sregex_iterator i(argomenti.begin(), argomenti.end(), percorso), e; i != e; ++i) {
        std::string file = (*i)[2];
        if (file.empty()) continue;
        if (file[0] != '/') {
          if (!(*i)[1].matched) {  // relative to a working folder strace did not name
            cattivo();
            continue;
          }
          file = std::string((*i)[1]) + "/" + file;
        }
        // A name look-up reads these first, whatever answers it.
        for (const char* dns : {"/etc/resolv.conf", "/etc/hosts", "/etc/nsswitch.conf", "/etc/gai.conf", "/etc/host.conf"})
          if (file == dns) cattivo();
        if (!scrive || file.rfind("/dev/", 0) == 0) continue;
        if (std::filesystem::weakly_canonical(file).string().rfind(dentro, 0) != 0) cattivo();
      }
    }
  }
  return fuori;
}

}  // namespace prova_traccia

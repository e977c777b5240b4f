#pragma once
// The clipboard's keepers seen from a test: a process is one when its arguments
// are a program and the keeper's option. A program whose clipboard names
// "/proc/self/exe" as its keeper is started again as that keeper: including this
// header makes it only that, then.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Piattaforma/Appunti/Lavagna.hpp"

namespace nucleo::prova {

// A /proc file of fields ended by NUL (cmdline, environ).
inline std::vector<std::string> campiProc(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::vector<std::string> r;
  for (std::string a; std::getline(f, a, '\0');) r.push_back(a);
  return r;
}

inline bool custode(const std::filesystem::path& processo) {
  auto a = campiProc(processo / "cmdline");
  return a.size() == 2 && a[1] == piattaforma::kOpzioneCustodeAppunti;
}

// Whether that keeper holds items: one started ahead, still waiting for them,
// has not taken its name yet.
inline bool custodeConAppunti(const std::filesystem::path& processo) {
  std::ifstream f(processo / "comm");
  std::string nome;
  std::getline(f, nome);
  return custode(processo) && nome == piattaforma::kNomeCustode;
}

// The keepers holding items on this process's display, whoever started them (a
// keeper outlives the program that started it), by process id.
inline std::vector<pid_t> custodiDelDisplay() {
  const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
  std::vector<pid_t> r;
  std::error_code e;
  for (const auto& voce : std::filesystem::directory_iterator("/proc", e)) {
    const auto nome = voce.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!custodeConAppunti(voce.path())) continue;
    auto ambiente = campiProc(voce.path() / "environ");
    if (std::find(ambiente.begin(), ambiente.end(), display) != ambiente.end()) r.push_back(std::stoi(nome));
  }
  return r;
}
inline int custodiSulDisplay() { return static_cast<int>(custodiDelDisplay().size()); }

inline const bool kSoloCustode = [] {
  if (custode("/proc/self")) std::_Exit(piattaforma::custodisciAppuntiX11(3));
  return false;
}();

}  // namespace nucleo::prova

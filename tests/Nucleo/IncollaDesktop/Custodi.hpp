#pragma once
// The clipboard's keepers seen from a test: a process is one when its arguments
// are a program and the keeper's option. A program whose clipboard names
// "/proc/self/exe" as its keeper is started again as that keeper: including this
// header makes it only that, then.
#include <unistd.h>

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

inline const bool kSoloCustode = [] {
  if (custode("/proc/self")) std::_Exit(piattaforma::custodisciAppuntiX11(3));
  return false;
}();

}  // namespace nucleo::prova

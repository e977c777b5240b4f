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
#include <optional>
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

// The keeper of the primary selection: nothing when the process is no keeper.
inline std::optional<bool> custodeDellaPrimaria(const std::filesystem::path& processo) {
  auto a = campiProc(processo / "cmdline");
  if (a.size() < 2 || a[1] != piattaforma::kOpzioneCustodeAppunti) return std::nullopt;
  if (a.size() == 2) return false;
  if (a.size() == 3 && a[2] == piattaforma::kCustodePrimaria) return true;
  return std::nullopt;
}
inline bool custode(const std::filesystem::path& processo) { return custodeDellaPrimaria(processo).has_value(); }

// Whether that keeper holds items: one started ahead, still waiting for them,
// has not taken its name yet. `primaria`: only a keeper of that selection (the
// primary one, or the clipboard's) counts.
inline bool custodeConAppunti(const std::filesystem::path& processo, std::optional<bool> primaria = std::nullopt) {
  std::ifstream f(processo / "comm");
  std::string nome;
  std::getline(f, nome);
  const auto di = custodeDellaPrimaria(processo);
  return di && (!primaria || *di == *primaria) && nome == piattaforma::kNomeCustode;
}

// The keepers holding items on this process's display, whoever started them (a
// keeper outlives the program that started it), by process id: the
// clipboard's, or the primary selection's.
inline std::vector<pid_t> custodiDelDisplay(bool primaria = false) {
  const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
  std::vector<pid_t> r;
  std::error_code e;
  for (const auto& voce : std::filesystem::directory_iterator("/proc", e)) {
    const auto nome = voce.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!custodeConAppunti(voce.path(), primaria)) continue;
    auto ambiente = campiProc(voce.path() / "environ");
    if (std::find(ambiente.begin(), ambiente.end(), display) != ambiente.end()) r.push_back(std::stoi(nome));
  }
  return r;
}
inline int custodiSulDisplay(bool primaria = false) { return static_cast<int>(custodiDelDisplay(primaria).size()); }

inline const bool kSoloCustode = [] {
  if (auto primaria = custodeDellaPrimaria("/proc/self")) std::_Exit(piattaforma::custodisciAppuntiX11(3, *primaria));
  return false;
}();

}  // namespace nucleo::prova

#pragma once
// The helpers this test process starts, seen through /proc: which there are,
// whether one still runs, and its end awaited without a fixed pause.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "NucleoVoci/VociSonetrakit.hpp"

namespace prova_figli {

// A models folder holding the four bundles' folders (empty: the helpers here are scripts).
inline std::filesystem::path cartellaModelli(const std::filesystem::path& base) {
  const auto modelli = base / "voci";
  for (const auto& f : nucleo::VociSonetrakit::fileModelli())
    std::filesystem::create_directories(modelli / nucleo::VociSonetrakit::kSottocartella / f);
  return modelli;
}

// A helper that is a shell script of these lines.
inline void aiutanteScritto(const std::filesystem::path& aiutante, const std::string& corpo) {
  std::ofstream(aiutante) << "#!/bin/sh\n" << corpo << "\n";
  std::filesystem::permissions(aiutante, std::filesystem::perms::owner_all);
}

// The children this process started, over all its threads.
inline std::set<int> figli() {
  std::set<int> r;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(t.path() / "children");
    for (int pid; f >> pid;) r.insert(pid);
  }
  return r;
}

// A child started since `prima`, but none of those in `visti`; 0 when none.
inline int nuovo(const std::set<int>& prima, const std::set<int>& visti = {}) {
  int pid = 0;
  for (int f : figli())
    if (!prima.contains(f) && !visti.contains(f)) pid = f;
  return pid;
}

// Whether the process runs (a zombie runs no more).
inline bool vivo(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string riga;
  if (!std::getline(f, riga)) return false;
  const auto chiusa = riga.rfind(')');
  return chiusa != std::string::npos && chiusa + 2 < riga.size() && riga[chiusa + 2] != 'Z';
}

// Waits for the process's end, at most `entro` (a watchdog, not a wait: the end returns at once).
inline bool finisce(int pid, std::chrono::milliseconds entro) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;  // already reaped
  pollfd p{fd, POLLIN, 0};
  const bool finito = ::poll(&p, 1, static_cast<int>(entro.count())) == 1;
  ::close(fd);
  return finito;
}

}  // namespace prova_figli

#pragma once
// The application binary as the start tests run it: where it is in the build
// tree, and its output read with a deadline.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace prova_binario {

inline std::filesystem::path eseguibile() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "Velanto" / "velanto";
}

// Reads the child's output until `cosa` shows up, the output closes, or the deadline passes.
inline bool attendiTesto(int fd, std::string& letto, const std::string& cosa, std::chrono::seconds limite) {
  auto fine = std::chrono::steady_clock::now() + limite;
  while (letto.find(cosa) == std::string::npos) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fine - std::chrono::steady_clock::now()).count();
    if (resta <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(resta)) <= 0) continue;
    char buf[4096];
    auto n = read(fd, buf, sizeof buf);
    if (n <= 0) return letto.find(cosa) != std::string::npos;
    letto.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace prova_binario

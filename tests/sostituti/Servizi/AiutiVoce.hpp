#pragma once
// Small helpers shared by the speech service's real tests and its benchmark:
// a free loopback port and the PCM16 of a WAV recording.
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace prova::voce {

inline std::string leggiFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Waits until `condizione` holds for the file's text, read again whenever the file
// is written, or until `fino`: a bounded wait on what another process writes.
inline bool attendiNelFile(const std::filesystem::path& file, std::chrono::steady_clock::time_point fino,
                           const std::function<bool(const std::string&)>& condizione) {
  const int in = inotify_init1(IN_CLOEXEC);
  const bool osservato = in >= 0 && inotify_add_watch(in, file.c_str(), IN_MODIFY | IN_CLOSE_WRITE) >= 0;
  bool fatto = false;
  for (;;) {
    if ((fatto = condizione(leggiFile(file)))) break;
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fino - std::chrono::steady_clock::now()).count();
    if (resta <= 0) break;
    // Without a watch (no file yet), the file is read again every half second.
    pollfd p{in, POLLIN, 0};
    if (osservato && poll(&p, 1, static_cast<int>(std::min<long long>(resta, 500))) == 1) {
      char eventi[4096];
      [[maybe_unused]] auto n = read(in, eventi, sizeof eventi);
    } else if (!osservato) {
      poll(nullptr, 0, static_cast<int>(std::min<long long>(resta, 500)));
    }
  }
  if (in >= 0) close(in);
  return fatto;
}

// A port the system reports free on 127.0.0.1 (not reserved: good for tests).
inline int portaLibera() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &l) == 0;
  if (s >= 0) close(s);
  if (!ok) throw std::runtime_error("nessuna porta libera");
  return ntohs(a.sin_port);
}

// The samples of a 16 kHz mono 16-bit WAV file, as PCM16 bytes; throws on any other form.
inline std::string pcmDaWav(const std::filesystem::path& p) {
  std::string w = leggiFile(p);
  auto u16 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(w[i]) | static_cast<std::uint8_t>(w[i + 1]) << 8);
  };
  auto u32 = [&](std::size_t i) { return u16(i) | u16(i + 2) << 16; };
  if (w.size() < 12 || w.compare(0, 4, "RIFF") != 0) throw std::runtime_error("non è un WAV: " + p.string());
  for (std::size_t i = 12; i + 8 <= w.size();) {
    std::uint32_t n = u32(i + 4);
    if (w.compare(i, 4, "fmt ") == 0 && (u16(i + 10) != 1 || u32(i + 12) != 16000 || u16(i + 22) != 16))
      throw std::runtime_error("WAV non a 16 kHz, mono, 16 bit: " + p.string());
    if (w.compare(i, 4, "data") == 0) return w.substr(i + 8, std::min<std::size_t>(n, w.size() - i - 8));
    i += 8 + n + (n & 1);
  }
  throw std::runtime_error("nessun blocco data in " + p.string());
}

}  // namespace prova::voce

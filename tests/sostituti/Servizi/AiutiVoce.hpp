#pragma once
// Small helpers shared by the speech service's real tests and its benchmark:
// a free loopback port and the PCM16 of a WAV recording.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace prova::voce {

inline std::string leggiFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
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

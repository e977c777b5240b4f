#pragma once
// Helpers of the meeting recording tests: raw channel files, child commands from
// argument vectors, audio decoded back with ffmpeg, tone measures.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "Fondamenta/Basi/CartellaProvvisoria.hpp"

extern char** environ;

namespace prova_registrazione {

using prova_basi::CartellaProvvisoria;

inline int esegui(const std::vector<std::string>& argv) {
  std::vector<char*> v;
  for (auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_addopen(&azioni, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&azioni, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int r = posix_spawnp(&pid, v[0], &azioni, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&azioni);
  if (r != 0) return -1;
  int stato = 0;
  waitpid(pid, &stato, 0);
  return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

inline std::string leggi(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A sine of `ampiezza` at `hz`, `n` samples at 16 kHz.
inline std::vector<float> sinusoide(std::size_t n, double hz, double ampiezza) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(ampiezza * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000.0));
  return v;
}

// The raw channel format: 16-bit little-endian, no header.
inline void scriviPCM(const std::filesystem::path& p, const std::vector<float>& x) {
  std::string b(x.size() * 2, '\0');
  for (std::size_t i = 0; i < x.size(); ++i) {
    auto v = static_cast<std::int16_t>(std::lround(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f)));
    std::memcpy(&b[i * 2], &v, 2);
  }
  std::ofstream(p, std::ios::binary) << b;
}

// Any audio file decoded by ffmpeg to 16 kHz mono float.
inline std::vector<float> decodifica(const std::filesystem::path& file) {
  auto raw = file.string() + ".f32";
  if (esegui({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "f32le", "-ac", "1", "-ar", "16000", raw}) != 0)
    return {};
  auto b = leggi(raw);
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

inline double rms(const std::vector<float>& x, std::size_t da, std::size_t a) {
  double s = 0;
  for (std::size_t i = da; i < a && i < x.size(); ++i) s += double(x[i]) * x[i];
  return a > da ? std::sqrt(s / double(a - da)) : 0;
}

// Amplitude of the `hz` component over [da, a) (a single-bin Fourier sum).
inline double ampiezza(const std::vector<float>& x, std::size_t da, std::size_t a, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = da; i < a && i < x.size(); ++i) {
    double w = 2 * std::numbers::pi * hz * double(i) / 16000.0;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
  }
  return 2 * std::hypot(re, im) / double(a - da);
}

}  // namespace prova_registrazione

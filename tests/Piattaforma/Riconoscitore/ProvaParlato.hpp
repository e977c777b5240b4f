#pragma once
// Speech fixtures for the recogniser tests: a temporary folder, espeak-ng phrases
// made at test time, the LibriVox recordings of Debian's pocketsphinx-testdata, a
// copy of the system's model to damage, and word errors against a reference.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace prova_parlato {

namespace fs = std::filesystem;

inline const fs::path kModelli = "/usr/share/pocketsphinx/model";
inline const fs::path kLibriVox = "/usr/share/pocketsphinx/test/data/librivox";

extern "C" char** environ;

struct CartellaTemporanea {
  fs::path p;
  CartellaTemporanea() {
    std::string modello = (fs::temp_directory_path() / "velanto-riconoscitore.XXXXXX").string();
    p = mkdtemp(modello.data());
  }
  ~CartellaTemporanea() {
    std::error_code ec;
    fs::remove_all(p, ec);
  }
};

// Runs a program from an argument vector; true when it exits with 0.
inline bool esegui(const std::vector<std::string>& argv) {
  std::vector<char*> v;
  for (auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, v[0], nullptr, nullptr, v.data(), environ) != 0) return false;
  int stato = 0;
  return waitpid(pid, &stato, 0) == pid && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
}

inline std::vector<std::int16_t> leggiRaw16(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::string b{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::int16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

// 16 kHz mono 16-bit speech of `testo` (espeak-ng, converted without dither), in
// another espeak-ng voice when `voce` names one.
inline std::vector<std::int16_t> parlato16(const fs::path& dir, const std::string& testo,
                                           const std::string& voce = "en-us") {
  auto wav = dir / "parlato.wav", raw = dir / "parlato.raw";
  if (!esegui({"espeak-ng", "-v", voce, "-w", wav.string(), testo})) return {};
  if (!esegui({"sox", "-D", wav.string(), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw",
               raw.string()}))
    return {};
  return leggiRaw16(raw);
}

// The samples of a 16-bit PCM WAV file's data chunk.
inline std::vector<std::int16_t> leggiWav16(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::string b{std::istreambuf_iterator<char>(in), {}};
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    std::uint32_t n;
    std::memcpy(&n, b.data() + pos + 4, 4);
    if (b.compare(pos, 4, "data") == 0) {
      std::size_t fine = std::min(b.size(), pos + 8 + n);
      std::vector<std::int16_t> v((fine - pos - 8) / 2);
      std::memcpy(v.data(), b.data() + pos + 8, v.size() * 2);
      return v;
    }
    pos += 8 + n + (n & 1);
  }
  return {};
}

inline std::vector<float> aFloat(const std::vector<std::int16_t>& x) {
  std::vector<float> y(x.size());
  std::transform(x.begin(), x.end(), y.begin(), [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
  return y;
}

// The reference text of a LibriVox recording, from the data set's transcription.
inline std::string trascrizioneLibriVox(const std::string& id) {
  std::ifstream in(kLibriVox / "transcription");
  std::string riga;
  while (std::getline(in, riga)) {
    if (riga.find("(" + id + ")") == std::string::npos) continue;
    auto a = riga.find("<s>"), b = riga.find("</s>");
    std::string t = riga.substr(a + 3, b - a - 3);
    return t.substr(t.find_first_not_of(' '), t.find_last_not_of(' ') - t.find_first_not_of(' ') + 1);
  }
  return {};
}

inline std::vector<std::string> parole(const std::string& s) {
  std::istringstream in(s);
  return {std::istream_iterator<std::string>(in), {}};
}

// Word-level edit distance (substitutions, insertions, deletions).
inline std::size_t erroriParole(const std::string& riferimento, const std::string& ipotesi) {
  auto r = parole(riferimento), h = parole(ipotesi);
  std::vector<std::size_t> prima(h.size() + 1), ora(h.size() + 1);
  for (std::size_t j = 0; j <= h.size(); ++j) prima[j] = j;
  for (std::size_t i = 1; i <= r.size(); ++i) {
    ora[0] = i;
    for (std::size_t j = 1; j <= h.size(); ++j)
      ora[j] = std::min({prima[j] + 1, ora[j - 1] + 1, prima[j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
    std::swap(prima, ora);
  }
  return prima[h.size()];
}

// A JSGF grammar of the given sentences (lower case, words of the dictionary).
inline fs::path grammatica(const fs::path& dir, const std::vector<std::string>& frasi) {
  auto f = dir / "frasi.gram";
  std::ofstream out(f);
  out << "#JSGF V1.0;\ngrammar frasi;\npublic <frase> = ";
  for (std::size_t i = 0; i < frasi.size(); ++i) out << (i ? " | " : "") << frasi[i];
  out << ";\n";
  return f;
}

// A models root holding the system's en-us model as links, so one file can be
// replaced or removed without touching the system's copy.
inline fs::path copiaModello(const fs::path& dir) {
  auto radice = dir / "modelli";
  for (auto& e : fs::recursive_directory_iterator(kModelli / "en-us")) {
    auto rel = fs::relative(e.path(), kModelli);
    if (e.is_directory()) fs::create_directories(radice / rel);
    else fs::create_symlink(e.path(), radice / rel);
  }
  return radice;
}

// Replaces a linked file of the copy with its first `byte` bytes (or garbage).
inline void tronca(const fs::path& file, std::size_t byte) {
  auto origine = fs::read_symlink(file);
  std::ifstream in(origine, std::ios::binary);
  std::string b(byte, '\0');
  in.read(b.data(), static_cast<std::streamsize>(byte));
  fs::remove(file);
  std::ofstream(file, std::ios::binary).write(b.data(), in.gcount());
}

}  // namespace prova_parlato

#pragma once
// Audio files made by the ffmpeg command at test time, in a folder of the process's
// own removed at exit: each fixture is made on first use, from an argument vector
// (no shell).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace prova_file_audio {

namespace fs = std::filesystem;

class Fissi {
 public:
  static Fissi& condivisi() {
    static Fissi f;
    return f;
  }
  const fs::path& cartella() const { return cartella_; }

  // Runs ffmpeg with `argomenti` and `nome` as its output, once; the path.
  fs::path ffmpeg(const std::string& nome, const std::vector<std::string>& argomenti) {
    std::lock_guard l(m_);
    fs::path p = cartella_ / nome;
    if (fatti_.count(nome)) return p;
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), argomenti.begin(), argomenti.end());
    argv.push_back(p.string());
    if (esegui(argv) != 0) throw std::runtime_error("ffmpeg non ha prodotto " + nome);
    fatti_[nome] = true;
    return p;
  }
  // A file of the given bytes.
  fs::path scrivi(const std::string& nome, const std::string& byte) {
    fs::path p = cartella_ / nome;
    std::ofstream(p, std::ios::binary) << byte;
    return p;
  }
  // The first `n` bytes of `da`, as `nome`.
  fs::path tronca(const std::string& nome, const fs::path& da, std::size_t n) {
    std::ifstream f(da, std::ios::binary);
    std::string b(n, '\0');
    f.read(b.data(), static_cast<std::streamsize>(n));
    b.resize(static_cast<std::size_t>(f.gcount()));
    return scrivi(nome, b);
  }

  static int esegui(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> v;
      for (auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
      v.push_back(nullptr);
      execvp(v[0], v.data());
      _exit(127);
    }
    int stato = 0;
    if (pid < 0 || waitpid(pid, &stato, 0) < 0) return -1;
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
  }

 private:
  Fissi() {
    std::string modello = (fs::temp_directory_path() / "velanto-fileaudio-XXXXXX").string();
    if (!mkdtemp(modello.data())) throw std::runtime_error("cartella provvisoria");
    cartella_ = modello;
  }
  ~Fissi() {
    std::error_code ec;
    fs::remove_all(cartella_, ec);
  }
  std::mutex m_;
  fs::path cartella_;
  std::map<std::string, bool> fatti_;
};

// lavfi sources.
inline std::vector<std::string> seno(double secondi, int hz = 44100, int frequenza = 440) {
  return {"-f", "lavfi", "-i",
          "sine=frequency=" + std::to_string(frequenza) + ":sample_rate=" + std::to_string(hz) +
              ":duration=" + std::to_string(secondi)};
}
// Exact sample values: `espressione` of aevalsrc ("0.5|-0.5" for two channels).
inline std::vector<std::string> costante(const std::string& espressione, double secondi, int hz = 16000) {
  return {"-f", "lavfi", "-i",
          "aevalsrc=" + espressione + ":s=" + std::to_string(hz) + ":d=" + std::to_string(secondi)};
}

}  // namespace prova_file_audio

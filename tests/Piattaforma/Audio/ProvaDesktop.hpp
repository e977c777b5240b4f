#pragma once
// Helpers of the desktop audio tests: the harness's pipe source, child processes
// started from argument vectors, fixtures made at test time, bounded waits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/Harness.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Piattaforma/Conversione/ProvaSegnali.hpp"

namespace prova_desktop {

inline std::string radice() { return std::getenv("VELANTO_AMBIENTE_DESKTOP"); }
inline std::string fifo() { return std::getenv("VELANTO_MIC_FIFO"); }

// A child started from an argument vector; stdout into `uscita` when given, stdin
// from `ingresso`. Extra environment entries "NOME=valore".
inline pid_t avvia(const std::vector<std::string>& argv, const std::string& uscita = "",
                   const std::string& ingresso = "", const std::vector<std::string>& ambiente = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!ingresso.empty()) {
      int fd = open(ingresso.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
    }
    if (!uscita.empty()) {
      int fd = open(uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    }
    // "NOME=valore" sets, "-NOME" removes.
    for (auto& a : ambiente) {
      if (!a.empty() && a[0] == '-') unsetenv(a.c_str() + 1);
      else putenv(const_cast<char*>(a.c_str()));
    }
    std::vector<char*> v;
    for (auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    execvp(v[0], v.data());
    _exit(127);
  }
  return pid;
}

inline int attendi(pid_t pid) {
  int stato = 0;
  if (waitpid(pid, &stato, 0) < 0) return -1;
  return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

inline int esegui(const std::vector<std::string>& argv, const std::string& uscita = "") {
  return attendi(avvia(argv, uscita));
}

inline std::string leggi(const std::string& percorso) {
  std::ifstream f(percorso, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Output of a command (trimmed), or none when it fails.
inline std::optional<std::string> uscitaDi(const std::vector<std::string>& argv) {
  std::string file = radice() + "/uscita." + std::to_string(getpid());
  if (esegui(argv, file) != 0) return std::nullopt;
  auto s = leggi(file);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Polls `condizione` until it holds, for at most `secondi`.
inline bool finoA(const std::function<bool()>& condizione, double secondi = 10) {
  return prova_harness::finoA(condizione, std::chrono::duration<double>(secondi));
}

// A pipe source loaded for one test, unloaded at the end (unless already gone).
struct SorgenteTubo {
  std::string nome, file;
  std::string modulo;
  SorgenteTubo(std::string n, int hz) : nome(std::move(n)), file(radice() + "/" + nome + ".fifo") {
    auto m = uscitaDi({"pactl", "load-module", "module-pipe-source", "source_name=" + nome, "file=" + file,
                       "format=s16le", "rate=" + std::to_string(hz), "channels=1"});
    if (m) modulo = *m;
  }
  bool caricata() const { return !modulo.empty(); }
  void scarica() {
    if (!modulo.empty()) esegui({"pactl", "unload-module", modulo});
    modulo.clear();
  }
  ~SorgenteTubo() { scarica(); }
};

// 16-bit signed little-endian mono fixtures.
inline std::vector<std::int16_t> campioni16(const std::string& file) {
  auto b = leggi(file);
  std::vector<std::int16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}
inline std::string tono(const std::string& nome, int hz, double secondi, int frequenza = 440) {
  std::string f = radice() + "/" + nome + ".raw";
  esegui({"sox",
          "-D",
          "-n",
          "-r",
          std::to_string(hz),
          "-c",
          "1",
          "-b",
          "16",
          "-e",
          "signed-integer",
          "-t",
          "raw",
          f,
          "synth",
          std::to_string(secondi),
          "sine",
          std::to_string(frequenza),
          "vol",
          "0.5"});
  return f;
}
inline std::string parlato(const std::string& nome, const std::string& testo) {
  std::string wav = radice() + "/" + nome + ".wav", f = radice() + "/" + nome + ".raw";
  esegui({"espeak-ng", "-v", "en-us", "-w", wav, testo});
  esegui({"sox", "-D", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", f});
  return f;
}
// Writes `file` into the FIFO at real-time pace (bytes per second) in a child.
inline pid_t alimenta(const std::string& file, const std::string& tubo, int bytePerSecondo) {
  return avvia({"pv", "-q", "-L", std::to_string(bytePerSecondo), file}, tubo);
}

using prova_segnali::rms;

// Collects what a real-time callback hands over.
struct Raccolta {
  std::mutex m;
  std::condition_variable cv;
  std::vector<float> campioni;
  std::size_t fette = 0;
  void aggiungi(const float* p, std::size_t n) {
    {
      std::lock_guard l(m);
      campioni.insert(campioni.end(), p, p + n);
      ++fette;
    }
    cv.notify_all();
  }
  bool almeno(std::size_t n, double secondi = 10) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::duration<double>(secondi), [&] { return campioni.size() >= n; });
  }
  std::vector<float> copia() {
    std::lock_guard l(m);
    return campioni;
  }
};

// A PulseAudio daemon of the test's own, to be taken away mid-test: a null sink
// and, when asked, a pipe source "tubo" at 16 kHz. A new one by the same name
// listens on the same socket, as a restarted sound server does.
struct DemoneProprio {
  std::string cartella, server, fifoTubo;
  pid_t pid = -1;
  explicit DemoneProprio(const std::string& nome, bool conTubo) {
    cartella = radice() + "/" + nome;
    std::filesystem::create_directories(cartella + "/run");
    chmod((cartella + "/run").c_str(), 0700);
    server = "unix:" + cartella + "/native";
    fifoTubo = cartella + "/tubo.fifo";
    // A daemon killed before on this folder leaves its pipe: a new one would not load its source.
    std::error_code ec;
    std::filesystem::remove(fifoTubo, ec);
    std::vector<std::string> argv{"pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--use-pid-file=no",
                                  "--log-target=stderr",
                                  "--load=module-native-protocol-unix socket=" + cartella + "/native",
                                  "--load=module-null-sink sink_name=nulla"};
    if (conTubo)
      argv.push_back("--load=module-pipe-source source_name=tubo file=" + fifoTubo +
                     " format=s16le rate=16000 channels=1");
    // Off the session bus: the harness's daemon already holds the sound server's name there.
    pid =
        avvia(argv, cartella + "/registro", "", {"XDG_RUNTIME_DIR=" + cartella + "/run", "-DBUS_SESSION_BUS_ADDRESS"});
  }
  bool pronto() {
    return finoA([&] {
      return kill(pid, 0) == 0 && esegui({"pactl", "--server=" + server, "info"}, "/dev/null") == 0;
    });
  }
  void uccidi() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      attendi(pid);
    }
    pid = -1;
  }
  ~DemoneProprio() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      attendi(pid);
    }
  }
};

}  // namespace prova_desktop

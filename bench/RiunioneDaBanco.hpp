#pragma once
// What the meeting benchmarks share: the real local speech service installed once
// per run into the bench's folder, phrases spoken by espeak-ng, a process's CPU
// time and memory, and a real main loop for one task.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "VoceDaBanco.hpp"

namespace banco_riunione {

using namespace banco_voce;
using fondamenta::Compito;

inline fs::path cartellaBanco() {
  static const fs::path c = [] {
    fs::path d = fs::temp_directory_path() / ("velanto-bench-riunione-" + std::to_string(getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code e;
      fs::remove_all(fs::temp_directory_path() / ("velanto-bench-riunione-" + std::to_string(getpid())), e);
    });
    return d;
  }();
  return c;
}

// The service installed once per run into the bench's folder.
inline std::shared_ptr<nucleo::ServizioVoce> servizioBanco() {
  const auto d = cartellaBanco() / "voce";
  if (!fs::exists(d)) {
    std::string home = getenv("HOME") ? getenv("HOME") : "/tmp";
    int r = aspetta(lancia({"/bin/bash", VELANTO_INSTALLATORE},
                           {"VELANTO_VOCE=" + d.string(), "VELANTO_NPM=" + std::string(VELANTO_CACHE) + "/npm",
                            "VELANTO_VOCE_CACHE=" + std::string(VELANTO_CACHE) + "/voce", "HOME=" + home,
                            "PATH=/usr/bin:/bin"}));
    if (r != 0) throw std::runtime_error("installazione del servizio non riuscita");
  }
  auto p = nucleo::ServizioVoce::Percorsi::crea(fs::path(VELANTO_VOCE_PROGRAMMA).parent_path(), d);
  if (!p) throw std::runtime_error("servizio non installato");
  return nucleo::ServizioVoce::crea(*p);
}

// CPU seconds (user + system) and resident / peak memory in MB of a process.
struct Misura {
  double cpu = 0, rss = 0, picco = 0;
};
inline Misura misura(pid_t pid) {
  Misura m;
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string riga;
  std::getline(st, riga);
  const auto chiusa = riga.rfind(')');
  if (chiusa != std::string::npos) {
    std::istringstream campi(riga.substr(chiusa + 2));
    std::vector<std::string> v{std::istream_iterator<std::string>(campi), {}};
    // After the name: state is field 3, utime 14 and stime 15 (1-based in proc(5)).
    if (v.size() > 13) m.cpu = (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream s("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(s, l);) {
    if (l.starts_with("VmRSS:")) m.rss = std::stod(l.substr(6)) / 1024.0;
    if (l.starts_with("VmHWM:")) m.picco = std::stod(l.substr(6)) / 1024.0;
  }
  return m;
}

// CPU time (user + system) of the calling thread, in milliseconds.
inline double cpuFiloMs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0) +
         (static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0);
}

// A real main loop for one task, ended by it.
template <class F>
void eseguiSulCiclo(F f) {
  fondamenta::CicloEventi ciclo;
  fondamenta::installaPrincipale(&ciclo);
  std::exception_ptr errore;
  fondamenta::avvia(fondamenta::principale(), [&]() -> Compito<void> {
    try {
      co_await f();
    } catch (...) {
      errore = std::current_exception();
    }
    ciclo.ferma();
  });
  ciclo.esegui();
  fondamenta::installaPrincipale(nullptr);
  if (errore) std::rethrow_exception(errore);
}


// What the meeting benchmarks say: a business meeting's turns.
inline const std::vector<std::string> kFrasiBanco = {
    "Good morning everyone, let us start with the budget for the next quarter.",
    "The sales team closed three new contracts in the north region last month.",
    "Can you send the updated plan to the whole team before Friday?",
    "Yes, we will send it by Thursday evening with the revised numbers.",
    "What about the delivery to the warehouse, how long will it take?",
    "About two weeks, if the supplier confirms the order on Monday.",
    "Then we move the launch to the first week of the following month.",
    "Agreed, I will write the notes and share them after the call."};

// One phrase spoken by espeak-ng with `voce`, as 16 kHz samples.
inline std::vector<float> parlato(const std::string& frase, const std::string& voce, const std::string& nome) {
  const auto wav = cartellaBanco() / (nome + ".wav");
  const auto raw = cartellaBanco() / (nome + ".raw");
  aspetta(lancia({"/usr/bin/espeak-ng", "-v", voce, "-s", "160", "-w", wav.string(), frase}, {"PATH=/usr/bin:/bin"}));
  aspetta(lancia({"/usr/bin/sox", "-D", wav.string(), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                  "-t", "raw", raw.string()},
                 {"PATH=/usr/bin:/bin"}));
  std::ifstream f(raw, std::ios::binary);
  std::string byte((std::istreambuf_iterator<char>(f)), {});
  return nucleo::pcm16InCampioni(byte);
}

}  // namespace banco_riunione

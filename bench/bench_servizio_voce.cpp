// The local speech service measured as the app uses it: the release build of
// velanto-voce installed by its own script into a temporary folder, started as
// a child process, spoken to over loopback HTTP.
//   load time (spawn to first health answer, self-test included), real-time
//   factor on the LibriVox recordings, latency from the end of a streamed 5 s
//   utterance to its text on 4 threads, and the service's peak memory.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Fondamenta/Json.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"

namespace {

namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;
using prova::voce::pcmDaWav;
using prova::voce::portaLibera;
constexpr const char* token = "YmVuY2htYXJrLW9ubHktbm90LWEtcmVhbC10b2tlbjAx";
const fs::path librivox = "/usr/share/pocketsphinx/test/data/librivox";

std::vector<std::string> registrazioni() {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(librivox))
    if (e.path().extension() == ".wav") v.push_back(pcmDaWav(e.path()));
  return v;
}

pid_t lancia(std::vector<std::string> a, std::vector<std::string> e) {
  std::vector<char*> av, ev;
  for (auto& s : a) av.push_back(s.data());
  av.push_back(nullptr);
  for (auto& s : e) ev.push_back(s.data());
  ev.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, av[0], nullptr, nullptr, av.data(), ev.data()) != 0) throw std::runtime_error("spawn " + a[0]);
  return pid;
}

int aspetta(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Installed once per run, into a temporary folder.
const fs::path& cartella() {
  static const fs::path c = [] {
    fs::path d = fs::temp_directory_path() / ("velanto-bench-voce-" + std::to_string(getpid()));
    std::string home = getenv("HOME") ? getenv("HOME") : "/tmp";
    int r = aspetta(
        lancia({"/bin/bash", VELANTO_INSTALLATORE},
               {"VELANTO_VOCE=" + d.string(), "VELANTO_NPM=" + std::string(VELANTO_CACHE) + "/npm",
                "VELANTO_VOCE_CACHE=" + std::string(VELANTO_CACHE) + "/voce", "HOME=" + home, "PATH=/usr/bin:/bin"}));
    if (r != 0) throw std::runtime_error("installazione non riuscita");
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("velanto-bench-voce-" + std::to_string(getpid()))); });
    return d;
  }();
  return c;
}

struct Servizio {
  explicit Servizio(int fili)
      : porta(portaLibera()),
        pid(lancia({(cartella() / "velanto-voce").string(), "--porta", std::to_string(porta), "--genitore",
                    std::to_string(getpid()), "--fili", std::to_string(fili)},
                   {std::string("VELANTO_VOCE_TOKEN=") + token, "PATH=/usr/bin:/bin"})),
        client("127.0.0.1", porta) {
    client.set_read_timeout(120, 0);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
      auto r = client.Get("/salute", {{"X-Velanto", token}});
      if (r && r->status == 200) break;
      pollfd p{pidfd, POLLIN, 0};
      if (poll(&p, 1, 20) == 1) throw std::runtime_error("il servizio è uscito all'avvio");
    }
    close(pidfd);
  }
  ~Servizio() {
    kill(pid, SIGTERM);
    aspetta(pid);
  }
  std::string post(const std::string& percorso, const std::string& corpo, httplib::Headers h = {},
                   const char* tipo = "application/octet-stream") {
    h.emplace("X-Velanto", token);
    auto r = client.Post(percorso.c_str(), h, corpo, tipo);
    if (!r || r->status != 200) throw std::runtime_error("richiesta fallita: " + percorso);
    return r->body;
  }
  double piccoMb() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string riga; std::getline(f, riga);)
      if (riga.rfind("VmHWM:", 0) == 0) return std::stod(riga.substr(6)) / 1024.0;
    return 0;
  }
  int porta;
  pid_t pid;
  httplib::Client client;
};

void BM_Caricamento(benchmark::State& state) {
  cartella();
  for (auto _ : state) {
    Servizio s(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(s.porta);
  }
}
BENCHMARK(BM_Caricamento)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FattoreTempoReale(benchmark::State& state) {
  Servizio s(static_cast<int>(state.range(0)));
  auto regs = registrazioni();
  double audio = 0, elaborazione = 0;
  for (auto _ : state) {
    for (const auto& r : regs) {
      auto t0 = Orologio::now();
      s.post("/trascrivi", r, {{"X-Lingua", "en"}});
      elaborazione += std::chrono::duration<double>(Orologio::now() - t0).count();
      audio += static_cast<double>(r.size()) / 32000.0;
    }
  }
  state.counters["rtf"] = elaborazione / audio;
  state.counters["picco_MB"] = s.piccoMb();
}
BENCHMARK(BM_FattoreTempoReale)->Arg(2)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatenzaFineSessione(benchmark::State& state) {
  Servizio s(4);
  std::string voce;
  for (const auto& r : registrazioni())
    if (r.size() >= 5 * 32000 && r.size() < 6 * 32000) voce = r.substr(0, 5 * 32000);
  if (voce.empty()) throw std::runtime_error("nessuna registrazione di 5 s");
  for (auto _ : state) {
    state.PauseTiming();
    auto inizio = fondamenta::Json::analizza(s.post(
        "/sessione/inizia",
        R"({"lingua":"en","pezzi":{"pausa_s":1.0,"minimo_tratto_s":15.0,"massimo_tratto_s":25.0,"parole_precedenti":40,"calore":true}})",
        {}, "application/json"));
    std::string id = inizio["sessione"];
    for (std::size_t i = 0; i + 3200 <= voce.size(); i += 3200)
      s.post("/sessione/pezzo?id=" + id, voce.substr(i, 3200));
    state.ResumeTiming();
    s.post("/sessione/fine?id=" + id, "");
  }
  state.counters["picco_MB"] = s.piccoMb();
}
BENCHMARK(BM_LatenzaFineSessione)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// What muting while dictating adds to the start of a dictation: the call the
// recording's start makes (it only posts work), and the work on the muting
// queue from the start to a silent output (who plays, the default output, its
// mute read, the restore record written, the mute set) against the real sound
// server with a paplay stream playing. The 0.2 s look-ahead delay and the wait
// for the start sound are set to zero here: they are waits, not work.
//
//   tests/ambiente-desktop.sh build/release/bench/bench_musica
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Audio/MusicaMuta.hpp"
#include "sostituti/Nucleo/UsciteProva.hpp"

extern char** environ;

namespace {

using Orologio = std::chrono::steady_clock;
using piattaforma::ProprietaUscita;

std::filesystem::path cartella() {
  auto c = std::filesystem::temp_directory_path() / ("velanto-bench-musica-" + std::to_string(::getpid()));
  std::filesystem::create_directories(c);
  return c;
}

pid_t lancia(std::vector<std::string> argv) {
  std::vector<char*> v;
  for (auto& a : argv) v.push_back(a.data());
  v.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, v[0], nullptr, nullptr, v.data(), environ) != 0) return -1;
  return pid;
}
int attendi(pid_t pid) {
  int s = 0;
  waitpid(pid, &s, 0);
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

// The real outputs, noting when a mute is set.
struct UsciteMisurate : piattaforma::UsciteAudio {
  std::shared_ptr<piattaforma::UsciteAudio> vere = piattaforma::creaUscitePulse();
  std::atomic<bool> muto{false};
  std::optional<std::vector<piattaforma::ProcessoCheSuona>> processiCheSuonano() override {
    return vere->processiCheSuonano();
  }
  std::optional<std::string> uscitaPredefinita() override { return vere->uscitaPredefinita(); }
  std::vector<std::uint32_t> proprietaRegolabili(ProprietaUscita p, const std::string& u) override {
    return vere->proprietaRegolabili(p, u);
  }
  std::optional<float> leggi(ProprietaUscita p, const std::string& u, std::uint32_t e) override {
    return vere->leggi(p, u, e);
  }
  bool imposta(ProprietaUscita p, const std::string& u, std::uint32_t e, float v) override {
    bool ok = vere->imposta(p, u, e, v);
    if (ok && v >= 0.5f) muto = true;
    return ok;
  }
  std::uint64_t osservaDispositivi(fondamenta::Esecutore& e, std::function<void()> f) override {
    return vere->osservaDispositivi(e, std::move(f));
  }
  void smettiDiOsservare(std::uint64_t id) override { vere->smettiDiOsservare(id); }
  std::unique_ptr<piattaforma::AppSilenziate> silenziaApp(const std::vector<std::int32_t>& pid) override {
    return vere->silenziaApp(pid);
  }
};

nucleo::MusicaMuta::Regolazioni senzaAttese() {
  return {fondamenta::Durata::zero(), fondamenta::Durata::zero()};
}

// The call the recording's start makes, with outputs that answer at once.
void BM_ChiamataAllInizio(benchmark::State& state) {
  auto uscite = std::make_shared<prova_uscite::UsciteProva>();
  uscite->predefinita = "casse";
  uscite->uscite["casse"].muto = {{0, 0.0f}};
  uscite->suonano = std::vector<piattaforma::ProcessoCheSuona>{{4242, std::nullopt, false}};
  auto mm = nucleo::MusicaMuta::crea(uscite, nullptr, nullptr, cartella() / "chiamata.json", senzaAttese(), 1, true,
                                     true);
  for (auto _ : state) {
    auto t0 = Orologio::now();
    mm->inizia();
    auto t1 = Orologio::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    mm->ripristinaSubito();
  }
}
// A fixed count: each iteration also writes and removes the record (two fsyncs) outside the timing.
BENCHMARK(BM_ChiamataAllInizio)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// From the start of a dictation to a muted output, on the real sound server.
void BM_FinoAlSilenzio(benchmark::State& state) {
  if (!std::getenv("VELANTO_AMBIENTE_DESKTOP")) {
    state.SkipWithError("serve il server audio di prova: tests/ambiente-desktop.sh build/release/bench/bench_musica");
    return;
  }
  auto dir = cartella();
  auto wav = (dir / "brano.wav").string();
  attendi(lancia({"sox", "-D", "-n", "-r", "44100", "-c", "2", wav, "synth", "600", "sine", "330"}));
  pid_t paplay = lancia({"paplay", wav});
  auto uscite = std::make_shared<UsciteMisurate>();
  // Until the stream plays.
  for (int i = 0; i < 500; ++i) {
    auto s = uscite->processiCheSuonano();
    if (s && !s->empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto mm = nucleo::MusicaMuta::crea(uscite, nullptr, nullptr, dir / "musica-muta.json", senzaAttese(), ::getpid(),
                                     true, true);
  for (auto _ : state) {
    uscite->muto = false;
    auto t0 = Orologio::now();
    mm->inizia();
    while (!uscite->muto) std::this_thread::yield();
    auto t1 = Orologio::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    mm->finisci();
    mm->ripristinaSubito();
  }
  mm.reset();
  kill(paplay, SIGKILL);
  attendi(paplay);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FinoAlSilenzio)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

// The real application binary of this build: start-up to ready (first start with
// the speech service's install, then an installed one), its idle memory (the
// speech service is another process, measured apart), and the time from the key's
// release to the text in a field for sentences of about 2, 5 and 12 seconds, with
// and without an artificial CPU load (p50, p90, each stage's mean and the paste
// stage's worst from the timings the history keeps), and side by side the word
// errors of the installed speech service at beam width 1, 2 and 4 and of
// PocketSphinx on real recordings. BM_MemoriaPerTappe starts an application of its
// own and reads its resident and proportional memory (RSS, PSS) at four points:
// started and idle, after a dictation, with the main window brought forward by a
// second launch, after an imported file is transcribed; VELANTO_BANCO_PROGRAMMA measures another binary there (an
// earlier build, for a before and after in one run). A real binary is measured from outside, so the
// times are taken by hand (UseManualTime). Inside the harness:
//   tests/ambiente-desktop.sh build/release/bench/bench_app
#include <benchmark/benchmark.h>

#include <fstream>
#include <regex>

#include "Fondamenta/Json.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "VoceDaBanco.hpp"

namespace {

using namespace prova_app;

const std::string kFrase = "Please send the quarterly report to the marketing team before Friday afternoon, thank you";

// One application for the whole run: the first start installs its speech service.
std::unique_ptr<AppVera>& app() {
  static std::unique_ptr<AppVera> a;
  return a;
}

bool nelHarness(benchmark::State& state) {
  if (std::getenv("VELANTO_AMBIENTE_DESKTOP")) return true;
  state.SkipWithError("serve il banco: tests/ambiente-desktop.sh build/release/bench/bench_app");
  return false;
}

double secondiDa(Orologio::time_point t) { return std::chrono::duration<double>(Orologio::now() - t).count(); }

// Starts the app and times it up to the two ready lines of its log.
bool avviaCronometrata(benchmark::State& state, AppVera& a) {
  auto t0 = Orologio::now();
  if (!a.avvia("app: pronta (motore", 60s)) {
    state.SkipWithError(("l'app non è pronta" + a.coda()).c_str());
    return false;
  }
  double pronta = secondiDa(t0);
  if (!a.attendiNelRegistro("app: trascrizione pronta", 0, 120s)) {
    state.SkipWithError(("la trascrizione non è pronta" + a.coda()).c_str());
    return false;
  }
  state.SetIterationTime(secondiDa(t0));
  state.counters["app_pronta_s"] = benchmark::Counter(pronta, benchmark::Counter::kAvgIterations);
  return true;
}

void BM_PrimoAvvio(benchmark::State& state) {
  if (!nelHarness(state)) return;
  for (auto _ : state) {
    app() = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    if (!avviaCronometrata(state, *app())) return;
  }
}
BENCHMARK(BM_PrimoAvvio)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Avvio(benchmark::State& state) {
  if (!nelHarness(state) || !app()) return;
  for (auto _ : state) {
    app()->ferma();
    if (!avviaCronometrata(state, *app())) return;
  }
}
BENCHMARK(BM_Avvio)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MemoriaARiposo(benchmark::State& state) {
  if (!nelHarness(state)) return;
  if (!app() || !app()->processo()) {
    state.SkipWithError("l'app parte in BM_PrimoAvvio: va eseguito anche quello");
    return;
  }
  for (auto _ : state) {
    // Idle: ready, no dictation for a few seconds.
    std::this_thread::sleep_for(3s);
    state.SetIterationTime(3);
  }
  state.counters["rss_app_MB"] = rssMB(app()->processo()->pid());
  auto voce =
      prova_desktop::uscitaDi({"pgrep", "-o", "-f", "^" + (app()->cartellaVoce() / "velanto-voce").string() + " "});
  if (voce && !voce->empty()) state.counters["rss_servizio_voce_MB"] = rssMB(std::stoi(*voce));
}
BENCHMARK(BM_MemoriaARiposo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident and proportional memory of a process, in MB (smaps_rollup).
std::pair<double, double> memoriaMB(pid_t pid) {
  double rss = 0, pss = 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string l; std::getline(f, l);) {
    if (l.starts_with("Rss:")) rss = std::stod(l.substr(4)) / 1024.0;
    if (l.starts_with("Pss:")) pss = std::stod(l.substr(4)) / 1024.0;
  }
  return {rss, pss};
}

void BM_MemoriaPerTappe(benchmark::State& state) {
  if (!nelHarness(state)) return;
  const char* altro = std::getenv("VELANTO_BANCO_PROGRAMMA");
  for (auto _ : state) {
    AppVera a(altro ? altro : VELANTO_PROGRAMMA, VELANTO_CACHE);
    auto tappa = [&](const std::string& nome) {
      // What the last step left settles first: timers, deferred deletions.
      std::this_thread::sleep_for(3s);
      const auto [rss, pss] = memoriaMB(a.processo()->pid());
      state.counters["rss_" + nome + "_MB"] = rss;
      state.counters["pss_" + nome + "_MB"] = pss;
    };
    const auto t0 = Orologio::now();
    if (!a.avvia("app: pronta (motore", 60s) || !a.attendiNelRegistro("app: trascrizione pronta", 0, 180s)) {
      state.SkipWithError(("l'app non è pronta" + a.coda()).c_str());
      return;
    }
    tappa("avvio");
    auto clip = prova_desktop::parlato("bench-memoria", kFrase);
    if (!a.apriCampo("Earlier text. ") || !a.tieniEParla(clip) ||
        a.attendiCampoOltre("Earlier text. ", 15s, 20ms).size() <= std::string("Earlier text. ").size()) {
      state.SkipWithError(("la dettatura non è arrivata" + a.coda()).c_str());
      return;
    }
    tappa("dettatura");
    // A second launch brings the main window forward (on a desktop without a tray
    // area, as the harness's, it is open from the start).
    if (a.lanciaAncora() != 0) {
      state.SkipWithError(("il secondo avvio non ha passato la mano" + a.coda()).c_str());
      return;
    }
    tappa("finestra");
    // An imported file: the meetings section's command, its file dialog, the meeting transcribed.
    prova_desktop::parlato("bench-memoria-riunione", kFrase + ". " + kFrase + ". " + kFrase);
    const std::string wav = prova_desktop::radice() + "/bench-memoria-riunione.wav";
    const auto trascritte = a.quante("riunione trascritta");
    auto dialogo = [] {
      return prova_desktop::esegui({"xdotool", "search", "--onlyvisible", "--name", "^Importa un audio$"}) == 0;
    };
    const char* mancato = !a.tocca("Rorurorad")                ? "la sezione delle riunioni"
                          : !a.tocca("Importa un audio…")        ? "il comando Importa un audio…"
                          : !finoA(dialogo, 10s)                 ? "il dialogo dei file"
                          // No window manager gives the dialog the keyboard: it is handed to it. A
                          // newline typed is the Linefeed key, not Enter: Return goes on its own.
                          : prova_desktop::esegui({"xdotool", "search", "--onlyvisible", "--name",
                                                   "^Importa un audio$", "windowfocus", "--sync"}) != 0 ||
                                  prova_desktop::esegui({"xdotool", "type", "--delay", "5", wav}) != 0 ||
                                  prova_desktop::esegui({"xdotool", "key", "Return"}) != 0
                              ? "il nome del file nel dialogo"
                          : !a.attendiNelRegistro("riunione trascritta", trascritte, 120s) ? "la riunione trascritta"
                                                                                           : nullptr;
    // The figures so far are kept: the label says where the import stopped.
    if (mancato) {
      std::fprintf(stderr, "importazione: manca %s%s%s\n", mancato, a.coda().c_str(), a.controlli().c_str());
      state.SetLabel(std::string("importazione non riuscita: manca ") + mancato);
    } else {
      tappa("importazione");
    }
    state.SetIterationTime(secondiDa(t0));
    a.ferma();
  }
}
BENCHMARK(BM_MemoriaPerTappe)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Sentences that espeak-ng says in about 2, 5 and 12 seconds.
const std::map<int, std::string> kFrasi = {
    {2, "Call me back after lunch"},
    {5, kFrase},
    {12, "Please send the quarterly report to the marketing team before Friday afternoon, and remind "
         "everyone that the meeting on Monday starts at nine in the large room on the second floor, thank you"},
};

// The paste target probes of the app's log since `da` (its "incolla: …, N ms" lines):
// their mean in ms, or -1 when none.
double sondaMedia(const std::string& registro, std::size_t da) {
  static const std::regex riga(R"(incolla: [^\n]*, (\d+) ms\))");
  double somma = 0;
  int n = 0;
  auto testo = registro.substr(std::min(da, registro.size()));
  for (std::sregex_iterator i(testo.begin(), testo.end(), riga), fine; i != fine; ++i, ++n)
    somma += std::stod((*i)[1].str());
  return n ? somma / n : -1;
}

// From the key's release to the text in the field; the stages from the history.
void BM_DalRilascioAlCampo(benchmark::State& state) {
  if (!nelHarness(state)) return;
  if (!app() || !app()->processo()) {
    state.SkipWithError("l'app parte in BM_PrimoAvvio: va eseguito anche quello");
    return;
  }
  auto& a = *app();
  const auto& frase = kFrasi.at(static_cast<int>(state.range(0)));
  auto clip = prova_desktop::parlato("bench-frase-" + std::to_string(state.range(0)), frase);
  if (!a.apriCampo("Earlier text. ")) {
    state.SkipWithError("il campo di prova non è partito");
    return;
  }
  banco_voce::Carico carico(state.range(1) != 0);
  std::map<std::string, double> stadi;
  std::vector<double> totali;
  double incollaPeggiore = 0;
  std::size_t ritrovate = 0;
  const auto registroPrima = a.registro().size();
  for (auto _ : state) {
    a.attendiPillolaNascosta();
    auto prima = a.testoCampo();
    auto voci = dettature(a.db()).size();
    if (!a.tieniEParla(clip)) {
      state.SkipWithError(("dettatura non partita" + a.coda()).c_str());
      return;
    }
    auto rilascio = Orologio::now();
    auto dopo = a.attendiCampoOltre(prima, 15s, 2ms);  // 20 ms steps made every figure up to 20 ms late
    totali.push_back(secondiDa(rilascio) * 1000);
    state.SetIterationTime(secondiDa(rilascio));
    if (dopo.size() <= prima.size()) {
      state.SkipWithError(("nessun testo nel campo" + a.coda()).c_str());
      return;
    }
    ritrovate += paroleRitrovate(dopo.substr(prima.size()), frase);
    auto righe = a.attendiVoci(voci + 1);
    if (righe.size() <= voci) continue;
    auto tempi = fondamenta::Json::analizza(righe.back()["tempi"]);
    for (const auto& [stadio, secondi] : tempi.items())
      if (secondi.is_number()) stadi[stadio] += secondi.get<double>() * 1000;
    if (tempi.contains("incolla") && tempi["incolla"].is_number())
      incollaPeggiore = std::max(incollaPeggiore, tempi["incolla"].get<double>() * 1000);
  }
  for (const auto& [stadio, ms] : stadi)
    state.counters[stadio + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
  state.counters["p50_ms"] = banco_voce::percentile(totali, 50);
  state.counters["p90_ms"] = banco_voce::percentile(totali, 90);
  state.counters["incolla_max_ms"] = incollaPeggiore;
  state.counters["sonda_ms"] = sondaMedia(a.registro(), registroPrima);
  state.counters["parole_ritrovate"] =
      benchmark::Counter(static_cast<double>(ritrovate), benchmark::Counter::kAvgIterations);
  state.counters["parole_dette"] = static_cast<double>(parole(frase).size());
  state.SetLabel(std::to_string(state.range(0)) + " s" + (state.range(1) ? ", sotto carico" : ", a riposo"));
}
BENCHMARK(BM_DalRilascioAlCampo)
    ->ArgNames({"secondi", "carico"})
    ->ArgsProduct({{2, 5, 12}, {0, 1}})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The word errors beside the latencies, from the service this app installed.
void BM_ErroriParole(benchmark::State& state) {
  if (!nelHarness(state) || !app()) return;
  banco_voce::erroriServizio(state, app()->cartellaVoce() / "velanto-voce", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ErroriParole)->ArgName("fasci")->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ErroriParolePocketSphinx(benchmark::State& state) { banco_voce::erroriPocketSphinx(state); }
BENCHMARK(BM_ErroriParolePocketSphinx)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The local speech service measured as the app uses it: the release build of
// velanto-voce installed by its own script into a temporary folder, started as
// a child process, spoken to over loopback HTTP.
//   load time (spawn to first health answer, self-test included), real-time
//   factor on the LibriVox recordings, latency from the end of a streamed 5 s
//   utterance to its text on 4 and 6 threads, and the service's peak memory; one model
//   call's p50/p90 with and without an artificial CPU load (stress-ng) for each
//   way of running it; a 5 s dictation's model call at rest and under that load
//   in turns; word errors at beam width 1, 2, 4 and of PocketSphinx on the real
//   recordings Debian ships (with the English recordings the app would refuse for
//   their score); Italian dictations spoken by espeak-ng, and what the app would
//   write of them. Under taskset the service and the load share the
//   processors given, e.g. taskset -c 11-14 build/release/bench/bench_servizio_voce
#include <benchmark/benchmark.h>

#include "VoceDaBanco.hpp"
#include "Fondamenta/Json.hpp"

namespace {

using namespace banco_voce;
using prova::voce::pcmDaWav;
const fs::path librivox = "/usr/share/pocketsphinx/test/data/librivox";

std::vector<std::string> registrazioni() {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(librivox))
    if (e.path().extension() == ".wav") v.push_back(pcmDaWav(e.path()));
  return v;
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

fs::path programma() { return cartella() / "velanto-voce"; }

// The service with `fili` fixed threads, as the app started it before.
struct ServizioFili : Servizio {
  explicit ServizioFili(int fili) : Servizio(programma(), argomenti(fili)) {}
  static std::vector<std::string> argomenti(int fili) {
    std::vector<std::string> a{"--fili"};
    a.push_back(std::to_string(fili));
    return a;
  }
};

void BM_Caricamento(benchmark::State& state) {
  cartella();
  for (auto _ : state) {
    ServizioFili s(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(s.porta);
  }
}
BENCHMARK(BM_Caricamento)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FattoreTempoReale(benchmark::State& state) {
  ServizioFili s(static_cast<int>(state.range(0)));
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
  ServizioFili s(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_LatenzaFineSessione)
    ->ArgName("fili")
    ->Arg(4)
    ->Arg(6)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One model call per LibriVox recording (2 to 10 s), with and without an
// artificial load of twice as many busy workers as processors: per call p50 and
// p90, for the ways the call can be run, all in a scheduling group of their own.
// What ships is "6 fili" (on six processors or more): idle threads sleeping
// (spinning ones doubled the time on a busy machine), a fixed count (following
// the load average picked one thread where four were faster: the service's own
// group gets its share however many threads the others run), one thread per
// head of the encoder's attention.
struct Modo {
  const char* nome;
  std::vector<std::string> argomenti;
};
const std::vector<Modo> kModi = {
    {"4 fili, attesa attiva", {"--fili", "4", "--attesa-attiva"}},
    {"6 fili", {"--fili", "6"}},
    {"4 fili", {"--fili", "4"}},
    {"2 fili", {"--fili", "2"}},
    {"1 filo", {"--fili", "1"}},
    {"dal carico", {"--fili", "4", "--fili-dal-carico"}},
};

void BM_ChiamataSottoCarico(benchmark::State& state) {
  const auto& modo = kModi.at(static_cast<std::size_t>(state.range(0)));
  Servizio s(programma(), modo.argomenti);
  auto regs = registrazioni();
  Carico carico(state.range(1) != 0);
  std::vector<double> ms;
  for (auto _ : state) {
    for (const auto& r : regs) {
      auto t0 = Orologio::now();
      s.post("/trascrivi", r, {{"X-Lingua", "en"}});
      ms.push_back(std::chrono::duration<double, std::milli>(Orologio::now() - t0).count());
    }
  }
  state.SetLabel(std::string(modo.nome) + (state.range(1) ? ", sotto carico" : ", a riposo"));
  state.counters["p50_ms"] = percentile(ms, 50);
  state.counters["p90_ms"] = percentile(ms, 90);
}
BENCHMARK(BM_ChiamataSottoCarico)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 5 s dictation's model call at rest and under the artificial load, in turns
// (rest, load, rest, ...) so that the shared machine's own load drifts alike
// through both: p50 and p90 of each, and the loaded p90 over the p50 at rest.
// The ways: what ships, two threads, and the service's scheduling group lowered
// to nice -5 and -10 by this process (which needs the privilege to do so: what a
// user whose RLIMIT_NICE allows it gets). With VELANTO_BANCO_VOCE_PRECEDENTE set
// to another build of velanto-voce, that one too, from the same folder.
// On 15 shared processors the loaded p90 stayed 1.5 to 2 times the p50 at rest
// whatever the thread count: the call waits for the processor share of its group,
// which only a lower group nice value buys; spinning threads made it worse.
struct ModoDettatura {
  const char* nome;
  std::vector<std::string> argomenti;
  int niceGruppo = 0;
  bool precedente = false;
};
const std::vector<ModoDettatura> kModiDettatura = {
    {"come spedito", {}},           {"2 fili", {"--fili", "2"}},       {"gruppo a nice -5", {}, -5},
    {"gruppo a nice -10", {}, -10}, {"build precedente", {}, 0, true},
};

fs::path programmaPrecedente() {
  const char* p = std::getenv("VELANTO_BANCO_VOCE_PRECEDENTE");
  if (!p || !*p) return {};
  auto copia = cartella() / "velanto-voce-precedente";
  fs::copy_file(p, copia, fs::copy_options::overwrite_existing);
  return copia;
}

void BM_DettaturaSottoCarico(benchmark::State& state) {
  const auto& modo = kModiDettatura.at(static_cast<std::size_t>(state.range(0)));
  auto prog = modo.precedente ? programmaPrecedente() : programma();
  if (prog.empty()) {
    state.SkipWithError("VELANTO_BANCO_VOCE_PRECEDENTE non indica una build da confrontare");
    return;
  }
  std::string voce;
  for (const auto& r : registrazioni())
    if (r.size() >= 5 * 32000 && r.size() < 6 * 32000) voce = r.substr(0, 5 * 32000);
  Servizio s(prog, modo.argomenti);
  if (modo.niceGruppo != 0) {
    const auto gruppo = "/proc/" + std::to_string(s.pid) + "/autogroup";
    std::ofstream(gruppo) << modo.niceGruppo << std::flush;
    std::ifstream f(gruppo);
    std::string nome, parola;
    int nice = 0;
    if (!(f >> nome >> parola >> nice) || nice != modo.niceGruppo) {
      state.SkipWithError("serve il privilegio di abbassare il nice del gruppo");
      return;
    }
  }
  const std::string testo = s.trascrivi(voce);  // the first call, outside the measure
  std::vector<double> riposo, sotto;
  bool diverso = false;
  for (auto _ : state) {
    for (bool acceso : {false, true}) {
      Carico carico(acceso);
      for (int i = 0; i < 6; ++i) {
        auto t0 = Orologio::now();
        diverso |= s.trascrivi(voce) != testo;
        (acceso ? sotto : riposo).push_back(std::chrono::duration<double, std::milli>(Orologio::now() - t0).count());
      }
    }
  }
  if (diverso) state.SkipWithError("il testo cambia da una chiamata all'altra");
  state.SetLabel(modo.nome);
  state.counters["p50_riposo_ms"] = percentile(riposo, 50);
  state.counters["p90_riposo_ms"] = percentile(riposo, 90);
  state.counters["p50_carico_ms"] = percentile(sotto, 50);
  state.counters["p90_carico_ms"] = percentile(sotto, 90);
  state.counters["p90_carico_su_p50_riposo"] = percentile(sotto, 90) / percentile(riposo, 50);
}
BENCHMARK(BM_DettaturaSottoCarico)
    ->ArgName("modo")
    ->DenseRange(0, static_cast<int>(kModiDettatura.size()) - 1)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Word errors of the service at beam width 1, 2 and 4, and of PocketSphinx, on
// the real recordings Debian ships with transcripts (see VoceDaBanco.hpp).
void BM_ErroriParole(benchmark::State& state) { erroriServizio(state, programma(), static_cast<int>(state.range(0))); }
BENCHMARK(BM_ErroriParole)->ArgName("fasci")->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ErroriParolePocketSphinx(benchmark::State& state) { erroriPocketSphinx(state); }

// Italian said to the English model: varied sentences of 0.8 to 7.5 s spoken by
// espeak-ng at 150 words a minute, 16 kHz mono through sox, with the half second
// of quiet a held key leaves on each side. What the
// app makes of each answer (its filter: the model's own notes out, a low score
// refused) is counted: nothing written ("niente_scritto", the pill saying that
// no words were heard), of which for a note, for an empty answer, for a low
// score; and written. The label names what would be written, with the clip's length.
const std::vector<std::string> kFrasiItaliane = {
    "Grazie mille.",
    "Ciao, come stai?",
    "Buongiorno a tutti.",
    "Domani vado al mercato a comprare la frutta.",
    "Ricordami di chiamare la mamma stasera.",
    "La riunione è spostata a giovedì pomeriggio alle tre.",
    "Scrivi a Marco che arrivo tra dieci minuti, c'è traffico in tangenziale.",
    "Il treno per Milano parte dal binario sette e ferma a Bologna e a Firenze.",
    "Per favore, manda il preventivo aggiornato entro venerdì, e metti in copia l'amministrazione.",
    "Sì.",
    "Va bene, a dopo.",
    "Ho letto il documento e mi sembra che la seconda parte vada riscritta da capo, perché non si capisce chi fa "
    "cosa.",
    "Quanto costa?",
    "Oggi piove.",
    "Arrivederci e buona serata.",
    "Metti il latte nella lista della spesa.",
    "Non posso venire alla cena di sabato, mi dispiace.",
    "Nuovo paragrafo. Caro Giovanni, ti scrivo per la questione dell'affitto.",
};

std::string parlatoItaliano(const std::string& frase) {
  const auto base = fs::temp_directory_path() / ("velanto-banco-it-" + std::to_string(getpid()));
  const auto wav = base.string() + ".wav", raw = base.string() + ".raw";
  if (aspetta(lancia({"espeak-ng", "-v", "it", "-s", "150", "-w", wav, frase}, {"PATH=/usr/bin:/bin"})) != 0 ||
      aspetta(lancia({"sox", "-D", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw},
                     {"PATH=/usr/bin:/bin"})) != 0)
    throw std::runtime_error("espeak-ng o sox non riusciti");
  const std::string quiete(16000, '\0');
  auto pcm = quiete + prova::voce::leggiFile(raw) + quiete;
  fs::remove(wav);
  fs::remove(raw);
  return pcm;
}

void BM_ItalianoNonScritto(benchmark::State& state) {
  std::vector<std::string> argomenti{"--fili", "4", "--fasci"};
  argomenti.push_back(std::to_string(state.range(0)));
  Servizio s(programma(), argomenti);
  std::vector<std::string> clip;
  for (const auto& f : kFrasiItaliane) clip.push_back(parlatoItaliano(f));
  int niente = 0, note = 0, vuote = 0, basse = 0, scritte = 0, unSecondo = 0, nienteUnSecondo = 0;
  std::string scritto;
  for (auto _ : state) {
    for (std::size_t i = 0; i < clip.size(); ++i) {
      auto [testo, punteggio] = s.trascriviConPunteggio(clip[i]);
      const double secondi = static_cast<double>(clip[i].size()) / 32000.0 - 1.0;  // the words alone
      const auto pulito = cervello::Allucinazioni::pulisci(testo);
      const bool nota = !testo.empty() && pulito.testo.empty();
      const bool bassa = !pulito.testo.empty() && cervello::Allucinazioni::linguaNonRiconosciuta(punteggio);
      const bool nulla = testo.empty() || nota || bassa;
      niente += nulla;
      note += nota;
      vuote += testo.empty();
      basse += bassa;
      unSecondo += secondi >= 1.0;
      nienteUnSecondo += nulla && secondi >= 1.0;
      if (!nulla) {
        ++scritte;
        char riga[64];
        std::snprintf(riga, sizeof riga, " (%.1f s, %.2f)", secondi, punteggio.value_or(0));
        scritto += (scritto.empty() ? "" : " | ") + kFrasiItaliane[i] + " → " + pulito.testo + riga;
      }
    }
  }
  state.counters["clip"] = static_cast<double>(clip.size());
  state.counters["niente_scritto"] = niente;
  state.counters["per_nota"] = note;
  state.counters["vuote"] = vuote;
  state.counters["per_punteggio"] = basse;
  state.counters["scritte"] = scritte;
  state.counters["clip_da_1s"] = unSecondo;
  state.counters["niente_scritto_da_1s"] = nienteUnSecondo;
  state.SetLabel(scritto);
}
BENCHMARK(BM_ItalianoNonScritto)->ArgName("fasci")->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ErroriParolePocketSphinx)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

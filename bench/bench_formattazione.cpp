// The formatting stage on realistic Italian dictations: the rules alone, the
// verdict on a model's output of the same size, and the build of a model
// request with a large glossary. Patterns are warmed first, as at start-up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Cervello/Formattazione/PassiCatena.hpp"
#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/Formattazione/Regole.hpp"
#include "Fondamenta/Testo/Schema.hpp"

using namespace cervello;

namespace {

// 40 words.
const std::string dettato40 =
    "allora ehm domani mattina alle nove devo chiamare mario rossi per il preventivo punto interrogativo poi "
    "scrivo a giulia.bianchi@esempio.it e le mando la relazione con le modifiche di ieri nuova riga grazie mille "
    "a tutti e buona giornata";
// What a model makes of it.
const std::string uscita40 =
    "Allora, domani mattina alle 9 devo chiamare Mario Rossi per il preventivo? Poi scrivo a "
    "giulia.bianchi@esempio.it e le mando la relazione con le modifiche di ieri.\nGrazie mille a tutti e buona "
    "giornata.";

// The separator goes only between copies, since the first pass skips it; a count of zero or less
// gives an empty string.
std::string ripeti(const std::string& s, int volte, const char* sep) {
  std::string r;
  for (int i = 0; i < volte; ++i) {
    if (i) r += sep;
    r += s;
  }
  return r;
}

// Built from the string defined above it, so it must stay below it: within one file, globals
// initialise in order of definition.
const std::string dettato400 = ripeti(dettato40, 10, " ");
// Joined with newlines so each copy starts on its own line: 10 inner breaks plus 9 separators give
// 19.
const std::string uscita400 = ripeti(uscita40, 10, "\n");

std::vector<VoceGlossario> glossario500() {
  std::vector<VoceGlossario> g;
  for (int i = 0; i < 500; ++i) {
    VoceGlossario v;
    v.termine = "Termine" + std::to_string(i);
    v.varianti = {"termine " + std::to_string(i), "voce numero " + std::to_string(i)};
    // True for 0, 50, 100 and so on up to 450: 10 entries of the 500.
    v.nelPrompt = i % 50 == 0;
    g.push_back(std::move(v));
  }
  // Overwritten after the loop, so nelPrompt stays false for both. Entry 7 keeps its generated
  // variants, while entry 8 gets its own.
  g[7].termine = "Mario Rossi";
  g[8].termine = "Supabase";
  g[8].varianti = {"supa base"};
  return g;
}

// The initialiser runs during static initialisation, so the warm-up cost stays out of the timed
// loops.
const bool riscaldati = [] {
  fondamenta::testo::riscaldaSchemi();
  return true;
}();

void regole(benchmark::State& stato, const std::string& dettato) {
  for (auto _ : stato)
    benchmark::DoNotOptimize(Regole::applica(dettato, {}, ModoDettatura::normale, LinguaDettatura::it));
}

// The dictation is prepared once, before the loop, so the time covers the verdict alone and not
// the rules that produce its input.
void verdetto(benchmark::State& stato, const std::string& dettato, const std::string& uscita) {
  const PassiCatena passi({}, {});
  const ContestoDettatura contesto;
  const std::string preparato =
      Regole::preparaPerModello(dettato, {}, LinguaDettatura::it, ModoDettatura::normale).testo;
  for (auto _ : stato) benchmark::DoNotOptimize(passi.verdetto(uscita, preparato, contesto, SegniDettati::nessuno()));
}

void BM_Regole40Parole(benchmark::State& s) { regole(s, dettato40); }
void BM_Regole400Parole(benchmark::State& s) { regole(s, dettato400); }
void BM_Verdetto40Parole(benchmark::State& s) { verdetto(s, dettato40, uscita40); }
void BM_Verdetto400Parole(benchmark::State& s) { verdetto(s, dettato400, uscita400); }

// The request is filled once and reused; only building the message is timed. The title and screen
// words contain "Supabase", the term of glossary entry 8, which is not flagged nelPrompt.
void BM_RichiestaGlossario500(benchmark::State& stato) {
  RichiestaFormattazione r;
  r.grezzo = dettato40;
  r.glossario = glossario500();
  r.contesto.titoloFinestra = "Preventivo Supabase - Posta";
  r.contesto.testoPrima = "Ciao Mario, ti scrivo per";
  r.contesto.paroleSchermo = {"Preventivo", "Supabase"};
  for (auto _ : stato) benchmark::DoNotOptimize(messaggioUtente(r));
}

}  // namespace

BENCHMARK(BM_Regole40Parole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Regole400Parole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verdetto40Parole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verdetto400Parole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RichiestaGlossario500)->Unit(benchmark::kMicrosecond);

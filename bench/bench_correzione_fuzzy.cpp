// The glossary correction of one transcript: 40 and 400 words against 500 and
// 5,000 entries (targets: under 1 ms and 5 ms with 500 entries). The real-word
// check answers from a set, or from Hunspell; its cache is kept across runs as in
// the application, and emptied before every run in the "a freddo" case.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Fondamenta/Compilatore.hpp"
#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/Lessico.hpp"
#include "Cervello/Glossario/ParoleComuni.hpp"
#include "Piattaforma/Lessico/Ortografia.hpp"

using namespace cervello;

namespace {

// A fixed sequence, so that every run measures the same glossary and text.
struct Sequenza {
  std::uint32_t s = 12345;
  std::size_t prossimo(std::size_t n) {
    // A linear congruential step that relies on unsigned 32-bit wrap-around. The low eight bits
    // are dropped because in such a generator they repeat after short periods. n must not be zero.
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  }
};

const std::vector<std::string> kSillabe{"ka",  "ro",  "mi",  "lu",  "ten", "vos", "dra", "pel", "zu",  "nix", "qua",
                                        "bre", "tor", "fin", "gal", "sem", "dex", "ly",  "vor", "tak", "shi", "mon"};

// Joins three or four syllables and raises the first letter by ASCII arithmetic, which holds
// because every syllable starts with a lower-case letter: ka, ro, mi gives "Karomi". The shortest
// name has six letters.
std::string nomeInventato(Sequenza& q) {
  std::string n;
  const std::size_t sillabe = 3 + q.prossimo(2);
  for (std::size_t i = 0; i < sillabe; ++i) n += kSillabe[q.prossimo(kSillabe.size())];
  n[0] = static_cast<char>(n[0] - 'a' + 'A');
  return n;
}

// The draws for an entry do not depend on voci, so the 500-entry glossary is the beginning of the
// 5,000-entry one. Repeated names are not filtered out.
std::vector<VoceGlossario> glossario(std::size_t voci) {
  Sequenza q;
  std::vector<VoceGlossario> g;
  for (std::size_t i = 0; i < voci; ++i) {
    VoceGlossario v{nomeInventato(q), {}, "personale", "manuale", false, std::nullopt};
    if (q.prossimo(5) == 0) {
      v.termine += ' ';
      v.termine += nomeInventato(q);
    }
    // About one entry in three gets a misheard variant, cut after the fourth character: "Karomi"
    // gives "la Karo mi". The six-letter minimum of nomeInventato keeps both halves non-empty.
    if (q.prossimo(3) == 0)
      FONDAMENTA_FALSO_WRESTRICT(v.varianti.push_back("la " + v.termine.substr(0, 4) + " " + v.termine.substr(4)));
    g.push_back(std::move(v));
  }
  return g;
}

// Ordinary dictation with, every dozen words, a glossary term written in lower
// case or split in two the way a recogniser mishears it.
std::string trascrizione(std::size_t parole, const std::vector<VoceGlossario>& g) {
  static const std::vector<std::string> frase{
      "allora",      "domani",  "mattina",   "ci",     "vediamo",    "in",         "ufficio",   "per",
      "parlare",     "del",     "progetto",  "e",      "poi",        "mandiamo",   "una",       "email",
      "al",          "cliente", "con",       "il",     "preventivo", "aggiornato", "ricordati", "di",
      "controllare", "le",      "modifiche", "nel",    "documento",  "condiviso",  "prima",     "della",
      "riunione",    "perche",  "abbiamo",   "ancora", "qualche",    "dubbio",     "sulle",     "date"};
  Sequenza q;
  std::string t;
  for (std::size_t i = 0; i < parole; ++i) {
    if (!t.empty()) t += ' ';
    // Positions 11, 23, 35 and so on take a glossary term in place of the filler word: 3 terms in
    // 40 words, 33 in 400. g must not be empty, since the draw takes a remainder by its size.
    if (i % 12 == 11) {
      std::string termine = g[q.prossimo(g.size())].termine;
      for (auto& c : termine) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Half of the terms longer than six characters are split in the middle, so "karomizu"
      // becomes "karo mizu", while "karomi" stays whole. The draw comes first in the condition, so
      // the sequence advances the same way whatever the length.
      if (q.prossimo(2) == 0 && termine.size() > 6) FONDAMENTA_FALSO_WRESTRICT(termine.insert(termine.size() / 2, " "));
      t += termine;
    } else {
      t += frase[i % frase.size()];
    }
  }
  return t;
}

// The set is static, so it is filled once and the installed lambda can use it without a capture
// for as long as the program runs.
void conInsieme() {
  static const std::unordered_set<std::string> reali = [] {
    auto s = ParoleComuni::italiane();
    s.insert("dettatura");
    return s;
  }();
  Lessico::usa([](const std::string& p) { return reali.count(p) > 0; });
}

void conHunspell() {
  // The static initialiser opens the dictionaries on the first call only. Later calls just reset
  // Lessico, which keeps the cold case from reopening them before each run. The lambda's
  // shared_ptr keeps the checker alive.
  static const bool installato = [] {
    auto o = std::make_shared<piattaforma::Ortografia>();
    Lessico::usaSistema([o](const std::string& p) { return o->controlla(p); });
    return true;
  }();
  (void)installato;
  Lessico::usa(std::nullopt);
}

// The glossary, its index and the text are prepared before the loop, so the time is that of
// applica and of destroying its result. The checker is installed first, so that it is in force for
// the index too.
void corregge(benchmark::State& stato, void (*checker)(), bool freddo) {
  checker();
  const auto g = glossario(static_cast<std::size_t>(stato.range(1)));
  const CorrezioneFuzzy::Indice indice(g);
  const std::string testo = trascrizione(static_cast<std::size_t>(stato.range(0)), g);
  std::size_t sostituzioni = 0;
  for (auto _ : stato) {
    if (freddo) {
      stato.PauseTiming();
      checker();  // empties the cache
      stato.ResumeTiming();
    }
    auto r = CorrezioneFuzzy::applica(testo, indice);
    sostituzioni = r.sostituzioni.size();
    benchmark::DoNotOptimize(r);
  }
  stato.counters["sostituzioni"] = static_cast<double>(sostituzioni);
  // The checker is global state; resetting it keeps this choice from reaching the next benchmark.
  Lessico::usa(std::nullopt);
}

void Correzione_Insieme(benchmark::State& s) { corregge(s, conInsieme, false); }
void Correzione_Hunspell(benchmark::State& s) { corregge(s, conHunspell, false); }
void Correzione_HunspellAFreddo(benchmark::State& s) { corregge(s, conHunspell, true); }

void Indice_Costruzione(benchmark::State& stato) {
  conInsieme();
  const auto g = glossario(static_cast<std::size_t>(stato.range(0)));
  for (auto _ : stato) benchmark::DoNotOptimize(CorrezioneFuzzy::Indice(g));
  Lessico::usa(std::nullopt);
}

// Registers the four combinations of words and entries. The order matters: corregge reads range(0)
// as words and range(1) as entries, whereas Indice_Costruzione has entries in range(0).
void dimensioni(benchmark::internal::Benchmark* b) {
  for (int parole : {40, 400})
    for (int voci : {500, 5000}) b->Args({parole, voci});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(Correzione_Insieme)->Apply(dimensioni);
BENCHMARK(Correzione_Hunspell)->Apply(dimensioni);
BENCHMARK(Correzione_HunspellAFreddo)->Apply(dimensioni);
BENCHMARK(Indice_Costruzione)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

namespace {
// Opening both dictionaries: what the first real-word question pays at start-up.
void Ortografia_Apertura(benchmark::State& stato) {
  for (auto _ : stato) {
    piattaforma::Ortografia o;
    // The question is part of the timed work, so loading put off until the first check would be
    // counted as well.
    benchmark::DoNotOptimize(o.controlla("dettatura"));
  }
}
}  // namespace
BENCHMARK(Ortografia_Apertura)->Iterations(3)->Unit(benchmark::kMillisecond);

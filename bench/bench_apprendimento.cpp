// Learning from one edit of a 400-word pasted text: the comparison of the
// pasted and the edited text, then the recording into a learnt glossary of
// 100 entries (decode, learn, encode).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Cervello/Glossario/Apprendimento.hpp"
#include "Cervello/Glossario/GlossarioAppreso.hpp"

using namespace cervello;

namespace {

// Cycles through the 21 entries of frase until exactly parole words are written: 400 is 19 full
// passes and one word more. The null entry is the surname's slot.
std::string testo(std::size_t parole, const std::string& nome) {
  static const char* const frase[] = {"Ieri",  "ho",        "parlato", "con",      "il",   "dottor",  nullptr,
                                      "della", "riunione",  "di",      "lunedì,",  "e",    "abbiamo", "deciso",
                                      "di",    "rimandare", "il",      "progetto", "fino", "a",       "giovedì."};
  std::string t;
  std::size_t n = 0;
  // The slot comes up at n = 6, 27, 48 and so on. The window for nome is 20 positions wide, less
  // than the 21 between slots, so it can catch one at most: for 400 words it spans 181 to 200 and
  // takes n = 195.
  while (n < parole)
    for (const char* p : frase) {
      if (n == parole) break;
      if (!t.empty()) t += ' ';
      // The name appears once, in the middle.
      t += p ? p : (n > parole / 2 - 20 && n <= parole / 2 ? nome : std::string("Bianchi"));
      ++n;
    }
  return t;
}

// Encoded here, outside the timed loop, because registra takes the glossary in that form.
std::string appresoDi(std::size_t voci) {
  GlossarioAppreso g;
  const auto d = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
  for (std::size_t k = 0; k < voci; ++k)
    g.voci.push_back({"parola" + std::to_string(k), "Parola" + std::to_string(k), std::nullopt, 1, d, d, std::nullopt,
                      std::nullopt});
  return GlossarioAppreso::codifica(g);
}

void ImparaDaUnaModifica(benchmark::State& stato) {
  const auto incollato = testo(400, "Rossini");
  // Same length and slot, so only the 196th word differs.
  const auto ora = testo(400, "Rossetti");
  const std::vector<VoceGlossario> glossario{{"Kubernetes", {"cubernetis"}, "personale", "manuale", false, {}}};
  const std::optional<std::string> dati = appresoDi(100);
  const auto adesso = std::chrono::sys_days{std::chrono::year{2026} / 2 / 1};
  std::size_t nuove = 0;
  // dati is const and r is not fed back, so each pass learns the same edit into the same 100
  // entries.
  for (auto _ : stato) {
    auto confronto = Apprendimento::confronta(incollato, ora, glossario, "", "");
    auto r = GlossarioAppreso::registra(confronto, dati, adesso);
    nuove = r.nuove.size();
    benchmark::DoNotOptimize(r);
  }
  if (nuove != 1) stato.SkipWithError("the edit was not learnt");
}
BENCHMARK(ImparaDaUnaModifica)->Unit(benchmark::kMicrosecond);

}  // namespace

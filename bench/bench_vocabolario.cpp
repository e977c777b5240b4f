// Vocabulary boosting on one core: rescoring a 15 s transcript (40 words, four
// of them misspellings of vocabulary terms) against 10, 100 and 1,000 terms,
// over the CTC rows of 15 s of audio (188 frames) that carry the words said
// (the terms where the words were misspelt).
// - term by term (what the boosting session runs: every term against every
//   word, with compounds and, up to ten terms, the spotter rescue);
// - word by word with the BK-tree, and word by word with a linear scan.
// Target: 1,000 terms under 20 ms with the BK-tree.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Impronta.hpp"
#include "Sonetrakit/ContextBiasing/BKTree.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"

using sonetrakit::CustomVocabularyTerm;

namespace {

using sonetrakit::VocabularyRescorer;
constexpr int kBlank = 92, kClassi = 93, kFrame = 188;
constexpr double kDurata = 15.0 / kFrame;

std::uint32_t seme = 2026;
std::size_t prossimo(std::size_t n) {
  seme = seme * 1664525u + 1013904223u;
  return static_cast<std::size_t>((seme >> 8) % n);
}

std::string parolaCasuale(std::size_t minimo, std::size_t massimo) {
  static const std::string lettere = "abcdefghilmnorstuwy";
  std::string p;
  for (std::size_t i = 0, n = minimo + prossimo(massimo - minimo + 1); i < n; ++i)
    p += lettere[prossimo(lettere.size())];
  return p;
}

struct Scena {
  std::string testo;
  std::vector<sonetrakit::TokenTiming> tempi;
  std::vector<std::vector<float>> righe;
  std::unique_ptr<VocabularyRescorer> perTermine, conAlbero, lineare;
};

Scena prepara(int termini) {
  seme = 2026;
  const auto tok = sonetrakit::CtcTokenizer::load(std::string(VELANTO_SORGENTI) + "/tests/Sonetrakit/Ctc/dati");
  sonetrakit::CustomVocabularyContext v;
  for (int i = 0; i < termini; ++i) {
    auto testo = parolaCasuale(5, 8);
    testo[0] = static_cast<char>(testo[0] - 'a' + 'A');
    v.terms.push_back(
        sonetrakit::CustomVocabularyTerm::make(testo, std::nullopt, std::nullopt, std::nullopt, tok->encode(testo)));
  }
  Scena s;
  s.righe.assign(kFrame, std::vector<float>(kClassi, -20.0f));
  for (auto& r : s.righe) r[kBlank] = -0.01f;
  // 40 words over 15 s, each said as written, except words 5, 15, 25 and 35:
  // a term with its last letter changed, whose audio carries the term.
  int f = 2;
  for (int w = 0; w < 40; ++w) {
    std::string parola = parolaCasuale(2, 3);
    const CustomVocabularyTerm* termine = nullptr;
    if (w % 10 == 5) {
      termine = &v.terms[static_cast<std::size_t>(w) % v.terms.size()];
      parola = termine->textLowercased;
      parola.back() = parola.back() == 'a' ? 'e' : 'a';
    }
    const int primo = f;
    for (int id : termine ? *termine->ctcTokenIds : tok->encode(parola)) {
      s.righe[static_cast<std::size_t>(f)][kBlank] = -20.0f;
      s.righe[static_cast<std::size_t>(f++)][static_cast<std::size_t>(id)] = -0.01f;
    }
    s.testo += (w ? " " : "") + parola;
    s.tempi.push_back({"\u2581" + parola, 0, primo * kDurata, f * kDurata, 0.9f});
  }
  sonetrakit::CtcKeywordSpotter spotter(sonetrakit::CtcModels{}, kBlank);
  s.perTermine = std::make_unique<VocabularyRescorer>(spotter, v, VocabularyRescorer::Config{}, tok);
  s.conAlbero = std::make_unique<VocabularyRescorer>(*s.perTermine);
  s.conAlbero->useBKTree = true;
  s.conAlbero->bkTree = std::make_shared<sonetrakit::BKTree>(v.terms);
  s.lineare = std::make_unique<VocabularyRescorer>(*s.perTermine);
  s.lineare->useBKTree = true;
  return s;
}

std::uint64_t impronta(const VocabularyRescorer::RescoreOutput& esito) {
  Impronta i;
  i.testo(esito.text);
  i.valore(esito.wasModified);
  for (const auto& r : esito.replacements) {
    nlohmann::ordered_json j = r;
    i.testo(j.dump());
  }
  for (const auto& t : esito.detectedTerms) i.testo(t);
  return i.h;
}

// What each run gave before the rescoring was sped up, by name.
const std::map<std::string, std::uint64_t>& improntePrecedenti() {
  static const std::map<std::string, std::uint64_t> m{
      {"PerTermine/10", 0xbacba2cf1dcc21f3ull},
      {"PerTermine/100", 0xd56b6e5a8bb2dbf4ull},
      {"PerTermine/1000", 0x8a3d7c368846a1ccull},
      {"ParolaConBKTree/10", 0xbacba2cf1dcc21f3ull},
      {"ParolaConBKTree/100", 0xd56b6e5a8bb2dbf4ull},
      {"ParolaConBKTree/1000", 0xa574cbb12f66dd54ull},
      {"ParolaScansioneLineare/10", 0xbacba2cf1dcc21f3ull},
      {"ParolaScansioneLineare/100", 0xd56b6e5a8bb2dbf4ull},
      {"ParolaScansioneLineare/1000", 0x22cc6d167d9b5f98ull},
  };
  return m;
}

void corri(benchmark::State& stato, const VocabularyRescorer& r, const Scena& s, const std::string& nome) {
  std::size_t sostituzioni = 0;
  std::uint64_t trovata = 0;
  for (auto _ : stato) {
    auto esito = r.rescore(s.testo, s.tempi, s.righe, kDurata, 4.5f, 0.5, 0.52f);
    sostituzioni = esito.replacements.size();
    benchmark::DoNotOptimize(esito.text.data());
    trovata = impronta(esito);
  }
  stato.counters["sostituzioni"] = static_cast<double>(sostituzioni);
  const auto& m = improntePrecedenti();
  const auto it = m.find(nome + "/" + std::to_string(stato.range(0)));
  confrontaImpronta(stato, trovata, it == m.end() ? 0 : it->second);
}

void BM_PerTermine(benchmark::State& stato) {
  const auto s = prepara(static_cast<int>(stato.range(0)));
  corri(stato, *s.perTermine, s, "PerTermine");
}
void BM_ParolaConBKTree(benchmark::State& stato) {
  const auto s = prepara(static_cast<int>(stato.range(0)));
  corri(stato, *s.conAlbero, s, "ParolaConBKTree");
}
void BM_ParolaScansioneLineare(benchmark::State& stato) {
  const auto s = prepara(static_cast<int>(stato.range(0)));
  corri(stato, *s.lineare, s, "ParolaScansioneLineare");
}

}  // namespace

BENCHMARK(BM_PerTermine)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParolaConBKTree)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParolaScansioneLineare)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

#pragma once
// What the rescoring tests share: a rescorer over the committed tokenizer,
// terms carrying its ids, token timings for a spoken sentence, and CTC rows
// in which chosen frames carry chosen tokens.
#include <memory>
#include <string>
#include <vector>

#include "Comune.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"

namespace prova_ctc {

using sonetrakit::CustomVocabularyContext;
using sonetrakit::CustomVocabularyTerm;
using sonetrakit::TokenTiming;
using sonetrakit::VocabularyRescorer;
using Righe = std::vector<std::vector<float>>;

// The committed tokenizer's alphabet stops at 91; the blank comes after it.
inline constexpr int kVuoto = 92;
inline constexpr int kClassi = 93;
inline constexpr double kFrame = 0.08;

inline std::shared_ptr<const sonetrakit::CtcTokenizer> tokenizerProva() {
  static const auto t = sonetrakit::CtcTokenizer::load(dati(""));
  return t;
}

inline CustomVocabularyTerm termine(const std::string& testo, std::optional<std::vector<std::string>> alias = {},
                                    std::optional<float> minimo = {}) {
  return CustomVocabularyTerm::make(testo, std::nullopt, std::move(alias), std::nullopt,
                                    tokenizerProva()->encode(testo), minimo);
}

inline VocabularyRescorer rescorer(std::vector<CustomVocabularyTerm> termini, VocabularyRescorer::Config config = {},
                                   bool conTokenizer = true) {
  CustomVocabularyContext v;
  v.terms = std::move(termini);
  sonetrakit::CtcKeywordSpotter spotter(sonetrakit::CtcModels{}, kVuoto);
  return VocabularyRescorer(std::move(spotter), std::move(v), config, conTokenizer ? tokenizerProva() : nullptr);
}

// One token per word, each word `durata` seconds long after a `pausa`.
struct Parola {
  std::string testo;
  double inizio, fine;
  float fiducia = 0.9f;
};
inline std::vector<TokenTiming> tempi(const std::vector<Parola>& parole) {
  std::vector<TokenTiming> out;
  for (const auto& p : parole) out.push_back({"\u2581" + p.testo, 0, p.inizio, p.fine, p.fiducia});
  return out;
}

// Every frame leans to the blank; a planted frame carries its token. Tokens a
// frame does not carry are all but impossible there (a confident model).
inline Righe righe(int frame, const std::vector<std::pair<int, int>>& piantati, float assente = -60.0f) {
  Righe r(static_cast<std::size_t>(frame), std::vector<float>(kClassi, assente));
  for (auto& riga : r) riga[kVuoto] = -0.001f;
  for (const auto& [f, id] : piantati) {
    auto& riga = r[static_cast<std::size_t>(f)];
    riga[kVuoto] = assente;
    riga[static_cast<std::size_t>(id)] = -0.001f;
  }
  return r;
}

// The text's tokens on consecutive frames from `da`.
inline std::vector<std::pair<int, int>> detto(const std::string& testo, int da) {
  std::vector<std::pair<int, int>> out;
  for (int id : tokenizerProva()->encode(testo)) out.push_back({da++, id});
  return out;
}

inline std::vector<std::pair<int, int>> insieme(std::vector<std::pair<int, int>> a,
                                                const std::vector<std::pair<int, int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace prova_ctc

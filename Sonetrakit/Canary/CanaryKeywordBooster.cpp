/*
 * Spotted keyword detections are turned into edits of a finished transcript. boost fills in
 * missing token ids through prepareVocabulary, runs the spotter over the audio and hands its
 * detections to apply, which runs no model and decides from text, scores and times alone. apply
 * keeps one best detection per term, orders the terms and edits a single word list in place, so
 * each term sees the edits of those before it. load is the coroutine that builds a ready instance.
 */
#include "Sonetrakit/Canary/CanaryKeywordBooster.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"

namespace sonetrakit {

namespace {

// Splits on the space character alone; runs of spaces give no empty words, so "a  b" yields two.
// At the last word find returns npos, which min turns into the text's end.
std::vector<std::string> paroleBooster(const std::string& testo) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < testo.size()) {
    const std::size_t fine = std::min(testo.find(' ', i), testo.size());
    if (fine > i) r.push_back(testo.substr(i, fine - i));
    i = fine + 1;
  }
  return r;
}

// Precondition: da + n must not exceed parole.size(), as nothing here checks it.
std::string unisciBooster(const std::vector<std::string>& parole, std::size_t da, std::size_t n) {
  std::string r;
  for (std::size_t k = da; k < da + n; ++k) {
    if (k > da) r += ' ';
    r += parole[k];
  }
  return r;
}

struct CandidatoBooster {
  CustomVocabularyTerm term;
  float score;
  double startTime;
};

}  // namespace

fondamenta::Compito<CanaryKeywordBooster> CanaryKeywordBooster::load(float minScore, float minSimilarity,
                                                                     bool insertOnMiss, float insertScoreFloor) {
  const auto cartella = co_await CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, false);
  auto modelli = co_await CtcModels::load(cartella, CtcModelVariant::ctc110m);
  auto tokenizer = CtcTokenizer::load(CtcTokenizer::defaultModelDirectory());
  CtcKeywordSpotter spotter(std::move(modelli), 1024);
  spotter.logger = AppLogger("CtcKeywordSpotter");
  spotter.sampleRate = 16000;
  spotter.maxModelSamples = 240000;
  spotter.chunkOverlapSamples = 32000;
  spotter.debugMode = false;
  spotter.temperature = 1.0f;
  spotter.blankBias = 0.0f;
  co_return CanaryKeywordBooster{std::move(spotter), std::move(tokenizer), minScore, minSimilarity, 0.97f,
                                 insertOnMiss, insertScoreFloor};
}

CustomVocabularyContext CanaryKeywordBooster::prepareVocabulary(const CustomVocabularyContext& vocabulary) const {
  CustomVocabularyContext r = vocabulary;
  for (auto& t : r.terms) {
    // An empty id list counts as missing; ids supplied by the caller are kept as they are.
    if (t.ctcTokenIds && !t.ctcTokenIds->empty()) continue;
    t = CustomVocabularyTerm::make(t.text, t.weight, t.aliases, t.tokenIds,
                                   tokenizer->bpeTokenizer.encode(t.text, true));
  }
  return r;
}

CanaryKeywordBooster::Result CanaryKeywordBooster::boost(const std::string& text,
                                                         const std::vector<float>& audioSamples,
                                                         const CustomVocabularyContext& vocabulary) const {
  const auto esito = spotter.spotKeywords(audioSamples, prepareVocabulary(vocabulary), minScore);
  return apply(text, audioSamples.size(), esito.detections);
}

CanaryKeywordBooster::Result CanaryKeywordBooster::apply(
    const std::string& text, std::size_t sampleCount,
    const std::vector<CtcKeywordSpotter::KeywordDetection>& detections) const {
  std::map<std::string, CandidatoBooster> migliori;
  std::vector<std::string> chiavi;  // first-seen order, so ties in the sort below stay stable
  for (const auto& d : detections) {
    // Written as a negated >= so that a NaN score is dropped too.
    if (!(d.score >= minScore)) continue;
    // Detections with the same lower-cased text share one entry; a later one takes it over only
    // with a strictly higher score.
    auto [it, nuovo] = migliori.try_emplace(d.term.textLowercased, CandidatoBooster{d.term, d.score, d.startTime});
    if (nuovo) chiavi.push_back(d.term.textLowercased);
    else if (it->second.score < d.score) it->second = CandidatoBooster{d.term, d.score, d.startTime};
  }
  Result r;
  for (const auto& [chiave, c] : migliori) r.detected.push_back(c.term.text);
  // The map is ordered by lower-cased key; sorting again by the term's own text puts "Zeta" before
  // "alfa".
  std::sort(r.detected.begin(), r.detected.end());
  if (migliori.empty()) {
    // With nothing detected the text returns untouched, spacing included; the path below rejoins
    // words with single spaces.
    r.text = text;
    return r;
  }
  std::vector<CandidatoBooster> candidati;
  for (const auto& k : chiavi) candidati.push_back(migliori.at(k));
  // Terms with more words go first: once "new york city" is written, "york" is found in the text
  // below and skipped.
  std::stable_sort(candidati.begin(), candidati.end(), [](const auto& a, const auto& b) {
    const auto na = paroleBooster(a.term.text).size(), nb = paroleBooster(b.term.text).size();
    return na != nb ? na > nb : a.score > b.score;
  });

  // The floor keeps the later division defined when there are no samples.
  const double secondi = std::max(static_cast<double>(sampleCount) / 16000.0, 0.001);
  auto parole = paroleBooster(text);
  for (const auto& c : candidati) {
    if (fondamenta::testo::minuscolo(unisciBooster(parole, 0, parole.size())).find(c.term.textLowercased) !=
        std::string::npos)
      continue;
    const auto termine = paroleBooster(c.term.text);
    const std::size_t n = std::max<std::size_t>(termine.size(), 1);
    std::optional<std::size_t> posto;
    float migliore = 0;
    if (parole.size() >= n)
      for (std::size_t s = 0; s + n <= parole.size(); ++s) {
        const float sim = VocabularyRescorer::stringSimilarity(normalizeForMatching(unisciBooster(parole, s, n)),
                                                               c.term.textLowercased);
        // Strict comparison: the leftmost of equally similar windows wins, and similarity 0 never
        // sets posto.
        if (sim > migliore) {
          migliore = sim;
          posto = s;
        }
      }
    // Outside this half-open band nothing is replaced and the insertion test follows.
    if (posto && migliore >= minSimilarity && migliore < maxSimilarity) {
      parole.erase(parole.begin() + static_cast<std::ptrdiff_t>(*posto),
                   parole.begin() + static_cast<std::ptrdiff_t>(*posto + n));
      parole.insert(parole.begin() + static_cast<std::ptrdiff_t>(*posto), termine.begin(), termine.end());
      r.applied.push_back(c.term.text);
      continue;
    }
    // A NaN score fails here as well, and an empty transcript stays empty.
    if (!insertOnMiss || !(c.score >= insertScoreFloor) || parole.empty()) continue;
    double rapporto = c.startTime / secondi;
    if (std::isnan(rapporto) || rapporto < 0) rapporto = 0;
    rapporto = std::min(rapporto, 1.0);
    // Ten words and a term heard at 3 s of 12 s: 10 × 0.25 = 2.5 rounds to 3, so the term goes in
    // before the fourth word.
    const auto dove = std::min(static_cast<std::size_t>(std::round(static_cast<double>(parole.size()) * rapporto)),
                               parole.size());
    parole.insert(parole.begin() + static_cast<std::ptrdiff_t>(dove), termine.begin(), termine.end());
    r.applied.push_back(c.term.text);
  }
  r.text = unisciBooster(parole, 0, parole.size());
  return r;
}

std::string CanaryKeywordBooster::normalizeForMatching(std::string_view text) {
  const std::string basso = fondamenta::testo::minuscolo(text);
  std::string r;
  const auto* s = reinterpret_cast<const std::uint8_t*>(basso.data());
  const auto n = static_cast<std::int32_t>(basso.size());
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t inizio = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // U8_NEXT gives a negative code point for malformed bytes; those bytes are copied through
    // unchanged.
    if (c >= 0 && fondamenta::testo::appartiene(static_cast<char32_t>(c), fondamenta::testo::Insieme::punteggiatura))
      continue;
    r.append(basso, static_cast<std::size_t>(inizio), static_cast<std::size_t>(i - inizio));
  }
  return r;
}

}  // namespace sonetrakit

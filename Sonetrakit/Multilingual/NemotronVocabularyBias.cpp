/*
 * Turns custom vocabulary terms into per-token logit bonuses that depend on the text emitted so
 * far. make() normalises terms and tokenizer pieces alike, indexes the pieces by text and builds a
 * prefix tree over the terms. observe() adds an emitted token's text to a bounded tail, and
 * candidates() matches the suffixes of that tail against the tree to find the tokens that would
 * continue a term. Its result is cached until observe() sees an indexed token or reset() runs.
 */
#include "Sonetrakit/Multilingual/NemotronVocabularyBias.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace sonetrakit {

namespace {

constexpr char32_t kBiasSegnoParola = U'\u2581';

std::u32string biasScalari(std::string_view s) {
  std::u32string r;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT reports an ill-formed sequence as a negative value; it is dropped, not replaced.
    if (c >= 0) r.push_back(static_cast<char32_t>(c));
  }
  return r;
}

std::string biasUtf8(const std::u32string& s) {
  std::string r;
  for (char32_t c : s) {
    char buf[4];
    std::int32_t k = 0;
    UBool errore = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), k, 4, static_cast<UChar32>(c), errore);
    if (!errore) r.append(buf, static_cast<std::size_t>(k));
  }
  return r;
}

}  // namespace

bool isCjkScalar(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool containsCjkScalar(const std::string& text) {
  for (char32_t c : biasScalari(text))
    if (isCjkScalar(c)) return true;
  return false;
}

std::string NemotronVocabularyBias::normalise(const std::string& text) {
  auto u = icu::UnicodeString::fromUTF8(text);
  // The root locale keeps the result independent of the machine: "I" becomes "i" even under a
  // Turkish default.
  u.toLower(icu::Locale::getRoot());
  std::string basso;
  u.toUTF8String(basso);
  return fondamenta::testo::chiaveNFC(basso);
}

std::vector<std::string> NemotronVocabularyBias::pieceForms(const CustomVocabularyTerm& term, float boost) {
  std::vector<std::string> r;
  // Written as a negation so that a NaN bonus is refused as well.
  if (!(boost > 0)) return r;
  std::vector<std::string> forme{term.text};
  if (term.aliases) forme.insert(forme.end(), term.aliases->begin(), term.aliases->end());
  for (auto& f : forme) {
    std::size_t pieni = 0;
    for (auto c : fondamenta::testo::Caratteri(f))
      if (!fondamenta::testo::eSpazio(fondamenta::testo::primoScalare(c))) ++pieni;
    // Spaces do not count: "ab" is dropped, "ab c" has three characters and stays, and "東京" stays
    // with two.
    if (pieni >= (containsCjkScalar(f) ? 2u : 3u)) r.push_back(std::move(f));
  }
  return r;
}

std::u32string NemotronVocabularyBias::scalarForm(const std::string& text) {
  const auto s = normalise(text);
  std::u32string r;
  const auto tutti = biasScalari(s);
  // The first scalar decides for the whole form: "New York" becomes "▁new▁york", while "東京 タワー"
  // becomes "東京タワー", with no mark at the space.
  const bool cjk = !tutti.empty() && isCjkScalar(tutti.front());
  bool unito = cjk;
  for (auto c : fondamenta::testo::Caratteri(s)) {
    if (fondamenta::testo::eSpazio(fondamenta::testo::primoScalare(c))) {
      unito = cjk;
      continue;
    }
    if (!unito) r.push_back(kBiasSegnoParola);
    r += biasScalari(c);
    unito = true;
  }
  return r;
}

std::unique_ptr<NemotronVocabularyBias> NemotronVocabularyBias::make(const std::vector<CustomVocabularyTerm>& terms,
                                                                     const std::map<std::int64_t, std::string>& vocabulary,
                                                                     float defaultBoost) {
  std::unique_ptr<NemotronVocabularyBias> b(new NemotronVocabularyBias());
  for (const auto& t : terms) {
    // A weight of exactly 6 is used; 7, NaN or none gives the default. A weight of 0 or below is
    // kept here, and pieceForms() then returns nothing, which disables the term.
    const float bonus = (t.weight && !std::isnan(*t.weight) && *t.weight <= maxWeight) ? *t.weight : defaultBoost;
    for (const auto& forma : pieceForms(t, bonus)) {
      b->entries_.push_back({scalarForm(forma), bonus});
      // No suffix longer than the longest form can match the tree, so the tail need not hold more.
      b->tailCap_ = std::max(b->tailCap_, b->entries_.back().pieceForm.size());
    }
  }
  if (b->entries_.empty()) return nullptr;
  b->tailCap_ = std::max<std::size_t>(b->tailCap_, 1);
  for (const auto& [id, testo] : vocabulary) {
    // Bracketed texts enter neither index, so they are never offered and observe() ignores them.
    if (testo.size() >= 2 && testo.front() == '<' && testo.back() == '>') continue;
    auto k = normalise(testo);
    // "New" and "new" share one key, so both ids receive the bonus.
    b->idsByPiece_[k].push_back(id);
    b->pieceById_[id] = std::move(k);
  }
  for (std::size_t j = 0; j < b->entries_.size(); ++j) {
    TrieNode* nodo = &b->trieRoot_;
    for (char32_t c : b->entries_[j].pieceForm) {
      auto& figlio = nodo->children[static_cast<std::uint32_t>(c)];
      if (!figlio) figlio = std::make_unique<TrieNode>();
      nodo = figlio.get();
      // Each node lists the terms that pass through it: "▁new" lists both "▁new▁york" and
      // "▁new▁jersey", which spares a subtree walk later.
      nodo->entryIndices.push_back(j);
    }
  }
  for (const auto& e : b->entries_) b->addContinuations(e.pieceForm, 0, e.boost, b->freshStartCandidates_);
  return b;
}

void NemotronVocabularyBias::addContinuations(const std::u32string& form, std::size_t start, float boost,
                                              std::map<std::int64_t, float>& target) const {
  // A fully matched form has nothing left to offer.
  if (start >= form.size()) return;
  std::u32string s;
  int lettere = 0;
  for (std::size_t d = start; d < form.size(); ++d) {
    s.push_back(form[d]);
    if (form[d] != kBiasSegnoParola) ++lettere;
    if (s.size() == 1 && s[0] == kBiasSegnoParola) continue;
    auto it = idsByPiece_.find(fondamenta::testo::chiaveNFC(biasUtf8(s)));
    if (it == idsByPiece_.end()) continue;
    // A marked word cannot be started by a piece with one letter: for "▁york", "▁y" is skipped and
    // "▁yo" is accepted. Past the start of the form this limit does not apply.
    if (start == 0 && form[0] == kBiasSegnoParola && lettere < 2) continue;
    for (auto id : it->second) {
      auto m = target.find(id);
      const float attuale = m == target.end() ? -std::numeric_limits<float>::infinity() : m->second;
      // Terms that share a token give it their largest bonus, not the sum.
      if (boost > attuale) target[id] = boost;
    }
  }
}

void NemotronVocabularyBias::observe(std::int64_t tokenId) {
  auto it = pieceById_.find(tokenId);
  if (it == pieceById_.end()) return;
  tail_ += biasScalari(it->second);
  if (tail_.size() > tailCap_) tail_.erase(0, tail_.size() - tailCap_);
  cached_.reset();
}

void NemotronVocabularyBias::reset() {
  tail_.clear();
  cached_.reset();
}

// The reference points into cached_, so it must not be used after observe() or reset() has cleared
// the cache.
const std::vector<NemotronVocabularyBias::Candidate>& NemotronVocabularyBias::candidates() {
  if (cached_) return *cached_;
  auto m = freshStartCandidates_;
  const std::size_t n = tail_.size();
  // Tries suffixes from the longest down. With tail "▁in▁new" and form "▁new▁york", the suffix
  // "▁new" matches, n - q is 4, and the pieces offered start at the second mark.
  for (std::size_t q = n - std::min(tailCap_, n); q < n; ++q) {
    const TrieNode* nodo = &trieRoot_;
    for (std::size_t k = q; k < n && nodo; ++k) {
      auto it = nodo->children.find(static_cast<std::uint32_t>(tail_[k]));
      nodo = it == nodo->children.end() ? nullptr : it->second.get();
    }
    if (!nodo) continue;
    for (auto i : nodo->entryIndices) addContinuations(entries_[i].pieceForm, n - q, entries_[i].boost, m);
  }
  std::vector<Candidate> r;
  r.reserve(m.size());
  for (const auto& [id, b] : m) r.push_back({id, b});
  cached_ = std::move(r);
  return *cached_;
}

}  // namespace sonetrakit

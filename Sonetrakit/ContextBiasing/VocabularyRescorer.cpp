// The rescorer's value, configuration and records; matching text and term
// forms; word timings and where the words stand in the caller's text; the
// fixed word lists and small word utilities the passes share.
#include "Sonetrakit/ContextBiasing/VocabularyRescorer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/Foundation/Language.hpp"

namespace sonetrakit {

namespace testo = fondamenta::testo;
using VR = VocabularyRescorer;

namespace {

// The scalar at byte i (U+FFFD for a broken sequence), i moved past it.
char32_t nextScalar(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // The lead byte's top bits give the number of continuation bytes: 110 means one, 1110 two, 11110
  // three. Zero here marks a stray continuation byte or an invalid lead.
  const std::size_t n = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
  // A sequence cut off by the end of the text moves on by one byte only, so that decoding can pick
  // up again at the next valid lead byte.
  if (n == 0 || i + n >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte. For C3 A9, n is 1, C3 & 1F gives 3, and 3 <<
  // 6 joined with 29 gives U+00E9.
  char32_t c = b & (0x3F >> n);
  for (std::size_t k = 1; k <= n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  i += n + 1;
  return c;
}

bool isMark(char32_t c) {
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK || t == U_ENCLOSING_MARK;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// ASCII without carriage returns: one byte is one character.
bool plainAscii(std::string_view s) { return testo::eAscii(s) && s.find('\r') == std::string_view::npos; }

char lowerAsciiChar(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The edit distance between two plain ASCII strings compared without case,
// when it is at most `limit`; some larger value otherwise. A row's smallest
// value never falls in the rows below it, so a row past the limit settles it.
std::size_t asciiDistanceWithin(std::string_view a, std::string_view b, std::size_t limit) {
  // The shorter string spans the row, which keeps the table small; the distance is the same either
  // way round.
  if (a.size() < b.size()) std::swap(a, b);
  // This length may exceed the limit, so callers must compare the result with the limit
  // themselves.
  if (b.empty()) return a.size();
  // The buffer is kept per thread to save an allocation on each call; its first b.size() + 1
  // entries are rewritten before use.
  thread_local std::vector<std::size_t> row;
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row serves for the whole table, so diagonal keeps the previous row's value at j - 1
    // before it is overwritten. For "cat" and "cut" the row minima are 0, 1 and 1: a limit of 1
    // yields distance 1, while a limit of 0 stops at the second row.
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t smallest = row[0];
    const char x = lowerAsciiChar(a[i - 1]);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x == lowerAsciiChar(b[j - 1]) ? 0 : 1)});
      diagonal = above;
      smallest = std::min(smallest, row[j]);
    }
    if (smallest > limit) return limit + 1;
  }
  return row[b.size()];
}

}  // namespace

// ---- Configuration and records ----

namespace {

// A preset read from the environment once, on first use; the rescue floors
// come from the environment unless fixed ones are given.
VR::Config presetOnce(std::once_flag& once, VR::Config& value, std::optional<std::pair<float, float>> fixedFloors,
                      bool confidentWordBiasGate) {
  // call_once also orders the write to value before the copy below, so concurrent first calls are
  // fine without a lock. Should reading the overrides throw, the flag stays unset and the next
  // call tries again.
  std::call_once(once, [&] {
    const auto o = ContextBiasingConstants::readOverrides();
    const auto floors =
        fixedFloors.value_or(std::pair{o.spotterRescueMinSimilarity, o.spotterRescueMultiWordMinSimilarity});
    // The values are positional and must stay in the order in which Config takes them.
    value = VR::Config{true,
                       ContextBiasingConstants::defaultReferenceTokenCount,
                       o.shortTermCbwTaperPivot,
                       o.shortTermCbwTaperExponent,
                       floors.first,
                       floors.second,
                       o.spotterRescueEnabled,
                       confidentWordBiasGate};
  });
  return value;
}

}  // namespace

VR::Config VR::Config::defaultConfig() {
  static std::once_flag once;
  static Config value;
  return presetOnce(once, value, std::nullopt, true);
}

// Only the two rescue floors are fixed here; the taper and the rescue switch still come from the
// overrides. The confident word gate is off, unlike in defaultConfig.
VR::Config VR::Config::unifiedPreset() {
  static std::once_flag once;
  static Config value;
  return presetOnce(once, value, std::pair{0.3f, 0.5f}, false);
}

// Scales the weight by token count n: smaller below the pivot, larger above the reference count,
// unchanged between. With pivot 4 and exponent 1, n = 2 halves the base. At twice the reference
// count log2 is 1, so the base grows by a factor of 1.3.
float VR::Config::adaptiveCbw(float base, int n) const {
  if (!useAdaptiveThresholds) return base;
  // A pivot below 2 switches the taper off.
  if (shortTermCbwTaperPivot >= 2 && n < shortTermCbwTaperPivot) {
    // Raising n to at least 1 keeps a zero or negative count from giving pow a zero or negative
    // ratio.
    const float ratio = static_cast<float>(std::max(n, 1)) / static_cast<float>(shortTermCbwTaperPivot);
    return base * std::pow(ratio, shortTermCbwTaperExponent);
  }
  if (n > referenceTokenCount)
    return base * (1.0f + 0.3f * std::log2(static_cast<float>(n) / static_cast<float>(referenceTokenCount)));
  return base;
}

std::string VR::rawValue(CandidateOrigin o) {
  switch (o) {
    case CandidateOrigin::wordCentric: return "wordCentric";
    case CandidateOrigin::termCentricSingleWord: return "termCentricSingleWord";
    case CandidateOrigin::termCentricMultiWord: return "termCentricMultiWord";
    case CandidateOrigin::spotterRescue: return "spotterRescue";
  }
  return {};
}

// The inverse of rawValue, found by trying each listed origin. A new enumerator must be added to
// this list as well as to the switch, or its name will not be recognised.
std::optional<VR::CandidateOrigin> VR::candidateOrigin(std::string_view raw) {
  for (auto o : {CandidateOrigin::wordCentric, CandidateOrigin::termCentricSingleWord,
                 CandidateOrigin::termCentricMultiWord, CandidateOrigin::spotterRescue})
    if (rawValue(o) == raw) return o;
  return std::nullopt;
}

std::string VR::rawValue(LegacyApplicationOutcome o) {
  switch (o) {
    case LegacyApplicationOutcome::applied: return "applied";
    case LegacyApplicationOutcome::rejectedByComparison: return "rejectedByComparison";
    case LegacyApplicationOutcome::unavailableEvidence: return "unavailableEvidence";
    case LegacyApplicationOutcome::supersededByOverlap: return "supersededByOverlap";
  }
  return {};
}

// Works like candidateOrigin, with the same need to extend the list along with the enumeration.
std::optional<VR::LegacyApplicationOutcome> VR::legacyApplicationOutcome(std::string_view raw) {
  for (auto o : {LegacyApplicationOutcome::applied, LegacyApplicationOutcome::rejectedByComparison,
                 LegacyApplicationOutcome::unavailableEvidence, LegacyApplicationOutcome::supersededByOverlap})
    if (rawValue(o) == raw) return o;
  return std::nullopt;
}

VR VR::make(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary, Config config,
            std::optional<std::filesystem::path> ctcModelDirectory) {
  const auto folder = ctcModelDirectory ? *ctcModelDirectory : CtcTokenizer::defaultModelDirectory();
  auto tokenizer = CtcTokenizer::load(folder);
  return VocabularyRescorer(std::move(spotter), std::move(vocabulary), config, std::move(tokenizer));
}

VR::VocabularyRescorer(CtcKeywordSpotter s, CustomVocabularyContext v, Config c,
                       std::shared_ptr<const CtcTokenizer> tokenizer)
    : logger("VocabularyRescorer"),
      spotter(std::move(s)),
      vocabulary(std::move(v)),
      ctcTokenizer(std::move(tokenizer)),
      config(c) {
  // Reads the member, because the parameter v has already been moved from. The set then pools the
  // forms of all terms, so a word can be checked against the whole vocabulary at once.
  normalizedTermForms = buildNormalizedTermForms(vocabulary.terms);
  for (const auto& [key, forms] : normalizedTermForms)
    for (const auto& f : forms) vocabularyNormalizedSet.insert(f.normalized);
}

// ---- Matching text and term forms ----

std::string VR::normalizeForMatching(std::string_view s) {
  const std::string lower = testo::eAscii(s) ? lowerAscii(s) : testo::minuscolo(s);
  std::string out;
  out.reserve(lower.size());
  // Starting as if after a separator suppresses leading spaces, and the flag folds a run of
  // whitespace into one space.
  bool separator = true;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t at = i;
    const char32_t c = nextScalar(lower, i);
    // Other characters vanish without splitting the word: "U.S.  Army" becomes "us army" and "A/B"
    // becomes "ab". Apostrophes and hyphens stay, so "wi-fi" remains one word.
    if (c == U'\'' || c == U'-' || testo::appartiene(c, testo::Insieme::alfanumerici)) {
      out.append(lower, at, i - at);
      separator = false;
    } else if (c == U'\t' || c == U'\n' || c == U' ') {
      if (!separator && !out.empty()) {
        out.push_back(' ');
        separator = true;
      }
    }
  }
  // Whitespace after the last word leaves one space at the end, which is trimmed here.
  return std::string(testo::rifila(out));
}

std::string VR::matchingForm(std::string_view s) {
  std::string t(s);
  // A curly apostrophe takes three bytes in UTF-8. Turning it into a straight one first gives both
  // spellings of "don't" the same form.
  for (std::size_t at; (at = t.find("\u2019")) != std::string::npos;) t.replace(at, 3, "'");
  return normalizeForMatching(t);
}

// One minus the edit distance over the longer length, ignoring case: "kitten" and "sitting" differ
// by 3 over 7, giving about 0.57. Two empty strings count as equal.
float VR::stringSimilarity(std::string_view a, std::string_view b) {
  if (plainAscii(a) && plainAscii(b)) {
    const auto m = std::max(a.size(), b.size());
    if (m == 0) return 1.0f;
    const int d = StringUtils::levenshteinDistance(lowerAscii(a), lowerAscii(b));
    return 1.0f - static_cast<float>(d) / static_cast<float>(m);
  }
  const std::string la = testo::minuscolo(a), lb = testo::minuscolo(b);
  // Outside plain ASCII the length is counted in characters, since bytes would make accented text
  // look longer than it is.
  const auto m = std::max(testo::contaCaratteri(la), testo::contaCaratteri(lb));
  if (m == 0) return 1.0f;
  const int d = StringUtils::levenshteinDistance(la, lb);
  return 1.0f - static_cast<float>(d) / static_cast<float>(m);
}

// Gives the similarity only if it is strictly greater than above and no less than atLeast. Knowing
// the bounds beforehand lets most of the distance work be skipped for hopeless pairs.
std::optional<float> VR::similarityPassing(std::string_view a, std::string_view b, float above, float atLeast) {
  const auto passes = [&](float v) { return v > above && v >= atLeast; };
  if (!plainAscii(a) || !plainAscii(b)) {
    const float v = stringSimilarity(a, b);
    return passes(v) ? std::optional<float>(v) : std::nullopt;
  }
  // As stringSimilarity's own ASCII branch computes it.
  const auto m = std::max(a.size(), b.size());
  if (m == 0) return passes(1.0f) ? std::optional<float>(1.0f) : std::nullopt;
  const auto similarity = [m](std::size_t d) { return 1.0f - static_cast<float>(d) / static_cast<float>(m); };
  // The similarity only falls as the distance grows: the largest distance
  // that passes bounds the one worth computing.
  std::size_t within = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  // The difference in length is the smallest distance possible, so failing here settles the matter
  // without a table. For lengths 10 and 8 and atLeast 0.75, distance 2 gives 0.8 and passes, 3
  // gives 0.7 and fails, so the limit becomes 2.
  if (!passes(similarity(within))) return std::nullopt;
  while (within < m && passes(similarity(within + 1))) ++within;
  const std::size_t d = asciiDistanceWithin(a, b, within);
  // Past the limit, d only says "too far" and is no true distance, so no similarity may be
  // computed from it.
  if (d > within) return std::nullopt;
  return similarity(d);
}

bool VR::similarityReaches(std::string_view a, std::string_view b, float floor) {
  // Minus infinity disables the strict bound and leaves only the inclusive floor.
  return similarityPassing(a, b, -std::numeric_limits<float>::infinity(), floor).has_value();
}

std::string VR::applyLeadingCapitalization(std::string_view original, std::string_view replacement) {
  if (original.empty() || replacement.empty()) return std::string(replacement);
  const auto first = testo::prefissoCaratteri(original, 1);
  // Only a lowercase head under a capitalised original is changed: "Github" with "gitHub" gives
  // "GitHub", while "github" leaves the replacement as it is. The rest is cut by the old head's
  // byte size, as the uppercase form may differ in length.
  const auto head = testo::prefissoCaratteri(replacement, 1);
  if (testo::eMaiuscolo(first) && testo::eMinuscolo(head))
    return testo::maiuscolo(head) + std::string(replacement.substr(head.size()));
  return std::string(replacement);
}

std::vector<VR::NormalizedForm> VR::normalizedForms(const std::string& text, const std::vector<std::string>& aliases) {
  std::vector<NormalizedForm> out;
  const auto add = [&](const std::string& source, std::optional<std::string> alias) {
    auto n = normalizeForMatching(source);
    if (n.empty()) return;
    // The first source of a form wins. As the term's text is added first, an alias that normalizes
    // to the same string adds nothing, and the form keeps its absent alias.
    for (const auto& f : out)
      if (f.normalized == n) return;
    int words = 0;
    bool inWord = false;
    // Words are counted at spaces only, so "wi-fi router" has two.
    for (char ch : n) {
      if (ch == ' ') inWord = false;
      else if (!inWord) {
        inWord = true;
        ++words;
      }
    }
    out.push_back({std::move(n), words, std::move(alias)});
  };
  add(text, std::nullopt);
  for (const auto& a : aliases) add(a, a);
  return out;
}

std::map<VR::TermFormKey, std::vector<VR::NormalizedForm>> VR::buildNormalizedTermForms(
    const std::vector<CustomVocabularyTerm>& terms) {
  // Terms whose text differs only in case share their aliases: "Rho" with alias x and "RHO" with
  // alias y both get forms for x and y. The pool must be complete before the second loop, or
  // earlier terms would miss the aliases of later ones.
  std::unordered_map<std::string, std::vector<std::string>> pooled;
  for (const auto& t : terms) {
    auto& entry = pooled[t.textLowercased];
    if (t.aliases) entry.insert(entry.end(), t.aliases->begin(), t.aliases->end());
  }
  std::map<TermFormKey, std::vector<NormalizedForm>> out;
  for (const auto& t : terms) {
    const std::vector<std::string> own = t.aliases.value_or(std::vector<std::string>{});
    // A copy, so that appending the term's own aliases does not alter the pool; the repeats are
    // removed in normalizedForms.
    auto sources = pooled[t.textLowercased];
    sources.insert(sources.end(), own.begin(), own.end());
    out[TermFormKey{t.text, own}] = normalizedForms(t.text, sources);
  }
  return out;
}

// Looks up the prepared forms and rebuilds them only for a term that was not in the vocabulary.
// The fallback gathers its sources in the same order as buildNormalizedTermForms, so the two must
// be changed together.
std::vector<VR::NormalizedForm> VR::normalizedForms(const CustomVocabularyTerm& term) const {
  const std::vector<std::string> own = term.aliases.value_or(std::vector<std::string>{});
  if (auto it = normalizedTermForms.find(TermFormKey{term.text, own}); it != normalizedTermForms.end())
    return it->second;
  std::vector<std::string> sources;
  for (const auto& t : vocabulary.terms)
    if (t.textLowercased == term.textLowercased && t.aliases)
      sources.insert(sources.end(), t.aliases->begin(), t.aliases->end());
  sources.insert(sources.end(), own.begin(), own.end());
  return normalizedForms(term.text, sources);
}

// ---- Word timings ----

std::vector<VR::WordTiming> VR::buildWordTimings(const std::vector<TokenTiming>& tokens) {
  static constexpr std::string_view marker = "\u2581";
  std::vector<WordTiming> out;
  std::string text;
  int first = 0, last = 0;
  bool contiguous = true, skippedSince = false, open = false;
  double start = 0, end = 0;
  float minConfidence = std::numeric_limits<float>::infinity();
  // Finishes the open word, if there is one; a word of nothing but spaces is discarded. The token
  // range is set only when no skipped token lay inside the word, and the confidence only when a
  // finite one was seen.
  const auto close = [&] {
    if (!open) return;
    open = false;
    const auto trimmed = testo::rifila(text, testo::Insieme::spazi);
    if (trimmed.empty()) return;
    WordTiming w{std::string(trimmed), start, end, std::nullopt, std::nullopt};
    if (contiguous) w.tokenRange = Range{first, last + 1};
    if (std::isfinite(minConfidence)) w.minConfidence = minConfidence;
    out.push_back(std::move(w));
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    // Skipped tokens do not extend the word's end time; they only record a gap, which matters if
    // the same word goes on afterwards.
    if (t.token.empty() || t.token == "<blank>" || t.token == "<pad>") {
      skippedSince = true;
      continue;
    }
    const bool marked = t.token.starts_with(marker) || t.token.starts_with(' ');
    // An empty text means no word yet, or a bare marker before this token. In the second case
    // close drops the bare marker, and the word takes its index and start time from this token.
    if (marked || text.empty()) {
      close();
      text = marked ? t.token.substr(testo::prefissoCaratteri(t.token, 1).size()) : t.token;
      first = static_cast<int>(i);
      contiguous = true;
      start = t.startTime;
      // A NaN confidence counts as no reading; infinity stands for "none so far" and is filtered
      // out in close.
      minConfidence = std::isnan(t.confidence) ? std::numeric_limits<float>::infinity() : t.confidence;
      open = true;
    } else {
      if (skippedSince) contiguous = false;
      text += t.token;
      if (!std::isnan(t.confidence) && t.confidence < minConfidence) minConfidence = t.confidence;
    }
    skippedSince = false;
    last = static_cast<int>(i);
    end = t.endTime;
  }
  close();
  return out;
}

// Merges the token ranges of a span into one, which works only for consecutive words whose ranges
// touch: 0 to 1 and 1 to 3 give 0 to 3. Ranges 0 to 1 and 2 to 3 give nothing, since token 1
// belongs to neither word.
std::optional<VR::Range> VR::tokenRange(const std::vector<int>& span, const std::vector<WordTiming>& words) {
  if (span.empty()) return std::nullopt;
  for (int k : span)
    if (k < 0 || k >= static_cast<int>(words.size())) return std::nullopt;
  auto running = words[static_cast<std::size_t>(span[0])].tokenRange;
  if (!running) return std::nullopt;
  for (std::size_t i = 1; i < span.size(); ++i) {
    if (span[i] != span[i - 1] + 1) return std::nullopt;
    const auto& r = words[static_cast<std::size_t>(span[i])].tokenRange;
    if (!r || r->lower != running->upper) return std::nullopt;
    running->upper = r->upper;
  }
  return running;
}

// Distance is measured from the middle of each word: one from 1.0 to 1.4 lies 0.3 from time 1.5.
// On a tie the earlier word stays, and an empty list gives an absent result.
std::optional<VR::Nearest> VR::nearestWordIndex(const std::vector<WordTiming>& words, double time) {
  std::optional<Nearest> best;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double d = std::abs((words[i].startTime + words[i].endTime) * 0.5 - time);
    if (!best || d < best->distance) best = Nearest{static_cast<int>(i), d};
  }
  return best;
}

// ---- Where the words stand in the caller's text ----

namespace {

bool inSet(std::string_view c, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}
const std::initializer_list<std::string_view> openingQuotes = {"\"", "\u201C", "\u00AB", "\u2039", "\u300C", "\u300E"};
const std::initializer_list<std::string_view> closingQuotes = {"\"", "\u201D", "\u00BB", "\u203A", "\u300D", "\u300F"};
const std::initializer_list<std::string_view> trailingMarks = {".", ",", ";", "\u2026", "\u3002", "\u3001", "\uFF1B"};
// These may begin or end a word. The full stop is also a trailing mark, and trimming comes first,
// so a final one is still removed.
const std::initializer_list<std::string_view> joiningSymbols = {"#",  ".", "@", "%", "&", "*",      "/",
                                                                "\\", "_", "-", "`", "'", "\u2019", "^"};

// Character start offsets of a text plus its end.
std::vector<std::size_t> characterBounds(std::string_view text) {
  // A text of n characters gives n + 1 ascending offsets, so character k spans entries k to k + 1
  // and binary search works on the result.
  std::vector<std::size_t> b;
  for (auto it = testo::Caratteri(text).begin(); it != testo::Caratteri(text).end(); ++it) b.push_back(it.posizione());
  b.push_back(text.size());
  return b;
}

}  // namespace

bool VR::isWordCharacter(std::string_view c) {
  if (c.empty()) return false;
  if (testo::eLettera(c) || testo::eNumero(c)) return true;
  if (inSet(c, joiningSymbols)) return true;
  // Combining marks are passed over but do not count by themselves: at least one mathematical or
  // currency symbol is needed, and any other scalar rejects the character.
  bool hit = false;
  for (std::size_t i = 0; i < c.size();) {
    const char32_t s = nextScalar(c, i);
    if (isMark(s)) continue;
    const auto t = u_charType(static_cast<UChar32>(s));
    if (t == U_MATH_SYMBOL || t == U_CURRENCY_SYMBOL) {
      hit = true;
      continue;
    }
    return false;
  }
  return hit;
}

// Strips quotes and trailing marks from a byte range and returns what is left in bytes. For
// “Hello,” with its quotes, the three-byte opening quote, the closing quote and the comma go,
// leaving 3 to 8. Both ends must fall on character boundaries, otherwise there is no range.
std::optional<VR::Range> VR::trimmedUTF8Range(std::string_view text, std::size_t lo, std::size_t hi) {
  const auto bounds = characterBounds(text);
  const auto ch = [&](std::size_t k) { return text.substr(bounds[k], bounds[k + 1] - bounds[k]); };
  const auto indexOf = [&](std::size_t byte) -> std::optional<std::size_t> {
    auto it = std::lower_bound(bounds.begin(), bounds.end(), byte);
    if (it == bounds.end() || *it != byte) return std::nullopt;
    return static_cast<std::size_t>(it - bounds.begin());
  };
  const auto l = indexOf(lo), h = indexOf(hi);
  if (!l || !h) return std::nullopt;
  std::size_t a = *l, b = *h;
  if (a >= b) return std::nullopt;
  while (inSet(ch(a), openingQuotes))
    if (++a == b) return std::nullopt;
  // Quotes and marks are removed in whatever order they come, so both a comma before the quote and
  // one after it are handled.
  while (inSet(ch(b - 1), closingQuotes) || inSet(ch(b - 1), trailingMarks))
    if (--b == a) return std::nullopt;
  // Whatever survives the trimming must be part of a word at both ends; "stop!" gives no range,
  // because the exclamation mark is neither trimmed nor a word character.
  if (!isWordCharacter(ch(a)) || !isWordCharacter(ch(b - 1))) return std::nullopt;
  return Range{static_cast<int>(bounds[a]), static_cast<int>(bounds[b])};
}

std::optional<std::string_view> VR::utf8Slice(std::string_view text, int lo, int hi) {
  // An empty range on a boundary gives an empty view rather than an absent one. The view points
  // into text and must not outlive it.
  if (lo < 0 || hi < lo || static_cast<std::size_t>(hi) > text.size()) return std::nullopt;
  if (!testo::eConfine(text, static_cast<std::size_t>(lo)) || !testo::eConfine(text, static_cast<std::size_t>(hi)))
    return std::nullopt;
  return text.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
}

// Finds where each word stands in the text, in order, by backtracking with an explicit stack. Only
// characters other than letters and digits may be passed over between words or left at the end.
// The placement must be unique: no solution, or a second one, yields an absent range for every
// word.
std::vector<std::optional<VR::Range>> VR::alignBaseWords(std::string_view text, const std::vector<std::string>& words) {
  const std::size_t n = words.size();
  std::vector<std::optional<Range>> none(n);
  if (n == 0) return none;
  for (const auto& w : words)
    if (w.empty()) return none;
  // Positions are character indices; bounds maps them to bytes.
  const auto bounds = characterBounds(text);
  const std::size_t count = bounds.size() - 1;
  std::vector<bool> alnum(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto c = text.substr(bounds[k], bounds[k + 1] - bounds[k]);
    alnum[k] = testo::eLettera(c) || testo::eNumero(c);
  }
  // The first letter or digit from k on, or the end of the text. A word may start no later than
  // this, or that character would be skipped.
  const auto limitFrom = [&](std::size_t k) {
    while (k < count && !alnum[k]) ++k;
    return k;
  };
  // One search level: the word to place, where the previous word ended, the last permitted start
  // and the next start to try. The alignment count on entry later shows whether anything below
  // this level succeeded.
  struct Frame {
    std::size_t wordIndex, cursor, limit;
    std::optional<std::size_t> next;
    int alignmentsAtEntry;
  };
  // Pairs of word index and cursor known to lead nowhere, so that the same remainder is not
  // searched again from another path.
  std::set<std::pair<std::size_t, std::size_t>> dead;
  int alignments = 0;
  std::vector<std::pair<std::size_t, std::size_t>> path, saved;
  std::vector<Frame> stack{{0, 0, limitFrom(0), std::size_t{0}, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.wordIndex == n) {
      // All words are placed, and this checks that no letter or digit is left over. A second
      // success means ambiguity: the word "." in the text ".." fits at either position, so nothing
      // is returned.
      if (f.limit == count) {
        if (alignments == 1) return none;
        alignments = 1;
        saved = path;
      }
      stack.pop_back();
      path.pop_back();
      continue;
    }
    if (!f.next || *f.next >= count) {
      // No new alignment since entry proves this state a dead end. The root level has no entry in
      // path, hence the separate check before popping.
      if (alignments == f.alignmentsAtEntry) dead.insert({f.wordIndex, f.cursor});
      const bool root = stack.size() == 1;
      stack.pop_back();
      if (!root) path.pop_back();
      continue;
    }
    const std::size_t b = *f.next;
    // The next start is stored before the candidate is tested, so each continue below moves the
    // search on.
    if (b < f.limit) f.next = b + 1;
    else f.next.reset();
    const auto& w = words[f.wordIndex];
    const std::size_t byte = bounds[b];
    if (text.substr(byte).substr(0, w.size()) != w) continue;
    // The match is exact in bytes and must also end on a character boundary; otherwise "cafe"
    // would match a text in which a combining accent follows the e.
    const auto endIt = std::lower_bound(bounds.begin(), bounds.end(), byte + w.size());
    if (endIt == bounds.end() || *endIt != byte + w.size()) continue;
    const auto e = static_cast<std::size_t>(endIt - bounds.begin());
    if (dead.contains({f.wordIndex + 1, e})) continue;
    const Frame child{f.wordIndex + 1, e, limitFrom(e), e, alignments};
    path.push_back({b, e});
    // Pushing may reallocate the stack and invalidate f, so it is the last step and the child is
    // built beforehand.
    stack.push_back(child);
  }
  if (alignments == 0) return none;
  std::vector<std::optional<Range>> out;
  // Each range is trimmed separately: "Hi," and "there" in "Hi, there" give 0 to 2 and 4 to 9. A
  // word that trims away to nothing is absent while the others keep their ranges.
  for (const auto& [a, e] : saved) out.push_back(trimmedUTF8Range(text, bounds[a], bounds[e]));
  return out;
}

// ---- Word lists and utilities ----

const std::unordered_set<std::string>& VR::stopwords() {
  // The set is built on first use and lives until the program ends, so the reference stays valid.
  // Entries are lowercase, and lookups must be too.
  static const std::unordered_set<std::string> set = {
      "a",     "an",      "the",   "some",  "any",  "no",    "every", "each",  "all",   "and",    "or",      "but",
      "so",    "if",      "then",  "than",  "as",   "in",    "on",    "at",    "to",    "for",    "of",      "with",
      "by",    "from",    "up",    "down",  "out",  "about", "into",  "over",  "after", "before", "between", "under",
      "is",    "are",     "was",   "were",  "be",   "been",  "being", "am",    "have",  "has",    "had",     "do",
      "does",  "did",     "will",  "would", "can",  "could", "go",    "goes",  "went",  "come",   "comes",   "came",
      "get",   "got",     "take",  "took",  "make", "made",  "say",   "said",  "see",   "saw",    "know",    "knew",
      "think", "thought", "i",     "you",   "he",   "she",   "it",    "we",    "they",  "me",     "him",     "her",
      "us",    "them",    "my",    "your",  "his",  "its",   "our",   "their", "this",  "that",   "these",   "those",
      "who",   "what",    "which", "where", "when", "how",   "why",   "just",  "also",  "only",   "even",    "still",
      "now",   "here",    "there", "very",  "well", "back",  "way",   "own",   "new",   "old",    "good",    "great",
      "first", "last"};
  return set;
}

// A narrower list that leaves out words such as "new", "go", "first" and "last", which stopwords
// contains.
const std::unordered_set<std::string>& VR::multiWordStopwords() {
  static const std::unordered_set<std::string> set = {
      "a",    "an",   "the",   "some",  "any", "no",    "every", "each",  "all",   "and",    "or",      "but",
      "so",   "if",   "then",  "than",  "as",  "in",    "on",    "at",    "to",    "for",    "of",      "with",
      "by",   "from", "up",    "down",  "out", "about", "into",  "over",  "after", "before", "between", "under",
      "is",   "are",  "was",   "were",  "be",  "been",  "being", "am",    "have",  "has",    "had",     "do",
      "does", "did",  "will",  "would", "can", "could", "i",     "you",   "he",    "she",    "it",      "we",
      "they", "me",   "him",   "her",   "us",  "them",  "my",    "your",  "his",   "its",    "our",     "their",
      "this", "that", "these", "those", "who", "what",  "which", "where", "when",  "how",    "why"};
  return set;
}

float VR::lengthAdjustedThreshold(const std::string& word, const std::string& termText, float similarity,
                                  float threshold) const {
  // Lengths are in characters: a 3-character word against a 12-character term has ratio 0.25. An
  // empty term gives an infinite or NaN ratio, which fails the test below and leaves the threshold
  // alone.
  const auto wordLength = testo::contaCaratteri(word);
  const float ratio = static_cast<float>(wordLength) / static_cast<float>(testo::contaCaratteri(termText));
  if (ratio < ContextBiasingConstants::shortWordLengthRatio &&
      wordLength <= static_cast<std::size_t>(ContextBiasingConstants::shortWordMaxLength)) {
    // Taking the maximum means the adjustment can raise a threshold but never lower it. The
    // message appears only for a similarity that met the original threshold.
    const float raised = std::max(ContextBiasingConstants::shortWordMinSimilarity, threshold);
    if (similarity >= threshold && debugMode)
      logger.debug(
          fmt::format("    [LENGTH] '{}' too short (ratio={:.2f}), raising threshold to {:.2f}", word, ratio, raised));
    return raised;
  }
  return threshold;
}

std::string VR::stopwordSpanMessage(const std::vector<std::string>& spanWords, float threshold) {
  return fmt::format("    [STOPWORD] span '{}' contains stopword, raising threshold to {:.2f}",
                     fmt::join(spanWords, " "), threshold);
}

// Only a may carry the extra possessive: "driver's" matches "driver" and "drivers'" matches
// "drivers", but "driver" does not match "driver's". The comparison is sensitive to case.
bool VR::matchesIgnoringPossessive(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.ends_with("'s") && !b.ends_with("'s") && a.substr(0, a.size() - 2) == b) return true;
  if (a.ends_with("s'") && b.ends_with("s")) return a.substr(0, a.size() - 1) == b;
  return false;
}

// Indices must be valid for words, as they are not checked. Empty words are skipped before the
// separator is added, so no double spaces arise.
std::string VR::phrase(const std::vector<std::string>& words, const std::vector<int>& indices) {
  std::string out;
  for (int i : indices) {
    const auto& w = words[static_cast<std::size_t>(i)];
    if (w.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out += w;
  }
  return out;
}

std::vector<std::string> VR::wordsAtIndices(const std::vector<int>& indices, const std::vector<WordTiming>& words) {
  std::vector<std::string> out;
  out.reserve(indices.size());
  for (int i : indices) out.push_back(words[static_cast<std::size_t>(i)].word);
  return out;
}

// A negative maxSplits means no limit. Once the limit is reached the remainder stays whole,
// separators included: "wi-fi hot spot" with one split gives "wi" and "fi hot spot".
std::vector<std::string> VR::splitAtSpacesAndHyphens(std::string_view text, int maxSplits, bool omitEmpty) {
  std::vector<std::string> out;
  int splits = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '-') continue;
    if (maxSplits >= 0 && splits >= maxSplits) break;
    // An omitted empty piece does not use up a split. Without omitEmpty, "a--b" gives "a", an
    // empty piece and "b".
    if (!(omitEmpty && i == start)) {
      out.emplace_back(text.substr(start, i - start));
      ++splits;
    }
    start = i + 1;
  }
  // The last piece follows the same rule, so an empty text gives one empty piece, or none with
  // omitEmpty.
  if (!(omitEmpty && start == text.size())) out.emplace_back(text.substr(start));
  return out;
}

// True when either string comes close to any form. At 0.9, nine-character strings must be equal
// apart from case, as one edit gives about 0.89, while eleven-character ones may differ by one
// edit, about 0.91.
bool VR::anyFormSimilar(const std::vector<NormalizedForm>& forms, const std::string& a, const std::string& b) {
  for (const auto& f : forms)
    if (similarityReaches(a, f.normalized, 0.9f) || similarityReaches(b, f.normalized, 0.9f)) return true;
  return false;
}

}  // namespace sonetrakit

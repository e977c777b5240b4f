// Token runs as words, and the join of two windows' runs at their seam.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

namespace sonetrakit {

namespace {

// U+2581 is the mark that opens a word in a piece, held here as its UTF-8 bytes. Unicode classes
// it as a symbol, so a piece made of nothing but this mark has no word character.
const std::string kSegno = "\xE2\x96\x81";  // U+2581

// Calls f(scalar, byte offset, byte length) for each scalar; false from f stops.
template <class Fn>
void perScalari(const std::string& t, Fn f) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(t.data());
  const auto n = static_cast<std::int32_t>(t.size());
  for (std::int32_t i = 0; i < n;) {
    const std::int32_t da = i;
    UChar32 c;
    // U8_NEXT advances i past what it read and yields a negative c for ill-formed bytes, so the
    // loop still ends on broken text and i - da stays the exact byte length.
    U8_NEXT(s, i, n, c);
    if (!f(c, da, i - da)) return;
  }
}

// The c >= 0 test keeps ill-formed input out of the category lookup, so such bytes count as word
// text rather than as punctuation.
bool puntoOSimbolo(UChar32 c) {
  return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

// The pointer refers to the string inside v and is valid only while that entry lives; an unknown
// id gives null.
const std::string* pezzo(const Vocabulary& v, int id) {
  auto it = v.find(id);
  return it == v.end() ? nullptr : &it->second;
}

}  // namespace

// ---- Token word utilities --------------------------------------------------

bool ChunkProcessor::hasWordCharacter(const std::string& text) {
  // Stays false for empty text, since the callback is then never called. The scan stops at the
  // first scalar outside punctuation and symbols: "▁," gives false and "▁a" gives true.
  bool trovato = false;
  perScalari(text, [&](UChar32 c, std::int32_t, std::int32_t) {
    trovato = !puntoOSimbolo(c);
    return !trovato;
  });
  return trovato;
}

// Drops punctuation and symbols wherever they stand, not just at the ends, so "▁don't" becomes
// "dont".
std::string ChunkProcessor::strippedPiece(const std::string& piece) {
  std::string r;
  perScalari(piece, [&](UChar32 c, std::int32_t da, std::int32_t l) {
    if (c != 0x2581 && !puntoOSimbolo(c)) r.append(piece, static_cast<std::size_t>(da), static_cast<std::size_t>(l));
    return true;
  });
  return r;
}

// The set holds two kinds of piece: those that open with the mark or a space, and those without a
// word character. Thus "▁the" and "," are in and "ing" is out. No value at all means that
// boundaries are unknown, which callers treat differently from an empty set.
BoundarySet ChunkProcessor::wordBoundaryTokenIds(const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  std::set<int> s;
  for (const auto& [id, p] : vocabulary)
    if (!p.empty() && (p.starts_with(kSegno) || p.starts_with(" ") || !hasWordCharacter(p))) s.insert(id);
  return s;
}

// Groups ids whose pieces are equal in lower case and maps each member to one canonical id. With
// "The" as 5 and "the" as 9, both map to 9. Pieces without a variant are left out of the map.
CaseVariantMap ChunkProcessor::caseVariantTokenMap(const Vocabulary& vocabulary) {
  if (vocabulary.empty()) return std::nullopt;
  std::map<std::string, std::vector<int>> gruppi;
  for (const auto& [id, p] : vocabulary) gruppi[fondamenta::testo::minuscolo(p)].push_back(id);
  std::map<int, int> m;
  for (const auto& [chiave, ids] : gruppi) {
    if (ids.size() < 2) continue;
    // The lowest id is the fallback when no member is itself in lower case: "The" as 5 and "THE"
    // as 9 both map to 5.
    int canonico = *std::min_element(ids.begin(), ids.end());
    for (int id : ids)
      if (vocabulary.at(id) == chiave) {
        canonico = id;
        break;
      }
    for (int id : ids) m[id] = canonico;
  }
  if (m.empty()) return std::nullopt;
  return m;
}

// Stricter than membership in the boundary set: a punctuation-only token is a boundary but starts
// no word, so it stays attached to the word before it. Without a boundary set each token is its
// own word.
bool ChunkProcessor::isWordStart(int token, const BoundarySet& boundary, const Vocabulary& vocabulary) {
  if (!boundary) return true;
  if (boundary->empty() || !boundary->count(token)) return false;
  const auto* p = pezzo(vocabulary, token);
  // A boundary token whose piece is unknown or empty cannot be examined, so it is taken as a word
  // start.
  if (vocabulary.empty() || !p || p->empty()) return true;
  return hasWordCharacter(*p);
}

// Removes the tail of a word whose start is not in this run. A run with no word start ends up
// empty, while an absent boundary set leaves the run as it is.
void ChunkProcessor::dropLeadingContinuations(TokenRun& t, const BoundarySet& b, const Vocabulary& v) {
  std::size_t k = 0;
  while (k < t.size() && !isWordStart(t[k].token, b, v)) ++k;
  t.erase(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(k));
}

// Spans are half-open and cover the run without gaps. The first begins at 0 even when token 0
// continues an earlier word.
std::vector<std::pair<std::size_t, std::size_t>> ChunkProcessor::wordSpans(const TokenRun& t, const BoundarySet& b,
                                                                           const Vocabulary& v) {
  std::vector<std::pair<std::size_t, std::size_t>> s;
  if (t.empty()) return s;
  std::size_t inizio = 0;
  for (std::size_t i = 1; i < t.size(); ++i)
    if (isWordStart(t[i].token, b, v)) {
      s.emplace_back(inizio, i);
      inizio = i;
    }
  s.emplace_back(inizio, t.size());
  return s;
}

std::string ChunkProcessor::normalizedWordText(const std::vector<int>& ids, const Vocabulary& v) {
  std::string t;
  for (int id : ids) {
    const auto* p = pezzo(v, id);
    // An unknown id becomes "#" plus its number, so different unknown ids stay distinct. It cannot
    // be mistaken for a known piece, because strippedPiece removes "#" from those.
    t += p ? strippedPiece(*p) : "#" + std::to_string(id);
  }
  return fondamenta::testo::piegaCompleta(t);
}

std::string ChunkProcessor::spanText(std::size_t start, std::size_t end, const TokenRun& t, const Vocabulary& v) {
  std::vector<int> ids;
  for (std::size_t i = start; i < end; ++i) ids.push_back(t.at(i).token);
  return normalizedWordText(ids, v);
}

// Finds the nearest word from index in the direction of step, skipping punctuation-only tokens,
// and returns its folded text with the timestamp of its first token. The run must not be empty,
// index must lie inside it and step must not be 0. For "▁he", "llo", ",", "▁you" with index 2 and
// step -1, the walk stops at "llo" and the result is "hello".
std::pair<std::string, int> ChunkProcessor::neighbourWord(const TokenRun& t, std::size_t index, int step,
                                                          const BoundarySet& b, const Vocabulary& v) {
  auto p = static_cast<std::ptrdiff_t>(index);
  const auto n = static_cast<std::ptrdiff_t>(t.size());
  while (true) {
    const auto prossima = p + step;
    // The walk never leaves the run, so at either end the result may still be a punctuation token.
    if (prossima < 0 || prossima >= n || v.empty()) break;
    const auto* x = pezzo(v, t[static_cast<std::size_t>(p)].token);
    if (!x || x->empty() || hasWordCharacter(*x)) break;
    p = prossima;
  }
  const auto& q = t[static_cast<std::size_t>(p)];
  if (!b) return {normalizedWordText({q.token}, v), q.timestamp};
  std::size_t nIdx = 0;
  while (nIdx < t.size() && !(t[nIdx].token == q.token && t[nIdx].timestamp == q.timestamp)) ++nIdx;
  // If no word start is found going back, s stays 0 and a leading continuation forms the first
  // word.
  std::size_t s = 0;
  for (std::size_t i = nIdx; i >= 1; --i)
    if (isWordStart(t[i].token, b, v)) {
      s = i;
      break;
    }
  std::size_t e = s + 1;
  while (e < t.size() && !isWordStart(t[e].token, b, v)) ++e;
  return {spanText(s, e, t, v), t[s].timestamp};
}

TokenRun ChunkProcessor::makeTokenTuples(const std::vector<int>& ids, const std::vector<int>& ts,
                                         const std::vector<float>& cs, const std::vector<int>& ds) {
  // The shortest list sets the length, so surplus entries in the others are dropped.
  const auto n = std::min({ids.size(), ts.size(), cs.size(), ds.size()});
  TokenRun r;
  r.reserve(n);
  for (std::size_t i = 0; i < n; ++i) r.push_back({ids[i], ts[i], cs[i], ds[i]});
  return r;
}

// Applies a running maximum: 10, 8, 12 becomes 10, 10, 12. Order and durations do not change.
TokenRun ChunkProcessor::enforceMonotonicTimestamps(TokenRun t) {
  for (std::size_t i = 1; i < t.size(); ++i) t[i].timestamp = std::max(t[i].timestamp, t[i - 1].timestamp);
  return t;
}

void ChunkProcessor::sortedByTimestamp(TokenRun& t) {
  // Stability matters because several tokens may share a frame, and their spoken order must
  // survive the sort.
  std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
}

std::vector<int> ChunkProcessor::tokens(const TokenRun& r) {
  std::vector<int> v;
  for (const auto& x : r) v.push_back(x.token);
  return v;
}
std::vector<int> ChunkProcessor::timestamps(const TokenRun& r) {
  std::vector<int> v;
  for (const auto& x : r) v.push_back(x.timestamp);
  return v;
}
std::vector<float> ChunkProcessor::confidences(const TokenRun& r) {
  std::vector<float> v;
  for (const auto& x : r) v.push_back(x.confidence);
  return v;
}
std::vector<int> ChunkProcessor::durations(const TokenRun& r) {
  std::vector<int> v;
  for (const auto& x : r) v.push_back(x.duration);
  return v;
}

// ---- Seam merge ------------------------------------------------------------

namespace {

// The merge works on filtered copies of the runs, so index keeps each token's place in the full
// run; start and end are in seconds.
struct Indicizzato {
  std::size_t index;
  TokenTuple token;
  double start, end;
};

// Tokens match when their ids are equal or share a canonical case variant, and their starts differ
// by strictly less than the tolerance. A tolerance of 0 therefore matches nothing.
bool corrispondono(const Indicizzato& a, const Indicizzato& b, double tolleranza, const CaseVariantMap& varianti) {
  bool uguali = a.token.token == b.token.token;
  if (!uguali && varianti && !varianti->empty()) {
    auto ia = varianti->find(a.token.token), ib = varianti->find(b.token.token);
    uguali = ia != varianti->end() && ib != varianti->end() && ia->second == ib->second;
  }
  return uguali && std::abs(a.start - b.start) < tolleranza;
}

bool diConfine(const TokenTuple& t, const BoundarySet& b) { return b && b->count(t.token); }

}  // namespace

std::optional<std::size_t> ChunkProcessor::lastBoundaryIndex(const TokenRun& t, std::size_t from,
                                                             const BoundarySet& b) {
  if (t.empty()) return std::nullopt;
  // The signed counter lets the loop pass index 0 and end; an unsigned one would wrap round.
  for (auto i = static_cast<std::ptrdiff_t>(std::min(from, t.size() - 1)); i >= 0; --i)
    if (diConfine(t[static_cast<std::size_t>(i)], b)) return static_cast<std::size_t>(i);
  return std::nullopt;
}

// The boundary token itself is removed too. When there is none, the run is untouched and the
// result is false.
bool ChunkProcessor::truncateBeforeLastBoundary(TokenRun& t, const BoundarySet& b) {
  if (t.empty()) return false;
  auto i = lastBoundaryIndex(t, t.size() - 1, b);
  if (!i) return false;
  t.resize(*i);
  return true;
}

// Joins two runs that may cover the same audio. Disjoint runs are concatenated; otherwise tokens
// near the overlap are paired, first as one contiguous stretch, then as a common subsequence with
// gaps. If no pairs are found, both runs are cut at the middle of the overlap.
TokenRun ChunkProcessor::mergeSeam(const TokenRun& left, const TokenRun& right, const BoundarySet& boundary,
                                   const CaseVariantMap& caseVariants, const SeamFrames& frames) const {
  if (left.empty()) return right;
  if (right.empty()) return left;
  // A frame lasts 0.08 s, and the last token is taken to fill one frame whatever its duration.
  const double leftEnd = left.back().timestamp * 0.08 + 0.08;
  const double rightStart = right.front().timestamp * 0.08;
  auto concatena = [](TokenRun a, const TokenRun& b, std::size_t da) {
    a.insert(a.end(), b.begin() + static_cast<std::ptrdiff_t>(std::min(da, b.size())), b.end());
    return a;
  };
  if (rightStart >= leftEnd) return concatena(left, right, 0);
  // Half the overlap is the allowed drift: with 2 s, tokens at frames 100 and 110 (8.0 s and 8.8
  // s) can match.
  const double ov = overlapSeconds, tolleranza = ov * 0.5;
  std::vector<Indicizzato> sx, dx;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const double s = left[i].timestamp * 0.08;
    if (s + 0.08 > rightStart - ov) sx.push_back({i, left[i], s, s + 0.08});
  }
  for (std::size_t i = 0; i < right.size(); ++i) {
    const double s = right[i].timestamp * 0.08;
    if (s < leftEnd + ov) dx.push_back({i, right[i], s, s + 0.08});
  }
  // With leftEnd at 12 s and rightStart at 8 s the cut falls at 10 s. Each side's cut then moves
  // forward to a boundary token, so that words are not split.
  auto tagliaAMeta = [&] {
    const double mid = (leftEnd + rightStart) / 2;
    auto primoDopo = [&](const TokenRun& t) {
      std::size_t k = 0;
      while (k < t.size() && t[k].timestamp * 0.08 < mid) ++k;
      return k;
    };
    std::size_t l = primoDopo(left), r = primoDopo(right);
    if (boundary) {
      if (l > 0 && l < left.size()) {
        while (l < left.size() && !diConfine(left[l], boundary)) ++l;
      }
      std::size_t q = r;
      while (q < right.size() && !diConfine(right[q], boundary)) ++q;
      // If the right run has no later boundary, its cut stays at the midpoint so its tail is not
      // lost.
      if (r < right.size() && q < right.size()) r = q;
    }
    TokenRun out(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(l));
    return concatena(std::move(out), right, r);
  };
  if (sx.size() < 2 || dx.size() < 2) return tagliaAMeta();
  // A contiguous match must cover half of the left candidates, rounded down, so 9 candidates need
  // 4. With 2 or 3 candidates, one pair is enough.
  const std::size_t minimo = sx.size() < 4 ? 1 : sx.size() / 2;
  std::vector<SequenceMatch> migliore;
  for (std::size_t k = 0; k < sx.size(); ++k)
    for (std::size_t l = 0; l < dx.size(); ++l) {
      std::vector<SequenceMatch> corsa;
      for (std::size_t a = k, b = l; a < sx.size() && b < dx.size() && corrispondono(sx[a], dx[b], tolleranza, caseVariants);
           ++a, ++b)
        corsa.push_back({static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), 1});
      // The strict comparison keeps the earliest of equally long stretches.
      if (corsa.size() > migliore.size()) migliore = std::move(corsa);
    }
  std::vector<SequenceMatch> coppie;
  if (migliore.size() >= minimo && !migliore.empty()) {
    coppie = std::move(migliore);
  } else {
    coppie = StreamingAsrUtils::alignLongestCommonSubsequence(
        sx, dx, [&](const Indicizzato& a, const Indicizzato& b) { return corrispondono(a, b, tolleranza, caseVariants); });
    if (coppie.empty()) return tagliaAMeta();
  }

  // Merge by matched pairs.
  const auto np = coppie.size();
  std::vector<std::size_t> li(np), ri(np);
  for (std::size_t i = 0; i < np; ++i) {
    // Pairs hold positions in sx and dx; these are turned back into positions in the full runs
    // before any slicing.
    li[i] = sx[static_cast<std::size_t>(coppie[i].leftStartIndex)].index;
    ri[i] = dx[static_cast<std::size_t>(coppie[i].rightStartIndex)].index;
  }
  std::vector<TokenTuple> condivisi(np);
  for (std::size_t i = 0; i < np; ++i) {
    // A shared token keeps the left id and confidence; only its timing may come from the right.
    auto t = left[li[i]];
    if (frames) {
      const int d = static_cast<int>(right[ri[i]].timestamp - frames->second.decodeStart);
      const int g = static_cast<int>(frames->first.end - left[li[i]].timestamp);
      // The right timing wins once the token lies 6 frames or more past the right decode start, or
      // is nearer to the left window's end than to that start. With d = 4, g = 17 keeps the left
      // timing and g = 2 takes the right.
      if (d >= 6 || g < d) {
        t.timestamp = right[ri[i]].timestamp;
        t.duration = right[ri[i]].duration;
      }
    }
    condivisi[i] = t;
  }
  TokenRun r(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(li[0]));
  for (std::size_t i = 0; i < np; ++i) {
    r.push_back(condivisi[i]);
    if (i + 1 == np) break;
    // These unsigned differences need li and ri to rise strictly from pair to pair. The side with
    // more tokens in the gap fills it, and a tie goes to the left.
    const std::size_t nl = li[i + 1] - li[i] - 1, nr = ri[i + 1] - ri[i] - 1;
    const bool destra = nr > nl;
    const TokenRun& lato = destra ? right : left;
    const std::size_t da = (destra ? ri[i] : li[i]) + 1, quanti = destra ? nr : nl;
    // Left gap tokens move with the shared token before them. If that went from 50 to 53, a token
    // at 52 becomes 55, and the clamp below lowers it to 54 if the next shared token is at 54.
    const int spostamento = destra ? 0 : condivisi[i].timestamp - left[li[i]].timestamp;
    for (std::size_t k = 0; k < quanti; ++k) {
      auto t = lato[da + k];
      if (frames)
        t.timestamp = std::min(condivisi[i + 1].timestamp, std::max(condivisi[i].timestamp, t.timestamp + spostamento));
      r.push_back(t);
    }
  }
  const std::size_t t = ri.back() + 1;
  if (t >= right.size()) return r;
  if (!boundary || diConfine(right[t], boundary)) return concatena(std::move(r), right, t);
  // The last match ended inside a word, so the whole word is taken from the right: if r ends in
  // "▁trans", "lat" and the right has "▁trans", "lat", "ion", r is cut before "▁trans" and the
  // right is appended from there. p is tested first because the truncation changes r.
  const auto p = lastBoundaryIndex(right, ri.back(), boundary);
  if (p && truncateBeforeLastBoundary(r, boundary)) return concatena(std::move(r), right, *p);
  // With no common place to restart the word, the left run finishes it and the right resumes at
  // its next boundary token, or at t if it has none.
  for (std::size_t k = li.back() + 1; k < left.size() && !diConfine(left[k], boundary); ++k) r.push_back(left[k]);
  std::size_t h = t;
  while (h < right.size() && !diConfine(right[h], boundary)) ++h;
  if (h >= right.size()) h = t;
  return concatena(std::move(r), right, h);
}

// Drops one of two adjacent words that differ only in case and start within the overlap length.
// Identical repeats such as "very very" stay, since the cores must differ.
TokenRun ChunkProcessor::removeRepeatedWords(const TokenRun& tokens, const Vocabulary& vocabulary) const {
  if (vocabulary.empty() || tokens.size() < 2) return tokens;
  const int overlapFrames = static_cast<int>(std::lround(overlapSeconds / 0.08));
  struct Parola {
    TokenRun tokens;
    std::string core;
    int startTimestamp = 0;
    bool endsSentence = false;
  };
  auto testo = [&](int id) {
    const auto* p = pezzo(vocabulary, id);
    return p ? *p : std::string();
  };
  std::vector<Parola> parole;
  for (const auto& t : tokens) {
    const auto p = testo(t.token);
    // The first token opens a word even without a mark. An unknown id has empty text and joins the
    // current word.
    if (parole.empty() || p.starts_with(kSegno) || p.starts_with(" ")) parole.push_back({{}, "", t.timestamp, false});
    parole.back().tokens.push_back(t);
  }
  auto ePuntoOSpazio = [](UChar32 c) {
    return (c >= 0 && (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0) || c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
  };
  for (auto& w : parole) {
    std::string t;
    for (const auto& x : w.tokens) {
      auto p = testo(x.token);
      if (p.starts_with(kSegno)) p.erase(0, kSegno.size());
      else if (p.starts_with(" ")) p.erase(0, 1);
      t += p;
    }
    // Trim punctuation and white space at both ends.
    std::vector<std::pair<std::int32_t, std::int32_t>> scalari;
    std::vector<bool> togli;
    // Byte offsets are recorded per scalar so that trimming cannot cut through a multi-byte
    // character.
    perScalari(t, [&](UChar32 c, std::int32_t da, std::int32_t l) {
      scalari.emplace_back(da, l);
      togli.push_back(ePuntoOSpazio(c));
      return true;
    });
    std::size_t a = 0, b = scalari.size();
    while (a < b && togli[a]) ++a;
    while (b > a && togli[b - 1]) --b;
    w.core = a < b ? t.substr(static_cast<std::size_t>(scalari[a].first),
                              static_cast<std::size_t>(scalari[b - 1].first + scalari[b - 1].second - scalari[a].first))
                   : std::string();
    // Read from the untrimmed text, because the core has already lost its closing punctuation. A
    // sentence end before a capitalised repeat makes that repeat legitimate.
    w.endsSentence = !t.empty() && std::string(".?!:").find(t.back()) != std::string::npos;
  }
  std::vector<bool> tieni(parole.size(), true);
  std::optional<std::size_t> prev;
  for (std::size_t c = 0; c < parole.size(); ++c) {
    if (prev) {
      const auto& pw = parole[*prev];
      const auto& cw = parole[c];
      const auto cMin = fondamenta::testo::minuscolo(cw.core);
      const bool lettera = !cw.core.empty() && u_isalpha([&] {
        UChar32 x = 0;
        perScalari(cw.core, [&](UChar32 s, std::int32_t, std::int32_t) {
          x = s;
          return false;
        });
        return x;
      }());
      if (!pw.core.empty() && !cw.core.empty() && pw.core != cw.core && fondamenta::testo::minuscolo(pw.core) == cMin &&
          lettera && !pw.endsSentence && cw.startTimestamp - pw.startTimestamp <= overlapFrames) {
        // The lower-case form survives: "The" at frame 100 followed by "the" at 110 leaves "the".
        // In the reverse order the later "The" goes, and prev stays on the kept word for the next
        // comparison.
        if (cw.core == cMin && pw.core != fondamenta::testo::minuscolo(pw.core)) {
          tieni[*prev] = false;
          prev = c;
        } else {
          tieni[c] = false;
        }
        continue;
      }
    }
    prev = c;
  }
  TokenRun r;
  for (std::size_t i = 0; i < parole.size(); ++i)
    if (tieni[i]) r.insert(r.end(), parole[i].tokens.begin(), parole[i].tokens.end());
  return r;
}

}  // namespace sonetrakit

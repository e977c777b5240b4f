// Where a streaming window's new tokens begin: the word seam and the token overlap.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>

#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"

namespace sonetrakit {

namespace {

// A token opens a word when its text begins with this mark or, as segnataCucitura also accepts,
// with a plain space.
constexpr std::string_view segnoCucitura = "\xE2\x96\x81";
// Counted in frames: how far past the seam or the last kept frame a token may still lie, and how
// far ahead of the seam the window starts keeping tokens.
constexpr int margineCucitura = 5;
// Two timestamps at most this many frames apart, the limit included, can belong to the same token
// or word.
constexpr int tolleranzaCucitura = 10;

bool segnataCucitura(const std::string& t) {
  return t.starts_with(segnoCucitura) || t.starts_with(" ");
}

// Trims spaces and tabs only; a text made of nothing else gives an empty string.
std::string rifilaSpaziCucitura(std::string_view t) {
  const auto a = t.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  return std::string(t.substr(a, t.find_last_not_of(" \t") - a + 1));
}

// One leading mark removed, blanks trimmed.
std::string spogliaCucitura(const std::string& t) {
  std::string_view v(t);
  if (v.starts_with(segnoCucitura)) v.remove_prefix(segnoCucitura.size());
  return rifilaSpaziCucitura(v);
}

// Empty, or more than punctuation.
bool contenutoCucitura(const std::string& t) {
  // The exact opposite of isPunctuationText. A text that is empty once stripped counts as content,
  // so a token holding only the mark can open a word, and an id without vocabulary text can
  // continue one.
  const auto s = spogliaCucitura(t);
  return s.empty() || AsrManager::containsNonPunctuation(s);
}

// The whole token has to be the joiner. It only binds when content without a mark follows, which
// each caller checks for itself.
bool giuntoCucitura(std::string_view t) { return t == "'" || t == "\xE2\x80\x99" || t == "-"; }

// Drops the mark at any position, where spogliaCucitura drops a single leading one.
std::string senzaSegniCucitura(const std::string& t) {
  std::string r;
  for (std::size_t i = 0; i < t.size();) {
    if (t.compare(i, segnoCucitura.size(), segnoCucitura) == 0) {
      i += segnoCucitura.size();
    } else {
      r += t[i++];
    }
  }
  return rifilaSpaziCucitura(r);
}

// A word begins here (the rule of the word lists, stricter than startsWord).
bool iniziaParolaCucitura(const std::vector<std::string>& t, std::size_t f) {
  if (!segnataCucitura(t[f])) return false;
  if (contenutoCucitura(t[f])) return true;
  // A marked joiner opens a word only if unmarked content comes next: " '" followed by "cause"
  // does, " -" followed by " ten" does not.
  return giuntoCucitura(senzaSegniCucitura(t[f])) && f + 1 < t.size() && !segnataCucitura(t[f + 1]) &&
         contenutoCucitura(t[f + 1]);
}

std::string sostituisciCucitura(std::string t, std::string_view da, std::string_view a) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // can't loop forever.
  for (auto p = t.find(da); p != std::string::npos; p = t.find(da, p + a.size())) t.replace(p, da.size(), a);
  return t;
}

template <class T>
void togliTestaCucitura(std::vector<T>& v, std::size_t n) {
  // The count is clamped, so a vector shorter than its siblings is emptied instead of being erased
  // past its end.
  v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

std::vector<int> spostaCucitura(const std::vector<int>& f, int di) {
  std::vector<int> r;
  r.reserve(f.size());
  for (int x : f) r.push_back(x + di);
  return r;
}

}  // namespace

// Scans from the back for the last marked token. One at index 0 gives no result, because a seam
// there would leave no earlier token to keep: {" he", "llo", " wor", "ld"} gives 2, {" he", "llo"}
// gives nothing.
std::optional<std::size_t> AsrManager::lastWordStartIndex(const std::vector<std::string>& texts) {
  for (std::size_t i = texts.size(); i-- > 0;)
    if (segnataCucitura(texts[i])) return i > 0 ? std::optional<std::size_t>(i) : std::nullopt;
  return std::nullopt;
}

bool AsrManager::isPunctuationText(const std::string& text) {
  const auto s = spogliaCucitura(text);
  return !s.empty() && !containsNonPunctuation(s);
}

// An index past the end is simply false, so callers can probe without checking the size first.
bool AsrManager::startsWord(const std::vector<std::string>& t, std::size_t i) {
  if (i >= t.size() || !segnataCucitura(t[i])) return false;
  if (!isPunctuationText(t[i])) return true;
  return giuntoCucitura(senzaSegniCucitura(t[i])) && i + 1 < t.size() && !segnataCucitura(t[i + 1]) &&
         !isPunctuationText(t[i + 1]);
}

// Returns the index just past the word opened at i. A joiner is taken only together with the
// unmarked content behind it, so {" don", "'", "t", ","} from 0 gives 3 and leaves the comma out.
std::size_t AsrManager::wordEnd(const std::vector<std::string>& t, std::size_t i) {
  std::size_t j = i + 1;
  while (j < t.size()) {
    if (!segnataCucitura(t[j]) && contenutoCucitura(t[j])) {
      ++j;
    } else if (j + 1 < t.size() && giuntoCucitura(t[j]) && !segnataCucitura(t[j + 1]) && contenutoCucitura(t[j + 1])) {
      j += 2;
    } else {
      break;
    }
  }
  return std::min(j, t.size());
}

std::vector<std::pair<std::string, int>> AsrManager::wordsWithStartFrames(const std::vector<std::string>& t,
                                                                          const std::vector<int>& frames,
                                                                          std::size_t limit) {
  // The shortest of the three bounds wins, so frames[f] is always valid even when the texts
  // outnumber the frames.
  const auto fine = std::min({t.size(), limit, frames.size()});
  std::vector<std::pair<std::string, int>> r;
  for (std::size_t f = 0; f < fine;) {
    if (!iniziaParolaCucitura(t, f)) {
      ++f;
      continue;
    }
    // wordEnd looks at the full list, so a word that crosses the limit is cut here and only its
    // tokens before the limit are joined.
    const auto e = std::min(wordEnd(t, f), fine);
    r.emplace_back(normalizedWordText({t.begin() + static_cast<std::ptrdiff_t>(f),
                                       t.begin() + static_cast<std::ptrdiff_t>(e)}),
                   frames[f]);
    f = std::max(e, f + 1);
  }
  return r;
}

// Leading tokens that open no word are skipped; with no word at all the result is empty, which
// normalizedWordText turns into an empty string.
std::vector<std::string> AsrManager::firstWordTexts(const std::vector<std::string>& t) {
  for (std::size_t f = 0; f < t.size(); ++f)
    if (iniziaParolaCucitura(t, f))
      return {t.begin() + static_cast<std::ptrdiff_t>(f), t.begin() + static_cast<std::ptrdiff_t>(wordEnd(t, f))};
  return {};
}

// Builds the form in which words are compared: joined, lower-cased, with a straight apostrophe and
// no blanks or punctuation at either end. Punctuation inside stays, so " Don’t" + "," becomes
// "don't". Tokens that are all punctuation give an empty string, which callers treat as no word.
std::string AsrManager::normalizedWordText(const std::vector<std::string>& texts) {
  std::string unito;
  for (const auto& t : texts) unito += t;
  unito = sostituisciCucitura(sostituisciCucitura(std::move(unito), segnoCucitura, " "), "\xE2\x80\x99", "'");
  std::vector<UChar32> punti;
  const auto* s = reinterpret_cast<const std::uint8_t*>(unito.data());
  const auto n = static_cast<std::int32_t>(unito.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // U8_NEXT moves i on by itself and yields a negative value for ill-formed bytes, which are
    // dropped here.
    if (c >= 0) punti.push_back(u_tolower(c));
  }
  auto daTogliere = [](UChar32 c) { return u_isblank(c) || (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; };
  std::size_t a = 0, b = punti.size();
  while (a < b && daTogliere(punti[a])) ++a;
  while (b > a && daTogliere(punti[b - 1])) --b;
  std::string r;
  for (std::size_t i = a; i < b; ++i) {
    // Four bytes are enough for any code point in UTF-8.
    char buf[4];
    std::int32_t k = 0;
    UBool errore = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), k, 4, punti[i], errore);
    if (!errore) r.append(buf, static_cast<std::size_t>(k));
  }
  return r;
}

std::vector<std::string> AsrManager::tokenTexts(const std::vector<int>& ids) const {
  std::vector<std::string> r;
  r.reserve(ids.size());
  for (int id : ids) {
    // An unknown id yields an empty text rather than being left out, so text and id indexes keep
    // matching.
    auto it = vocabulary.find(id);
    r.push_back(it == vocabulary.end() ? std::string() : it->second);
  }
  return r;
}

int AsrManager::lastWordStartTokenIndex(const std::vector<int>& ids) const {
  // Here 0 stands for no usable seam, since lastWordStartIndex never returns index 0 itself.
  return static_cast<int>(lastWordStartIndex(tokenTexts(ids)).value_or(0));
}

// Returns how many tokens to drop from the end of the previous list and how many from the front of
// the current one. Frames in PF, CF and SF must share one time base. The front index i only grows:
// first past the rest of a cut word, then past repeated words, then past a repeated last word or
// single tokens.
std::pair<int, int> AsrManager::resolveWordSeam(const std::vector<int>& P, const std::vector<int>& PF, int seamIndex,
                                                const std::vector<int>& C, const std::vector<int>& CF,
                                                const std::vector<std::string>& CP,
                                                const std::vector<std::string>& PP,
                                                const std::vector<std::string>& SP, const std::vector<int>& SF,
                                                int margin, int tolerance) {
  const auto n = P.size();
  // The seam must have tokens on both sides and the parallel lists must match in length; otherwise
  // nothing is dropped.
  if (seamIndex <= 0 || static_cast<std::size_t>(seamIndex) >= n || PF.size() != n || CF.size() != C.size() ||
      CP.size() != C.size() || C.empty() || PP.size() != n)
    return {0, 0};
  const auto s = static_cast<std::size_t>(seamIndex);
  const int seam = PF[s], ultimoPrecedente = PF[n - 1];
  const int ultimoCorrente = *std::max_element(CF.begin(), CF.end());
  const auto m = C.size();
  // Subtracting in 64 bits keeps distant frames from overflowing.
  auto vicini = [&](int a, int b) { return std::abs(static_cast<long long>(a) - b) <= tolerance; };
  // Punctuation that opens no word and lies no later than the seam follows words already held, so
  // it is passed over.
  auto soloPunteggiatura = [&](std::size_t i) {
    return isPunctuationText(CP[i]) && !startsWord(CP, i) && CF[i] <= seam;
  };

  // Remainder of a word cut by the window start.
  std::size_t i = 0;
  // Follows the same joining rule as wordEnd, but starts on an unmarked token, which wordEnd would
  // take as the word itself.
  while (i < m && !segnataCucitura(CP[i])) {
    if (contenutoCucitura(CP[i])) {
      ++i;
    } else if (giuntoCucitura(CP[i]) && i + 1 < m && !segnataCucitura(CP[i + 1]) && contenutoCucitura(CP[i + 1])) {
      i += 2;
    } else {
      break;
    }
  }
  const auto orfani = i;

  // Words the window repeats from before the seam.
  const auto paroleVecchie = wordsWithStartFrames(PP, PF, s);
  while (i < m) {
    if (soloPunteggiatura(i)) {
      ++i;
      continue;
    }
    if (!startsWord(CP, i)) break;
    const auto e = wordEnd(CP, i);
    const auto testo = normalizedWordText({CP.begin() + static_cast<std::ptrdiff_t>(i),
                                           CP.begin() + static_cast<std::ptrdiff_t>(e)});
    // A word that starts beyond the seam plus the margin is new, even if an earlier word has the
    // same text.
    if (CF[i] > seam + margin || testo.empty()) break;
    // Text alone is not enough, as common words recur. With a tolerance of 10, "the" at frame 30
    // repeats an earlier "the" at 24 but not one at 15.
    const bool ripetuta = std::any_of(paroleVecchie.begin(), paroleVecchie.end(), [&](const auto& w) {
      return w.first == testo && vicini(w.second, CF[i]);
    });
    if (!ripetuta) break;
    i = e;
  }

  // The previous text from the seam on, compared below with the first word left in the window.
  const auto coda = normalizedWordText({PP.begin() + static_cast<std::ptrdiff_t>(s), PP.end()});
  const auto resto = std::vector<std::string>(CP.begin() + static_cast<std::ptrdiff_t>(std::min(i, m)), CP.end());
  const auto primaParola = normalizedWordText(firstWordTexts(resto));
  std::optional<std::size_t> k;
  for (std::size_t j = i; j < m && !k; ++j) {
    if (!segnataCucitura(CP[j])) continue;
    if (contenutoCucitura(CP[j]) || (giuntoCucitura(senzaSegniCucitura(CP[j])) && j + 1 < m &&
                                     !segnataCucitura(CP[j + 1]) && !isPunctuationText(CP[j + 1])))
      k = j;
  }

  // The previous tail gives way when the window reaches clearly further in time and hears a
  // different word at that place. With a tail "trans" at frame 40 and a margin of 5, a window
  // starting with "translate" at 39 and running to 60 replaces it: 60 > 45, 39 <= 45, and the new
  // word extends the old.
  const bool sostituisci = ultimoCorrente > ultimoPrecedente + margin && k && !primaParola.empty() &&
                           !coda.empty() && primaParola != coda && CF[*k] <= ultimoPrecedente + margin &&
                           (primaParola.starts_with(coda) || orfani == 0 || CF[0] < seam);
  const int caduti = sostituisci ? static_cast<int>(n - s) : 0;
  const std::size_t tenuti = sostituisci ? s : n;
  const int ultimoTenuto = tenuti > 0 ? PF[tenuti - 1] : -1;

  if (!sostituisci) {
    bool giaSentita = false;
    // If the suppressed tokens already hold the tail word near the seam, the same word in the
    // window counts as a further occurrence and is not skipped at this step.
    if (SP.size() == SF.size())
      for (const auto& w : wordsWithStartFrames(SP, SF, SP.size()))
        if (w.first == coda && vicini(w.second, seam)) giaSentita = true;
    if (!giaSentita && k && primaParola == coda && vicini(CF[*k], seam)) {
      i = wordEnd(CP, *k);
      // With "hello." on both sides, dropping only the word would leave its full stop to be added
      // a second time.
      if (isPunctuationText(PP[n - 1]))
        while (i < m && isPunctuationText(CP[i]) && !startsWord(CP, i)) ++i;
    }
  }

  // Tokens the retained previous ones already hold.
  while (i < m) {
    if (soloPunteggiatura(i)) {
      ++i;
      continue;
    }
    if (tenuti == 0 || CF[i] > ultimoTenuto + margin) break;
    // Words are judged whole: if one token of a word has no counterpart among the kept ones, the
    // entire word stays, so no fragment is left behind.
    const auto e = startsWord(CP, i) ? wordEnd(CP, i) : i + 1;
    bool tutti = true;
    for (std::size_t c = i; c < e && tutti; ++c) {
      bool trovato = false;
      for (std::size_t r = 0; r < tenuti && !trovato; ++r) trovato = P[r] == C[c] && vicini(PF[r], CF[c]);
      tutti = trovato;
    }
    if (!tutti) break;
    i = e;
  }
  return {caduti, static_cast<int>(i)};
}

AsrManager::StreamingChunkResult AsrManager::transcribeStreamingChunk(
    const std::vector<float>& samples, TdtDecoderState& state, const std::vector<int>& previousTokens,
    const std::optional<std::vector<int>>& previousTimestamps, int globalFrameOffset, int stableTokenCount,
    bool isLastChunk, std::optional<Language> language) const {
  const auto n = previousTokens.size();
  auto [riempiti, reale] = padToEncoderFrames(samples, n == 0);
  // The added silence only fills the window; reale still tells the decoder how much of it is real
  // audio.
  if (riempiti.size() < static_cast<std::size_t>(windowSamples)) riempiti.resize(windowSamples, 0.0f);

  // Seam start.
  std::size_t seamIndex = 0;
  bool seamStart = false, wordSeam = false;
  int keepFrame = 0;
  const auto testiPrecedenti = tokenTexts(previousTokens);
  if (n > 0 && previousTimestamps) {
    seamStart = true;
    int seamFrame = 0;
    std::optional<std::size_t> w;
    if (previousTimestamps->size() == n) w = lastWordStartIndex(testiPrecedenti);
    // Tokens counted as stable can't be withdrawn, so the seam never lies before them: a last word
    // at 6 with 8 stable tokens out of 10 puts it at 8. If all are stable, no word seam is used.
    const auto s = w ? std::max(*w, static_cast<std::size_t>(std::max(stableTokenCount, 0))) : n;
    if (w && s < n) {
      wordSeam = true;
      seamIndex = s;
      seamFrame = (*previousTimestamps)[s];
    } else if (!previousTimestamps->empty()) {
      seamFrame = *std::max_element(previousTimestamps->begin(), previousTimestamps->end());
    }
    // Converts to a frame within the window: seam frame 130 with offset 100 gives 130 - 100 - 5 =
    // 25. A seam before the window gives 0.
    keepFrame = std::max(seamFrame - globalFrameOffset - margineCucitura, 0);
    // The window is decoded again from its frame 0, so the state reached at the end of the
    // previous one would not fit.
    state = freshDecoderState();
  }

  WindowRequest r;
  r.samples = std::move(riempiti);
  r.actualLength = reale;
  r.isLastChunk = isLastChunk;
  r.language = language;
  if (seamStart) {
    r.keepFromGlobalFrame = keepFrame;
    r.startFrameOverride = 0;
  }
  auto [h, encoderLength] = transcribeWindowWithRecovery(r, state);

  auto T = h.ySequence;
  auto F = h.timestamps;
  auto Q = h.tokenConfidences;
  std::vector<int> P = previousTokens;
  std::optional<std::vector<int>> PT = previousTimestamps;
  int droppedPrevious = 0;

  if (wordSeam) {
    const auto& PTs = *previousTimestamps;
    const auto s = seamIndex;
    auto R = spostaCucitura(F, globalFrameOffset);
    const auto w = lastWordStartIndex(testiPrecedenti).value_or(s);
    // When stable tokens reach into the last word, its first d tokens are already fixed and the
    // window hears them again. With the word at 6 and the seam at 8, T[0] and T[1] must match
    // previous tokens 6 and 7 in id and time before they are removed.
    const auto d = s - std::min(w, s);
    bool stabile = w < s && s <= n && PTs.size() == n && R.size() == T.size() && T.size() >= d;
    for (std::size_t j = 0; j < d && stabile; ++j)
      stabile = T[j] == previousTokens[w + j] && std::abs(static_cast<long long>(R[j]) - PTs[w + j]) <= tolleranzaCucitura;
    if (stabile) {
      togliTestaCucitura(T, d);
      togliTestaCucitura(F, d);
      togliTestaCucitura(Q, d);
      // F has lost its head, so the shifted copy has to be rebuilt to stay parallel to T.
      R = spostaCucitura(F, globalFrameOffset);
    }
    const auto [dp, dc] = resolveWordSeam(previousTokens, PTs, static_cast<int>(s), T, R, tokenTexts(T),
                                          testiPrecedenti, tokenTexts(h.suppressedTokens),
                                          spostaCucitura(h.suppressedTimestamps, globalFrameOffset), margineCucitura,
                                          tolleranzaCucitura);
    if (dc >= 1) {
      togliTestaCucitura(T, static_cast<std::size_t>(dc));
      togliTestaCucitura(F, static_cast<std::size_t>(dc));
      togliTestaCucitura(Q, static_cast<std::size_t>(dc));
    }
    // The seam has settled everything from s on, so the overlap search below sees only the tokens
    // before it, whether or not the tail was replaced.
    P.resize(s);
    PT->resize(s);
    droppedPrevious = dp;
    if (dp > 0 || dc > 0)
      logger.debug("Window seam: dropped " + std::to_string(dp) + " trailing previous token(s), " +
                   std::to_string(dc) + " leading current token(s)");
  }

  // Token overlap.
  if (!P.empty() && !T.empty()) {
    // Counts what leaves T, so that F and Q can be cut by the same amount at the end.
    std::size_t caduti = 0;
    auto R = spostaCucitura(F, globalFrameOffset);
    // Two windows may both close a phrase with the same mark; only the earlier one is kept.
    if (P.back() == T.front() && punctuationTokenIds.contains(T.front())) {
      T.erase(T.begin());
      R.erase(R.begin());
      caduti = 1;
    }
    const auto vecchi = makeTimedTokens(P, PT);
    const auto nuovi = makeTimedTokens(T, previousTimestamps ? std::optional<std::vector<int>>(R) : std::nullopt);
    auto uguali = [](const TimedToken& a, const TimedToken& b) {
      return TimedToken::matches(a, b, tolleranzaCucitura);
    };
    if (auto o = StreamingAsrUtils::findSuffixPrefixOverlap(vecchi, nuovi, 12, uguali)) {
      logger.debug("Found exact suffix-prefix overlap of length " + std::to_string(o->length));
      caduti += static_cast<std::size_t>(o->length);
      togliTestaCucitura(T, static_cast<std::size_t>(o->length));
    } else {
      const int limite = config.tdtConfig.boundarySearchFrames;
      if (auto d = StreamingAsrUtils::findBoundedDuplicate(
              vecchi, nuovi, static_cast<std::int64_t>(std::min<std::size_t>(P.size(), 15)), limite, uguali)) {
        logger.debug("Found duplicate sequence length=" + std::to_string(d->length) +
                     " at currStart=" + std::to_string(d->rightStartIndex) +
                     " (boundarySearch=" + std::to_string(limite) + ")");
        // Everything up to the end of the duplicate goes, including tokens in front of it: a start
        // of 2 and a length of 3 remove 5.
        const auto tolti = static_cast<std::size_t>(d->rightStartIndex + d->length);
        caduti += tolti;
        togliTestaCucitura(T, tolti);
      }
    }
    if (caduti >= 1) {
      togliTestaCucitura(F, caduti);
      togliTestaCucitura(Q, caduti);
    }
  }
  // The timestamps returned still count from the window's start; only the comparisons used the
  // global offset.
  return {std::move(T), std::move(F), std::move(Q), encoderLength, droppedPrevious};
}

}  // namespace sonetrakit

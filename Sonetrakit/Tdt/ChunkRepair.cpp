// Words lost between windows: holes of the merged run that hold speech are
// decoded again from excerpts placed around them, and the confident tokens
// that fill a hole (without its neighbouring words again) are spliced in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Sonetrakit/Tdt/WorkerQueue.hpp"
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

namespace sonetrakit {

using S = ChunkProcessor::Samples;

namespace {

constexpr S kFrame = ChunkProcessor::frameSamples;


std::string secondi(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2fs", s);
  return b;
}

}  // namespace

// Takes 30% of the 75th percentile of the frame RMS levels, held between 0.0005 and 0.008. A
// percentile level of 0.02 gives 0.006; one of 0.05 would give 0.015 and is held at 0.008. Frames
// of pure zeros are left out so that digital silence does not pull the percentile down, and a
// partial last frame is not measured.
float ChunkProcessor::adaptiveSilenceThreshold() const {
  std::vector<float> livelli;
  for (double s : frameSquareSums<double>(0, totalSamples / kFrame))
    if (s > 0) livelli.push_back(static_cast<float>(std::sqrt(s / kFrame)));
  if (livelli.empty()) return 0.008f;
  std::sort(livelli.begin(), livelli.end());
  const auto n = livelli.size();
  const auto i = std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * 0.75));
  return std::min(0.008f, std::max(0.0005f, livelli[i] * 0.3f));
}

// Counts whole frames strictly above the threshold, 0.08 s each, wherever they lie in the range.
// An empty or reversed range gives 0.
double ChunkProcessor::speechSeconds(S first, S end, float soglia) const {
  int n = 0;
  for (double s : frameSquareSums<double>(first, end > first ? (end - first) / kFrame : 0))
    if (std::sqrt(s / static_cast<double>(kFrame)) > soglia) ++n;
  return n * 0.08;
}

bool ChunkProcessor::hasConfidentMedian(const TokenRun& t) {
  auto c = confidences(t);
  std::sort(c.begin(), c.end());
  // For an even count this is the upper of the two middle values: 0.6 and 0.8 pass with 0.8. An
  // empty run is never confident.
  return !c.empty() && c[c.size() / 2] >= 0.7f;
}

// Reduces an excerpt's tokens to those that belong in the hole: select by frame, finish the last
// word, then strip words that repeat the neighbours. The four arrays must have equal length, which
// decodeSeamGapProbe makes sure of.
TokenRun ChunkProcessor::extractGapTokens(const std::vector<int>& ids, const std::vector<int>& ts,
                                          const std::vector<float>& cs, const std::vector<int>& ds, int gapStart,
                                          int gapEnd, const std::optional<std::pair<std::string, int>>& lead,
                                          const std::pair<std::string, int>& tail, const BoundarySet& boundary,
                                          const Vocabulary& v) {
  TokenRun cut;
  std::optional<std::size_t> ultimo;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const int t = ts[i];
    // With a word before the hole its first frame is excluded too. For a hole from 100 to 120 that
    // accepts frames 101 to 118, and from 100 without such a word.
    if ((lead ? t > gapStart : t >= gapStart) && t < gapEnd - 1) {
      cut.push_back({ids[i], t, cs[i], ds[i]});
      ultimo = i;
    }
  }
  // The last word is finished from the tokens after it, at most up to the hole's end.
  bool oltre = false;
  if (ultimo && boundary) {
    for (std::size_t i = *ultimo + 1; i < ids.size(); ++i) {
      const int id = ids[i];
      // A boundary token normally ends the word. One without a word character is passed over only
      // if the token after it is not a boundary itself.
      if (!boundary->empty() && boundary->count(id)) {
        auto it = v.find(id);
        if (v.empty() || it == v.end() || it->second.empty() || hasWordCharacter(it->second)) break;
        if (i + 1 == ids.size() || boundary->count(ids[i + 1])) break;
      }
      if (ts[i] >= gapEnd) oltre = true;
      // Tokens past the hole are pulled back to its last frame, so the run stays inside it. With a
      // hole ending at 120, a token at 121 is stamped 119 and sets oltre, which later drops the
      // whole last word.
      cut.push_back({id, std::min(ts[i], gapEnd - 1), cs[i], ds[i]});
    }
  }
  dropLeadingContinuations(cut, boundary, v);
  if (oltre) {
    // A word that runs out of the hole belongs to the other side.
    const auto spans = wordSpans(cut, boundary, v);
    if (!spans.empty()) cut.resize(spans.back().first);
  }
  // Removes words at one edge while they look like the neighbour decoded again. With the neighbour
  // at frame 100, a word starting at 102 goes whatever its text, one at 105 goes only if the text
  // is the same, and one at 107 stays.
  auto eco = [&](bool inizio, const std::pair<std::string, int>& parola) {
    while (true) {
      const auto spans = wordSpans(cut, boundary, v);
      if (spans.empty()) return;
      const auto [s, e] = inizio ? spans.front() : spans.back();
      const int d = std::abs(cut[s].timestamp - parola.second);
      if (d >= 3 && !(!parola.first.empty() && spanText(s, e, cut, v) == parola.first && d <= 6)) return;
      cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(s), cut.begin() + static_cast<std::ptrdiff_t>(e));
    }
  };
  if (lead) eco(true, *lead);
  eco(false, tail);
  auto puntoPieno = [&](int id) {
    auto it = v.find(id);
    return it != v.end() && !it->second.empty() && !hasWordCharacter(it->second);
  };
  // Of several closing tokens without a word character only the first is kept.
  while (cut.size() >= 2 && !v.empty() && puntoPieno(cut.back().token) && puntoPieno(cut[cut.size() - 2].token))
    cut.pop_back();
  // Needed a second time because the removals above can leave the run starting at another token.
  dropLeadingContinuations(cut, boundary, v);
  return cut;
}

// Tries the probe's excerpts in order and returns the first that yields a non-empty, confident
// run; later ones are then not decoded. If none does, the run is empty but the index is still set,
// so the caller can file it.
ChunkProcessor::ProbeResult ChunkProcessor::decodeSeamGapProbe(const SeamGapProbe& probe, const AsrManager& worker,
                                                               int layers, S padLength, const BoundarySet& boundary,
                                                               const Vocabulary& v, std::optional<Language> language,
                                                               int probeIndex, int workerIndex) const {
  for (const auto& p : probe.placements) {
    // A new state for each excerpt, so a failed attempt leaves no trace in the next.
    TdtDecoderState stato(layers);
    std::vector<int> ids, ts, ds;
    std::vector<float> cs;
    if (p.length > 0) {
      AsrManager::WindowRequest r;
      r.samples = read(p.start, p.length, padLength);
      const auto n = p.length;
      if (n < padLength) r.samples.resize(static_cast<std::size_t>(padLength), 0.0f);
      r.actualLength = static_cast<int>(n);
      r.actualFrames = static_cast<int>((n + kFrame - 1) / kFrame);
      r.isLastChunk = p.isLastChunk;
      r.globalFrameOffset = static_cast<int>(p.start / kFrame);
      r.language = language;
      const auto [h, lunghezza] = worker.transcribeWindowWithRecovery(r, stato);
      if (!h.ySequence.empty() && lunghezza != 0) {
        ids = h.ySequence;
        ts = h.timestamps;
        cs = h.tokenConfidences;
        ds = h.tokenDurations;
      }
    }
    // Misaligned arrays only cost this excerpt, whereas windowTokens throws: the merged run is
    // complete without the repair.
    if (ids.size() != ts.size() || ids.size() != cs.size()) continue;
    if (ds.size() != ids.size()) ds.assign(ids.size(), 0);
    auto cut = extractGapTokens(ids, ts, cs, ds, probe.gapStartFrame, probe.gapEndFrame, probe.leadWord,
                                probe.tailWord, boundary, v);
    if (!cut.empty() && hasConfidentMedian(cut)) return {probeIndex, workerIndex, std::move(cut)};
  }
  return {probeIndex, workerIndex, {}};
}

TokenRun ChunkProcessor::repairSeamGaps(TokenRun tokens, const std::vector<const AsrManager*>& workers, int layers,
                                        S padLength, const std::vector<double>& ladder, double minGapSeconds,
                                        float soglia, const BoundarySet& boundary, const Vocabulary& v,
                                        std::optional<Language> language) const {
  const int minGapFrames = std::max(2, static_cast<int>(minGapSeconds / 0.08));
  const int inFrame = static_cast<int>(minGapSeconds / 0.08);
  // Without a boundary set there is no check that a word starts after the hole, so a longer hole
  // is asked for: 18 frames, 1.44 s, or the configured gap if that is more.
  const int sogliaBuco = boundary ? minGapFrames : (inFrame >= 19 ? inFrame : 18);
  const S m = ladder.empty() ? padLength : std::min(padLength, static_cast<S>(ladder.front() * 16000));
  // Whole frames that fit the first rung with 160 samples to spare. A first rung of 5 s is 80000
  // samples and gives 62 frames, 79360.
  const S lunghezzaSonda = std::max<S>(1, (m - 160) / kFrame) * kFrame;
  // Twelve probes per minute of audio but at least 32, shared by all rounds. The rate takes over
  // beyond 160 s; an hour allows 720.
  const int limite = std::max(32, static_cast<int>(static_cast<double>(totalSamples) / 16000.0 / 60.0 * 12.0));
  // Index -1 stands for the hole before the first token, which is searched for the v3 family only.
  const int daIndice = workers.front()->version && isV3Family(*workers.front()->version) ? -1 : 0;
  std::set<int> sondati;
  int costruite = 0;
  // Later rounds look at the run with the recovered tokens in it. What remains of a partly filled
  // hole then has a new start frame and can be probed again.
  for (int ricerca = 0; ricerca < 3; ++ricerca) {
    std::vector<SeamGapProbe> sonde;
    for (int i = daIndice; i + 1 < static_cast<int>(tokens.size()); ++i) {
      if (costruite >= limite) break;
      const auto& dopo = tokens[static_cast<std::size_t>(i + 1)];
      const int prevEnd = i < 0 ? 0 : tokens[static_cast<std::size_t>(i)].timestamp +
                                          std::max(tokens[static_cast<std::size_t>(i)].duration, 1);
      const int nextTs = dopo.timestamp;
      if (boundary) {
        // The token after the hole must start a word and contain a word character. An id missing
        // from the vocabulary passes the second test.
        if (boundary->empty() || !boundary->count(dopo.token)) continue;
        auto it = v.find(dopo.token);
        if (it != v.end() && !it->second.empty() && !hasWordCharacter(it->second)) continue;
      }
      // Holes are remembered by start frame, so one that gave nothing is not decoded again in the
      // next round.
      if (nextTs - prevEnd < sogliaBuco || sondati.count(prevEnd)) continue;
      const S inizio = static_cast<S>(prevEnd) * kFrame, fine = std::min(totalSamples, static_cast<S>(nextTs) * kFrame);
      // Half a second means seven frames above the threshold, since six are only 0.48 s. Holes
      // rejected here do not use up the limit.
      if (inizio >= fine || speechSeconds(inizio, fine, soglia) < 0.5) continue;
      sondati.insert(prevEnd);
      ++costruite;
      SeamGapProbe p;
      p.gapStartFrame = prevEnd;
      p.gapEndFrame = nextTs;
      if (i < 0) {
        const S n = std::min(lunghezzaSonda, fine);
        p.placements.push_back({0, n, n >= totalSamples});
      } else {
        std::vector<std::pair<S, S>> richieste;
        // The order matters, as the first confident excerpt wins: long holes are tried from their
        // start, then centred, and last comes the hole with 12800 samples, ten frames, on each
        // side.
        if (nextTs - prevEnd >= 18) {
          richieste.emplace_back(inizio, lunghezzaSonda);
          richieste.emplace_back((inizio + fine) / 2 - lunghezzaSonda / 2, lunghezzaSonda);
        }
        richieste.emplace_back(inizio - 12800, fine - inizio + 25600);
        for (auto [s, len] : richieste) {
          const S w = std::min(lunghezzaSonda, len);
          // Shifts an excerpt back inside the audio and down to a frame border, since its start
          // becomes the frame offset. A hole from frame 100 to 120 gives a last request from
          // 115200 to 166400, already aligned.
          const S st = std::max<S>(0, std::min(s, totalSamples - w)) / kFrame * kFrame;
          const S e = std::min(totalSamples, st + w);
          if (e <= st) continue;
          p.placements.push_back({st, e - st, st + w >= totalSamples});
        }
        p.leadWord = neighbourWord(tokens, static_cast<std::size_t>(i), -1, boundary, v);
      }
      p.tailWord = neighbourWord(tokens, static_cast<std::size_t>(i + 1), +1, boundary, v);
      sonde.push_back(std::move(p));
    }
    if (sonde.empty()) return tokens;

    std::vector<TokenRun> esiti(sonde.size());
    WorkerQueue<ProbeResult> coda;
    // The task keeps a pointer into sonde, so that vector must not change until the run is over.
    coda.child = [&](std::size_t k, int w) {
      const AsrManager* lavoratore = workers[static_cast<std::size_t>(w)];
      const SeamGapProbe* sonda = &sonde[k];
      return [=, this, &boundary, &v](std::stop_token) {
        fondamenta::verificaAnnullamento();
        return decodeSeamGapProbe(*sonda, *lavoratore, layers, padLength, boundary, v, language, static_cast<int>(k),
                                  w);
      };
    };
    coda.collect = [&](ProbeResult&& r) {
      // Stored by probe index, so the log and the splice follow the order of the holes and not
      // that of the workers.
      esiti[static_cast<std::size_t>(r.probeIndex)] = std::move(r.tokens);
      return r.workerIndex;
    };
    coda.run(sonde.size(), static_cast<int>(workers.size()));

    TokenRun raccolti;
    for (std::size_t k = 0; k < sonde.size(); ++k) {
      if (esiti[k].empty()) continue;
      logger.info("Seam-gap repair: recovered " + std::to_string(esiti[k].size()) + " tokens in " +
                  secondi(sonde[k].gapStartFrame * 0.08) + "\u2013" + secondi(sonde[k].gapEndFrame * 0.08) + " gap");
      raccolti.insert(raccolti.end(), esiti[k].begin(), esiti[k].end());
    }
    // Nothing new means the next round would see the same run, so the search ends.
    if (raccolti.empty()) return tokens;
    tokens.insert(tokens.end(), raccolti.begin(), raccolti.end());
    // The recovered tokens were appended at the end; the next round measures holes between
    // neighbours and needs them in time order.
    sortedByTimestamp(tokens);
  }
  return tokens;
}

}  // namespace sonetrakit

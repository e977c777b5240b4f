/*
 * Cuts long audio into overlapping windows, decodes them on a set of workers and joins the token
 * runs into one result. Control enters at process: planWindows settles geometry, starts and the
 * trimmed end, a WorkerQueue runs decodePlannedWindow for the windows, and the runs, stored by
 * window index, are folded left to right by mergeSeam before repairSeamGaps and makeResult. Window
 * sizes and starts are kept on the 1280-sample frame grid, because they are later divided by it to
 * become decoder frame numbers. The audio comes from sampleSource, and totalSamples is the end
 * that planning measures against.
 */
#include "Sonetrakit/Tdt/ChunkProcessor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Sonetrakit/Tdt/WorkerQueue.hpp"

namespace sonetrakit {

using S = ChunkProcessor::Samples;

namespace {

constexpr S F = ChunkProcessor::frameSamples;

// Integer division rounds towards zero: 3000 gives 2560 and -1 gives 0. A negative input therefore
// never turns positive, which the test in backFilledWarmup relies on.
S floorFrame(S x) { return x / F * F; }

// An unset version counts as outside the family, so callers can pass the optional as it is.
bool v3Range(std::optional<AsrModelVersion> v) { return v && isV3Family(*v); }

}  // namespace

// A count of zero or less gives an empty vector without touching the source. Callers that divide
// by the vector's size must rule that case out first, as meanSquareAround and trailingSilenceEnd
// do.
std::vector<float> ChunkProcessor::read(S from, S count, S room) const {
  std::vector<float> b;
  b.reserve(static_cast<std::size_t>(std::max<S>({count, room, 0})));
  b.resize(static_cast<std::size_t>(std::max<S>(count, 0)), 0.0f);
  if (count > 0) sampleSource->copySamples(b.data(), from, count);
  return b;
}

template <class Acc>
std::vector<Acc> ChunkProcessor::frameSquareSums(S from, S frames) const {
  // Audio is read 256 frames at a time and summed 8 frames at a time. For 300 frames the second
  // block holds 44, summed as six groups of 8, and the last group keeps 4 of its 8 sums.
  constexpr S blocco = 256, insieme = 8;
  std::vector<Acc> r;
  r.reserve(static_cast<std::size_t>(std::max<S>(frames, 0)));
  // Whole groups of frames: the last group's missing frames are read as zeros and dropped.
  std::vector<float> b(static_cast<std::size_t>((std::clamp<S>(frames, 0, blocco) + insieme - 1) / insieme * insieme * F));
  for (S k = 0; k < frames; k += blocco) {
    const S quanti = std::min(blocco, frames - k);
    // The buffer is reused between blocks, so without this a frame that the source fills only in
    // part would add in samples of the block before.
    std::fill(b.begin(), b.end(), 0.0f);
    sampleSource->copySamples(b.data(), from + k * F, quanti * F);
    // Independent sums side by side: each keeps its own order, none waits on another.
    for (S j = 0; j < quanti; j += insieme) {
      Acc s[insieme] = {};
      const float* x = b.data() + j * F;
      // The sample index is the outer loop, so eight frames advance together while each sum still
      // adds its own samples from first to last. In float another order could change the low
      // digits, and these sums are compared with thresholds.
      for (S i = 0; i < F; ++i)
        for (S q = 0; q < insieme; ++q) s[q] += static_cast<Acc>(x[q * F + i]) * x[q * F + i];
      r.insert(r.end(), s, s + std::min(insieme, quanti - j));
    }
  }
  return r;
}
// The template's body lives in this source file, so the types used must be instantiated here:
// float for blockEnergies, double for the silence and speech measures of the repair code. A
// further type needs its own line or it will not link.
template std::vector<float> ChunkProcessor::frameSquareSums<float>(S, S) const;
template std::vector<double> ChunkProcessor::frameSquareSums<double>(S, S) const;

// ---- Window planning -------------------------------------------------------

ChunkProcessor::WindowGeometry ChunkProcessor::windowGeometry(bool mel, std::optional<AsrModelVersion> v) const {
  WindowGeometry g;
  g.contextSamples = mel ? melContextSamples : 0;
  // Context and chunk together stay at least 160 samples below the model window. Without context
  // 240000 - 160 rounds down to 187 frames, 239360 samples; with the default 1280 samples of
  // context the chunk is 186 frames, 238080.
  g.chunkSamples = floorFrame(std::max<S>(modelWindowSamples - g.contextSamples - 160, F));
  // With the default of 0 prefix frames this is 0 for the v3 family too, and planWindows then
  // leaves the speech check at chunk starts off.
  g.warmupSamples = !mel && v3Range(v) ? static_cast<S>(noMelWarmupPrefixFrames) * F : 0;
  g.strideSamples = strideForChunk(g.chunkSamples);
  return g;
}

S ChunkProcessor::strideForChunk(S chunk) const {
  // The overlap is at most half the chunk and the stride at least one frame, so the loops that
  // step by the stride always advance. With the defaults 2 s is 32000 samples, exactly 25 frames,
  // and a chunk of 239360 gives a stride of 207360, or 162 frames.
  S overlap = static_cast<S>(overlapSeconds * 16000.0);
  overlap = floorFrame(std::min(overlap, chunk / 2));
  return floorFrame(std::max(chunk - overlap, F));
}

S ChunkProcessor::trailingSilenceEnd() const {
  // Steps back from the end one frame at a time until a frame reaches an RMS of 0.0005. The steps
  // are counted from totalSamples, so the result need not lie on the frame grid; the first block
  // of the audio may be shorter than a frame.
  S end = totalSamples;
  if (end < 1) return end;
  while (true) {
    const S from = std::max<S>(end - F, 0);
    const auto b = read(from, end - from);
    double somma = 0;
    for (float x : b) somma += static_cast<double>(x) * x;
    const double rms = std::sqrt(somma / static_cast<double>(b.size()));
    if (rms >= 0.0005) return end;
    if (end <= F) return totalSamples;  // silent throughout: nothing is trimmed
    end = from;
  }
}

std::vector<ChunkProcessor::ChunkStartDecision> ChunkProcessor::fixedGridStarts(S stride) const {
  // Start 0 is present even for empty audio; buildWindows then drops it, because it is not below
  // totalSamples.
  std::vector<ChunkStartDecision> d{{0, false, false}};
  for (S k = 1; k * stride < totalSamples; ++k) d.push_back({k * stride, false, false});
  return d;
}

std::vector<float> ChunkProcessor::blockEnergies() const {
  // Rounded up, so a partial last frame has an entry too. The values are sums, not means:
  // findPauseCut divides by the 2560 samples of two frames.
  const S blocchi = (totalSamples + F - 1) / F;
  return frameSquareSums<float>(0, blocchi);
}

float ChunkProcessor::meanSquareAround(S c, S h) const {
  // The range is clipped to the audio and the mean taken over what is left, so a position near
  // either end is not made to look quieter by missing samples. An empty range counts as level 0.
  const S a = std::max<S>(c - h, 0), b = std::min(c + h, totalSamples);
  if (b <= a) return 0;
  const auto x = read(a, b - a);
  double s = 0;
  for (float v : x) s += static_cast<double>(v) * v;
  return static_cast<float>(s / static_cast<double>(x.size()));
}

bool ChunkProcessor::startsInSpeech(S p) const {
  // Looks at ten steps of 320 samples, 20 ms each, and one step with an RMS of 0.003 or more is
  // enough. Too little audio to judge also counts as speech.
  for (int k = 0; k < 10; ++k) {
    const S from = p + 320 * k;
    if (from + 320 > totalSamples) return true;  // the audio ends within 200 ms
    const auto x = read(from, 320);
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    if (std::sqrt(s / 320.0) >= 0.003) return true;
  }
  return false;
}

// Looks for a pause in the last 5 s of the chunk that starts at prev, and gives a frame-aligned
// cut at least one frame after it, or nothing. The threshold is relative to the loudest level of
// the chunk, so it adapts to quiet recordings.
std::optional<S> ChunkProcessor::findPauseCut(S prev, S n, const std::vector<float>& energie) const {
  const S end = std::min(totalSamples, prev + n);
  const S searchEnd = end - F;
  // For prev 0 and a chunk of 239360 this is 159360, halfway through a frame, so the candidates
  // run from frame 125 to frame 186.
  const S searchFrom = std::max(prev + n - 80000, prev + F);
  if (searchFrom >= searchEnd) return std::nullopt;
  std::vector<std::pair<S, float>> livelli;
  const S blocchi = static_cast<S>(energie.size());
  // Each level belongs to a frame border: it is the mean square of the frame before it and the
  // frame after it. Levels are gathered from the start of the chunk, not only from the search
  // range, because the peak needs them.
  for (S i = (prev + F) / F; i * F <= searchEnd && i < blocchi; ++i)
    livelli.emplace_back(i * F, (energie[static_cast<std::size_t>(i - 1)] + energie[static_cast<std::size_t>(i)]) /
                                    2560.0f);
  if (livelli.empty()) return std::nullopt;
  float picco = 0;
  for (const auto& [_, l] : livelli) picco = std::max(picco, l);
  // A chunk of pure zeros has no pause to tell from speech, so the caller falls back to its other
  // search.
  if (!(picco > 0)) return std::nullopt;
  std::vector<std::pair<S, float>> candidati;
  for (const auto& x : livelli)
    if (x.first >= searchFrom) candidati.push_back(x);
  if (candidati.size() < 3) return std::nullopt;
  // The factor and the floor apply to amplitude, the levels are power, hence the root and the
  // square. A peak RMS of 0.1 gives 0.018, a threshold of 0.000324; below a peak of about 0.022
  // the floor of 0.004 takes over.
  const float radice = std::max(0.18f * std::sqrt(picco), 0.004f);
  const float soglia = radice * radice;
  // The latest run of at least three quiet candidates, cut at its earlier middle.
  std::ptrdiff_t ultimo = -1;
  // Runs down to -1 so that a quiet run reaching the first candidate is closed as well. A run of
  // candidates 10 to 13 is cut at 11; a run shorter than three is forgotten and the search goes on
  // earlier.
  for (auto i = static_cast<std::ptrdiff_t>(candidati.size()) - 1; i >= -1; --i) {
    const bool quieto = i >= 0 && candidati[static_cast<std::size_t>(i)].second <= soglia;
    if (quieto && ultimo < 0) ultimo = i;
    if (!quieto && ultimo >= 0) {
      const auto primo = i + 1;
      if (ultimo - primo + 1 >= 3) return candidati[static_cast<std::size_t>((primo + ultimo) / 2)].first;
      ultimo = -1;
    }
  }
  return std::nullopt;
}

// Chooses window starts that fall in quiet places. For each one it tries a pause cut, then a wide
// search for a clear dip, then a narrow one for a mild dip, and last the nominal position. Starts
// come out in strictly rising order.
std::vector<ChunkProcessor::ChunkStartDecision> ChunkProcessor::planChunkStarts(S n, S stride, bool checkWarmup,
                                                                                bool usePauseCuts) const {
  std::vector<ChunkStartDecision> d{{0, false, false}};
  std::vector<float> energie;
  if (usePauseCuts) energie = blockEnergies();
  if (stride >= totalSamples) return d;
  const S lastFrame = (totalSamples - 1) / F;
  S prev = 0, next = stride;
  struct Ricerca {
    bool trovata = false;
    S migliore = 0;
    float livello = 0, mediana = 0;
  };
  // Finds the quietest frame border within raggio frames of dFrame, keeping the earliest of
  // equals, and the median level of the borders looked at. Only positions after prev and up to
  // maxStart count, so whatever it finds is a valid next start.
  auto cerca = [&](S dFrame, S raggio, S maxStart) {
    Ricerca r;
    std::vector<float> livelli;
    for (S v = std::max<S>(1, dFrame - raggio); v <= std::min(dFrame + raggio, lastFrame); ++v) {
      const S pos = v * F;
      if (!(prev < pos && pos <= maxStart)) continue;
      const float l = meanSquareAround(pos, F);
      livelli.push_back(l);
      if (!r.trovata || l < r.livello) {
        r.trovata = true;
        r.migliore = pos;
        r.livello = l;
      }
    }
    if (r.trovata) {
      std::sort(livelli.begin(), livelli.end());
      r.mediana = livelli[livelli.size() / 2];
    }
    return r;
  };
  while (next < totalSamples) {
    if (usePauseCuts) {
      if (auto c = findPauseCut(prev, n, energie)) {
        d.push_back({*c, false, true});
        prev = *c;
        // A pause cut moves the nominal grid with it. The other branch adds the stride to next
        // instead, so small shifts towards quiet spots do not add up.
        next = *c + stride;
        continue;
      }
    }
    // Keeps at least six frames of the previous chunk as overlap. With prev 0 and a chunk of
    // 239360 the latest start is 231680, frame 181.
    const S maxStart = prev + n - 7680;
    const S dFrame = next / F;
    const S t = std::min(maxStart, std::max(dFrame * F, prev + F));
    ChunkStartDecision scelta{t, false, false};
    const auto largo = cerca(dFrame, 50, maxStart);
    // The wide search spans 50 frames, 4 s, to each side, so it accepts only a real dip: at most
    // 5% of the median power. The narrow one stays within 6 frames and is content with 35%.
    if (largo.trovata && largo.livello <= 0.05f * largo.mediana) {
      const S b = largo.migliore;
      scelta = {b, false, true};
      if (checkWarmup) {
        const bool s = startsInSpeech(b);
        scelta = {b, s, true};
        // The early quiet spot is given up when speech follows it and both the nominal start and
        // the latest start that could follow b are loud, above 80% of the median. The nominal
        // start is then taken without warm-up.
        if (s && largo.mediana > 0 && b < t && b + n - 7680 < totalSamples &&
            meanSquareAround(t, F) > 0.8f * largo.mediana && meanSquareAround(b + n - 7680, F) > 0.8f * largo.mediana)
          scelta = {t, false, false};
      }
    } else {
      const auto stretto = cerca(dFrame, 6, maxStart);
      const S start = stretto.trovata && stretto.livello <= 0.35f * stretto.mediana ? stretto.migliore : t;
      scelta = {start, false, false};
    }
    // Reached only when the chunk is no longer than 7680 samples, which puts maxStart at or before
    // prev. Without this the starts would stop rising.
    if (scelta.start <= prev) {
      scelta.start = std::min(prev + stride, totalSamples);
      scelta.pauseCut = false;
    }
    d.push_back(scelta);
    prev = scelta.start;
    next += stride;
  }
  return d;
}

S ChunkProcessor::backFilledWarmup(S start, S warm, S chunk, S effectiveEnd) {
  // Example: chunk 239360, start 414720 and speech ending at 480000 leave 65280 samples, so the
  // warm-up becomes 174080 and the window reads from 240640, a whole chunk before the end. The
  // warm-up never reaches back before sample 0, and a start past the end of speech keeps the one
  // it had.
  const S rem = effectiveEnd - start;
  if (rem <= 0) return warm;
  const S back = floorFrame(chunk - rem);
  return back > 0 ? std::max(warm, std::min(back, floorFrame(start))) : warm;
}

std::vector<ChunkProcessor::PlannedWindow> ChunkProcessor::buildWindows(const std::vector<ChunkStartDecision>& d,
                                                                        const WindowGeometry& g, S effectiveEnd,
                                                                        bool trimmed, bool ladder) const {
  std::vector<PlannedWindow> w;
  const S n = g.chunkSamples;
  S prevStart = 0;
  for (std::size_t k = 0;; ++k) {
    S s;
    bool vuoleWarmup = false;
    if (k < d.size()) {
      s = d[k].start;
      vuoleWarmup = d[k].useWarmupPrefix;
    } else {
      // When the planned starts run out before the audio is covered, windows go on at the plain
      // stride until one reaches the end.
      s = prevStart + g.strideSamples;
    }
    if (s >= totalSamples) break;
    S warm = vuoleWarmup && k > 0 ? std::min(g.warmupSamples, s) : 0;
    // Decided before the back-fill: moving the chunk's end back to the end of
    // the speech leaves it the last window (its end flush, its clipped audio).
    const bool ultima = s + std::max(n - warm, F) >= totalSamples;
    if (trimmed && ultima && s > 0) warm = backFilledWarmup(s, warm, n, std::min(effectiveEnd, totalSamples));
    // The warm-up is paid for out of the chunk, so warm-up and new audio together still fit the
    // model window.
    const S nominalEnd = s + std::max(n - warm, F);
    PlannedWindow p;
    p.index = static_cast<int>(k);
    p.start = s;
    p.warmupSamples = warm;
    p.chunkEnd = std::min(nominalEnd, totalSamples);
    p.isLastChunk = ultima;
    if (s >= p.chunkEnd) break;
    p.audioEnd = p.chunkEnd;
    if (p.isLastChunk && trimmed) p.audioEnd = std::min(effectiveEnd, p.chunkEnd);
    // With a ladder, a window stops where the next one starts in a pause, so the two meet there
    // and share no audio.
    if (ladder && !p.isLastChunk && k + 1 < d.size() && d[k + 1].pauseCut)
      p.audioEnd = std::min(p.audioEnd, d[k + 1].start);
    // A last window that starts inside the trimmed silence has nothing to decode and is left out.
    if (s >= p.audioEnd) break;
    // Context and warm-up exclude each other, and the first window has no audio before it. The
    // later maximum of the two is therefore simply the one in use.
    p.contextSamples = k == 0 || warm > 0 ? 0 : g.contextSamples;
    w.push_back(p);
    prevStart = s;
    if (p.isLastChunk) break;
  }
  return w;
}

std::vector<ChunkProcessor::WindowFrames> ChunkProcessor::windowFrames(const std::vector<PlannedWindow>& w) {
  std::vector<WindowFrames> f;
  for (const auto& p : w) {
    // Only a warm-up moves the decode start back; context samples are not counted. The end is
    // exclusive and rounded down to a whole frame.
    const S back = p.warmupSamples > 0 ? std::max(p.warmupSamples, p.contextSamples) : 0;
    f.push_back({(p.start - back) / F, p.audioEnd / F});
  }
  return f;
}

ChunkProcessor::Plan ChunkProcessor::planWindows(bool mel, std::optional<AsrModelVersion> v, int rungs) const {
  Plan p;
  p.geometry = windowGeometry(mel, v);
  // Quiet starts are searched only for the v3 family without mel context. The trimmed tail below
  // applies to v3 with or without context, and to tdtJa.
  const auto decisioni =
      v && !mel && v3Range(v)
          ? planChunkStarts(p.geometry.chunkSamples, p.geometry.strideSamples, p.geometry.warmupSamples > 0, rungs >= 1)
          : fixedGridStarts(p.geometry.strideSamples);
  const bool taglia = v3Range(v) || v == AsrModelVersion::tdtJa;
  const S fine = taglia ? trailingSilenceEnd() : totalSamples;
  p.windows = buildWindows(decisioni, p.geometry, fine, taglia, rungs >= 1);
  p.frames = windowFrames(p.windows);
  return p;
}

// ---- Window decoding -------------------------------------------------------

ChunkProcessor::TaskResult ChunkProcessor::decodePlannedWindow(int layers, std::vector<float> samples,
                                                               const PlannedWindow& w, const AsrManager& worker,
                                                               S padLength, std::optional<Language> language,
                                                               int workerIndex) {
  // Each window gets a fresh decoder state, so its tokens do not depend on the order in which
  // windows are decoded.
  TdtDecoderState stato(layers);
  if (samples.empty()) return {w.index, {}, workerIndex};
  const bool conWarmup = w.warmupSamples >= 1;
  // The decoder numbers frames from the first sample it is given, the mel
  // context included: the offset and the frame limit count that frame too, or
  // every token lands one frame late and the window's own last frame is never
  // decoded.
  const S primo = w.start - std::max(w.warmupSamples, w.contextSamples);
  // Taken before padding and before the move, because the request must carry the real length. A
  // partial frame counts as a whole one: 1281 samples are 2 frames.
  const auto conteggio = static_cast<S>(samples.size());
  if (conteggio < padLength) samples.resize(static_cast<std::size_t>(padLength), 0.0f);
  AsrManager::WindowRequest r;
  r.samples = std::move(samples);
  r.actualLength = static_cast<int>(conteggio);
  r.actualFrames = static_cast<int>((conteggio + F - 1) / F);
  r.contextFrameAdjustment = static_cast<int>(w.contextSamples / F);
  r.isLastChunk = w.isLastChunk;
  r.globalFrameOffset = static_cast<int>(primo / F);
  r.language = language;
  if (conWarmup) {
    // The warm-up audio lies before w.start and belongs to earlier windows, so the request names
    // the first global frame to keep.
    r.keepFromGlobalFrame = static_cast<int>(w.start / F);
    r.startFrameOverride = 0;
  }
  const auto [h, lunghezza] = worker.transcribeWindowWithRecovery(r, stato);
  return {w.index, windowTokens(h, lunghezza), workerIndex};
}

TokenRun ChunkProcessor::windowTokens(const TdtHypothesis& h, int lunghezza) {
  // Tested before the lengths are compared, so a window without tokens is a normal empty result.
  // Unequal arrays throw, while missing durations are only replaced by zeros.
  if (h.ySequence.empty() || lunghezza == 0) return {};
  if (h.ySequence.size() != h.timestamps.size() || h.ySequence.size() != h.tokenConfidences.size())
    throw ASRError::processingFailed("Token, timestamp, and confidence arrays are misaligned");
  const auto durate =
      h.tokenDurations.size() == h.ySequence.size() ? h.tokenDurations : std::vector<int>(h.ySequence.size(), 0);
  return makeTokenTuples(h.ySequence, h.timestamps, h.tokenConfidences, durate);
}

ASRResult ChunkProcessor::makeResult(const AsrManager& manager, const TokenRun& unito,
                                     std::chrono::steady_clock::time_point startTime) const {
  ASRResult r;
  r.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
  const auto t = manager.assemble({tokens(unito), timestamps(unito), confidences(unito), durations(unito)});
  r.text = t.text;
  r.tokenTimings = t.timings;
  r.confidence = t.confidence;
  r.duration = static_cast<double>(totalSamples) / static_cast<double>(manager.config.sampleRate);
  return r;
}

// ---- The run ---------------------------------------------------------------

std::optional<std::vector<AsrManager>> ChunkProcessor::makeWorkerPool(const AsrManager& manager, int count,
                                                                      const AppLogger& logger) {
  // A count of 1 gives an empty pool, which is not the same as none. The pool is all or nothing:
  // if the manager is unavailable at one of the copies, those already made are dropped.
  if (count < 1) return std::nullopt;
  std::vector<AsrManager> pool;
  // Worker 0 is the caller itself; the pool holds the others.
  for (int i = 1; i < count; ++i) {
    if (!manager.isAvailable()) return std::nullopt;
    AsrManager w = manager;
    // The copies carry no handler or stream of their own; process reports finished windows through
    // the calling manager.
    w.windowHandler = nullptr;
    w.progressStream = nullptr;
    pool.push_back(std::move(w));
  }
  if (count >= 2) logger.debug("ChunkProcessor using worker pool of size " + std::to_string(count));
  return pool;
}

ASRResult ChunkProcessor::process(const AsrManager& manager, std::chrono::steady_clock::time_point startTime,
                                  const ProgressHandler& progressHandler, std::optional<Language> language) const {
  const int richiesti = std::max(1, manager.config.parallelChunkConcurrency);
  auto altri = makeWorkerPool(manager, richiesti, logger);
  // Holds pointers into altri, which must therefore outlive the run and not grow after this point.
  // Without a pool the calling manager decodes everything alone.
  std::vector<const AsrManager*> workers{&manager};
  if (altri)
    for (const auto& w : *altri) workers.push_back(&w);
  const int strati = manager.decoderLayerCount();
  const bool mel = manager.usesMelChunkContext();
  const auto versione = manager.version;
  if (manager.config.dualDecodeArbitration && !mel && v3Range(versione))
    return processWithDualDecodeArbitration(manager, *workers.front(), strati, modelWindowSamples, startTime,
                                            progressHandler, language);
  const auto piano = planWindows(mel, versione, static_cast<int>(manager.encoderLadderSeconds.size()));
  const auto n = piano.windows.size();
  std::vector<std::optional<TokenRun>> risultati(n);

  WorkerQueue<TaskResult> coda;
  // Each window reads its own audio on its worker: the parent only hands windows out.
  coda.child = [&](std::size_t i, int indiceLavoratore) {
    const PlannedWindow* w = &piano.windows[i];
    const AsrManager* lavoratore = workers[static_cast<std::size_t>(indiceLavoratore)];
    return [this, w, lavoratore, strati, language, indiceLavoratore](std::stop_token) {
      fondamenta::verificaAnnullamento();
      const S da = w->start - std::max(w->warmupSamples, w->contextSamples);
      return decodePlannedWindow(strati, read(da, w->audioEnd - da, modelWindowSamples), *w, *lavoratore,
                                 modelWindowSamples, language, indiceLavoratore);
    };
  };
  coda.started = [&](std::size_t i) {
    const auto& w = piano.windows[i];
    // Progress is told when a window is handed out, not when it is done. The last window is
    // skipped, so the fraction stays below 1 here.
    if (progressHandler && !w.isLastChunk)
      progressHandler(std::clamp(static_cast<double>(w.chunkEnd) / static_cast<double>(totalSamples), 0.0, 1.0));
  };
  // Kept by window index, whatever order the windows finish in; reported as they finish.
  coda.collect = [&](TaskResult&& r) {
    const auto indice = static_cast<std::size_t>(r.index);
    std::optional<AsrManager::WindowProgress> p;
    if (indice < piano.frames.size() && manager.windowHandler) {
      p.emplace();
      p->index = r.index;
      p->count = static_cast<int>(n);
      p->startSeconds = static_cast<double>(piano.frames[indice].decodeStart) * 0.08;
      p->endSeconds = static_cast<double>(piano.frames[indice].end) * 0.08;
      // The text is made before the tokens are moved into risultati, and the handler is called
      // after, once the result is in place. A frame lasts 0.08 s, 1280 samples at 16 kHz.
      p->text = manager.convertTokensToText(tokens(r.tokens));
    }
    risultati[indice] = std::move(r.tokens);
    if (p) manager.windowHandler(*p);
    return r.workerIndex;
  };
  // What the merge needs besides the windows, worked out while they decode.
  const auto& vocabolario = manager.vocabulary;
  BoundarySet confini;
  CaseVariantMap varianti;
  float soglia = 0;
  const bool ripara = manager.config.seamGapRepair && n >= 2;
  // These values are written here and read only after coda.run has returned. For tdtJa the
  // boundary set stays unset, which the merge and the repair receive as it is.
  coda.meanwhile = [&] {
    if (versione != AsrModelVersion::tdtJa) confini = wordBoundaryTokenIds(vocabolario);
    if (n >= 2) varianti = caseVariantTokenMap(vocabolario);
    if (ripara) soglia = adaptiveSilenceThreshold();
  };
  coda.run(n, static_cast<int>(workers.size()));

  TokenRun unito;
  std::vector<std::size_t> pieni;
  for (std::size_t i = 0; i < n; ++i)
    if (risultati[i]) pieni.push_back(i);
  if (pieni.size() == 1) {
    unito = enforceMonotonicTimestamps(std::move(*risultati[pieni[0]]));
  } else if (pieni.size() >= 2) {
    unito = std::move(*risultati[pieni[0]]);
    for (std::size_t k = 1; k < pieni.size(); ++k) {
      const auto i = pieni[k];
      SeamFrames cornici;
      // The pair names the windows really being joined, which is why it uses the previous entry of
      // pieni and not i - 1.
      if (manager.config.seamTimingRealignment) cornici = std::pair{piano.frames[pieni[k - 1]], piano.frames[i]};
      unito = mergeSeam(unito, *risultati[i], confini, varianti, cornici);
    }
    // Timestamps are put in order first: the repair finds holes by comparing neighbouring tokens,
    // so it must see the finished, ordered run.
    unito = removeRepeatedWords(enforceMonotonicTimestamps(std::move(unito)), vocabolario);
    if (unito.size() > 1 && ripara)
      unito = repairSeamGaps(std::move(unito), workers, strati, modelWindowSamples, manager.encoderLadderSeconds,
                             manager.config.seamGapRepairMinGapSeconds, soglia, confini, vocabolario, language);
  }

  return makeResult(manager, unito, startTime);
}

}  // namespace sonetrakit

// The embedding extraction pass and the speaker masks it pools embeddings with.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "Sonetrakit/OfflineDiarization/OfflineEmbeddingExtractor.hpp"

namespace sonetrakit {

namespace {

using OrologioPassata = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a pass cannot distort the timings
// or make them negative.
double secondiPassata(OrologioPassata::time_point da) {
  return std::chrono::duration<double>(OrologioPassata::now() - da).count();
}

// Formats with a fixed number of decimals; snprintf cuts text that would not fit the buffer
// instead of writing past it.
std::string fissoPassata(double v, int decimali) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimali, v);
  return b;
}

// What is needed about a window once its audio has been queued. Entries are pushed in step with
// the FBANK queue, so the same index in both queues means the same window.
struct InfoFinestraPassata {
  std::int64_t chunkIndex;
  double chunkOffsetSeconds;
  double frameDuration;
  std::vector<std::vector<float>> speakerWeights;
};

// Everything a result needs except its two vectors. Kept parallel to the list of waiting
// embeddings, so both must be pushed to and cleared together.
struct InAttesaPassata {
  std::int64_t chunkIndex, speakerIndex, startFrame, endFrame;
  std::vector<float> frameWeights;
  double startTime, endTime;
};

}  // namespace

// Takes weights as one row per frame and lays them out as one run per speaker, so that prepareSlot
// can cut out a speaker as a contiguous range. The speaker count comes from the first row: shorter
// rows are filled with zeros and extra columns are ignored.
std::optional<SpeakerMaskWindow> OfflineEmbeddingExtractor::prepareMaskWindow(
    const std::vector<std::vector<float>>& w, double frameDuration) const {
  if (w.empty() || w.front().empty()) return std::nullopt;
  SpeakerMaskWindow m;
  m.frames = static_cast<std::int64_t>(w.size());
  m.speakers = static_cast<std::int64_t>(w.front().size());
  const auto S = static_cast<std::size_t>(m.speakers);
  const auto F = static_cast<std::size_t>(m.frames);
  // Staged through pooled buffers keyed by shape, as the model runners do.
  auto righe = memoryOptimizer_->getPooledBuffer(
      "offline_embedding_row_major_" + std::to_string(m.frames) + "_" + std::to_string(m.speakers),
      {m.frames, m.speakers}, DataType::Float32);
  auto trasposta = memoryOptimizer_->getPooledBuffer(
      "offline_embedding_transposed_" + std::to_string(m.speakers) + "_" + std::to_string(m.frames),
      {m.speakers, m.frames}, DataType::Float32);
  (void)righe;
  (void)trasposta;
  m.transposed.assign(S * F, 0.0f);
  // Speaker s occupies positions s * F to s * F + F - 1. With 3 frames, speaker 1 at frame 2 lands
  // at 1 * 3 + 2 = 5.
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t s = 0; s < S; ++s) m.transposed[s * F + f] = s < w[f].size() ? w[f][s] : 0.0f;
  if (config_.embedding.excludeOverlap) {
    m.overlap.assign(F, false);
    for (std::size_t f = 0; f < F; ++f) {
      int attivi = 0;
      // Counts speakers above a small threshold, so near-zero weights do not make a frame count as
      // overlapped. Two active speakers are enough to flag it.
      for (std::size_t s = 0; s < S; ++s) attivi += m.transposed[s * F + f] > 0.001f;
      m.overlap[f] = attivi >= 2;
    }
  }
  if (frameDuration > 0) {
    // Rounded up so that the frames cover the whole minimum duration: 1 s at 0.03 s per frame
    // gives 33.3 and so 34 frames. A minimum duration of zero still asks for one.
    const double n = std::ceil(config_.embedding.minSegmentDurationSeconds / frameDuration);
    m.minimumActiveFrames = static_cast<float>(std::max<std::int64_t>(1, static_cast<std::int64_t>(n)));
  }
  return m;
}

// Picks the mask for one speaker, preferring the one without overlapped frames, and fits it to the
// model's frame count. Rejection is an ordinary outcome with accepted left false, not an error,
// and the caller counts it as an empty mask.
SpeakerMaskOutcome OfflineEmbeddingExtractor::prepareSlot(const SpeakerMaskWindow& w, std::int64_t slot) const {
  SpeakerMaskOutcome o;
  const auto t0 = OrologioPassata::now();
  const auto F = static_cast<std::size_t>(w.frames);
  std::vector<float> grezza(w.transposed.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(slot) * F),
                            w.transposed.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(slot) + 1) * F));
  float sommaGrezza = 0;
  for (float v : grezza) sommaGrezza += v;
  // Early exits go through here so that the time spent on a rejected speaker is still reported.
  auto fine = [&](bool conTempo) {
    if (conTempo) o.maskSeconds = secondiPassata(t0);
    return o;
  };
  // Written as a negation so that a NaN sum is rejected along with zero and negative ones.
  if (!(sommaGrezza > 0)) return fine(true);
  std::vector<float> pulita = grezza;
  if (!w.overlap.empty())
    for (std::size_t f = 0; f < F; ++f)
      if (w.overlap[f]) pulita[f] = 0;
  float sommaPulita = 0;
  for (float v : pulita) sommaPulita += v;
  // The clean mask must carry at least a fifth of the window's frames, and this is tested before
  // the fallback. With 100 frames, a speaker with a raw sum of 60 of which 45 is overlapped keeps
  // 15, below 20, and is dropped even though the raw mask is long.
  if (sommaPulita < static_cast<float>(w.frames) * 0.2f) return fine(true);
  if (sommaPulita >= w.minimumActiveFrames) {
    o.usedMask = std::move(pulita);
    o.activeFrames = sommaPulita;
  } else {
    // Reached when the clean mask passes the one-fifth test but misses the minimum duration. With
    // 100 frames and a minimum of 30, a clean sum of 25 brings back the raw mask, overlapped
    // frames included.
    o.usedMask = std::move(grezza);
    o.activeFrames = sommaGrezza;
    o.fallback = true;
  }
  if (!(o.activeFrames > 0)) {
    o.fallback = false;
    return fine(true);
  }
  o.maskSeconds = secondiPassata(t0);
  const auto t1 = OrologioPassata::now();
  const auto n = static_cast<std::int64_t>(o.usedMask.size());
  // An empty mask here leads to rejection below. Equal lengths are copied as they are, which skips
  // building a plan.
  if (n == 0 || weightFrameCount_ < 1) {
    o.resampledMask.clear();
  } else if (n == weightFrameCount_) {
    o.resampledMask = o.usedMask;
  } else {
    o.resampledMask = applyLinearResamplePlan(o.usedMask, makeLinearResamplePlan(n, weightFrameCount_));
  }
  o.resampleSeconds = secondiPassata(t1);
  float sommaRicampionata = 0;
  for (float v : o.resampledMask) sommaRicampionata += v;
  // Tested again after resampling because this is the mask that the model pools with, and one
  // summing to zero would give it no speech. The caller may then count the speaker both as a
  // fallback and as an empty mask.
  o.accepted = !o.resampledMask.empty() && sommaRicampionata > 0;
  return o;
}

// Spans from the first to the last active frame, so pauses in between are included. With offset 10
// s and 0.02 s per frame, activity in frames 3 to 5 gives 10.06 s to 10.12 s.
SpeakerMaskBounds OfflineEmbeddingExtractor::frameBounds(const std::vector<float>& mask, double offset,
                                                         double frameDuration) {
  SpeakerMaskBounds b;
  bool trovato = false;
  for (std::size_t f = 0; f < mask.size(); ++f)
    if (mask[f] > 0.001f) {
      if (!trovato) b.startFrame = static_cast<std::int64_t>(f);
      b.endFrame = static_cast<std::int64_t>(f);
      trovato = true;
    }
  // With no active frame both bounds stay at frame 0, and the result covers the window's first
  // frame rather than nothing.
  if (!trovato) b.endFrame = b.startFrame;
  b.startTime = offset + static_cast<double>(b.startFrame) * frameDuration;
  b.endTime = offset + static_cast<double>(b.endFrame + 1) * frameDuration;
  return b;
}

// Works through two queues. Windows gather until an FBANK batch is full; elaboraFbank then turns
// them into embeddings, which gather until svuotaPlda transforms them and appends the results.
// Both queues are flushed at the end, and results keep the order of windows and, within a window,
// of speakers. A failure while reading or processing a window terminates the stream before the
// exception goes on, so that the producing side is told.
std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(const AudioSampleSource& source,
                                                                         SegmentationChunkStream& stream,
                                                                         const CancellationFlag* cancellation) const {
  using K = OfflineDiarizationError::Kind;
  std::vector<TimedEmbedding> risultati;
  risultati.reserve(static_cast<std::size_t>(8 * std::max<std::int64_t>(1, config_.embedding.batchSize)));
  const auto lottoFbank = static_cast<std::size_t>(std::min<std::int64_t>(modelBatchLimit_, 32));
  // At least 1, because the flush test compares for equality right after each push and a size of
  // zero would never match.
  const auto lottoPlda = static_cast<std::size_t>(
      std::max<std::int64_t>(1, std::min<std::int64_t>(modelBatchLimit_, config_.embedding.batchSize)));
  const auto campioniFinestra = static_cast<std::int64_t>(
      static_cast<double>(config_.segmentation.sampleRate) * config_.segmentation.windowDurationSeconds);
  const std::int64_t totale = source.sampleCount();
  std::vector<float> finestra(static_cast<std::size_t>(std::max<std::int64_t>(campioniFinestra, 0)));
  double tFbank = 0, tMaschere = 0, tRicampiona = 0, tEmbedding = 0, tPlda = 0;
  std::int64_t finestre = 0, lottiFbank = 0, lottiPlda = 0, righePlda = 0, valutazioni = 0, vuote = 0, ripieghi = 0,
               valide = 0, saltate = 0;
  double frameAttivi = 0;
  const auto strategia = config_.embedding.skipStrategy;
  const bool riusa = strategia.kind == OfflineDiarizerConfig::EmbeddingSkipStrategy::Kind::maskSimilarity;
  // Keyed by local speaker index, holding the mask last sent to the model and the embedding it
  // gave. Used only with the mask-similarity strategy.
  std::map<std::int64_t, std::pair<std::vector<float>, std::vector<float>>> cache;

  // Warming up is optional: a failure is logged, and the pass carries on with the real input.
  try {
    warmUp();
  } catch (const std::exception& e) {
    logger_.debug(std::string("Embedding warmup skipped due to error: ") + e.what());
  }

  std::vector<std::shared_ptr<MultiArray>> codaFbank;
  std::vector<InfoFinestraPassata> codaInfo;
  std::vector<std::vector<float>> attesaEmbedding;
  std::vector<InAttesaPassata> attesaInfo;

  // Transforms the waiting embeddings in one call and moves them into the results. It can run in
  // the middle of a window, and its rows may come from several windows.
  auto svuotaPlda = [&] {
    const auto t0 = OrologioPassata::now();
    if (!pldaTransform_) throw OfflineDiarizationError(K::modelNotLoaded, "PLDA transform");
    auto rho = pldaTransform_->transform(attesaEmbedding, cancellation);
    tPlda += secondiPassata(t0);
    righePlda += static_cast<std::int64_t>(rho.size());
    ++lottiPlda;
    // Must come before the loop below, which uses one index for the records, the embeddings and
    // the transformed rows.
    if (rho.size() != attesaInfo.size())
      throw OfflineDiarizationError(K::processingFailed, "PldaRho batch size mismatch (expected " +
                                                             std::to_string(attesaInfo.size()) + ", got " +
                                                             std::to_string(rho.size()) + ")");
    for (std::size_t k = 0; k < attesaInfo.size(); ++k) {
      auto& i = attesaInfo[k];
      risultati.push_back(TimedEmbedding{i.chunkIndex, i.speakerIndex, i.startFrame, i.endFrame,
                                         std::move(i.frameWeights), i.startTime, i.endTime,
                                         std::move(attesaEmbedding[k]), std::move(rho[k])});
    }
    attesaEmbedding.clear();
    attesaInfo.clear();
  };

  // Runs the queued audio through FBANK in one batch, then handles the windows one by one and
  // their speakers in order. Embeddings are computed singly, not batched.
  auto elaboraFbank = [&] {
    const auto t0 = OrologioPassata::now();
    auto caratteristiche = runFbankBatch(codaFbank);
    tFbank += secondiPassata(t0);
    ++lottiFbank;
    // Features are matched to windows by position, so a different count would pair speakers with
    // the wrong audio.
    if (caratteristiche.size() != codaFbank.size())
      throw OfflineDiarizationError(K::processingFailed, "FBANK batch produced mismatched output count (" +
                                                             std::to_string(caratteristiche.size()) + " vs " +
                                                             std::to_string(codaFbank.size()) + ")");
    for (std::size_t i = 0; i < codaInfo.size(); ++i) {
      const auto& info = codaInfo[i];
      const auto t0m = OrologioPassata::now();
      auto finestraMaschere = prepareMaskWindow(info.speakerWeights, info.frameDuration);
      tMaschere += secondiPassata(t0m);
      if (!finestraMaschere) continue;
      for (std::int64_t s = 0; s < finestraMaschere->speakers; ++s) {
        auto esito = prepareSlot(*finestraMaschere, s);
        tMaschere += esito.maskSeconds;
        tRicampiona += esito.resampleSeconds;
        if (esito.fallback) ++ripieghi;
        if (!esito.accepted) {
          ++vuote;
          continue;
        }
        std::vector<float> embedding;
        bool riusato = false;
        if (riusa && !cache.empty()) {
          auto it = cache.find(s);
          // Compares with the mask that produced the stored embedding, not with that of the window
          // just before. The entry is not updated on reuse, so small changes over many windows
          // cannot add up unnoticed.
          if (it != cache.end() && cosineSimilarity(esito.usedMask, it->second.first) >= strategia.threshold) {
            embedding = it->second.second;
            riusato = true;
            ++saltate;
          }
        }
        if (!riusato) {
          const auto te = OrologioPassata::now();
          embedding = runEmbedding(caratteristiche[i], makeWeightsArray(esito.resampledMask));
          tEmbedding += secondiPassata(te);
          if (riusa) cache[s] = {esito.usedMask, embedding};
        }
        // Has to run before usedMask is moved into the pending record below.
        const auto limiti = frameBounds(esito.usedMask, info.chunkOffsetSeconds, info.frameDuration);
        ++valide;
        frameAttivi += esito.activeFrames;
        attesaEmbedding.push_back(std::move(embedding));
        attesaInfo.push_back({info.chunkIndex, s, limiti.startFrame, limiti.endFrame, std::move(esito.usedMask),
                              limiti.startTime, limiti.endTime});
        // Checked after each push, so the waiting list never grows past the PLDA batch size.
        if (attesaEmbedding.size() == lottoPlda) svuotaPlda();
      }
      valutazioni += finestraMaschere->speakers;
    }
    // Local speaker indices are compared only within one FBANK batch. A batch of a single window
    // therefore never reuses an embedding.
    if (riusa) cache.clear();
    codaFbank.clear();
    codaInfo.clear();
  };

  while (true) {
    std::optional<SegmentationChunk> c;
    try {
      c = stream.next();
    } catch (...) {
      stream.terminate();
      throw;
    }
    if (!c) break;
    try {
      if (cancellation) cancellation->check();
      // Windows without weights have nothing to pool, so their audio is neither read nor counted.
      if (c->speakerWeights.empty()) continue;
      // An offset that is not finite is replaced by the window's index times its duration: index 3
      // with 10 s windows starts at 30 s.
      const double offset = std::isfinite(c->chunkOffsetSeconds)
                                ? c->chunkOffsetSeconds
                                : static_cast<double>(c->chunkIndex) * config_.segmentation.windowDurationSeconds;
      const auto inizio = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(std::round(offset * static_cast<double>(config_.segmentation.sampleRate))), 0, totale);
      const std::int64_t fine = std::min(totale, inizio + campioniFinestra);
      // After clamping, a window that starts at or past the end of the recording has no samples
      // left and is dropped.
      if (fine - inizio <= 0) continue;
      // Without a usable frame duration, the window is divided evenly among its rows: 10 s over
      // 500 rows gives 0.02 s.
      const double durataFrame = c->frameDuration > 0 ? c->frameDuration
                                                      : config_.segmentation.windowDurationSeconds /
                                                            static_cast<double>(c->speakerWeights.size());
      // The buffer is shared by all windows, so it is cleared first; otherwise a short last window
      // could keep samples of the one before it.
      std::fill(finestra.begin(), finestra.end(), 0.0f);
      source.copySamples(finestra.data(), inizio, campioniFinestra);
      codaFbank.push_back(makeAudioArray(finestra.data(), fine - inizio));
      ++finestre;
      // The weights are moved out here, so this must follow the frame duration above, which may
      // need their row count.
      codaInfo.push_back({c->chunkIndex, offset, durataFrame, std::move(c->speakerWeights)});
      if (codaFbank.size() == lottoFbank) elaboraFbank();
    } catch (...) {
      stream.terminate();
      throw;
    }
  }
  // The order matters: the last FBANK batch can add embeddings to the waiting list, which the next
  // line then flushes.
  if (!codaFbank.empty()) elaboraFbank();
  if (!attesaEmbedding.empty()) svuotaPlda();

  if (valide < 1)
    logger_.debug("Embedding extractor produced no valid speaker masks");
  else
    logger_.debug("Embedding masks generated: " + std::to_string(risultati.size()) +
                  " (meanActiveFrames=" + fissoPassata(frameAttivi / static_cast<double>(valide), 2) +
                  ", fallbackMasks=" + std::to_string(ripieghi) + ", emptyMasks=" + std::to_string(vuote) + ")");
  if (finestre > 0 || valutazioni > 0 || righePlda > 0) {
    // Returns zero when there was nothing to divide by, for example when windows were read but no
    // mask was accepted.
    auto per = [](double ms, std::int64_t n) { return n > 0 ? ms / static_cast<double>(n) : 0.0; };
    const double f = tFbank * 1000, m = tMaschere * 1000, r = tRicampiona * 1000, e = tEmbedding * 1000, p = tPlda * 1000;
    std::string riga = "Embedding timings: fbankTotal=" + fissoPassata(f, 2) + "ms (perWindow=" +
                       fissoPassata(per(f, finestre), 3) + "ms), maskPrepTotal=" + fissoPassata(m, 2) +
                       "ms (perEval=" + fissoPassata(per(m, valutazioni), 3) + "ms), resampleTotal=" +
                       fissoPassata(r, 2) + "ms (perValid=" + fissoPassata(per(r, valide), 3) +
                       "ms), embeddingTotal=" + fissoPassata(e, 2) + "ms (perValid=" + fissoPassata(per(e, valide), 3) +
                       "ms), pldaTotal=" + fissoPassata(p, 2) + "ms (perValid=" + fissoPassata(per(p, valide), 3) +
                       "ms), batches(fbank=" + std::to_string(lottiFbank) + ", plda=" + std::to_string(lottiPlda) + ")";
    if (saltate > 0) riga += ", skipped=" + std::to_string(saltate) + "/" + std::to_string(valide);
    logger_.debug(riga);
    writeProfilingLine(riga);
  }
  return risultati;
}

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddingsFromSamples(
    std::vector<float> samples, const SegmentationOutput& segmentation) const {
  ArrayAudioSampleSource sorgente(std::move(samples));
  SegmentationChunkStream flusso;
  for (std::int64_t i = 0; i < segmentation.numChunks; ++i) {
    // Windows without weights are left out, but the others keep their original index, so chunk
    // numbers in the results still match the segmentation.
    if (i >= static_cast<std::int64_t>(segmentation.speakerWeights.size()) ||
        segmentation.speakerWeights[static_cast<std::size_t>(i)].empty())
      continue;
    const auto u = static_cast<std::size_t>(i);
    flusso.yield(SegmentationChunk{
        i, u < segmentation.chunkOffsets.size() ? segmentation.chunkOffsets[u]
                                                : static_cast<double>(i) * config_.segmentation.windowDurationSeconds,
        segmentation.frameDuration, u < segmentation.logProbs.size() ? segmentation.logProbs[u] : std::vector<std::vector<float>>{},
        segmentation.speakerWeights[u]});
  }
  // The whole stream is filled and closed before the pass reads it on the same thread; the reading
  // loop stops only when the stream reports its end.
  flusso.finish();
  return extractEmbeddings(sorgente, flusso);
}

}  // namespace sonetrakit

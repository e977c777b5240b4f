/*
 * Folds one model run into the caller's streaming state and returns the chunk's high-resolution
 * probabilities. streamingUpdate extends a copy of the FIFO, takes P frames off its front for the
 * speaker cache, calls compressSpeakerCache if they don't fit, and writes the rest back. What
 * changes between runs lives in the state object. The predictions must come from a run on that
 * same state before this update, because its cache and FIFO lengths locate the rows.
 */
#include "Sonetrakit/Diarizer/Nemotron3StateUpdater.hpp"

#include <algorithm>
#include <string>

#include "Sonetrakit/Diarizer/SortformerStateUpdater.hpp"

namespace sonetrakit {

namespace {

std::size_t indiceN3U(long long v) { return static_cast<std::size_t>(v); }

// Rows [da, da + n) of a frame-major block of `w` values per row.
std::span<const float> righeN3(std::span<const float> b, long long da, long long n, long long w) {
  // subspan checks no bounds, so the rows must lie inside the block.
  return b.subspan(indiceN3U(da * w), indiceN3U(n * w));
}

}  // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {}

Nemotron3ChunkResult Nemotron3StateUpdater::streamingUpdate(Nemotron3StreamingState& st,
                                                            std::span<const float> chunkEmbeddings, int chunkLength,
                                                            std::span<const float> predictions,
                                                            std::span<const float> highResPredictions, int lc,
                                                            int rc) const {
  const long long S = config_.numSpeakers, D = config_.preEncoderDims, U = config_.upsampleFactor;
  const long long L = st.spkcacheLength, F = st.fifoLength;
  const long long maxChunk = config_.chunkTotalFrames() - lc - rc;
  // chunkLength counts the left context too, and right-context frames must stay out. With 12 total
  // frames, lc 1 and rc 2, a full chunkLength of 12 gives min(11, 9) = 9 new frames; a short one
  // of 6 gives 5.
  const long long C = std::min<long long>(std::max(chunkLength - lc, 0), std::max(maxChunk, 0LL));
  // Inputs shorter than the geometry asks for would be read past their end.
  if (static_cast<long long>(predictions.size()) < (L + F + lc + C) * S ||
      static_cast<long long>(highResPredictions.size()) < (L + F + lc + C) * S * U ||
      static_cast<long long>(chunkEmbeddings.size()) < (lc + C) * D ||
      static_cast<long long>(silenceEmbedding_.size()) < D)
    throw Nemotron3Error::invalidState("model outputs are shorter than the configuration requires");

  Nemotron3ChunkResult r;
  r.numSpeakers = static_cast<int>(S);
  r.frameCount = static_cast<int>(U * C);
  auto hi = righeN3(highResPredictions, U * (L + F + lc), U * C, S);
  r.probabilities.assign(hi.begin(), hi.end());

  // P is how many frames leave the FIFO. Without new frames the whole FIFO is flushed into the
  // cache. On overflow at least spkcacheUpdatePeriod frames go: with fifoLen 10, period 6, F 8 and
  // C 4 the overflow is 2, but 6 leave and 6 stay.
  long long P = 0;
  if (C == 0) P = F;
  else if (F + C > config_.fifoLen) P = std::min(std::max<long long>(config_.spkcacheUpdatePeriod, F + C - config_.fifoLen), F + C);

  // The FIFO extended by the chunk, with the probabilities of this run.
  std::vector<float> fifo, fifoPreds;
  fifo.reserve(indiceN3U((F + C) * D));
  fifoPreds.reserve(indiceN3U((F + C) * S));
  auto aggiungi = [](std::vector<float>& v, std::span<const float> s) { v.insert(v.end(), s.begin(), s.end()); };
  aggiungi(fifo, righeN3(st.fifo, 0, F, D));
  aggiungi(fifo, righeN3(chunkEmbeddings, lc, C, D));
  // FIFO frames take this run's probabilities, not those stored in the state. The next line skips
  // the lc context rows.
  aggiungi(fifoPreds, righeN3(predictions, L, F, S));
  aggiungi(fifoPreds, righeN3(predictions, L + F + lc, C, S));

  const std::span<const float> usciti(fifo.data(), indiceN3U(P * D)), uscitiPreds(fifoPreds.data(), indiceN3U(P * S));
  const long long cap = config_.spkcacheLen;
  if (L + P > cap) {
    std::vector<float> emb, prob;
    aggiungi(emb, righeN3(st.spkcache, 0, L, D));
    aggiungi(emb, usciti);
    // Before the first compression the cache rows use this run's probabilities; afterwards the
    // ones stored with the compressed rows are kept.
    aggiungi(prob, st.spkcacheCompressed ? righeN3(st.spkcachePreds, 0, L, S) : righeN3(predictions, 0, L, S));
    aggiungi(prob, uscitiPreds);
    auto [e, p] = compressSpeakerCache(emb, prob, static_cast<int>(L + P));
    std::copy(e.begin(), e.end(), st.spkcache.begin());
    std::copy(p.begin(), p.end(), st.spkcachePreds.begin());
    st.spkcacheLength = static_cast<int>(cap);
    st.spkcacheCompressed = true;
  } else if (P > 0) {
    std::copy(usciti.begin(), usciti.end(), st.spkcache.begin() + static_cast<std::ptrdiff_t>(L * D));
    std::copy(uscitiPreds.begin(), uscitiPreds.end(), st.spkcachePreds.begin() + static_cast<std::ptrdiff_t>(L * S));
    st.spkcacheLength = static_cast<int>(L + P);
  }

  // The live rows were copied out above, so clearing first loses nothing and leaves zeros behind
  // the new length.
  std::fill(st.fifo.begin(), st.fifo.end(), 0.0f);
  std::fill(st.fifoPreds.begin(), st.fifoPreds.end(), 0.0f);
  std::copy(fifo.begin() + static_cast<std::ptrdiff_t>(P * D), fifo.end(), st.fifo.begin());
  std::copy(fifoPreds.begin() + static_cast<std::ptrdiff_t>(P * S), fifoPreds.end(), st.fifoPreds.begin());
  st.fifoLength = static_cast<int>(F + C - P);
  return r;
}

std::pair<std::vector<float>, std::vector<float>> Nemotron3StateUpdater::compressSpeakerCache(
    std::span<const float> embeddings, std::span<const float> predictions, int frames) const {
  const auto& c = config_;
  // The selection gives one source frame per cache slot, negative for silence. It must not exceed
  // spkcacheLen entries, the size of the outputs below.
  const auto scelti = speakerCacheSelection(
      predictions, frames,
      {c.numSpeakers, c.spkcacheLen, c.spkcacheSilFramesPerSpk, c.maxIndex, c.predScoreThreshold,
       std::max(c.scoresBoostLatest, 0.0f), c.strongBoostRate, c.weakBoostRate, c.minPosScoresRate});
  const auto D = indiceN3U(c.preEncoderDims), S = indiceN3U(c.numSpeakers);
  std::vector<float> e(indiceN3U(c.spkcacheLen) * D, 0.0f), p(indiceN3U(c.spkcacheLen) * S, 0.0f);
  for (std::size_t j = 0; j < scelti.size(); ++j) {
    const int f = scelti[j];
    if (f < 0) {
      // A silence slot gets the learned embedding while its probabilities stay at the initial zero
      // for all speakers.
      std::copy_n(silenceEmbedding_.begin(), D, e.begin() + static_cast<std::ptrdiff_t>(j * D));
      continue;
    }
    std::copy_n(embeddings.begin() + static_cast<std::ptrdiff_t>(indiceN3U(f) * D), D, e.begin() + static_cast<std::ptrdiff_t>(j * D));
    std::copy_n(predictions.begin() + static_cast<std::ptrdiff_t>(indiceN3U(f) * S), S, p.begin() + static_cast<std::ptrdiff_t>(j * S));
  }
  return {std::move(e), std::move(p)};
}

}  // namespace sonetrakit

/*
 * Maintains the model's memory between chunks: a FIFO of recent embeddings and a speaker cache of
 * selected older ones. Each update slices the model's predictions into final and provisional
 * parts, appends the chunk's core frames to the FIFO and moves the oldest frames to the cache when
 * the FIFO overflows. A cache grown past its limit is reduced to the frames that best represent
 * each speaker, with slots for silence. The updater itself holds no stream data; all of it sits in
 * the state passed in, so one state must receive its chunks in order. Embeddings, predictions and
 * lengths have to move together, since row f of one describes row f of the other.
 */
#include "Sonetrakit/Diarizer/SortformerStateUpdater.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "Piattaforma/Calcolo/Linalg.hpp"

namespace sonetrakit {

namespace {

// Scores are logarithms, so adding these raises a frame as if its probability were doubled or
// quadrupled.
constexpr float kLn2 = 0.6931472f;
constexpr float kTwoLn2 = 1.3862944f;
// Marks a disabled entry. Adding a finite boost leaves it at minus infinity, so later steps cannot
// revive it.
constexpr float kMinusInf = -std::numeric_limits<float>::infinity();
constexpr float kPlusInf = std::numeric_limits<float>::infinity();

// Appends "needed > present" to the text, both counted in float values, not frames.
std::string carenza(const char* cosa, long long servono, long long ci_sono) {
  return std::string(cosa) + std::to_string(servono) + " > " + std::to_string(ci_sono);
}

// The `count` best frames of one speaker's column among those not disabled,
// higher score first, the earlier frame on equal scores.
std::vector<int> migliori(const std::vector<float>& scores, int L, int N, int s, int count) {
  std::vector<int> frames;
  frames.reserve(static_cast<std::size_t>(L));
  for (int f = 0; f < L; ++f)
    if (scores[static_cast<std::size_t>(f * N + s)] != kMinusInf) frames.push_back(f);
  // Fewer than count frames come back when too few are enabled, so a speaker with none gets an
  // empty list and no boost.
  auto k = static_cast<std::size_t>(std::min<int>(count, static_cast<int>(frames.size())));
  std::partial_sort(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(k), frames.end(), [&](int a, int b) {
    float x = scores[static_cast<std::size_t>(a * N + s)], y = scores[static_cast<std::size_t>(b * N + s)];
    // The tie-break on frame number makes the choice repeatable, as partial_sort gives no order to
    // equal elements.
    return x != y ? x > y : a < b;
  });
  frames.resize(k);
  return frames;
}

}  // namespace

// Reserves room for the usual peak sizes, a full buffer plus one incoming batch, to avoid
// reallocating during a stream. It is capacity alone: the cache and FIFO start without frames,
// while the mean silence starts as a zero vector.
SortformerStreamingState SortformerStreamingState::make(const SortformerConfig& c) {
  SortformerStreamingState s;
  const auto D = static_cast<std::size_t>(c.preEncoderDims);
  s.spkcache.reserve(D * static_cast<std::size_t>(c.spkcacheLen + c.spkcacheUpdatePeriod));
  s.fifo.reserve(D * static_cast<std::size_t>(c.fifoLen + c.chunkLen));
  s.meanSilenceEmbedding.assign(D, 0.0f);
  return s;
}

void SortformerStreamingState::clear() {
  // Swapping with a temporary gives the memory back, which vector::clear() need not do. The mean
  // silence is left empty too, and foldSilence() sizes it again on its next run.
  std::vector<float>().swap(spkcache);
  std::vector<float>().swap(fifo);
  std::vector<float>().swap(meanSilenceEmbedding);
  spkcachePreds.reset();
  fifoPreds.reset();
  spkcacheLength = 0;
  fifoLength = 0;
  silenceFrameCount = 0;
}

SortformerStateUpdater::SortformerStateUpdater(SortformerConfig config)
    : logger_("SortformerStateUpdater"), config_(std::move(config)) {}

// Maps 0 to 0.5. For a strongly negative input the exponential overflows to infinity and the
// result is 0, not NaN.
std::vector<float> SortformerStateUpdater::sigmoid(std::span<const float> x) {
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = 1.0f / (1.0f + std::exp(-x[i]));
  return y;
}

// Expects predictions ordered as cache, FIFO, left context, core, right context, with lc and rc
// counted in embedding frames. The size checks come before the embeddings or lengths change, so a
// throw leaves those as they were, though the FIFO's predictions may already be refreshed.
StreamingUpdateResult SortformerStateUpdater::streamingUpdate(SortformerStreamingState& st,
                                                              std::span<const float> chunk,
                                                              std::span<const float> preds, int lc, int rc) const {
  const long long N = config_.numSpeakers;
  const long long D = config_.preEncoderDims;
  const long long S0 = st.spkcacheLength;
  const long long F0 = st.fifoLength;
  const auto P = static_cast<long long>(preds.size());
  // 1. Fresh predictions for the FIFO frames the model was given.
  if (F0 > 0) {
    if (P < N * (S0 + F0))
      throw SortformerError::insufficientPredsLength(
          carenza("Not enough predictions for FIFO in streaming update: ", N * (S0 + F0), P));
    // The stored rows are replaced, not extended: the model has just scored these same frames
    // again with newer audio after them.
    st.fifoPreds.emplace(preds.begin() + N * S0, preds.begin() + N * (S0 + F0));
  }
  // 2. The chunk's own embeddings.
  const auto count = static_cast<long long>(chunk.size());
  const long long W = count / D;
  // The core is what remains between the contexts: 14 embedding frames with lc 1 and rc 7 leave 6.
  const long long C = W - lc - rc;
  if (count < D * (W - rc))
    throw SortformerError::insufficientChunkLength(
        carenza("Not enough chunk embeddings for streaming update: ", D * (W - rc), count));
  // Contexts wider than the chunk would leave it a negative length.
  if (C < 0 || lc < 0 || rc < 0)
    throw SortformerError::insufficientChunkLength(
        carenza("Not enough chunk embeddings for streaming update: ", D * (std::max(lc, 0) + std::max(rc, 0)), count));
  // 3. Final and provisional predictions of the chunk.
  const long long J = S0 + F0 + lc;
  // Tests the full need first, then picks the message by whether the core or just the right
  // context is short.
  if (P < N * (J + C + rc)) {
    if (P < N * (J + C))
      throw SortformerError::insufficientPredsLength(
          carenza("Not enough predictions for chunk in streaming update: ", N * (J + C), P));
    throw SortformerError::insufficientPredsLength(
        carenza("Not enough predictions for tentative predictions in streaming update: ", N * (J + C + rc), P));
  }
  StreamingUpdateResult r;
  r.numSpeakers = static_cast<int>(N);
  // The left context is skipped because it is there to inform the model, not to be reported. With
  // 188 cache frames, 40 FIFO frames and lc 1, J is 229; for 4 speakers and a core of 6, final
  // values are 916-939 and provisional ones start at 940.
  r.confirmed.assign(preds.begin() + N * J, preds.begin() + N * (J + C));
  r.tentative.assign(preds.begin() + N * (J + C), preds.begin() + N * (J + C + rc));
  // 4. Into the FIFO.
  st.fifo.insert(st.fifo.end(), chunk.begin() + D * lc, chunk.begin() + D * (lc + C));
  st.fifoLength = static_cast<int>(F0 + C);
  // Keeps one prediction row per FIFO frame. Provisional rows stay out, as do the right context's
  // embeddings.
  if (st.fifoPreds) st.fifoPreds->insert(st.fifoPreds->end(), r.confirmed.begin(), r.confirmed.end());
  else st.fifoPreds = r.confirmed;
  // 5. The oldest frames leave an overflowing FIFO for the speaker cache.
  if (st.fifoLength > config_.fifoLen) {
    // Removes at least the update period and at least the overflow, but no more than is there.
    // With a limit of 40, 46 frames held and a period of 30, 30 leave and 16 stay; a period of 188
    // would empty the FIFO.
    const int pop = std::min(std::max(config_.spkcacheUpdatePeriod, st.fifoLength - config_.fifoLen), st.fifoLength);
    const auto eSize = static_cast<std::ptrdiff_t>(pop * D);
    const auto pSize = static_cast<std::ptrdiff_t>(pop * N);
    // Copied out because the rows are still needed for the cache after they are erased from the
    // FIFO.
    std::vector<float> poppedPreds(st.fifoPreds->begin(), st.fifoPreds->begin() + pSize);
    // Must run before the erase below, since it reads the popped embeddings directly from the
    // FIFO's storage.
    foldSilence(st, std::span<const float>(st.fifo.data(), static_cast<std::size_t>(eSize)), poppedPreds, pop);
    st.spkcache.insert(st.spkcache.end(), st.fifo.begin(), st.fifo.begin() + eSize);
    st.fifo.erase(st.fifo.begin(), st.fifo.begin() + eSize);
    st.fifoPreds->erase(st.fifoPreds->begin(), st.fifoPreds->begin() + pSize);
    st.fifoLength -= pop;
    st.spkcacheLength += pop;
    if (st.spkcachePreds) st.spkcachePreds->insert(st.spkcachePreds->end(), poppedPreds.begin(), poppedPreds.end());
    if (st.spkcacheLength > config_.spkcacheLen) {
      // Until the first overflow the cache has no stored predictions, so they are taken from this
      // call's output, whose first S0 rows describe the old cache frames. Adding the popped rows
      // gives one row per cache frame, as compressSpeakerCache() requires.
      if (!st.spkcachePreds) {
        std::vector<float> p(preds.begin(), preds.begin() + N * S0);
        p.insert(p.end(), poppedPreds.begin(), poppedPreds.end());
        st.spkcachePreds = std::move(p);
      }
      compressSpeakerCache(st);
    }
  }
  return r;
}

// Averages the embeddings of silent frames over the whole stream without storing them; the result
// fills the silence slots of a compressed cache.
void SortformerStateUpdater::foldSilence(SortformerStreamingState& st, std::span<const float> embeddings,
                                         std::span<const float> predictions, int frames) const {
  const auto N = static_cast<std::size_t>(config_.numSpeakers);
  const auto D = static_cast<std::size_t>(config_.preEncoderDims);
  if (st.meanSilenceEmbedding.size() < D) st.meanSilenceEmbedding.resize(D, 0.0f);
  for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
    float sum = 0;
    for (std::size_t s = 0; s < N; ++s) sum += predictions[f * N + s];
    // Silence means the summed activity of all speakers is below the threshold. Written as a
    // negation, the test also skips a frame whose sum is NaN.
    if (!(sum < config_.silenceThreshold)) continue;
    const auto n = static_cast<float>(st.silenceFrameCount);
    // Running mean per dimension: a mean of 2 over 3 frames joined by a value of 6 becomes (2 * 3
    // + 6) / 4 = 3.
    for (std::size_t d = 0; d < D; ++d)
      st.meanSilenceEmbedding[d] = (st.meanSilenceEmbedding[d] * n + embeddings[f * D + d]) / (n + 1);
    ++st.silenceFrameCount;
  }
}

// Picks K cache slots from L frames and returns frame numbers grouped by speaker, in time order
// within each, with -1 for a slot to fill with mean silence. A frame can appear more than once
// when it is chosen for several speakers.
std::vector<int> speakerCacheSelection(std::span<const float> preds, int L, const SpeakerCacheCompression& c) {
  const int N = c.numSpeakers;
  const int K = c.spkcacheLen;
  const int S = c.silFramesPerSpk;
  const float tau = c.predScoreThreshold;

  // 1. Quotas.
  const int Q = K / N - S;
  // Q is a speaker's share of the cache less its silence slots: K 188, N 4 and S 3 give 47 - 3 =
  // 44. The rates scale it and the cast drops fractions, so a rate of 0.75 gives 33.
  const auto strong = static_cast<int>(c.strongBoostRate * static_cast<float>(Q));
  const auto weak = static_cast<int>(c.weakBoostRate * static_cast<float>(Q));
  const auto minPos = static_cast<int>(c.minPosScoresRate * static_cast<float>(Q));

  // 2. Scores.
  const auto celle = static_cast<std::size_t>(L) * static_cast<std::size_t>(N);
  std::vector<float> lq(celle), scores(celle);
  for (std::size_t i = 0; i < celle; ++i)
    lq[i] = std::log(1.0f - std::min(std::max(preds[i], 0.0f), 1.0f - tau));
  for (int f = 0; f < L; ++f) {
    float somma = 0;
    for (int s = 0; s < N; ++s) somma += lq[static_cast<std::size_t>(f * N + s)];
    for (int s = 0; s < N; ++s) {
      auto i = static_cast<std::size_t>(f * N + s);
      // The speaker's own lq cancels against its part of somma, leaving log(p) plus log(1 - p) of
      // the others plus ln 2. One voice at 0.9 with the others at 0 scores ln 1.8, about 0.59; a
      // second voice at 0.9 brings it to ln 0.18, about -1.71. Lone, confident speech therefore
      // ranks above overlap.
      scores[i] = std::log(std::max(preds[i], tau)) - lq[i] + kLn2 + somma;
    }
  }
  // 3. Low scores disabled.
  std::vector<int> positivi(static_cast<std::size_t>(N), 0);
  for (int f = 0; f < L; ++f)
    for (int s = 0; s < N; ++s) {
      auto i = static_cast<std::size_t>(f * N + s);
      if (preds[i] > 0.5f && scores[i] > 0) ++positivi[static_cast<std::size_t>(s)];
    }
  for (int f = 0; f < L; ++f)
    for (int s = 0; s < N; ++s) {
      auto i = static_cast<std::size_t>(f * N + s);
      // Frames where the speaker is not active are dropped outright, NaN included. Active frames
      // with a low score, typically overlap, go just when the speaker has at least minPos better
      // ones, so a rarely heard speaker keeps what little there is.
      if (!(preds[i] > 0.5f)) scores[i] = kMinusInf;
      else if (scores[i] <= 0 && positivi[static_cast<std::size_t>(s)] >= minPos) scores[i] = kMinusInf;
    }
  // 4. The newest frames favoured.
  for (int f = K; f < L; ++f)
    for (int s = 0; s < N; ++s) scores[static_cast<std::size_t>(f * N + s)] += c.scoresBoostLatest;
  // 5. Boosts, speaker by speaker.
  for (int s = 0; s < N; ++s) {
    // Lifts each speaker's best frames so that a talkative speaker cannot crowd the others out of
    // the cache.
    if (strong >= 1)
      for (int f : migliori(scores, L, N, s, std::min(L, strong)))
        scores[static_cast<std::size_t>(f * N + s)] += kTwoLn2;
    // Ranks again on the raised scores, so a frame picked in both passes gains 3 ln 2 in total.
    if (weak > 0)
      for (int f : migliori(scores, L, N, s, std::min(L, weak))) scores[static_cast<std::size_t>(f * N + s)] += kLn2;
  }
  // 6-7. Silence rows at +∞, then the K best entries in speaker-major order.
  const int righe = L + S;
  // One integer codes speaker and row: with L 200 and S 3 there are 203 rows per speaker, and t =
  // 410 means speaker 2, frame 4. Rows from L upwards are the silence slots, whose infinite score
  // puts them ahead of real frames.
  auto score = [&](int t) {
    int f = t % righe, s = t / righe;
    return f >= L ? kPlusInf : scores[static_cast<std::size_t>(f * N + s)];
  };
  std::vector<int> t(static_cast<std::size_t>(righe) * static_cast<std::size_t>(N));
  std::iota(t.begin(), t.end(), 0);
  const auto presi = std::min<std::size_t>(static_cast<std::size_t>(K), t.size());
  std::partial_sort(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(presi), t.end(), [&](int a, int b) {
    float x = score(a), y = score(b);
    return x != y ? x > y : a < b;
  });
  std::vector<int> indici(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(presi));
  // A disabled entry gets this far when fewer than K are enabled. It is replaced by maxIndex,
  // which must exceed every real index so that the sort below puts these slots last.
  for (auto& i : indici)
    if (score(i) == kMinusInf) i = c.maxIndex;
  indici.resize(static_cast<std::size_t>(K), c.maxIndex);
  std::sort(indici.begin(), indici.end());
  for (auto& i : indici) {
    // maxIndex is tested before the modulo, which would otherwise turn it into an arbitrary row.
    const int f = i == c.maxIndex ? L : i % righe;
    i = f >= L ? -1 : f;
  }
  return indici;
}

// Replaces a cache of L frames by exactly K. Without stored predictions there is nothing to rank
// by, and it returns with the cache unchanged.
void SortformerStateUpdater::compressSpeakerCache(SortformerStreamingState& st) const {
  if (!st.spkcachePreds) return;
  const int L = st.spkcacheLength;
  const int N = config_.numSpeakers;
  const int K = config_.spkcacheLen;
  const auto D = static_cast<std::size_t>(config_.preEncoderDims);
  const auto& preds = *st.spkcachePreds;
  // A row count that differs from L would pair scores with the wrong embeddings, so it is reported
  // rather than used.
  if (static_cast<long long>(preds.size()) != static_cast<long long>(L) * N)
    throw SortformerError::invalidState("speaker cache predictions do not match its " + std::to_string(L) + " frames");
  const auto scelti = speakerCacheSelection(
      preds, L,
      {N, K, config_.spkcacheSilFramesPerSpk, config_.maxIndex, config_.predScoreThreshold,
       config_.scoresBoostLatest, config_.strongBoostRate, config_.weakBoostRate, config_.minPosScoresRate});
  // 8-9. The new cache: kept frames, mean silence in disabled slots.
  std::vector<float> cache(static_cast<std::size_t>(K) * D, 0.0f);
  // Silence slots keep these zeros, meaning no speaker is active there.
  std::vector<float> cachePreds(static_cast<std::size_t>(K) * static_cast<std::size_t>(N), 0.0f);
  for (std::size_t j = 0; j < scelti.size(); ++j) {
    const int f = scelti[j];
    if (f < 0) {
      std::copy_n(st.meanSilenceEmbedding.begin(), D, cache.begin() + static_cast<std::ptrdiff_t>(j * D));
      continue;
    }
    piattaforma::calcolo::linalg::copy(1, D, st.spkcache.data() + static_cast<std::size_t>(f) * D, D, 1,
                                       cache.data() + j * D, D, 1);
    std::copy_n(preds.begin() + static_cast<std::ptrdiff_t>(f * N), N,
                cachePreds.begin() + static_cast<std::ptrdiff_t>(j * static_cast<std::size_t>(N)));
  }
  // The replacement waits until the copying is done, because preds refers to the vector that is
  // overwritten here.
  st.spkcache = std::move(cache);
  st.spkcachePreds = std::move(cachePreds);
  st.spkcacheLength = K;
}

}  // namespace sonetrakit

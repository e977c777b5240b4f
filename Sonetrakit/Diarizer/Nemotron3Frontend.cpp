/*
 * Cuts model input windows out of log-mel features, either while audio is still arriving or from a
 * finished recording. The streaming side turns buffered samples into mel frames, hands out a
 * window once its core and right context are there, and then drops what no later window needs.
 * Positions are absolute, in samples or mel frames since the start of the stream, and the buffers'
 * start offsets translate them into indices, so each trim must move its offset by the same amount.
 * The offline side walks the same core, left and right layout over features it already holds.
 */
#include "Sonetrakit/Diarizer/Nemotron3Frontend.hpp"

#include <algorithm>

#include "Sonetrakit/Diarizer/SortformerModels.hpp"

namespace sonetrakit {

namespace {

constexpr long long kPassoN3 = 160, kMetaN3 = 256, kFinestraN3 = 400;

std::size_t indiceN3F(long long v) { return static_cast<std::size_t>(v); }

}  // namespace

AudioMelSpectrogramOptions nemotron3MelOptions() {
  auto o = sortformerMelOptions();
  o.preemph = 0.0f;  // the streaming front end pre-emphasises across its pieces itself
  return o;
}

Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(Nemotron3Config c)
    : config(std::move(c)), mel(nemotron3MelOptions()) {}

void Nemotron3StreamingFrontend::append(const float* samples, std::size_t n) {
  audio.insert(audio.end(), samples, samples + n);
  samplesReceived += static_cast<long long>(n);
}

void Nemotron3StreamingFrontend::computeMelFrames(bool finishing) {
  const long long N = samplesReceived;
  long long E = 0;
  // Frame i spans samples 160 i - 256 up to 160 i + 256. Mid-stream a frame counts only when that
  // whole span has arrived: 16,000 samples give (16000 - 256) / 160 + 1 = 99. Finishing lets the
  // last spans run past the end, which gives (16000 + 112) / 160 + 1 = 101.
  if (finishing) E = N >= 1 ? (N + 2 * kMetaN3 - kFinestraN3) / kPassoN3 + 1 : 0;
  else E = N >= kMetaN3 ? (N - kMetaN3) / kPassoN3 + 1 : 0;
  if (melFramesComputed >= E) return;
  // g is negative for the first two frames (-256 and -96), so the buffer's zeros stand in for
  // samples before the stream; those after N stay zero as well.
  const long long g = kPassoN3 * melFramesComputed - kMetaN3;
  const long long l = kPassoN3 * (E - 1) + kMetaN3;
  std::vector<float> buffer(indiceN3F(l - g), 0.0f);
  // Pre-emphasis over the copied samples; the stream's first sample stays as it is.
  for (long long k = std::max(g, 0LL); k < std::min(N, l); ++k) {
    const float x = audio[indiceN3F(k - audioStart)];
    buffer[indiceN3F(k - g)] = k == 0 ? x : x - preemph * audio[indiceN3F(k - 1 - audioStart)];
  }
  auto r = mel.computeFlat(buffer.data(), buffer.size(), AudioMelPaddingMode::prePadded,
                           static_cast<int>(E - melFramesComputed), 0.0f);
  melCache.insert(melCache.end(), r.values.begin(),
                  r.values.begin() + static_cast<std::ptrdiff_t>((E - melFramesComputed) * config.melFeatures));
  melFramesComputed = E;
  // Keep from one sample before the next frame's span, for its pre-emphasis.
  const long long G = std::min(N, std::max(E * kPassoN3 - kMetaN3 - 1, 0LL));
  if (G > audioStart) {
    audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(G - audioStart));
    audioStart = G;
  }
}

std::optional<Nemotron3Chunk> Nemotron3StreamingFrontend::nextChunk(bool finishing) {
  computeMelFrames(finishing);
  const long long sub = config.subsamplingFactor;
  const long long lcMel = sub * config.chunkLeftContext, rcMel = sub * config.chunkRightContext;
  const long long coreMel = sub * config.chunkLen, capacityMel = config.chunkMelFrames();
  const long long H = melFramesComputed, S = nextCoreMel;
  long long coreEnd = S + coreMel;
  // On low the first window waits for 72 core and 32 context frames, 104 in all, which takes 103 ×
  // 160 + 256 = 16,736 samples. When finishing, a shorter core or right context is accepted, and
  // the loop ends once the core start reaches the last frame.
  if (!finishing && H < coreEnd + rcMel) return std::nullopt;
  if (finishing && S >= H) return std::nullopt;
  coreEnd = std::min(coreEnd, H);
  const long long right = std::min(H - coreEnd, rcMel);
  const long long left = std::min(S, lcMel);
  const long long start = S - left;
  const long long length = coreEnd + right - start;
  const auto B = static_cast<long long>(config.melFeatures);
  Nemotron3Chunk c;
  // The window has the model's fixed size; the part that short contexts or a short core leave free
  // stays zero, and length tells where the real frames end.
  c.features.assign(indiceN3F(capacityMel * B), 0.0f);
  std::copy_n(melCache.begin() + static_cast<std::ptrdiff_t>((start - melCacheStart) * B), indiceN3F(length * B),
              c.features.begin());
  c.length = static_cast<int>(length);
  c.left = static_cast<int>(left);
  c.right = static_cast<int>(right);
  nextCoreMel = coreEnd;
  // The next window reaches back at most lcMel frames before its core, so older ones can go.
  // Trimming has to come after the copy above, which may still need them.
  const long long keepFrom = coreEnd - lcMel;
  if (keepFrom > melCacheStart) {
    melCache.erase(melCache.begin(), melCache.begin() + static_cast<std::ptrdiff_t>((keepFrom - melCacheStart) * B));
    melCacheStart = keepFrom;
  }
  return c;
}

void Nemotron3StreamingFrontend::reset() {
  audio.clear();
  melCache.clear();
  audioStart = samplesReceived = melCacheStart = melFramesComputed = nextCoreMel = 0;
}

Nemotron3FeatureLoader::Nemotron3FeatureLoader(const Nemotron3Config& c, std::vector<float> seq, int length,
                                               int seqLength)
    : lcMel(c.subsamplingFactor * c.chunkLeftContext),
      rcMel(c.subsamplingFactor * c.chunkRightContext),
      coreMel(c.subsamplingFactor * c.chunkLen),
      melFeatures(c.melFeatures),
      capacityMel(c.chunkMelFrames()),
      featSeq(std::move(seq)),
      featLength(length),
      featSeqLength(std::max(seqLength, length)) {}

// The core start moves on by whole cores and the contexts overlap them. For 100 mel frames on low,
// the first window has core 0 to 72 with right context 28, the second core 72 to 100 with none,
// and the third call returns nullopt.
std::optional<Nemotron3Chunk> Nemotron3FeatureLoader::nextChunk() {
  if (startFeat >= featLength) return std::nullopt;
  const int end = std::min(featLength, startFeat + coreMel);
  const int left = std::min(startFeat, lcMel);
  const int right = std::min(featLength - end, rcMel);
  const int start = startFeat - left;
  const int sliceEnd = end + right;
  Nemotron3Chunk c;
  c.features.assign(indiceN3F(static_cast<long long>(capacityMel) * melFeatures), 0.0f);
  const auto n = std::min<long long>(sliceEnd - start, capacityMel) * melFeatures;
  std::copy_n(featSeq.begin() + static_cast<std::ptrdiff_t>(static_cast<long long>(start) * melFeatures), indiceN3F(n),
              c.features.begin());
  c.length = std::max(std::min(sliceEnd - start, featSeqLength - startFeat + left), 0);
  c.left = left;
  c.right = right;
  startFeat = end;
  return c;
}

}  // namespace sonetrakit

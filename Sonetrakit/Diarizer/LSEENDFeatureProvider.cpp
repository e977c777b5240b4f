/*
 * Turns samples into model input in two queued stages. audioQueue_ holds samples until whole
 * chunks with their context exist, computeFeaturesLocked makes normalised mel frames of them for
 * melQueue_, and nextChunk copies one block from there into input_. The queues, the running mean
 * and the mask position describe one point in the stream, so snapshot, restore and reset handle
 * them together under lock_. At the end of a recording flush must run before the last nextChunk
 * calls, or the final frames stay queued.
 */
#include "Sonetrakit/Diarizer/LSEENDFeatureProvider.hpp"

#include <fmt/format.h>

namespace sonetrakit {

namespace {

// Smallest power of two not below n, and at least 1: 400 gives 512.
int potenzaDiDue(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

AudioMelSpectrogramOptions opzioni(const LSEENDMetadata& m) {
  AudioMelSpectrogramOptions o;
  o.sampleRate = m.sampleRate;
  o.nFFT = potenzaDiDue(m.winLength);
  o.hopLength = m.hopLength;
  o.winLength = m.winLength;
  o.windowPeriodic = true;
  o.nMels = m.nMels;
  o.preemph = 0;
  o.logFloor = 1e-10f;
  o.logFloorMode = AudioMelLogFloorMode::clamped;
  o.padTo = 1;
  return o;
}

}  // namespace

StreamingChunkQueue::StreamingChunkQueue(int s, int c, int l, int r)
    : stride(s),
      contextFloats((l + r) * s),
      chunkFloats(c * s),
      paddedChunkFloats(c * s + (l + r) * s),
      leftContextFloats(l * s) {
  buffer.reserve(2 * static_cast<std::size_t>(paddedChunkFloats));
  // Zeros serve as left context for the first item, which has nothing before it.
  buffer.assign(static_cast<std::size_t>(leftContextFloats), 0.0f);
}

// With chunkFloats 100 and a context of 30, 230 unread floats give 2 chunks and 229 give 1. The
// signed type lets a short queue fall below zero and clamp to 0.
int StreamingChunkQueue::availableChunks() const {
  const auto u = static_cast<long long>(unread());
  return chunkFloats > 0 ? static_cast<int>(std::max(0LL, (u - neededContextFloats()) / chunkFloats)) : 0;
}

void StreamingChunkQueue::makeRoom(std::size_t more) {
  // Consumed floats go only when an append would outgrow the storage.
  if (buffer.size() + more > buffer.capacity()) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
  }
}

void StreamingChunkQueue::append(std::span<const float> v) {
  makeRoom(v.size());
  buffer.insert(buffer.end(), v.begin(), v.end());
}

void StreamingChunkQueue::append(std::size_t n, float value) {
  makeRoom(n);
  buffer.insert(buffer.end(), n, value);
}

std::optional<std::span<const float>> StreamingChunkQueue::popChunk() {
  if (!hasChunk()) return std::nullopt;
  std::span<const float> b(buffer.data() + head, static_cast<std::size_t>(paddedChunkFloats));
  // Moves past the chunk but not its context, so consecutive blocks overlap: with 100 and 30,
  // floats 0 to 129, then 100 to 229.
  head += static_cast<std::size_t>(chunkFloats);
  return b;
}

// Joins the waiting chunks into one block with the context counted once, 230 floats for 2 chunks
// of 100 with 30 of context, so the overlap is not computed twice.
std::optional<std::span<const float>> StreamingChunkQueue::popAllChunks() {
  if (!hasChunk()) return std::nullopt;
  const auto k = static_cast<long long>(availableChunks());
  std::span<const float> b(buffer.data() + head, static_cast<std::size_t>(k * chunkFloats + contextFloats));
  head += static_cast<std::size_t>(k * chunkFloats);
  return b;
}

void StreamingChunkQueue::reset() {
  head = 0;
  buffer.clear();
  buffer.insert(buffer.end(), static_cast<std::size_t>(leftContextFloats), 0.0f);
}

LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& m, std::optional<Snapshot> snapshot)
    : melSpectrogram_(opzioni(m)),
      converter_(static_cast<double>(m.sampleRate), false),
      input_(m, snapshot ? std::optional<LSEENDState>(snapshot->state) : std::nullopt),
      cmnMean_(static_cast<std::size_t>(m.nMels), 0.0f),
      chunkFrames_(m.chunkSize),
      nMels_(m.nMels),
      nFFT_(potenzaDiDue(m.winLength)) {
  // Sized so that a block holds one full FFT window per hop of the chunk: with nFFT 512 and hop
  // 160 the context is 256 + 96 = 352, and chunk + 352 samples fit exactly chunk / 160 windows.
  audioQueue_ = StreamingChunkQueue(1, m.hopLength * m.subsampling * m.chunkSize, nFFT_ / 2, nFFT_ / 2 - m.hopLength);
  // Covers chunkSize centres spaced subsampling frames apart, each with contextSize frames on both
  // sides. For chunkSize 10, subsampling 10 and contextSize 7 that is 9 * 10 + 15 = 105 frames,
  // which is 100 plus a context of 7 - 2.
  melQueue_ =
      StreamingChunkQueue(m.nMels, m.chunkSize * m.subsampling, m.contextSize, m.contextSize - m.subsampling + 1);
  decoderMask_.assign(static_cast<std::size_t>(m.convDelay), 0.0f);
  decoderMask_.insert(decoderMask_.end(), static_cast<std::size_t>(m.chunkSize), 1.0f);
  flushSampleCount_ = m.hopLength * (m.convDelay * m.subsampling + m.contextSize) + nFFT_ / 2;
  if (snapshot) {
    melQueue_ = snapshot->melQueue;
    audioQueue_ = snapshot->audioQueue;
    cmnMean_ = snapshot->cmnMean;
    cmnCount_ = snapshot->cmnCount;
    decoderMaskEnd_ = snapshot->decoderMaskEnd;
  }
}

int LSEENDFeatureProvider::availableChunks() const {
  std::lock_guard g(lock_);
  return melQueue_.availableChunks();
}

void LSEENDFeatureProvider::addAudio(std::span<const float> samples, std::optional<double> rate, bool compute) {
  std::lock_guard g(lock_);
  if (rate) {
    auto v = converter_.resample(std::vector<float>(samples.begin(), samples.end()), *rate);
    audioQueue_.append(v);
  } else {
    audioQueue_.append(samples);
  }
  if (compute) computeFeaturesLocked();
}

std::int64_t LSEENDFeatureProvider::addAudioFile(const std::filesystem::path& file) {
  auto v = converter_.resampleAudioFile(file);
  std::lock_guard g(lock_);
  audioQueue_.append(v);
  computeFeaturesLocked();
  return static_cast<std::int64_t>(v.size());
}

void LSEENDFeatureProvider::flush(bool compute) {
  std::lock_guard g(lock_);
  audioQueue_.append(static_cast<std::size_t>(flushSampleCount_), 0.0f);
  const auto u = static_cast<long long>(audioQueue_.unread());
  const long long c = audioQueue_.chunkFloats;
  // r is the part beyond whole chunks: with c 1000, a context of 352 and 2852 unread it is 500, so
  // 500 zeros follow. The outer % c below adds nothing when r is 0.
  const long long r = std::max(0LL, u - audioQueue_.neededContextFloats()) % c;
  audioQueue_.append(static_cast<std::size_t>((c - r) % c), 0.0f);
  if (compute) computeFeaturesLocked();
}

// The caller must hold lock_, which is not recursive.
void LSEENDFeatureProvider::computeFeaturesLocked() {
  auto blocco = audioQueue_.popAllChunks();
  if (!blocco) return;
  auto r =
      melSpectrogram_.computeFlat(blocco->data(), blocco->size(), AudioMelPaddingMode::prePadded, std::nullopt, 0.0f);
  auto& v = r.values;
  v.resize(static_cast<std::size_t>(r.frames) * static_cast<std::size_t>(nMels_));
  for (auto& x : v) x *= kLog10Scale;
  for (int t = 0; t < r.frames; ++t) {
    ++cmnCount_;
    const float w = 1.0f / static_cast<float>(cmnCount_);
    float* fr = v.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(nMels_);
    for (int j = 0; j < nMels_; ++j) {
      // The mean takes in the current frame before it is subtracted, so the first frame of a
      // session becomes zeros; a band reading 4 and then 6 yields 0 and then 1.
      cmnMean_[static_cast<std::size_t>(j)] += w * (fr[j] - cmnMean_[static_cast<std::size_t>(j)]);
      fr[j] -= cmnMean_[static_cast<std::size_t>(j)];
    }
  }
  melQueue_.append(v);
}

LSEENDInput* LSEENDFeatureProvider::nextChunk() {
  std::lock_guard g(lock_);
  computeFeaturesLocked();
  auto blocco = melQueue_.popChunk();
  if (!blocco) return nullptr;
  const int conta = static_cast<int>(decoderMask_.size());
  // With convDelay 6 and chunkFrames_ 4 the mask has 10 entries: successive windows are 0000, 0011
  // and 1111, warm is 4, 2 and 0, and end then stays at 10.
  const int end = std::min(conta, decoderMaskEnd_ + chunkFrames_);
  decoderMaskEnd_ = end;
  std::span<const float> finestra(decoderMask_.data() + (end - chunkFrames_), static_cast<std::size_t>(chunkFrames_));
  const int warm = std::min(chunkFrames_, conta - end);
  input_.update(*blocco, finestra, warm);
  return &input_;
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::snapshot() const {
  std::lock_guard g(lock_);
  // The model state needs a deep copy because predict writes the new state into the same arrays.
  return {input_.state().copy(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

void LSEENDFeatureProvider::restore(const Snapshot& s, bool keepModelState) {
  std::lock_guard g(lock_);
  if (!keepModelState) input_.setState(s.state);
  melQueue_ = s.melQueue;
  audioQueue_ = s.audioQueue;
  cmnMean_ = s.cmnMean;
  cmnCount_ = s.cmnCount;
  decoderMaskEnd_ = s.decoderMaskEnd;
}

void LSEENDFeatureProvider::reset() {
  std::lock_guard g(lock_);
  std::fill(cmnMean_.begin(), cmnMean_.end(), 0.0f);
  cmnCount_ = 0;
  decoderMaskEnd_ = 0;
  melQueue_.reset();
  audioQueue_.reset();
  input_.resetState();
}

}  // namespace sonetrakit

/*
 * Turns samples into log-mel values along two paths that share the window, the filterbank and the
 * logarithm. The flat path pads and pre-emphasises the whole signal once, then cuts, windows,
 * transforms and weights it frame by frame in the reused members frame_ and powerSpec_. The nested
 * path works on the raw signal with buffers of its own and the full filterbank rows. The
 * constructor checks the options and prepares the tables that both paths read.
 */
#include "Sonetrakit/Audio/AudioMelSpectrogram.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Piattaforma/Calcolo/Finestre.hpp"

namespace sonetrakit {

namespace {

// Slaney's mel scale with the single-precision constants of the reference.
float melFromHz(float f) {
  // Linear up to 1000 Hz and logarithmic above, the pieces meeting near 15 mel: 500 Hz gives 7.5
  // mel, 2000 Hz gives ln(2) / 0.068751775 + 15, about 25.08.
  if (f < 1000.0f) return f / 66.666664f;
  return std::log(f / 1000.0f) / 0.068751775f + 15.000001f;
}
float melToHz(float m) {
  // Exact inverse branches of melFromHz, so the switch must stay at the same 15.000001 used there.
  if (m >= 15.000001f) return 1000.0f * std::exp((m - 15.000001f) * 0.068751775f);
  return m * 66.666664f;
}

// Runs while o_ is being initialised. Since o_ is declared before fft_, bad sizes throw before a
// DFT is set up from them.
AudioMelSpectrogram::Options melChecked(AudioMelSpectrogram::Options o) {
  if (o.nFFT < 1 || o.nMels < 1 || o.hopLength < 1 || o.winLength < 0 || o.winLength > o.nFFT || o.sampleRate < 1)
    throw std::invalid_argument("log-mel: invalid sizes");
  // computeFlat divides by padTo, so it must be at least 1.
  o.padTo = std::max(o.padTo, 1);
  if (o.hannWindow && o.hannWindow->size() != static_cast<std::size_t>(o.winLength))
    throw std::invalid_argument("log-mel: window of the wrong size");
  if (o.melFilterbankFlat &&
      o.melFilterbankFlat->size() != static_cast<std::size_t>(o.nMels) * static_cast<std::size_t>(o.nFFT / 2 + 1))
    throw std::invalid_argument("log-mel: filterbank of the wrong size");
  return o;
}

}  // namespace

AudioMelSpectrogram::AudioMelSpectrogram(Options options)
    : o_(melChecked(std::move(options))), fft_(static_cast<std::size_t>(o_.nFFT)) {
  // A window or filterbank given in the options wins over the computed one; its size has been
  // checked by then.
  hann_ = o_.hannWindow ? *o_.hannWindow : hannWindow(o_.winLength, o_.windowPeriodic);
  const std::size_t bins = static_cast<std::size_t>(o_.nFFT / 2 + 1);
  if (o_.melFilterbankFlat) flat_ = *o_.melFilterbankFlat;
  else {
    auto rows = melFilterbank(o_.nFFT, o_.nMels, o_.sampleRate, 0.0f, fMax());
    flat_.reserve(static_cast<std::size_t>(o_.nMels) * bins);
    for (auto& r : rows) flat_.insert(flat_.end(), r.begin(), r.end());
  }
  // hann_ and flat_ now hold the tables, so the copies inside the options are released.
  o_.hannWindow.reset();
  o_.melFilterbankFlat.reset();
  // Finds the span of non-zero weights in each row. A row of zeros only ends with first equal to
  // last, and its sum is then simply 0.
  bands_.resize(static_cast<std::size_t>(o_.nMels));
  for (std::size_t m = 0; m < bands_.size(); ++m) {
    const float* row = flat_.data() + m * bins;
    int first = 0, last = static_cast<int>(bins);
    while (first < last && row[first] == 0.0f) ++first;
    while (last > first && row[last - 1] == 0.0f) --last;
    bands_[m] = {first, last};
  }
  frame_.assign(static_cast<std::size_t>(o_.nFFT), 0.0f);
  powerSpec_.assign(bins, 0.0f);
}

std::vector<float> AudioMelSpectrogram::hannWindow(int n, bool periodic) {
  return piattaforma::calcolo::finestraHann(static_cast<std::size_t>(std::max(n, 0)), periodic);
}

std::vector<std::vector<float>> AudioMelSpectrogram::melFilterbank(int nFFT, int nMels, int sampleRate, float fMin,
                                                                  float fMax) {
  // nMels + 2 points are spaced evenly in mel and turned back into Hz. Band i rises from point i
  // to point i + 1 and falls to point i + 2, so neighbouring bands overlap.
  const int bins = nFFT / 2 + 1;
  const float melMin = melFromHz(fMin), melMax = melFromHz(fMax);
  std::vector<float> hz(static_cast<std::size_t>(nMels + 2));
  for (int i = 0; i < nMels + 2; ++i)
    hz[static_cast<std::size_t>(i)] =
        melToHz(melMin + static_cast<float>(i) * (melMax - melMin) / static_cast<float>(nMels + 1));
  std::vector<float> bin(static_cast<std::size_t>(bins));
  // Frequency of each DFT bin: at 16000 Hz and 512 points the step is 31.25 Hz, so bin 32 is 1000
  // Hz.
  for (int k = 0; k < bins; ++k)
    bin[static_cast<std::size_t>(k)] = static_cast<float>(k) * static_cast<float>(sampleRate) / static_cast<float>(nFFT);
  std::vector<std::vector<float>> w(static_cast<std::size_t>(nMels), std::vector<float>(static_cast<std::size_t>(bins)));
  for (std::size_t i = 0; i < static_cast<std::size_t>(nMels); ++i) {
    const float left = hz[i], centre = hz[i + 1], right = hz[i + 2];
    // Gives each triangle unit area over Hz. With edges 100 and 300 and centre 200 the scale is
    // 0.01, and a bin at 150 Hz weighs 50 * 0.01 / 100 = 0.005.
    const float scale = 2.0f / (right - left);
    for (std::size_t k = 0; k < static_cast<std::size_t>(bins); ++k) {
      const float b = bin[k];
      if (left <= b && b < centre) w[i][k] = (b - left) * scale / (centre - left);
      else if (centre <= b && b <= right) w[i][k] = (right - b) * scale / (right - centre);
    }
  }
  return w;
}

float AudioMelSpectrogram::logOf(float v) const {
  // Both modes keep the argument above zero for silent bands when the floor is positive. With the
  // default floor of 2^-24, zero power gives about -16.64 either way.
  if (o_.logFloorMode == LogFloorMode::additive) return std::log(v + o_.logFloor);
  return std::log(v <= o_.logFloor ? o_.logFloor : v);
}

void AudioMelSpectrogram::computePowerSpectrum() { fft_.potenza(frame_.data(), powerSpec_.data()); }

void AudioMelSpectrogram::melOfPower(float* out) {
  const std::size_t bins = powerSpec_.size();
  for (std::size_t m = 0; m < bands_.size(); ++m) {
    const float* row = flat_.data() + m * bins;
    float s = 0.0f;
    for (int k = bands_[m].first; k < bands_[m].second; ++k) s += row[k] * powerSpec_[static_cast<std::size_t>(k)];
    out[m] = logOf(s);
  }
}

std::vector<float> AudioMelSpectrogram::preparedSignal(const float* x, std::size_t n, PaddingMode mode,
                                                       float prev) const {
  // Centre mode puts nFFT / 2 zeros on each side, so frame 0 is centred on the first sample.
  const std::size_t pad = mode == PaddingMode::center ? static_cast<std::size_t>(o_.nFFT / 2) : 0;
  std::vector<float> s(n + 2 * pad, 0.0f);
  if (n == 0) return s;
  if (o_.preemph != 0.0f) {
    // Each value is the sample less preemph times the one before it; prev serves the first, which
    // lets consecutive chunks join without a step. With 0.97, prev 0 and input 1, 1 the result is
    // 1, 0.03. The padding itself is not filtered.
    s[pad] = x[0] - o_.preemph * prev;
    for (std::size_t i = 1; i < n; ++i) s[pad + i] = x[i] - o_.preemph * x[i - 1];
  } else {
    std::copy(x, x + n, s.begin() + static_cast<long>(pad));
  }
  return s;
}

std::pair<long, long> AudioMelSpectrogram::frameSpan(long f, std::size_t preparedLength) const {
  // The window sits in the middle of the DFT frame. With 512, 400 and 160, frame 2 starts at 2 *
  // 160 + 56 = 376. The count shrinks near the end of the signal and is zero or negative beyond
  // it, in which case the frame reads nothing.
  const long start = f * o_.hopLength + (o_.nFFT - o_.winLength) / 2;
  return {start, std::min<long>(static_cast<long>(preparedLength) - start, o_.winLength)};
}

void AudioMelSpectrogram::frameOfPrepared(const std::vector<float>& s, long f, float* out) {
  // The margins beside the window and the unread end of a short frame are not written below, so
  // without this they would keep samples of the previous frame.
  std::fill(frame_.begin(), frame_.end(), 0.0f);
  const long off = (o_.nFFT - o_.winLength) / 2;
  const auto [start, k] = frameSpan(f, s.size());
  for (long j = 0; j < k; ++j)
    frame_[static_cast<std::size_t>(off + j)] = s[static_cast<std::size_t>(start + j)] * hann_[static_cast<std::size_t>(j)];
  computePowerSpectrum();
  melOfPower(out);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlat(const float* x, std::size_t n, PaddingMode mode,
                                                                 std::optional<int> frameCount, float prev) {
  // A frame count from the caller is taken as it is. Frames it asks for beyond the signal are
  // computed as silence and hold the log floor, unlike the padding frames, which stay 0.
  const long F = frameCount ? *frameCount : derivedFrames(n, mode);
  const std::size_t bands = static_cast<std::size_t>(o_.nMels);
  // Nothing to compute yields a single column of zeros with frames 0 and paddedFrames 1, so values
  // is not empty.
  if (F <= 0 || n == 0) return {std::vector<float>(bands, 0.0f), 0, 1};
  // Rounds up to a multiple of padTo: 101 frames with padTo 16 give 16 * (116 / 16) = 112.
  const long P = o_.padTo * ((F + o_.padTo - 1) / o_.padTo);
  const auto s = preparedSignal(x, n, mode, prev);
  FlatResult r{std::vector<float>(bands * static_cast<std::size_t>(P), 0.0f), static_cast<int>(F), static_cast<int>(P)};
  for (long f = 0; f < F; ++f) frameOfPrepared(s, f, r.values.data() + static_cast<std::size_t>(f) * bands);
  return r;
}

long AudioMelSpectrogram::derivedFrames(std::size_t n, PaddingMode mode) const {
  const long nl = static_cast<long>(n);
  // For 16000 samples with the default sizes, centre mode gives 16112 / 160 + 1 = 101 frames and
  // pre-padded mode 15488 / 160 + 1 = 97. Division truncates toward zero, so 400 pre-padded
  // samples still give one frame.
  return mode == PaddingMode::center ? (nl + 2 * (o_.nFFT / 2) - o_.winLength) / o_.hopLength + 1
                                     : std::max<long>((nl - o_.nFFT) / o_.hopLength + 1, 0);
}

AudioMelSpectrogram::FlatResult AudioMelSpectrogram::computeFlatMelMajor(const std::vector<float>& samples,
                                                                         float previousSample) {
  auto fm = computeFlat(samples, PaddingMode::center, std::nullopt, previousSample);
  FlatResult r{std::vector<float>(fm.values.size(), 0.0f), fm.frames, fm.paddedFrames};
  const std::size_t bands = static_cast<std::size_t>(o_.nMels), P = static_cast<std::size_t>(fm.paddedFrames);
  // Transposes all the padded frames too, so the row stride is P and not the number of real
  // frames.
  for (std::size_t f = 0; f < P; ++f)
    for (std::size_t m = 0; m < bands; ++m) r.values[m * P + f] = fm.values[f * bands + m];
  return r;
}

std::vector<float> AudioMelSpectrogram::powerSpectrumOfFrame(const std::vector<float>& frame) {
  // A shorter frame is filled up with zeros and a longer one is cut to nFFT. No window is applied;
  // the caller has to do that first.
  std::vector<float> in(static_cast<std::size_t>(o_.nFFT), 0.0f);
  std::copy_n(frame.begin(), std::min(frame.size(), in.size()), in.begin());
  std::vector<float> p(static_cast<std::size_t>(o_.nFFT / 2 + 1));
  fft_.potenza(in.data(), p.data());
  return p;
}

std::vector<float> AudioMelSpectrogram::applyFilterbank(const std::vector<float>& power) const {
  const std::size_t bins = static_cast<std::size_t>(o_.nFFT / 2 + 1);
  // Bins missing from a short spectrum count as zero and extra ones are ignored. The result is
  // linear; the logarithm is left to the caller.
  const std::size_t k = std::min(bins, power.size());
  std::vector<float> mel(static_cast<std::size_t>(o_.nMels), 0.0f);
  for (std::size_t m = 0; m < mel.size(); ++m) {
    float s = 0.0f;
    for (std::size_t i = 0; i < k; ++i) s += flat_[m * bins + i] * power[i];
    mel[m] = s;
  }
  return mel;
}

AudioMelSpectrogram::NestedResult AudioMelSpectrogram::computeNested(const std::vector<float>& x) {
  const long n = static_cast<long>(x.size());
  // Truncating division again: 300 samples give (300 - 400) / 160 + 1 = 1 frame, so the loop below
  // also has to stop at n. With 240 samples the count is 0 and the result is empty.
  const long F = (n - o_.winLength) / o_.hopLength + 1;
  if (F <= 0) return {};
  NestedResult r;
  r.frames = static_cast<int>(F);
  r.features.assign(1, std::vector<std::vector<float>>(static_cast<std::size_t>(o_.nMels),
                                                      std::vector<float>(static_cast<std::size_t>(F))));
  for (long f = 0; f < F; ++f) {
    std::vector<float> buffer(static_cast<std::size_t>(o_.nFFT), 0.0f);
    for (long j = 0; j < o_.winLength && f * o_.hopLength + j < n; ++j)
      buffer[static_cast<std::size_t>(j)] =
          x[static_cast<std::size_t>(f * o_.hopLength + j)] * hann_[static_cast<std::size_t>(j)];
    const auto mel = applyFilterbank(powerSpectrumOfFrame(buffer));
    for (std::size_t m = 0; m < mel.size(); ++m) r.features[0][m][static_cast<std::size_t>(f)] = logOf(mel[m]);
  }
  return r;
}

}  // namespace sonetrakit

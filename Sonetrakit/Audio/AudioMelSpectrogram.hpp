#pragma once
// Log-mel features of 16 kHz mono audio: Hann-windowed frames, the power spectrum
// of a real DFT, a Slaney-scale triangular filterbank with area normalisation and
// a natural logarithm over a small floor. Window, filterbank and DFT plan are
// made once; the work buffers are reused, so one caller at a time.
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Piattaforma/Calcolo/Fft.hpp"

namespace sonetrakit {

enum class AudioMelPaddingMode { center, prePadded };
enum class AudioMelLogFloorMode { additive, clamped };

struct AudioMelSpectrogramOptions {
  int sampleRate = 16000;
  int nMels = 128;
  int nFFT = 512;
  int hopLength = 160;
  int winLength = 400;
  int padTo = 1;
  float preemph = 0.97f;
  float logFloor = 5.9604645e-8f;  // 2^-24
  AudioMelLogFloorMode logFloorMode = AudioMelLogFloorMode::additive;
  bool windowPeriodic = false;
  std::optional<std::vector<float>> hannWindow;          // exactly winLength values
  std::optional<std::vector<float>> melFilterbankFlat;   // exactly nMels x (nFFT/2 + 1)
};

class AudioMelSpectrogram {
 public:
  using PaddingMode = AudioMelPaddingMode;
  using LogFloorMode = AudioMelLogFloorMode;
  using Options = AudioMelSpectrogramOptions;
  static constexpr float defaultPreemphasis = 0.97f;

  struct FlatResult {
    std::vector<float> values;
    int frames = 0;
    int paddedFrames = 0;
  };
  struct NestedResult {
    std::vector<std::vector<std::vector<float>>> features;  // [1][nMels][frames]
    int frames = 0;
  };

  // Throws std::invalid_argument for sizes it cannot work with (a window longer
  // than the DFT, a given window or filterbank of the wrong size, no bands).
  explicit AudioMelSpectrogram(Options options = {});

  static std::vector<float> hannWindow(int n, bool periodic);
  static std::vector<std::vector<float>> melFilterbank(int nFFT, int nMels, int sampleRate, float fMin, float fMax);

  // Values frame-major (frame f, band m at f x nMels + m); frames past `frameCount`
  // up to the multiple of padTo stay 0. `previousSample` is the sample before the
  // first, for pre-emphasis across chunks.
  FlatResult computeFlat(const float* samples, std::size_t n, PaddingMode mode = PaddingMode::center,
                         std::optional<int> frameCount = std::nullopt, float previousSample = 0.0f);
  FlatResult computeFlat(const std::vector<float>& samples, PaddingMode mode = PaddingMode::center,
                         std::optional<int> frameCount = std::nullopt, float previousSample = 0.0f) {
    return computeFlat(samples.data(), samples.size(), mode, frameCount, previousSample);
  }
  FlatResult computeFlatCentered(const std::vector<float>& samples, float previousSample = 0.0f) {
    return computeFlat(samples, PaddingMode::center, std::nullopt, previousSample);
  }
  // What computeFlat is made of, for a caller that keeps frames across calls:
  // the pre-emphasised, padded signal the frames are cut from; where frame f
  // starts in it and how many of its values the frame reads; and frame f's
  // nMels values from it.
  std::vector<float> preparedSignal(const float* samples, std::size_t n, PaddingMode mode,
                                    float previousSample) const;
  std::pair<long, long> frameSpan(long f, std::size_t preparedLength) const;
  void frameOfPrepared(const std::vector<float>& prepared, long f, float* out);
  // Mel-major: band m, frame f at m x paddedFrames + f.
  FlatResult computeFlatMelMajor(const std::vector<float>& samples, float previousSample = 0.0f);
  // Plain per-frame path: no padding, no pre-emphasis, the window at the frame's start.
  NestedResult computeNested(const std::vector<float>& samples);
  std::vector<float> powerSpectrumOfFrame(const std::vector<float>& frame);
  std::vector<float> applyFilterbank(const std::vector<float>& powerSpectrum) const;

  int sampleRate() const { return o_.sampleRate; }
  int nFFT() const { return o_.nFFT; }
  int hopLength() const { return o_.hopLength; }
  int winLength() const { return o_.winLength; }
  int nMels() const { return o_.nMels; }
  int padTo() const { return o_.padTo; }
  float fMin() const { return 0.0f; }
  float fMax() const { return static_cast<float>(o_.sampleRate) * 0.5f; }
  float preemph() const { return o_.preemph; }
  float logFloor() const { return o_.logFloor; }
  LogFloorMode logFloorMode() const { return o_.logFloorMode; }
  const std::vector<float>& window() const { return hann_; }
  const std::vector<float>& melFilterbankFlat() const { return flat_; }

 private:
  float logOf(float v) const;
  long derivedFrames(std::size_t n, PaddingMode mode) const;
  void computePowerSpectrum();
  void melOfPower(float* out);

  Options o_;
  std::vector<float> hann_;
  std::vector<float> flat_;
  // Per band, the first and one-past-last non-zero weight: the product skips the zeros.
  std::vector<std::pair<int, int>> bands_;
  piattaforma::calcolo::FftReale fft_;
  std::vector<float> frame_, powerSpec_;
};

}  // namespace sonetrakit

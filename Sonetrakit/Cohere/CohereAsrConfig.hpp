#pragma once
// The Cohere recogniser's fixed vocabulary: audio and model geometry, the mel
// settings, the special token ids, its 14 languages and the decoder prompt; its
// error type; and its log-mel front end with per-band normalisation.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Errore.hpp"


namespace sonetrakit {

struct CohereMelConfig;

namespace CohereAsrConfig {
inline constexpr int sampleRate = 16000;
inline constexpr float maxAudioSeconds = 35.0f;
inline constexpr int maxSamples = 560000;
inline constexpr float overlapSeconds = 5.0f;
inline constexpr float strideSeconds = maxAudioSeconds - overlapSeconds;
inline constexpr int vocabSize = 16384;
inline constexpr int encoderDim = 1280;
inline constexpr int decoderHidden = 1024;
inline constexpr int encoderLayers = 48;
inline constexpr int decoderLayers = 8;
inline constexpr int decoderHeads = 8;
inline constexpr int headDim = 128;
inline constexpr int maxTargetLength = 108;

namespace MelSpec {
inline constexpr int nMels = 128;
inline constexpr int nFFT = 512;
inline constexpr int hopLength = 160;
inline constexpr int featureSize = 128;
inline constexpr float fMin = 0.0f;
inline constexpr float fMax = 8000.0f;
inline constexpr float preemph = 0.97f;
// The model's front end beyond the values above, which nothing else fixes: a
// 25 ms window (400 samples, so the 512-point FFT), power spectrum, a log guard
// of 2^-24 (the smallest normal half, so silence stays finite in the encoder's
// half-precision input) and 1e-5 added to each band's deviation. The reference
// in tools/oro_cohere_mel.py uses the same four values.
inline constexpr int winLength = 400;
inline constexpr float magPower = 2.0f;
inline constexpr float logZeroGuard = 5.9604645e-08f;
inline constexpr float cmvnEpsilon = 1e-5f;
}  // namespace MelSpec

namespace SpecialTokens {
inline constexpr int reserved0 = 0;
inline constexpr int reserved1 = 1;
inline constexpr int reserved2 = 2;
inline constexpr int endOfSequence = 3;
inline constexpr int promptTag4 = 4;
inline constexpr int promptTag7 = 7;
inline constexpr int promptTag16 = 16;
inline constexpr int promptTag5 = 5;
inline constexpr int promptTag9 = 9;
inline constexpr int promptTag11 = 11;
inline constexpr int promptTag13 = 13;
inline constexpr int startOfPrompt = 13764;
}  // namespace SpecialTokens

enum class Language { english, french, german, spanish, italian, portuguese, dutch, polish, greek, arabic, japanese,
                      chinese, vietnamese, korean };
inline constexpr std::array<Language, 14> allLanguages = {
    Language::english, Language::french,   Language::german,   Language::spanish,    Language::italian,
    Language::portuguese, Language::dutch, Language::polish,   Language::greek,      Language::arabic,
    Language::japanese, Language::chinese, Language::vietnamese, Language::korean};
std::string_view rawValue(Language l);
// Exactly the 14 lower-case codes; nothing for any other string.
std::optional<Language> languageFromRawValue(std::string_view code);
std::string_view displayName(Language l);
int tokenId(Language l);

inline constexpr int promptLength = 10;
std::array<int, promptLength> decoderPrompt(Language language);

// The model's whole front-end configuration (MelSpec and the four values above).
CohereMelConfig melConfig();
}  // namespace CohereAsrConfig

class CohereAsrError : public fondamenta::Errore {
 public:
  enum class Kind { modelNotFound, encodingFailed, decodingFailed, invalidInput, generationFailed };
  CohereAsrError(Kind kind, std::string payload);
  static CohereAsrError modelNotFound(std::string s) { return {Kind::modelNotFound, std::move(s)}; }
  static CohereAsrError encodingFailed(std::string s) { return {Kind::encodingFailed, std::move(s)}; }
  static CohereAsrError decodingFailed(std::string s) { return {Kind::decodingFailed, std::move(s)}; }
  static CohereAsrError invalidInput(std::string s) { return {Kind::invalidInput, std::move(s)}; }
  static CohereAsrError generationFailed(std::string s) { return {Kind::generationFailed, std::move(s)}; }
  Kind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }

 private:
  Kind kind_;
  std::string payload_;
};

struct CohereMelConfig {
  int sampleRate;
  int winLength;
  int hopLength;  // > 0
  int nMels;
  float fMin;
  float fMax;
  float preemph;       // 0 turns pre-emphasis off
  float magPower;      // exponent of each FFT magnitude (2 gives power)
  float logZeroGuard;  // added before the natural logarithm
  float cmvnEpsilon;   // added to each band's deviation
};

// Immutable after construction; compute() uses its own buffers, so one instance
// serves any number of threads. Needs hopLength > 0 and winLength >= 2.
class CohereMelSpectrogram {
 public:
  using Config = CohereMelConfig;
  struct Output {
    std::vector<std::vector<float>> mel;  // nMels rows, one value per frame
    int validFrames = 0;
  };

  explicit CohereMelSpectrogram(Config config);
  ~CohereMelSpectrogram();
  CohereMelSpectrogram(const CohereMelSpectrogram&) = delete;
  CohereMelSpectrogram& operator=(const CohereMelSpectrogram&) = delete;

  const Config& config() const { return config_; }
  int nFFT() const { return nFFT_; }
  const std::vector<float>& paddedWindow() const { return paddedWindow_; }
  const std::vector<std::vector<float>>& melFilter() const { return melFilter_; }

  Output compute(const std::vector<float>& audio) const;
  int frameCount(int samples) const;

  static std::pair<std::vector<std::vector<float>>, int> padOrTrim(std::vector<std::vector<float>> mel,
                                                                   int validFrames, int frames);
  // Slaney mel scale and area normalisation, single precision.
  static std::vector<std::vector<float>> melFilterBank(int sampleRate, int nFFT, int nMels, float fMin, float fMax);

 private:
  Config config_;
  int nFFT_;
  std::vector<float> paddedWindow_;
  std::vector<std::vector<float>> melFilter_;
};

}  // namespace sonetrakit

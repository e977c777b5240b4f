/*
 * Turns raw audio into normalised log-mel frames and supplies the language, prompt and error data
 * that go with them. A table indexed by the Language value backs the lookups, and the decoder
 * prompt takes its language token from it. The spectrogram constructor derives FFT size, padded
 * window and filter bank once; compute() then reads them for framing, FFT, mel projection and
 * per-band normalisation. Its output has one trailing frame more than validFrames, which padOrTrim
 * later cuts or extends to a fixed width.
 */
#include "Sonetrakit/Cohere/CohereAsrConfig.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "Piattaforma/Calcolo/Fft.hpp"

namespace sonetrakit {

namespace CohereAsrConfig {
namespace {
struct Voce {
  Language lingua;
  std::string_view codice, nome;
  int token;
};
// Rows must stay in the order of the Language enum, because voce() indexes by the enum's value
// without a search or a bounds check. Italian has value 4, so it must be the fifth row.
constexpr Voce voci[] = {
    {Language::english, "en", "English", 62},       {Language::french, "fr", "French", 69},
    {Language::german, "de", "German", 76},         {Language::spanish, "es", "Spanish", 169},
    {Language::italian, "it", "Italian", 97},       {Language::portuguese, "pt", "Portuguese", 149},
    {Language::dutch, "nl", "Dutch", 60},           {Language::polish, "pl", "Polish", 148},
    {Language::greek, "el", "Greek", 77},           {Language::arabic, "ar", "Arabic", 28},
    {Language::japanese, "ja", "Japanese", 98},     {Language::chinese, "zh", "Chinese", 50},
    {Language::vietnamese, "vi", "Vietnamese", 194}, {Language::korean, "ko", "Korean", 110},
};
const Voce& voce(Language l) { return voci[static_cast<int>(l)]; }
}  // namespace

std::string_view rawValue(Language l) { return voce(l).codice; }
std::string_view displayName(Language l) { return voce(l).nome; }
int tokenId(Language l) { return voce(l).token; }
std::optional<Language> languageFromRawValue(std::string_view code) {
  for (const auto& v : voci)
    if (v.codice == code) return v.lingua;
  return std::nullopt;
}

// The language token fills two adjacent slots, so English gives 13764, 7, 4, 16, 62, 62, 5, 9, 11,
// 13. The order is part of the model's input.
std::array<int, promptLength> decoderPrompt(Language language) {
  using namespace SpecialTokens;
  const int t = tokenId(language);
  return {startOfPrompt, promptTag7, promptTag4, promptTag16, t, t, promptTag5, promptTag9, promptTag11, promptTag13};
}

CohereMelConfig melConfig() {
  using namespace MelSpec;
  return {CohereAsrConfig::sampleRate, winLength, hopLength, nMels, fMin, fMax, preemph, magPower, logZeroGuard,
          cmvnEpsilon};
}
}  // namespace CohereAsrConfig

namespace {
std::string prefisso(CohereAsrError::Kind k) {
  switch (k) {
    case CohereAsrError::Kind::modelNotFound: return "Model not found: ";
    case CohereAsrError::Kind::encodingFailed: return "Encoding failed: ";
    case CohereAsrError::Kind::decodingFailed: return "Decoding failed: ";
    case CohereAsrError::Kind::invalidInput: return "Invalid input: ";
    case CohereAsrError::Kind::generationFailed: return "Generation failed: ";
  }
  return {};
}
}  // namespace

// The base class is built first, so it reads payload before the member initialiser moves it away.
CohereAsrError::CohereAsrError(Kind kind, std::string payload)
    : fondamenta::Errore(prefisso(kind) + payload), kind_(kind), payload_(std::move(payload)) {}

CohereMelSpectrogram::CohereMelSpectrogram(Config config) : config_(config) {
  // The smallest power of two from 2 that holds the window; 1 for no window.
  nFFT_ = 1;
  if (config_.winLength >= 2)
    while (nFFT_ < config_.winLength) nFFT_ *= 2;
  const int w = std::max(config_.winLength, 0);
  std::vector<float> finestra(static_cast<std::size_t>(w), 0.0f);
  // Symmetric Hann window: dividing by w - 1 makes both end samples zero. The check for two
  // samples also keeps that divisor from being zero.
  if (w >= 2)
    for (int i = 0; i < w; ++i)
      finestra[i] = 0.5f * (1.0f - std::cos(6.283185f * static_cast<float>(i) / static_cast<float>(w - 1)));
  paddedWindow_.assign(static_cast<std::size_t>(nFFT_), 0.0f);
  // Centres the window in the FFT frame: 400 samples in 512 leave 56 zeros on each side.
  const int inizio = std::max(0, (nFFT_ - w) / 2);
  for (int i = 0; i < w && inizio + i < nFFT_; ++i) paddedWindow_[inizio + i] = finestra[i];
  melFilter_ = melFilterBank(config_.sampleRate, nFFT_, config_.nMels, config_.fMin, config_.fMax);
}

CohereMelSpectrogram::~CohereMelSpectrogram() = default;

// Same division as validFrames in compute(), so 16000 samples at hop 160 give 100; negative counts
// give 0.
int CohereMelSpectrogram::frameCount(int samples) const { return std::max(samples, 0) / config_.hopLength; }

std::vector<std::vector<float>> CohereMelSpectrogram::melFilterBank(int sampleRate, int nFFT, int nMels, float fMin,
                                                                     float fMax) {
  const int bins = nFFT / 2 + 1;
  std::vector<float> f(static_cast<std::size_t>(bins));
  for (int j = 0; j < bins; ++j) f[j] = static_cast<float>(j) * static_cast<float>(sampleRate) / static_cast<float>(nFFT);
  const float passoLog = 0.068751775f;
  // Linear up to 1000 Hz and logarithmic above. The branches meet at 15 mel, since 1000 /
  // 66.666664 is 15; hz() below is the inverse and must change with it.
  auto mel = [&](float hz) { return hz >= 1000.0f ? 15.0f + std::log(hz / 1000.0f) / passoLog : hz / 66.666664f; };
  auto hz = [&](float m) { return m >= 15.0f ? 1000.0f * std::exp((m - 15.0f) * passoLog) : m * 66.666664f; };
  const float m0 = mel(fMin), m1 = mel(fMax);
  // Neighbouring triangles share edges, so 128 bands need 130 points: band b rises from h[b] to
  // h[b + 1] and falls to h[b + 2].
  std::vector<float> h(static_cast<std::size_t>(std::max(nMels, 0) + 2));
  for (std::size_t i = 0; i < h.size(); ++i)
    h[i] = hz(m0 + static_cast<float>(i) * (m1 - m0) / static_cast<float>(nMels + 1));
  std::vector<std::vector<float>> banco(static_cast<std::size_t>(std::max(nMels, 0)),
                                       std::vector<float>(static_cast<std::size_t>(bins), 0.0f));
  for (int b = 0; b < nMels; ++b) {
    const float l = h[b], c = h[b + 1], r = h[b + 2];
    for (int j = 0; j < bins; ++j) {
      if (f[j] < l || f[j] > r) continue;
      banco[b][j] = f[j] <= c ? (f[j] - l) / std::max(1e-10f, c - l) : (r - f[j]) / std::max(1e-10f, r - c);
    }
    // A triangle of this height over its width has unit area, so wide high bands don't outweigh
    // narrow low ones. A 100 Hz wide band gets a peak of 0.02.
    const float area = r - l <= 1e-10f ? 2e10f : 2.0f / (r - l);
    for (auto& x : banco[b]) x *= area;
  }
  return banco;
}

CohereMelSpectrogram::Output CohereMelSpectrogram::compute(const std::vector<float>& audio) const {
  const int n = static_cast<int>(audio.size());
  const int hop = config_.hopLength;
  Output o;
  o.validFrames = n / hop;
  // Half a frame of zeros on both sides centres frame t on sample t * hop.
  const int pad = nFFT_ / 2;
  std::vector<float> segnale(static_cast<std::size_t>(n + 2 * pad), 0.0f);
  if (config_.preemph != 0.0f && n >= 2) {
    segnale[pad] = audio[0];
    for (int i = 1; i < n; ++i) segnale[pad + i] = audio[i] - config_.preemph * audio[i - 1];
  } else {
    std::copy(audio.begin(), audio.end(), segnale.begin() + pad);
  }
  // With an even FFT size this equals n / hop + 1: 16000 samples give 101 frames, of which 100 are
  // valid.
  const int T = (static_cast<int>(segnale.size()) - nFFT_) / hop + 1;
  const int bins = nFFT_ / 2 + 1;
  // Bin-major spectrum: one row of T values per FFT bin. The transform is the
  // plain unscaled DFT, so the magnitudes need no correction factor.
  std::vector<float> spettro(static_cast<std::size_t>(bins) * T);
  piattaforma::calcolo::FftReale fft(static_cast<std::size_t>(nFFT_));
  std::vector<float> quadro(static_cast<std::size_t>(nFFT_));
  std::vector<std::complex<float>> uscita(static_cast<std::size_t>(bins));
  for (int t = 0; t < T; ++t) {
    const float* da = segnale.data() + static_cast<std::ptrdiff_t>(t) * hop;
    for (int i = 0; i < nFFT_; ++i) quadro[i] = da[i] * paddedWindow_[i];
    fft.avanti(quadro.data(), uscita.data());
    for (int k = 0; k < bins; ++k)
      spettro[static_cast<std::size_t>(k) * T + t] = std::pow(std::abs(uscita[k]), config_.magPower);
  }
  o.mel.assign(static_cast<std::size_t>(config_.nMels), std::vector<float>(static_cast<std::size_t>(T), 0.0f));
  for (int b = 0; b < config_.nMels; ++b) {
    auto& riga = o.mel[b];
    const auto& filtro = melFilter_[b];
    for (int k = 0; k < bins; ++k) {
      const float peso = filtro[k];
      // Each triangle covers few bins, so skipping zero weights avoids most of the inner loops.
      if (peso == 0.0f) continue;
      const float* s = spettro.data() + static_cast<std::size_t>(k) * T;
      for (int t = 0; t < T; ++t) riga[t] += peso * s[t];
    }
    for (auto& x : riga) x = std::log(x + config_.logZeroGuard);
    const int v = std::min(o.validFrames, T);
    // One frame has no sample deviation (the divisor v - 1 would be zero), so its log values stay
    // unnormalised.
    if (v > 1) {
      double somma = 0;
      for (int t = 0; t < v; ++t) somma += riga[t];
      const float media = static_cast<float>(somma / v);
      double scarti = 0;
      for (int t = 0; t < v; ++t) scarti += static_cast<double>(riga[t] - media) * (riga[t] - media);
      float dev = static_cast<float>(std::sqrt(scarti / (v - 1)));
      // An overflowed or NaN deviation falls back to 0, leaving cmvnEpsilon alone as the divisor.
      if (!std::isfinite(dev)) dev = 0;
      for (int t = 0; t < v; ++t) riga[t] = (riga[t] - media) / (dev + config_.cmvnEpsilon);
    }
    // Frames past the valid count are cleared after normalisation, so they match the zeros
    // padOrTrim appends.
    for (int t = std::max(v, 0); t < T; ++t) riga[t] = 0.0f;
  }
  return o;
}

std::pair<std::vector<std::vector<float>>, int> CohereMelSpectrogram::padOrTrim(std::vector<std::vector<float>> mel,
                                                                                int validFrames, int frames) {
  if (mel.empty()) return {std::move(mel), 0};
  const std::size_t L = mel.front().size();
  const std::size_t voluti = static_cast<std::size_t>(std::max(frames, 0));
  // The first row's length decides for all rows. A full window of 560000 samples arrives with 3501
  // frames and leaves with 3500.
  if (voluti < L) {
    for (auto& r : mel) r.resize(std::min(r.size(), voluti));
  } else if (voluti > L) {
    for (auto& r : mel) r.insert(r.end(), voluti - L, 0.0f);
  }
  return {std::move(mel), std::min(validFrames, frames)};
}

}  // namespace sonetrakit

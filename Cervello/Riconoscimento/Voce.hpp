#pragma once
// Whether a recording holds voice, and where: one RMS level per short window, a
// noise floor that adapts to the recording, a threshold above it, and the range
// to keep with a margin around the voiced windows. Audio is 16 kHz mono.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cervello::Voce {

inline constexpr int frequenza = 16000;

struct Parametri {
  int campioniFinestra = 1600;  // 0.1 s
  int finestreRumore = 3;       // leading windows that estimate the noise
  float fattoreRumore = 2.5f;
  float sogliaMinima = 0.005f;  // RMS of samples in -1 ... 1
  double margineInizio = 0.25;  // seconds kept before the first voiced window
  double margineFine = 0.4;     // seconds kept after the last one
  bool operator==(const Parametri&) const = default;
  static const Parametri standard;
};
inline const Parametri Parametri::standard{};

struct Analisi {
  // Window length and noise windows must be at least 1.
  explicit Analisi(const std::vector<float>& campioni, Parametri parametri = Parametri::standard);

  Parametri parametri;
  std::size_t campioni = 0;
  std::vector<float> livelli;
  float rumore = 0;
  float soglia = 0;
  // Both present or both absent.
  std::optional<std::size_t> primaFinestraVoce;
  std::optional<std::size_t> ultimaFinestraVoce;

  bool haVoce() const { return primaFinestraVoce.has_value(); }
  // The kept interval in seconds, margins included, clipped to the recording.
  std::optional<std::pair<double, double>> intervalloSecondi() const;
  // The half-open range of samples to keep of a buffer of `totale` samples
  // ({0, 0} without voice).
  std::pair<std::size_t, std::size_t> intervalloCampioni(std::size_t totale) const;
  // "niente voce (soglia 0.0050)"
  std::string motivoNienteVoce() const;
  bool operator==(const Analisi&) const = default;
};

bool haVoce(const std::vector<float>& campioni, Parametri parametri = Parametri::standard);
// The samples of the kept range; the buffer itself when the range covers it all.
// Without an analysis the samples are analysed with the standard parameters.
std::vector<float> taglia(std::vector<float> campioni, const std::optional<Analisi>& analisi = std::nullopt);
// "silenzio tagliato: 2.25 s"
std::string notaTaglio(std::size_t campioniTolti);
// RMS of each window of `campioniFinestra` samples; the last one may be shorter.
std::vector<float> livelli(const std::vector<float>& campioni, int campioniFinestra);
// The smaller of the mean of the first windows and the quietest tenth (only
// the mean for short recordings).
float rumore(const std::vector<float>& livelli, int finestreRumore);

}  // namespace cervello::Voce

/*
 * Wraps the platform resampler for one stream, with a null convertitore_ meaning the input is
 * already at 16000 Hz. Blocks go through converti in order, and svuota collects the tail and
 * resets for the next stream.
 */
#include "Nucleo/Audio/Convertitore.hpp"

#include <cmath>

#include "Piattaforma/Conversione/ConvertitoreAudio.hpp"

namespace nucleo {

namespace {
constexpr std::size_t kMarginePerBlocco = 64;
constexpr int kGiriSvuotamento = 8;
constexpr std::size_t kCampioniPerGiro = 4096;
}  // namespace

std::shared_ptr<Convertitore> Convertitore::crea(double frequenzaIngresso) {
  // Written as a negation so that NaN is refused too.
  if (!(frequenzaIngresso > 0)) return nullptr;
  std::unique_ptr<piattaforma::ConvertitoreAudio> c;
  if (frequenzaIngresso != kFrequenzaUscita) {
    c = piattaforma::ConvertitoreAudio::crea(frequenzaIngresso, kFrequenzaUscita);
    if (!c) return nullptr;
  }
  return std::shared_ptr<Convertitore>(new Convertitore(frequenzaIngresso, std::move(c)));
}

Convertitore::Convertitore(double frequenza, std::unique_ptr<piattaforma::ConvertitoreAudio> c)
    : frequenzaIngresso_(frequenza), convertitore_(std::move(c)) {}

Convertitore::~Convertitore() = default;

std::vector<float> Convertitore::converti(const std::vector<float>& blocco) {
  if (!convertitore_) return blocco;
  std::vector<float> uscita;
  if (blocco.empty()) return uscita;
  // The expected output, rounded up, plus a margin for samples held from earlier blocks: 480
  // samples at 48000 Hz give 160 + 64 = 224.
  const auto capacita =
      static_cast<std::size_t>(std::ceil(static_cast<double>(blocco.size()) * kFrequenzaUscita / frequenzaIngresso_)) +
      kMarginePerBlocco;
  uscita.reserve(capacita);
  if (!convertitore_->converti(blocco.data(), blocco.size(), capacita, uscita)) return {};
  return uscita;
}

std::vector<float> Convertitore::svuota() {
  std::vector<float> uscita;
  if (!convertitore_) return uscita;
  // Stops at the first empty round; the cap of 8 rounds of 4096 samples bounds the drain.
  for (int giro = 0; giro < kGiriSvuotamento; ++giro)
    if (convertitore_->svuota(kCampioniPerGiro, uscita) == 0) break;
  convertitore_->azzera();
  return uscita;
}

void Convertitore::azzera() {
  if (convertitore_) convertitore_->azzera();
}

}  // namespace nucleo

/*
 * Computes the unscaled spectrum of a real frame with KissFFT. The constructor plans once for a
 * fixed length, a real plan for even n and a complex one for odd n, and avanti follows whichever
 * plan exists. potenza runs avanti into the object's work buffer and squares the result.
 */
#include "Piattaforma/Calcolo/Fft.hpp"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <stdexcept>

namespace piattaforma::calcolo {

static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "KissFFT's complex is two floats");

struct FftReale::Piano {
  kiss_fftr_cfg reale = nullptr;
  kiss_fft_cfg complesso = nullptr;
  std::vector<kiss_fft_cpx> ingresso;  // odd lengths: the frame as complex values
  std::vector<kiss_fft_cpx> uscita;
  ~Piano() {
    if (reale) kiss_fftr_free(reale);
    if (complesso) kiss_fft_free(complesso);
  }
};

FftReale::FftReale(std::size_t n) : n_(n), piano_(std::make_unique<Piano>()) {
  // Checked before the narrowing to int, so ni holds n exactly.
  if (n < 1 || n > (1u << 24)) throw std::invalid_argument("lunghezza della DFT non valida");
  const int ni = static_cast<int>(n);
  if (n % 2 == 0) {
    piano_->reale = kiss_fftr_alloc(ni, 0, nullptr, nullptr);
    if (!piano_->reale) throw std::invalid_argument("DFT reale non pianificabile");
  } else {
    piano_->complesso = kiss_fft_alloc(ni, 0, nullptr, nullptr);
    if (!piano_->complesso) throw std::invalid_argument("DFT complessa non pianificabile");
    piano_->ingresso.resize(n);
    piano_->uscita.resize(n);
  }
  lavoro_.resize(bin());
}

// Defaulted here because unique_ptr can delete Piano only where that type is complete.
FftReale::~FftReale() = default;

void FftReale::avanti(const float* ingresso, std::complex<float>* uscita) {
  auto* out = reinterpret_cast<kiss_fft_cpx*>(uscita);
  if (piano_->reale) {
    kiss_fftr(piano_->reale, ingresso, out);
    return;
  }
  for (std::size_t i = 0; i < n_; ++i) piano_->ingresso[i] = kiss_fft_cpx{ingresso[i], 0.0f};
  // kiss_fft writes all n bins, more than the caller has room for, hence the scratch output: for n
  // = 5 it fills 5 and the loop below copies bin() = 3.
  kiss_fft(piano_->complesso, piano_->ingresso.data(), piano_->uscita.data());
  for (std::size_t k = 0; k < bin(); ++k) out[k] = piano_->uscita[k];
}

void FftReale::potenza(const float* ingresso, float* uscita) {
  avanti(ingresso, lavoro_.data());
  for (std::size_t k = 0; k < bin(); ++k) {
    const float re2 = lavoro_[k].real() * lavoro_[k].real();
    const float im2 = lavoro_[k].imag() * lavoro_[k].imag();
    uscita[k] = re2 + im2;
  }
}

}  // namespace piattaforma::calcolo

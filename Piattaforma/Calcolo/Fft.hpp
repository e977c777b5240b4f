#pragma once
// Forward DFT of real frames (KissFFT, single precision): the plain unscaled
// transform X[k] = Σ x[j] e^{-2πi jk/n}, bins 0..n/2. Even lengths use the real
// transform; odd lengths the complex one. Not thread-safe: one owner per object
// (the work buffers are reused on every call).
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace piattaforma::calcolo {

class FftReale {
 public:
  // Throws std::invalid_argument when n < 1 or KissFFT cannot plan the length.
  explicit FftReale(std::size_t n);
  ~FftReale();
  FftReale(const FftReale&) = delete;
  FftReale& operator=(const FftReale&) = delete;

  std::size_t lunghezza() const { return n_; }
  std::size_t bin() const { return n_ / 2 + 1; }

  // `ingresso` holds n values; `uscita` room for bin() values.
  void avanti(const float* ingresso, std::complex<float>* uscita);
  // |X[k]|² = re² + im² (squares first, then one addition) into room for bin() values.
  void potenza(const float* ingresso, float* uscita);

 private:
  struct Piano;
  std::size_t n_;
  std::unique_ptr<Piano> piano_;
  std::vector<std::complex<float>> lavoro_;
};

}  // namespace piattaforma::calcolo

#pragma once
// Streaming sample-rate conversion of mono float audio (libsoxr, very high quality).
// One object serves one continuous stream: the filter state carries across blocks,
// so nothing is lost or repeated at block boundaries, and the tail still held at
// the end of the stream comes out through svuota(). Not thread-safe: one owner
// feeds it from one serial queue.
#include <cstddef>
#include <memory>
#include <vector>

namespace piattaforma {

class ConvertitoreAudio {
 public:
  // Empty when a rate is not greater than 0 or the resampler cannot be made.
  static std::unique_ptr<ConvertitoreAudio> crea(double frequenzaIngresso, double frequenzaUscita);
  ~ConvertitoreAudio();
  ConvertitoreAudio(const ConvertitoreAudio&) = delete;
  ConvertitoreAudio& operator=(const ConvertitoreAudio&) = delete;

  double frequenzaIngresso() const { return ingresso_; }
  double frequenzaUscita() const { return uscita_; }

  // Takes all n samples and appends to `uscita` what can be emitted now, into room
  // for at most `capacita` samples (grown when the resampler needs more to take the
  // whole block). False on a resampler error.
  bool converti(const float* dati, std::size_t n, std::size_t capacita, std::vector<float>& uscita);
  // Marks the end of the stream and appends up to `massimo` samples still held;
  // returns how many came out (0 when nothing is left, or on an error).
  std::size_t svuota(std::size_t massimo, std::vector<float>& uscita);
  // Drops everything held: the next block starts a new stream.
  void azzera();

 private:
  ConvertitoreAudio(void* soxr, double ingresso, double uscita);
  void* soxr_;
  double ingresso_;
  double uscita_;
  bool finito_ = false;
};

}  // namespace piattaforma

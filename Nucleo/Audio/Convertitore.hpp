#pragma once
// Turns a mono float stream at any rate into 16 kHz mono float, block by block,
// with a final drain. One converter per continuous stream at one input rate; not
// thread-safe (its owner calls it from one serial queue). Failures never throw:
// a block that cannot be converted comes back empty and the stream goes on.
#include <memory>
#include <vector>

namespace piattaforma {
class ConvertitoreAudio;
}

namespace nucleo {

class Convertitore {
 public:
  static constexpr double kFrequenzaUscita = 16000;

  // Empty when the rate is not greater than 0 or no resampler can be made. At
  // exactly 16000 Hz blocks pass through unchanged.
  static std::shared_ptr<Convertitore> crea(double frequenzaIngresso);
  ~Convertitore();

  double frequenzaIngresso() const { return frequenzaIngresso_; }
  // The 16 kHz samples the converter can emit now for this block.
  std::vector<float> converti(const std::vector<float>& blocco);
  // What it still holds at the end of the stream; then it is ready for a new stream.
  std::vector<float> svuota();
  // Drops what it holds.
  void azzera();

 private:
  Convertitore(double frequenza, std::unique_ptr<piattaforma::ConvertitoreAudio> c);
  double frequenzaIngresso_;
  std::unique_ptr<piattaforma::ConvertitoreAudio> convertitore_;
};

}  // namespace nucleo

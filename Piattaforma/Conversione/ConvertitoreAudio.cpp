/*
 * Streams blocks of samples through one single-channel soxr resampler, appending the results to a
 * vector the caller owns. converti() and svuota() share a pattern: remember the old size, enlarge
 * the vector, let soxr write behind the existing samples, then trim to what was really produced.
 * finito_ ties the calls together: svuota() sets it, and the next non-empty converti() then clears
 * the resampler, so a new stream never mixes with the old tail.
 */
#include "Piattaforma/Conversione/ConvertitoreAudio.hpp"

#include <soxr.h>

namespace piattaforma {

namespace {
soxr_t comeSoxr(void* p) { return static_cast<soxr_t>(p); }
}  // namespace

std::unique_ptr<ConvertitoreAudio> ConvertitoreAudio::crea(double frequenzaIngresso, double frequenzaUscita) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(frequenzaIngresso > 0) || !(frequenzaUscita > 0)) return nullptr;
  soxr_error_t errore = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t qualita = soxr_quality_spec(SOXR_VHQ, 0);
  // One thread: the owner's serial queue is the only worker.
  soxr_runtime_spec_t esecuzione = soxr_runtime_spec(1);
  soxr_t s = soxr_create(frequenzaIngresso, frequenzaUscita, 1, &errore, &io, &qualita, &esecuzione);
  if (errore || !s) {
    if (s) soxr_delete(s);
    return nullptr;
  }
  return std::unique_ptr<ConvertitoreAudio>(new ConvertitoreAudio(s, frequenzaIngresso, frequenzaUscita));
}

ConvertitoreAudio::ConvertitoreAudio(void* soxr, double ingresso, double uscita)
    : soxr_(soxr), ingresso_(ingresso), uscita_(uscita) {}

ConvertitoreAudio::~ConvertitoreAudio() { soxr_delete(comeSoxr(soxr_)); }

bool ConvertitoreAudio::converti(const float* dati, std::size_t n, std::size_t capacita, std::vector<float>& uscita) {
  if (n == 0) return true;
  if (finito_) azzera();
  const std::size_t base = uscita.size();
  std::size_t presi = 0, prodotti = 0;
  // With zero room the growth step in the loop would add nothing, and soxr could never emit.
  if (capacita == 0) capacita = 64;
  uscita.resize(base + capacita);
  // soxr takes input only while it has room to emit: give it more room until the
  // whole block is in.
  for (int giri = 0; giri < 64; ++giri) {
    std::size_t presiOra = 0, prodottiOra = 0;
    soxr_error_t e = soxr_process(comeSoxr(soxr_), dati + presi, n - presi, &presiOra, uscita.data() + base + prodotti,
                                  uscita.size() - base - prodotti, &prodottiOra);
    if (e) {
      // Drops this call's output only; samples the caller already had stay.
      uscita.resize(base);
      return false;
    }
    presi += presiOra;
    prodotti += prodottiOra;
    if (presi >= n) break;
    // Grows only when full: with base 10 and capacita 100 the sizes run 110, 210, 310. A resize
    // may move the storage, which is why the write pointer is rebuilt from data() on each round.
    if (base + prodotti == uscita.size()) uscita.resize(uscita.size() + capacita);
  }
  uscita.resize(base + prodotti);
  return presi >= n;
}

std::size_t ConvertitoreAudio::svuota(std::size_t massimo, std::vector<float>& uscita) {
  if (massimo == 0) return 0;
  finito_ = true;
  const std::size_t base = uscita.size();
  uscita.resize(base + massimo);
  std::size_t prodotti = 0;
  // A null input tells soxr that no more samples will come, so it releases what its filter still
  // holds.
  soxr_error_t e = soxr_process(comeSoxr(soxr_), nullptr, 0, nullptr, uscita.data() + base, massimo, &prodotti);
  if (e) prodotti = 0;
  uscita.resize(base + prodotti);
  return prodotti;
}

void ConvertitoreAudio::azzera() {
  soxr_clear(comeSoxr(soxr_));
  finito_ = false;
}

}  // namespace piattaforma

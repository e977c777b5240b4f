/*
 * Normalises locale names, converts mono audio between sample kinds and rates, and hands out one
 * shared recogniser. A conversion passes through float samples: the source is widened to float,
 * resampled only when the rates differ, then moved out as float or rounded to 16 bits.
 */
#include "Piattaforma/Riconoscitore/Riconoscitore.hpp"

#include <algorithm>
#include <cmath>

#include "Piattaforma/Conversione/ConvertitoreAudio.hpp"
#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"

namespace piattaforma {

std::string identificativoBCP47(std::string_view locale) {
  std::string s(locale);
  // "it_IT@calendar=…" keeps only language and region.
  if (auto at = s.find('@'); at != std::string::npos) s.resize(at);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// Samples are counted across channels, so 320 samples in 2 channels give 160; zero channels give 0
// instead of dividing by zero.
std::size_t BufferAudio::fotogrammi() const {
  std::size_t n = formato.campione == FormatoAudio::Campione::float32 ? float32.size() : int16.size();
  return formato.canali == 0 ? 0 : n / formato.canali;
}

namespace {

std::int16_t aInt16(float x) {
  // Clamping leaves a NaN as it is, and casting one to an integer is undefined.
  if (!(x == x)) return 0;  // NaN
  float s = std::round(x * 32768.0f);
  // Full scale is asymmetric: 1.0 scales to 32768 and is held at 32767, while -1.0 fits exactly.
  return static_cast<std::int16_t>(std::clamp(s, -32768.0f, 32767.0f));
}

std::vector<float> comeFloat(const BufferAudio& b) {
  if (b.formato.campione == FormatoAudio::Campione::float32) return b.float32;
  std::vector<float> v(b.int16.size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(b.int16[i]) / 32768.0f;
  return v;
}

}  // namespace

std::optional<BufferAudio> convertiBuffer(const BufferAudio& sorgente, const FormatoAudio& destinazione) {
  if (sorgente.formato.canali != 1 || destinazione.canali != 1) return std::nullopt;
  if (!(sorgente.formato.frequenza > 0) || !(destinazione.frequenza > 0)) return std::nullopt;
  std::vector<float> x = comeFloat(sorgente);
  if (sorgente.formato.frequenza != destinazione.frequenza) {
    auto c = ConvertitoreAudio::crea(sorgente.formato.frequenza, destinazione.frequenza);
    if (!c) return std::nullopt;
    const double rapporto = destinazione.frequenza / sorgente.formato.frequenza;
    // Rounded up so a fractional last frame counts: 1000 frames from 44100 to 16000 Hz give 362.8,
    // so 363.
    const auto atteso = static_cast<std::size_t>(std::ceil(static_cast<double>(x.size()) * rapporto));
    std::vector<float> y;
    if (!c->converti(x.data(), x.size(), atteso + 1024, y)) return std::nullopt;
    // Collects output still missing after the main pass, stopping when a call yields nothing; the
    // result may then be shorter than expected.
    while (y.size() < atteso && c->svuota(atteso + 1024 - y.size(), y) > 0) {}
    if (y.size() > atteso) y.resize(atteso);
    x = std::move(y);
  }
  BufferAudio b;
  b.formato = destinazione;
  if (destinazione.campione == FormatoAudio::Campione::float32) {
    b.float32 = std::move(x);
  } else {
    b.int16.resize(x.size());
    std::transform(x.begin(), x.end(), b.int16.begin(), aInt16);
  }
  return b;
}

std::shared_ptr<Riconoscitore> riconoscitoreDiSistema() {
  // Models stay loaded for the life of the process.
  static const std::shared_ptr<Riconoscitore> sistema = creaRiconoscitorePocketSphinx();
  return sistema;
}

}  // namespace piattaforma

/*
 * Finds the stretch of a recording that holds voice by comparing the loudness of each window with
 * a threshold raised from the noise. The Analisi constructor does the measuring: levels, then
 * noise, then threshold, then the first and last window above it. The interval methods turn those
 * two windows into seconds and then samples, which taglia uses to cut.
 */
#include "Cervello/Riconoscimento/Voce.hpp"

#include <algorithm>
#include <cmath>

#include "Fondamenta/Testo/Numeri.hpp"

namespace cervello::Voce {

// Root mean square of each window. campioniFinestra must be above zero, as it divides and advances
// the loop. A shorter last window is averaged over its own samples: 10 samples in windows of 4
// give 4, 4 and 2.
std::vector<float> livelli(const std::vector<float>& campioni, int campioniFinestra) {
  const auto w = static_cast<std::size_t>(campioniFinestra);
  std::vector<float> l;
  l.reserve((campioni.size() + w - 1) / w);
  for (std::size_t inizio = 0; inizio < campioni.size(); inizio += w) {
    const std::size_t fine = std::min(inizio + w, campioni.size());
    double somma = 0;
    for (std::size_t i = inizio; i < fine; ++i) somma += double(campioni[i]) * double(campioni[i]);
    l.push_back(static_cast<float>(std::sqrt(somma / double(fine - inizio))));
  }
  return l;
}

float rumore(const std::vector<float>& livelli, int finestreRumore) {
  if (livelli.empty()) return 0;
  const auto c = livelli.size();
  const auto k = std::min(static_cast<std::size_t>(finestreRumore), c);
  double somma = 0;
  for (std::size_t i = 0; i < k; ++i) somma += livelli[i];
  const auto media = static_cast<float>(somma / double(k));
  // With finestreRumore at 10, up to 20 levels use the opening mean alone.
  if (2 * static_cast<std::size_t>(finestreRumore) >= c) return media;
  auto ordinati = livelli;
  std::sort(ordinati.begin(), ordinati.end());
  // The level a tenth of the way up, index rounded down: 50 levels give index 4. Taking the lower
  // value keeps a recording that opens with speech from passing it off as noise.
  const auto p = ordinati[static_cast<std::size_t>(double(c - 1) * 0.1)];
  return std::min(p, media);
}

Analisi::Analisi(const std::vector<float>& c, Parametri p) : parametri(p), campioni(c.size()) {
  // Voce:: is needed because the members of the same names hide the functions.
  livelli = Voce::livelli(c, p.campioniFinestra);
  rumore = Voce::rumore(livelli, p.finestreRumore);
  const float prodotto = p.fattoreRumore * rumore;
  soglia = prodotto >= p.sogliaMinima ? prodotto : p.sogliaMinima;  // NaN fails the test
  for (std::size_t i = 0; i < livelli.size(); ++i) {
    // A level equal to the threshold is not voice. Quiet windows between the first and the last
    // stay inside the interval.
    if (livelli[i] > soglia) {
      if (!primaFinestraVoce) primaFinestraVoce = i;
      ultimaFinestraVoce = i;
    }
  }
}

std::optional<std::pair<double, double>> Analisi::intervalloSecondi() const {
  if (!primaFinestraVoce) return std::nullopt;
  const double d = double(parametri.campioniFinestra) / frequenza;
  const double inizio = std::max(0.0, double(*primaFinestraVoce) * d - parametri.margineInizio);
  // The +1 takes in the whole last window: windows 10 to 19 of 0.02 s span 0.2 to 0.4 s before the
  // margins.
  const double fine =
      std::min(double(*ultimaFinestraVoce + 1) * d + parametri.margineFine, double(campioni) / frequenza);
  return std::pair{inizio, fine};
}

std::pair<std::size_t, std::size_t> Analisi::intervalloCampioni(std::size_t totale) const {
  auto s = intervalloSecondi();
  if (!s) return {0, 0};
  // Start rounded down and end up, so no sample at the edges is lost; {0, 0} means nothing to
  // keep.
  const auto primo = static_cast<std::size_t>(s->first * frequenza);
  const auto ultimo = std::min(static_cast<std::size_t>(std::ceil(s->second * frequenza)), totale);
  if (primo < ultimo) return {primo, ultimo};
  return {0, 0};
}

std::string Analisi::motivoNienteVoce() const {
  return "niente voce (soglia " + fondamenta::testo::formattaFisso(soglia, 4) + ")";
}

bool haVoce(const std::vector<float>& campioni, Parametri parametri) { return Analisi(campioni, parametri).haVoce(); }

std::vector<float> taglia(std::vector<float> campioni, const std::optional<Analisi>& analisi) {
  const auto [primo, ultimo] = (analisi ? *analisi : Analisi(campioni)).intervalloCampioni(campioni.size());
  // Without voice the interval is {0, 0}, and the result below is empty.
  if (primo == 0 && ultimo == campioni.size()) return campioni;
  return std::vector<float>(campioni.begin() + static_cast<std::ptrdiff_t>(primo),
                            campioni.begin() + static_cast<std::ptrdiff_t>(ultimo));
}

std::string notaTaglio(std::size_t campioniTolti) {
  return "silenzio tagliato: " + fondamenta::testo::formattaFisso(double(campioniTolti) / frequenza, 2) + " s";
}

}  // namespace cervello::Voce

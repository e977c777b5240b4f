/*
 * Publishes the pill's fields by name to the views and keeps the countdown bar. The bar is stored
 * as the time gathered so far in trascorsoBarra plus, while it runs, the instant its current
 * stretch began in ripresaBarra; an empty ripresaBarra means paused. No timer ticks here:
 * restoBarra works out the fraction from these values for the date it is given.
 */
#include "Nucleo/PannelloPillola/ModelloPillola.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace nucleo {
namespace {
double inSecondi(std::chrono::system_clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

ModelloPillola::ModelloPillola() {
  registraCampo("fase", fase, false);
  registraCampo("faseMostrata", faseMostrata, false);
  registraCampo("firma", firma);
  registraCampo("modo", modo, false);
  // The bar's times in seconds for the views; the date as seconds since 1970, or null.
  auto durata = [this](const char* nome, fondamenta::Osservabile<fondamenta::Durata>& o) {
    registraCampo({nome, [&o] { return nlohmann::json(fondamenta::secondi(o.valore())); }, {}});
    collegaCampo(nome, o);
  };
  durata("durataBarra", durataBarra);
  durata("trascorsoBarra", trascorsoBarra);
  registraCampo({"ripresaBarra",
                 [this]() -> nlohmann::json {
                   if (!ripresaBarra.valore()) return nullptr;
                   return inSecondi(ripresaBarra.valore()->time_since_epoch());
                 },
                 {}});
  collegaCampo("ripresaBarra", ripresaBarra);
}

void ModelloPillola::avviaBarra(fondamenta::Durata durata) {
  durataBarra.imposta(durata);
  trascorsoBarra.imposta(fondamenta::Durata::zero());
  ripresaBarra.imposta(fondamenta::orologioParete().adesso());
}

void ModelloPillola::pausaBarra(bool pausa) {
  const auto adesso = fondamenta::orologioParete().adesso();
  if (pausa) {
    // Pausing a bar that is already paused changes nothing, since there is no running stretch to
    // add.
    if (!ripresaBarra.valore()) return;
    trascorsoBarra.imposta(trascorsoBarra.valore() +
                           std::chrono::duration_cast<fondamenta::Durata>(adesso - *ripresaBarra.valore()));
    ripresaBarra.imposta(std::nullopt);
  } else if (!ripresaBarra.valore()) {
    // Resuming a running bar is ignored too: a new start instant would lose the stretch in
    // progress.
    ripresaBarra.imposta(adesso);
  }
}

double ModelloPillola::restoBarra(Data data) const {
  double trascorso = fondamenta::secondi(trascorsoBarra.valore());
  if (ripresaBarra.valore()) trascorso += inSecondi(data - *ripresaBarra.valore());
  // The floor of one millisecond keeps a zero duration from dividing by zero. With 8 s in all, 3 s
  // gathered and a stretch begun 1 s ago, the result is 1 - 4/8 = 0.5.
  const double totale = std::max(fondamenta::secondi(durataBarra.valore()), 0.001);
  const double f = 1.0 - trascorso / totale;
  if (std::isnan(f)) return 0;
  return std::clamp(f, 0.0, 1.0);
}

}  // namespace nucleo

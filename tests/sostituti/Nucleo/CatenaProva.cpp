/*
 * Plays one formatting call in a fixed order: record the arguments, wait, throw if told to, then
 * build the outcome from the members.
 */
#include "sostituti/Nucleo/CatenaProva.hpp"

#include <chrono>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

fondamenta::Compito<cervello::EsitoFormattazione> CatenaProva::formatta(std::string grezzo,
                                                                        cervello::ContestoDettatura contesto,
                                                                        fondamenta::Durata b) {
  // Recorded before any wait, so calls that hang or fail are counted too.
  budget.push_back(b);
  contesti.push_back(contesto);
  if (restaAppesa) (void)co_await fondamenta::dormi(std::chrono::hours(24 * 365));
  if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
  if (errore) throw fondamenta::Errore(*errore);
  cervello::EsitoFormattazione e;
  e.testo = trasforma(grezzo);
  e.motore = motore;
  e.ripieghi = ripieghi;
  // The times reported are the configured delay, not a measurement.
  e.tempi.formattatore = fondamenta::secondi(ritardo);
  e.tempi.totale = fondamenta::secondi(ritardo);
  co_return e;
}

}  // namespace nucleo::prova

/*
 * Both captures share one path: `cattura` awaits `fotografa` and keeps only `dettatura`, so either
 * adds one to `catture` and meets the same delay and error.
 */
#include "sostituti/Nucleo/ContestoProva.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

fondamenta::Compito<cervello::ContestoDettatura> ContestoProva::cattura() {
  auto f = co_await fotografa();
  co_return f.dettatura;
}

fondamenta::Compito<FotoContesto> ContestoProva::fotografa() {
  ++catture;
  if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
  if (errore) throw fondamenta::Errore(*errore);
  co_return foto;
}

}  // namespace nucleo::prova

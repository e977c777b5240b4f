/*
 * Notes the time and content of a paste before waiting, so one that is pending or fails is already
 * in both lists, at the same index.
 */
#include "sostituti/Nucleo/InseritoreProva.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

fondamenta::Compito<EsitoIncolla> InseritoreProva::incolla(cervello::DaIncollare contenuto) {
  istanti.push_back(fondamenta::orologio().adesso());
  incollati.push_back(std::move(contenuto));
  if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
  if (errore) throw fondamenta::Errore(*errore);
  co_return esito;
}

}  // namespace nucleo::prova

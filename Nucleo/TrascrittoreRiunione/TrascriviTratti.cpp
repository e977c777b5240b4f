/*
 * Turns one audio span into timed segments, through two calls that can each be built on the other.
 * The base class builds the whole request on the fixed-language call; TrattiMLX does the reverse
 * and sends the request over a connection taken from its shared service. TrattiMLX therefore has
 * to override both: with the inherited trascriviRichiesta the two would call each other without
 * end.
 */
#include "Nucleo/TrascrittoreRiunione/TrascriviTratti.hpp"

#include "Nucleo/Motori/ServizioVoce.hpp"

namespace nucleo {

using cervello::LinguaDettatura;
using fondamenta::Compito;

Compito<RisultatoTratto> TrascriviTratti::trascriviRichiesta(std::vector<float> campioni, RichiestaTratto richiesta) {
  const LinguaDettatura lingua = richiesta.lingua == "it"   ? LinguaDettatura::it
                                 : richiesta.lingua == "en" ? LinguaDettatura::en
                                                            : richiesta.linguaRiunione;
  auto lavoro = trascrivi(std::move(campioni), lingua, richiesta.prompt);
  RisultatoTratto r;
  r.segmenti = co_await std::move(lavoro);
  // Names the language passed to the engine: a request for "fr" in an Italian meeting reports
  // "it".
  r.lingua = lingua == LinguaDettatura::en ? "en" : "it";
  co_return r;
}

Compito<std::vector<SegmentoTrascritto>> TrattiMLX::trascrivi(std::vector<float> campioni, LinguaDettatura lingua,
                                                              std::optional<std::string> prompt) {
  RichiestaTratto r;
  r.prompt = std::move(prompt);
  r.lingua = lingua == LinguaDettatura::en ? "en" : "it";
  r.linguaRiunione = lingua;
  auto lavoro = trascriviRichiesta(std::move(campioni), std::move(r));
  auto risultato = co_await std::move(lavoro);
  co_return std::move(risultato.segmenti);
}

Compito<RisultatoTratto> TrattiMLX::trascriviRichiesta(std::vector<float> campioni, RichiestaTratto richiesta) {
  // This copy sits in the coroutine frame and keeps the service alive across the waits below.
  auto servizio = servizio_;
  auto pronto = servizio->collegamentoPronto();
  Collegamento collegamento = co_await std::move(pronto);
  auto invio = trascriviTratto(std::move(collegamento), std::move(campioni), std::move(richiesta));
  co_return co_await std::move(invio);
}

}  // namespace nucleo

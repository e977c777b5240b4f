/*
 * Hands out preset audio: avvia() queues the chunks on a new stream, which ferma() or annulla()
 * ends. A count of calls in progress, raised on entry and lowered after the delay, reveals
 * overlaps.
 */
#include "sostituti/Nucleo/RegistratoreProva.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"

namespace nucleo::prova {

void RegistratoreProva::entra(const char* nome) {
  operazioni.emplace_back(nome);
  // Tested before this call is counted: a ferma() entered while avvia() sleeps finds 1 and sets
  // the flag, which then stays set.
  if (inCorso_ > 0) sovrapposte = true;
  ++inCorso_;
}

void RegistratoreProva::chiudi() {
  if (uscita_) uscita_->fine();
  uscita_.reset();
  registra = false;
}

fondamenta::Compito<void> RegistratoreProva::prepara(OpzioniRegistrazione o) {
  opzioni = std::move(o);
  co_return;
}

fondamenta::Compito<std::shared_ptr<FlussoAudio>> RegistratoreProva::avvia() {
  entra("avvia");
  if (ritardoAvvio > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardoAvvio);
  // Leaves before the throw, so a failed start does not count as still running.
  esci();
  if (erroreAvvio) throw fondamenta::Errore(*erroreAvvio);
  auto [flusso, uscita] = fondamenta::creaFlusso<std::vector<float>>();
  for (const auto& p : pezzi) uscita.invia(p);
  uscita_ = std::move(uscita);
  registra = true;
  co_return std::make_shared<FlussoAudio>(std::move(flusso));
}

fondamenta::Compito<std::vector<float>> RegistratoreProva::ferma() {
  entra("ferma");
  if (ritardoFerma > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardoFerma);
  esci();
  // Closes before the throw, so even a failing stop ends the stream.
  chiudi();
  if (erroreFerma) throw fondamenta::Errore(*erroreFerma);
  if (registrazione) co_return *registrazione;
  std::vector<float> tutto;
  for (const auto& p : pezzi) tutto.insert(tutto.end(), p.begin(), p.end());
  co_return tutto;
}

fondamenta::Compito<void> RegistratoreProva::annulla() {
  entra("annulla");
  esci();
  chiudi();
  co_return;
}

}  // namespace nucleo::prova

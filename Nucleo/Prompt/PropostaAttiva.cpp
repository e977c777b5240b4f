#include "Nucleo/Prompt/PropostaAttiva.hpp"

namespace nucleo {

fondamenta::Compito<bool> PropostaAttiva::ancoraSelezionata() const {
  // Copies: the proposal may be gone by the time the reads answer.
  auto campo = this->campo;
  auto intervallo = this->intervallo;
  auto testo = this->testo;
  if (!campo) co_return false;
  auto letto = co_await campo->leggiIntervallo();
  if (!letto || *letto != intervallo) co_return false;
  auto attuale = co_await campo->leggiTesto();
  co_return attuale&&* attuale == testo;
}

}  // namespace nucleo

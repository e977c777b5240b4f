#include "Velanto/App/Scorciatoie.hpp"

#include <array>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"

namespace velanto {
namespace {

const fondamenta::Registro& registroScorciatoie() {
  static const fondamenta::Registro r("scorciatoie");
  return r;
}

struct Riga {
  std::uint32_t codice;  // the key's position, whatever the layout prints on it
  int numero;
};

// In registration order: 1 to 9, then K, N, R.
constexpr std::array<Riga, 12> kTasti{
    {{18, 1}, {19, 2}, {20, 3}, {21, 4}, {23, 5}, {22, 6}, {26, 7}, {28, 8}, {25, 9}, {40, 100}, {45, 101}, {15, 102}}};

}  // namespace

Scorciatoie::Scorciatoie(Fabbrica crea) : crea_(std::move(crea)) {}

void Scorciatoie::registra() {
  fondamenta::assicuraPrincipale("Scorciatoie::registra");
  if (registrato_) return;
  registrato_ = true;
  gestore_ = crea_ ? crea_() : nullptr;
  // Without a display the service has said why; there is nothing to hold.
  if (!gestore_) return;
  // The service never calls after it is gone, and it goes with this object.
  gestore_->allPressione([this](std::uint32_t numero) { esegui(static_cast<int>(numero)); });
  for (const auto& r : kTasti) registraTasto(r.codice, kMaschera, r.numero);
}

void Scorciatoie::registraTasto(std::uint32_t codice, std::uint32_t maschera, int numero) {
  if (gestore_ &&
      gestore_->registra(static_cast<std::uint16_t>(codice), maschera, static_cast<std::uint32_t>(numero))) {
    registrate_.push_back(numero);
    return;
  }
  registroScorciatoie().info("scorciatoia {} già usata da un'altra app", numero);
  rifiutate_.push_back(numero);
}

void Scorciatoie::esegui(int numero) {
  Azione a;
  switch (numero) {
    case 100: a = Azione::comando(); break;
    case 101: a = Azione::scratchpad(); break;
    case 102: a = Azione::riunione(); break;
    default: a = Azione::trasformazione(numero);
  }
  if (allAzione) allAzione(a);
}

}  // namespace velanto

#pragma once
// A speech-engine preparation that reports given progress steps, one per virtual
// delay, and then succeeds or fails.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Orchestratore/PreparazioneVoce.hpp"

namespace nucleo::prova {

class PreparazioneVoceProva : public PreparazioneVoce {
 public:
  fondamenta::Compito<bool> pronta() override { co_return giaPronta; }
  fondamenta::Compito<void> prepara(std::function<void(AvanzamentoVoce)> avanzamento) override {
    for (std::size_t i = 0; i < passi.size(); ++i) {
      if (ritardo > fondamenta::Durata::zero()) (void)co_await fondamenta::dormi(ritardo);
      if (primaDelPasso) primaDelPasso(i);
      if (avanzamento) avanzamento(passi[i]);
    }
    if (errore) throw fondamenta::Errore(*errore);
    giaPronta = true;
  }

  bool giaPronta = false;
  std::vector<AvanzamentoVoce> passi;
  fondamenta::Durata ritardo{};
  std::optional<std::string> errore;
  // Called before step i is reported (the world the preparation changes).
  std::function<void(std::size_t i)> primaDelPasso;
};

}  // namespace nucleo::prova

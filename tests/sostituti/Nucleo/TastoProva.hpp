#pragma once
// A key source the test drives: events are sent with premi(); what the
// orchestrator tells the source is recorded.
#include <optional>
#include <vector>

#include "Nucleo/Orchestratore/SorgenteTasto.hpp"

namespace nucleo::prova {

class TastoProva : public SorgenteTasto {
 public:
  TastoProva() {
    auto [f, u] = fondamenta::creaFlusso<EventoTasto>();
    flusso_.emplace(std::move(f));
    uscita_ = std::move(u);
  }
  fondamenta::Flusso<EventoTasto> eventi() override { return std::move(*flusso_); }
  void premi(EventoTasto e) { uscita_.invia(e); }
  void chiudi() { uscita_.fine(); }

  bool impostaScelta(SceltaTasto s) override {
    scelta = s;
    return true;
  }
  void ferma() override { fermato = true; }
  bool tapVivo() const override { return true; }
  void segnalaElaborazione(bool inCorso) override { segnalazioni.push_back(inCorso); }
  void azzera() override { ++azzeramenti; }

  std::optional<SceltaTasto> scelta;
  bool fermato = false;
  std::vector<bool> segnalazioni;
  int azzeramenti = 0;

 private:
  std::optional<fondamenta::Flusso<EventoTasto>> flusso_;
  fondamenta::Uscita<EventoTasto> uscita_;
};

}  // namespace nucleo::prova

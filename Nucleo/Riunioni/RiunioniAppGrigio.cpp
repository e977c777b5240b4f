// The fast-phrase model's download, started by a recording when the setting
// wants the model and it is missing; never over a metered connection.
#include <atomic>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"

namespace nucleo {

using fondamenta::Compito;

namespace {
const fondamenta::Registro registroGrigioRiunioni("riunioni");
}

void RiunioniApp::scaricaGrigio() {
  auto modello = s_.collegamenti.frasiVeloci;
  if (!modello || !regolazioni().frasiVeloci || !modello->adatto() || modello->installato() || scaricandoGrigio_)
    return;
  cambia(scaricandoGrigio_, std::optional<double>(0.0), "scaricandoGrigio");
  fondamenta::avvia(
      fondamenta::principale(),
      [debole = weak_from_this(), modello]() -> Compito<void> {
        auto finito = std::make_shared<std::atomic<bool>>(false);
        const bool costosa = co_await modello->reteCostosa();
        if (costosa) {
          if (auto io = debole.lock()) io->cambia(io->scaricandoGrigio_, std::optional<double>{}, "scaricandoGrigio");
          co_return;
        }
        // Progress arrives on the download's threads: each report becomes a
        // main-executor job, and reports after the end are dropped.
        auto avanzamento = [debole, finito](double frazione) {
          fondamenta::principale().accoda([debole, finito, frazione] {
            auto io = debole.lock();
            if (!io || *finito) return;
            io->cambia(io->scaricandoGrigio_, std::optional<double>(frazione), "scaricandoGrigio");
          });
        };
        std::optional<std::string> fallito;
        try {
          auto scarico = modello->scarica(avanzamento);
          co_await std::move(scarico);
        } catch (const fondamenta::Annullato&) {
          fallito = "annullato";
        } catch (const std::exception& e) {
          fallito = descrizioneErrore(e);
        }
        *finito = true;
        auto io = debole.lock();
        if (!io) co_return;
        if (fallito) registroGrigioRiunioni.errore("modello delle frasi veloci: {}", *fallito);
        io->cambia(io->scaricandoGrigio_, std::optional<double>{}, "scaricandoGrigio");
        if (!io->regolazioni().frasiVeloci) modello->elimina();
      },
      "modello frasi veloci");
}

}  // namespace nucleo

#include "Nucleo/Motori/SessioneIntera.hpp"

namespace nucleo {

SessioneIntera::SessioneIntera(std::shared_ptr<MotoreTrascrizione> motore,
                               std::vector<cervello::VoceGlossario> glossario,
                               std::optional<cervello::ContestoDettatura> contesto)
    : motore_(std::move(motore)), glossario_(std::move(glossario)), contesto_(std::move(contesto)) {}

void SessioneIntera::aggiungi(std::vector<float> campioni) { audio_.aggiungi(campioni); }

fondamenta::Compito<Trascrizione> SessioneIntera::concludi() {
  auto campioni = audio_.chiudiEPrendi();
  auto lavoro = motore_->trascriviConPrompt(std::move(campioni), glossario_, contesto_);
  co_return co_await std::move(lavoro);
}

void SessioneIntera::annulla() { audio_.chiudiESvuota(); }

}  // namespace nucleo

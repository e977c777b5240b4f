/*
 * Supplies the two fallbacks an engine gets without overriding them, both resting on the engine's
 * own transcription.
 */
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

#include "Nucleo/Motori/SessioneIntera.hpp"

namespace nucleo {

fondamenta::Compito<Trascrizione> MotoreTrascrizione::trascriviConPrompt(std::vector<float> campioni,
                                                                         std::vector<cervello::VoceGlossario> glossario,
                                                                         std::optional<cervello::ContestoDettatura>) {
  auto lavoro = trascrivi(std::move(campioni), std::move(glossario));
  co_return co_await std::move(lavoro);
}

fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> MotoreTrascrizione::apriSessione(
    std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) {
  // `shared_from_this` needs an engine already owned by a shared pointer and throws
  // `std::bad_weak_ptr` on one that is not. The session then holds the engine even after the
  // caller lets go of it.
  co_return std::make_shared<SessioneIntera>(shared_from_this(), std::move(glossario), std::move(contesto));
}

}  // namespace nucleo

#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo {

fondamenta::Compito<Trascrizione> MotoreTrascrizione::trascriviConPrompt(
    std::vector<float> campioni, std::vector<cervello::VoceGlossario> glossario,
    std::optional<cervello::ContestoDettatura>) {
  co_return co_await trascrivi(std::move(campioni), std::move(glossario));
}

}  // namespace nucleo

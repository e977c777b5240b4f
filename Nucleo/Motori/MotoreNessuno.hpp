#pragma once
// The stand-by engine, built when there is neither a speech service nor a system
// recogniser: every preparation and transcription fails with the service's
// not-installed error.
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo {

class MotoreNessuno : public MotoreTrascrizione {
 public:
  std::string nome() const override { return "nessuno"; }
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni, std::vector<cervello::VoceGlossario> glossario) override;
  // A session that takes the audio and fails the same way when concluded.
  fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> apriSessione(
      std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) override;
};

}  // namespace nucleo

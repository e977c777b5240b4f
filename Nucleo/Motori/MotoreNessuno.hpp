#pragma once
// The stand-by engine when no speech engine is available: every preparation and
// transcription fails with the service's not-installed error; its sessions are
// the default whole-buffer ones, so inside the silence filter a silent dictation
// still gets its no-voice answer.
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo {

class MotoreNessuno : public MotoreTrascrizione {
 public:
  std::string nome() const override { return "nessuno"; }
  fondamenta::Compito<void> prepara() override;
  fondamenta::Compito<Trascrizione> trascrivi(std::vector<float> campioni,
                                              std::vector<cervello::VoceGlossario> glossario) override;
};

}  // namespace nucleo

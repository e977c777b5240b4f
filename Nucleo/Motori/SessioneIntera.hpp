#pragma once
// A session for engines that only transcribe whole clips: it collects the audio
// and, at `concludi`, hands all of it to the engine's `trascriviConPrompt` once.
#include <memory>
#include <optional>
#include <vector>

#include "Nucleo/Motori/AudioAccumulato.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo {

class SessioneIntera : public SessioneTrascrizione {
 public:
  SessioneIntera(std::shared_ptr<MotoreTrascrizione> motore, std::vector<cervello::VoceGlossario> glossario,
                 std::optional<cervello::ContestoDettatura> contesto);
  void aggiungi(std::vector<float> campioni) override;
  fondamenta::Compito<Trascrizione> concludi() override;
  void annulla() override;

 private:
  std::shared_ptr<MotoreTrascrizione> motore_;
  std::vector<cervello::VoceGlossario> glossario_;
  std::optional<cervello::ContestoDettatura> contesto_;
  AudioAccumulato audio_;
};

}  // namespace nucleo

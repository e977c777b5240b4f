#pragma once
// One streaming transcription of one dictation. Shared by the orchestrator's tasks
// and the audio-feeding task: `aggiungi` may be called from another thread.
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Motori/Trascrizione.hpp"

namespace nucleo {

class SessioneTrascrizione {
 public:
  virtual ~SessioneTrascrizione() = default;
  // Appends one chunk of 16 kHz mono samples; does not wait.
  virtual void aggiungi(std::vector<float> campioni) = 0;
  // Ends the audio and gives the final transcript.
  virtual fondamenta::Compito<Trascrizione> concludi() = 0;
  // Abandons the session and drops its audio; does not wait.
  virtual void annulla() = 0;
};

}  // namespace nucleo

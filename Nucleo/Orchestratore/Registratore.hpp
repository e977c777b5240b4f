#pragma once
// The microphone recorder as the orchestrator sees it. The orchestrator never
// overlaps its own avvia, ferma and annulla calls.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Nucleo/Orchestratore/FonteLivelli.hpp"

namespace nucleo {

struct OpzioniRegistrazione {
  bool preferisciIntegratoSeBluetooth = false;
  std::optional<std::string> uidMicrofono;  // none: the system's default input
  bool operator==(const OpzioniRegistrazione&) const = default;
};

// Chunks of 16 kHz mono samples until the recording stops.
using FlussoAudio = fondamenta::Flusso<std::vector<float>>;

class Registratore {
 public:
  virtual ~Registratore() = default;
  virtual fondamenta::Compito<void> prepara(OpzioniRegistrazione opzioni) = 0;
  // Throws when the microphone does not start.
  virtual fondamenta::Compito<std::shared_ptr<FlussoAudio>> avvia() = 0;
  // The whole recording; throws when the microphone delivered only silence.
  virtual fondamenta::Compito<std::vector<float>> ferma() = 0;
  // Stops and discards; never fails.
  virtual fondamenta::Compito<void> annulla() = 0;
  virtual std::shared_ptr<FonteLivelli> livelli() const = 0;
};

}  // namespace nucleo

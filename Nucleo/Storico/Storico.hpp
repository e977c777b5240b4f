#pragma once
// The history store as the orchestrator uses it.
#include <optional>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Storico/Conteggio.hpp"
#include "Nucleo/Storico/VoceStorico.hpp"

namespace nucleo {

class Storico {
 public:
  virtual ~Storico() = default;
  // Adds the count to its day and category; throws when the store fails.
  virtual fondamenta::Compito<void> contaDettatura(Conteggio conteggio) = 0;
  // Stores the entry (and the samples as a WAV file); the entry with its id and file.
  virtual fondamenta::Compito<VoceStorico> aggiungi(VoceStorico voce, std::optional<std::vector<float>> campioni) = 0;
};

}  // namespace nucleo

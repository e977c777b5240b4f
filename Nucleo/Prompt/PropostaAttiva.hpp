#pragma once
// A prompt proposal on screen: the watched field, the selected range and text, and
// the context of the dictation after which it was made.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

struct IntervalloSelezione {
  std::int64_t posizione = 0;
  std::int64_t lunghezza = 0;
  bool operator==(const IntervalloSelezione&) const = default;
};

// The field a proposal watches.
class CampoProposta {
 public:
  virtual ~CampoProposta() = default;
  virtual fondamenta::Compito<std::optional<IntervalloSelezione>> leggiIntervallo() = 0;
  virtual fondamenta::Compito<std::optional<std::string>> leggiTesto() = 0;
};

struct PropostaAttiva {
  std::shared_ptr<CampoProposta> campo;
  IntervalloSelezione intervallo;
  std::string testo;
  cervello::ContestoDettatura contesto;

  // True only when the same range is still selected and holds the same text.
  fondamenta::Compito<bool> ancoraSelezionata() const;
};

}  // namespace nucleo

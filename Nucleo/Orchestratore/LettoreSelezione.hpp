#pragma once
// The reader of the user's selection, for the commands on a selection.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace nucleo {

// Where the user's selection is; each field absent when unknown.
struct PuntoSelezione {
  std::optional<std::string> bundleID;
  std::optional<std::int32_t> pid;
  std::optional<int> lunghezza;  // UTF-16 units
  bool operator==(const PuntoSelezione&) const = default;
};

// The outcome of reading the selection.
struct LetturaSelezione {
  struct Testo {
    std::string testo;
    bool operator==(const Testo&) const = default;
  };
  struct TroppoLunga {
    int caratteri = 0;
    bool operator==(const TroppoLunga&) const = default;
  };
  struct Vuota {
    bool operator==(const Vuota&) const = default;
  };
  struct Illeggibile {
    bool operator==(const Illeggibile&) const = default;
  };
  std::variant<Testo, TroppoLunga, Vuota, Illeggibile> valore;
  bool operator==(const LetturaSelezione&) const = default;
};

class LettoreSelezione {
 public:
  virtual ~LettoreSelezione() = default;
  virtual fondamenta::Compito<PuntoSelezione> punto() = 0;
  // `lunghezzaAttesa` tells a shortened accessibility value from the real selection;
  // `rigaComeNiente` takes a copied single line ending in a line break, made in a
  // coding tool, as no selection.
  virtual fondamenta::Compito<LetturaSelezione> leggi(std::optional<std::string> bundleID,
                                                      std::optional<int> lunghezzaAttesa, bool rigaComeNiente) = 0;
};

}  // namespace nucleo

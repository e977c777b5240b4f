#pragma once
// A meeting's AI card diagram and the questions asked about it, as the record
// stores them. The record reads none of their fields; the diagram's numbers and
// cards are kept as the JSON they came in.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Fondamenta/Uuid.hpp"

namespace cervello {

struct SchemaRiunione {
  std::optional<std::string> etichetta;
  std::string titolo;
  std::optional<std::string> sottotitolo;
  std::optional<std::vector<nlohmann::json>> numeri;
  std::vector<nlohmann::json> schede;
  std::chrono::system_clock::time_point creatoIl{};
  long long versioneTrascrizione = 0;
  std::optional<long long> tolti;
  bool operator==(const SchemaRiunione&) const = default;
};

struct DomandaRiunione {
  fondamenta::Uuid id;
  std::string domanda;
  std::string risposta;
  std::chrono::system_clock::time_point creataIl{};
  bool operator==(const DomandaRiunione&) const = default;
};

}  // namespace cervello

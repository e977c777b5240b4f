#pragma once
// One quick note: a free text with its creation and last-save dates.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <string>

#include "Fondamenta/Uuid.hpp"

namespace nucleo {

struct NotaRapida {
  fondamenta::Uuid id;
  std::string testo;
  std::chrono::system_clock::time_point creata;
  std::chrono::system_clock::time_point modificata;

  // The first non-empty line trimmed of spaces and tabs, at most 80 characters;
  // "Nota senza titolo" when that line is blank or there is none.
  std::string titolo() const;

  bool operator==(const NotaRapida&) const = default;
};

// Exactly the keys "creata", "id", "modificata", "testo", all required.
void to_json(nlohmann::json& j, const NotaRapida& n);
void from_json(const nlohmann::json& j, NotaRapida& n);

}  // namespace nucleo

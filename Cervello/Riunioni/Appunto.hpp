#pragma once
// The parts of a meeting record the user and the reports add: notes tied to a
// second of the recording, pauses of the recording and AI reports.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Uuid.hpp"

namespace cervello {

struct Appunto {
  fondamenta::Uuid id;
  double da = 0;
  std::string testo;
  bool operator==(const Appunto&) const = default;
};

struct Pausa {
  double a = 0;       // second of recorded audio at which the recording paused
  double durata = 0;  // seconds
  bool operator==(const Pausa&) const = default;
};

struct Rapporto {
  fondamenta::Uuid id;
  std::string modello;      // template identifier, "riunione" for example
  std::string nomeModello;  // the template's name when the report was made
  std::optional<std::string> titolo;
  std::string testo;  // Markdown
  std::chrono::system_clock::time_point creatoIl{};
  long long versioneTrascrizione = 0;
  std::optional<bool> modificatoAMano;
  std::optional<std::string> lingua;
  bool operator==(const Rapporto&) const = default;
};

// A report on its own, as the meeting record stores it: for the trash.
void to_json(nlohmann::json& j, const Rapporto& r);
void from_json(const nlohmann::json& j, Rapporto& r);
// A hand-written note on its own, as the meeting record stores it: for the trash.
void to_json(nlohmann::json& j, const Appunto& a);
void from_json(const nlohmann::json& j, Appunto& a);

}  // namespace cervello

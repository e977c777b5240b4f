#pragma once
// The history fields derived from what the engine and the formatting reported.
#include <string>
#include <vector>

namespace nucleo::PerStorico {

struct Campi {
  std::string motoreTrascrizione;
  std::vector<std::string> ripieghi;
  std::vector<std::string> note;
  bool operator==(const Campi&) const = default;
};

// The engine that took over (first word after "riserva " of the first such note), else `motore`.
std::string etichettaMotore(const std::string& motore, const std::vector<std::string>& note);
Campi campi(const std::string& motore, const std::vector<std::string>& note, bool incollaAlRilascio,
            const std::vector<std::string>& ripieghi);

}  // namespace nucleo::PerStorico

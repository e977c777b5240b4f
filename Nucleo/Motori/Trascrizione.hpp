#pragma once
// The result of a transcription. A note beginning "riserva " names, as its first
// word after the prefix, the engine that took over.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace nucleo {

struct Trascrizione {
  std::string testo;
  double secondiElaborazione = 0;
  std::vector<std::string> note;
  bool operator==(const Trascrizione&) const = default;
};

void to_json(nlohmann::json&, const Trascrizione&);
// All three keys are required.
void from_json(const nlohmann::json&, Trascrizione&);

}  // namespace nucleo

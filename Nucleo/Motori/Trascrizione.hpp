#pragma once
// The result of a transcription. A note beginning "riserva " names, as its first
// word after the prefix, the engine that took over.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace nucleo {

struct Trascrizione {
  std::string testo;
  double secondiElaborazione = 0;
  std::vector<std::string> note;
  // The recogniser's own score of the text (log-probability per token), when it
  // gives one: low for speech in a language it does not know.
  std::optional<double> logProbabilitaMedia;
  bool operator==(const Trascrizione&) const = default;
};

void to_json(nlohmann::json&, const Trascrizione&);
// The text, the seconds and the notes are required; the score is optional.
void from_json(const nlohmann::json&, Trascrizione&);

}  // namespace nucleo

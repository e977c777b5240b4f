#pragma once
// The step timings of one dictation, in seconds.
#include <nlohmann/json_fwd.hpp>

namespace nucleo {

struct TempiDettatura {
  double audio = 0;
  double avvioAudio = 0;
  double contesto = 0;
  double fermaAudio = 0;
  double trascrizione = 0;
  double formattazione = 0;
  double formattatore = 0;
  double adatta = 0;
  double incolla = 0;
  double totale = 0;
  bool operator==(const TempiDettatura&) const = default;
};

// All ten keys written and required.
void to_json(nlohmann::json&, const TempiDettatura&);
void from_json(const nlohmann::json&, TempiDettatura&);

}  // namespace nucleo

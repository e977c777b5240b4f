#pragma once
// One process producing sound now, as the sound server tells it: what the
// muting while dictating and call detection both read.
#include <cstdint>
#include <optional>
#include <string>

namespace piattaforma {

struct ProcessoCheSuona {
  std::int32_t pid = -1;                // -1 when the server does not say
  std::optional<std::string> bundleID;  // the application's identity; none when unknown
  bool ascolta = false;                 // it also records (a call)
  bool operator==(const ProcessoCheSuona&) const = default;
};

}  // namespace piattaforma

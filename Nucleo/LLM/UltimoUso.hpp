#pragma once
// The chain's table of last use: engine name to the last instant it was used or
// warmed, shared by every copy of one chain; one short hold of its lock per name.
#include <map>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo {

class UltimoUso {
 public:
  void segna(const std::string& motore, fondamenta::Istante quando) {
    ultimi_.con([&](auto& m) { m[motore] = quando; });
  }
  // Stamps `quando` and returns true unless the engine was stamped less than
  // `intervallo` before it.
  bool segnaSeFreddo(const std::string& motore, fondamenta::Istante quando, fondamenta::Durata intervallo) {
    return ultimi_.con([&](auto& m) {
      auto it = m.find(motore);
      if (it != m.end() && quando - it->second < intervallo) return false;
      m[motore] = quando;
      return true;
    });
  }
  std::optional<fondamenta::Istante> ultimo(const std::string& motore) const {
    return ultimi_.con([&](const auto& m) -> std::optional<fondamenta::Istante> {
      auto it = m.find(motore);
      if (it == m.end()) return std::nullopt;
      return it->second;
    });
  }

 private:
  fondamenta::Protetto<std::map<std::string, fondamenta::Istante>> ultimi_;
};

}  // namespace nucleo

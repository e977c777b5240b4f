#pragma once
// Tells from repeated looks at the processes that use audio when a call begins
// and when it ends: a process other than ours that plays and captures at once is
// a call candidate; it must be seen for `conferma` seconds before the call counts
// as begun, and be missing for `fine` seconds before it counts as ended.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Piattaforma/Registrazione/ProcessiAudio.hpp"

namespace nucleo {

using piattaforma::ProcessoCheSuona;

struct RilevaChiamate {
  using Data = std::chrono::system_clock::time_point;

  struct Evento {
    enum class Tipo { iniziata, finita };
    Tipo tipo;
    std::optional<std::string> bundleID;  // only for iniziata
    static Evento iniziata(std::optional<std::string> b) { return {Tipo::iniziata, std::move(b)}; }
    static Evento finita() { return {Tipo::finita, std::nullopt}; }
    bool operator==(const Evento&) const = default;
  };

  double conferma = 10;
  double fine = 8;
  bool inChiamata = false;
  std::optional<std::string> app;
  std::optional<Data> vistaDa;
  std::optional<Data> assenteDa;

  // One step of the state machine with the processes playing audio now.
  std::optional<Evento> aggiorna(const std::vector<ProcessoCheSuona>& processi, std::int32_t mioPid, Data adesso);

  // The display name of a call application by its bundle identifier's prefix.
  static std::optional<std::string> nomeAppChiamata(const std::optional<std::string>& bundleID);
};

}  // namespace nucleo

/*
 * Carries whatever a capped gathering managed to read; an empty optional means that value was not
 * obtained.
 */
#pragma once
// The snapshot of the focused application and field.
#include <cstdint>
#include <optional>
#include <string>

#include "Cervello/Formattazione/ContestoDettatura.hpp"

namespace nucleo {

struct FotoContesto {
  cervello::ContestoDettatura dettatura;
  std::optional<std::string> nomeApp;
  std::optional<std::int32_t> pid;
  std::optional<std::string> ruolo;
  std::optional<std::string> sottoruolo;
  std::optional<bool> modificabile;
  bool accessibilita = false;
  // Written with `millisecondi` as the gathering closes; stays false when the cap wins.
  bool completa = false;
  double millisecondi = 0;
  bool operator==(const FotoContesto&) const = default;
};

}  // namespace nucleo

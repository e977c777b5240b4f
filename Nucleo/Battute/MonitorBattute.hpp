#pragma once
// The keystroke tally of one correction watch: a global key monitor installed for
// the length of the watch, counting the user's presses behind a mutex. Our own
// synthetic keys (the paste's Control+V) and Return are not counted.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

#include "Nucleo/Battute/Battute.hpp"
#include "Piattaforma/Tastiera/MonitorTasti.hpp"

namespace nucleo {

class MonitorBattute {
 public:
  class Contatore;

  // `piattaforma` may be empty: nothing is ever counted.
  explicit MonitorBattute(std::shared_ptr<piattaforma::MonitorTasti> piattaforma);
  ~MonitorBattute();
  MonitorBattute(const MonitorBattute&) = delete;
  MonitorBattute& operator=(const MonitorBattute&) = delete;

  // Return and Enter on the keypad.
  static const std::unordered_set<std::uint16_t>& tastiEsclusi();

  // Installs the platform monitor once.
  void avvia();
  // Removes it; again does nothing.
  void ferma();
  // Any thread.
  Battute battute() const;

  // The handler of one key press.
  static void registra(const piattaforma::TastoPremuto& tasto, Contatore& contatore);

 private:
  std::shared_ptr<piattaforma::MonitorTasti> piattaforma_;
  std::shared_ptr<Contatore> contatore_;
  std::optional<piattaforma::MonitorTasti::Gettone> monitor_;
};

}  // namespace nucleo

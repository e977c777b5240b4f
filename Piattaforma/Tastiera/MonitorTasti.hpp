#pragma once
// A global monitor of key presses: every key the user presses, whichever
// application has the focus, for as long as a monitor is installed. Modifier keys
// pressed alone are not key presses. The handler runs on the monitor's own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma {

struct TastoPremuto {
  std::uint16_t codice = 0;      // the core's key position (CodiciMac.hpp)
  bool daXTest = false;          // sent through the XTEST device (another program's or ours)
  fondamenta::Istante arrivo{};  // when it reached us, on the uptime clock
};

class MonitorTasti {
 public:
  using Gettone = std::uint64_t;
  virtual ~MonitorTasti() = default;
  // Absent when the keyboard cannot be heard (no display, no XInput 2).
  virtual std::optional<Gettone> installa(std::function<void(const TastoPremuto&)> gestore) = 0;
  // After it returns the handler is called no more.
  virtual void rimuovi(Gettone) = 0;
};

// Over an X display (the one named by DISPLAY when `display` is empty): XInput2 raw
// key presses on a connection and a thread of its own, opened at the first install.
std::shared_ptr<MonitorTasti> creaMonitorTastiX(std::string display = {});

}  // namespace piattaforma

#pragma once
// What Velanto does a moment after it is launched on a desktop with a tray area:
// its main window opens, unless the session's login started it (it stays in the
// tray) or the first-start window is shown instead.
#include <chrono>
#include <functional>
#include <string_view>

#include "Fondamenta/Asincrono/Compito.hpp"

namespace velanto {

struct DelegatoApp {
  // The launch settles first (the first-start window, the tray icon).
  static constexpr std::chrono::seconds kAttesaAvvio{1};

  enum class Esito { hub, allAccesso, primoAvvio };

  struct Dipendenze {
    // Read after the wait: the first-start window is needed.
    std::function<bool()> primoAvvioNecessario;
    // Opens the main window and brings it to the front.
    std::function<void()> apriHub;
  };

  // `allAccesso`: the launch came from the session's login entry. A cancelled
  // wait counts as completed.
  static fondamenta::Compito<Esito> dopoIlLancio(bool allAccesso, Dipendenze d);

  // The login entry's mark among the program's arguments.
  static bool lanciataAlLogin(int argc, char** argv);
};

}  // namespace velanto

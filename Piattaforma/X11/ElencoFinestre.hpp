#pragma once
// The desktop's top-level windows as the window manager lists them
// (_NET_CLIENT_LIST, with their _NET_WM_NAME or WM_NAME titles), and the
// window-manager states a floating panel asks for: above the others and on
// every workspace.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace piattaforma::x11 {

struct FinestraElencata {
  std::uint32_t id = 0;
  std::string titolo;
  bool operator==(const FinestraElencata&) const = default;
};

// Mapped windows with a title, in the manager's order. Empty without a display
// or without a manager that keeps the list.
std::vector<FinestraElencata> finestreElencate(const char* display = nullptr);

// Asks for _NET_WM_STATE_ABOVE and _NET_WM_STATE_STICKY on a window: as a client
// message to the root when it is mapped, and as the property it will be mapped
// with, so a manager that starts later still reads them. False without a display.
bool sopraEOvunque(std::uint32_t finestra, const char* display = nullptr);

// The window the manager says is active (_NET_ACTIVE_WINDOW); 0 when none.
std::uint32_t finestraAttiva(const char* display = nullptr);
// Asks the manager to activate a window, as a pager would (the user's choice).
bool attivaFinestra(std::uint32_t finestra, const char* display = nullptr);

// The window-manager states on a window now.
std::vector<std::string> statiFinestra(std::uint32_t finestra, const char* display = nullptr);

}  // namespace piattaforma::x11

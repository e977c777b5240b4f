#pragma once
// The frontmost window and the application behind it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace piattaforma {

struct FinestraAttiva {
  std::uint32_t finestra = 0;
  // The window named active, or focused, before the search for the application's
  // window above it (the one `finestra` names); 0 when not known.
  std::uint32_t nominata = 0;
  // The X client that made the window: requestors of the clipboard with the same
  // client belong to the same application.
  std::uint32_t cliente = 0;
  std::optional<std::int32_t> pid;
  std::string istanza;  // WM_CLASS, first part
  std::string classe;   // WM_CLASS, second part
  std::optional<std::string> titolo;
  bool operator==(const FinestraAttiva&) const = default;
};

class Finestre {
 public:
  virtual ~Finestre() = default;
  // The window the window manager calls active (_NET_ACTIVE_WINDOW), else the one
  // with the keyboard focus; nothing when neither is known.
  virtual std::optional<FinestraAttiva> attiva() = 0;
  // The same window's `nominata` alone, with fewer round trips; nothing when no
  // window is known or it is not told.
  virtual std::optional<std::uint32_t> nominataAttiva() {
    auto a = attiva();
    if (!a || !a->nominata) return std::nullopt;
    return a->nominata;
  }
};

// EWMH on the display in $DISPLAY; nothing when there is no X display.
std::shared_ptr<Finestre> creaFinestreX11();

}  // namespace piattaforma

#pragma once
// The frontmost window and the application behind it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace piattaforma {

struct FinestraAttiva {
  std::uint32_t finestra = 0;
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
};

// EWMH on the display in $DISPLAY; nothing when there is no X display.
std::shared_ptr<Finestre> creaFinestreX11();

}  // namespace piattaforma

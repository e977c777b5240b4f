#pragma once
// Frames of what the user chose to show in a meeting: the whole X11 display
// (as others see it, Velanto's own panels included), one window or one
// application (the box around its windows, black outside them), grabbed through
// shared memory when the server offers it. Where the server has the Composite
// extension a window's frames are its own contents, whatever lies over it
// (another program's window, Velanto's panels); without it they are its area on
// the screen as others see it. Under a Wayland session without an X display the
// capture is unavailable and says so.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

class ErroreSchermo : public fondamenta::Errore {
 public:
  using fondamenta::Errore::Errore;
};

// What to record: a window by its X id, the windows of an application, or the
// whole display (neither).
struct FiltroSchermo {
  std::uint32_t finestra = 0;
  // The application by its process (_NET_WM_PID) or, when that is 0, by its
  // window class; its windows are looked up at every grab, so a window it opens
  // later is recorded too and it is gone once it has no window left.
  struct Applicazione {
    std::uint32_t processo = 0;
    std::string classe;
    bool operator==(const Applicazione&) const = default;
  };
  std::optional<Applicazione> applicazione;
  // Parts of the screen (in its pixels) where a window of ours lay until just
  // now, such as the chooser closed as the user picked: a window under them may
  // still show it there until it draws itself again. Where a window's own
  // contents are recorded, its parts there count as covered when the grab that
  // begins recording it is made: black until it draws them.
  struct Area {
    int x = 0, y = 0, larghezza = 0, altezza = 0;
    bool operator==(const Area&) const = default;
  };
  std::vector<Area> lasciate;
  bool operator==(const FiltroSchermo&) const = default;
};

struct ContenutoSchermo {
  double larghezza = 0, altezza = 0;  // points
  double scala = 1;                   // pixels per point
};

// One grabbed frame: 32-bit BGRX rows without padding, with its host time
// (piattaforma::tempoOspite) at the grab.
struct ImmagineSchermo {
  std::shared_ptr<const std::vector<std::uint8_t>> bgra;
  int larghezza = 0, altezza = 0;
  std::uint64_t ospite = 0;
};

class CatturaSchermo {
 public:
  virtual ~CatturaSchermo() = default;
  // The content's size now. Throws ErroreSchermo (the window is gone).
  virtual ContenutoSchermo contenuto(const FiltroSchermo& f) = 0;
  // Grabs the content now; none when it cannot be grabbed (window gone, server lost).
  virtual std::optional<ImmagineSchermo> cattura(const FiltroSchermo& f) = 0;
};

// The display named by `display` (DISPLAY when none). Throws ErroreSchermo when
// there is no X display to reach.
std::unique_ptr<CatturaSchermo> creaCatturaSchermoX11(std::optional<std::string> display = std::nullopt);
// Whether that display gives one window's or one application's own contents
// (the Composite extension); false without a display.
bool finestreProprieX11(std::optional<std::string> display = std::nullopt);
// Where a window lies on that display with the frame the manager put around it
// (its title bar included); none when it is not shown.
std::optional<FiltroSchermo::Area> areaConCorniceX11(std::uint32_t finestra,
                                                     std::optional<std::string> display = std::nullopt);

}  // namespace piattaforma

#pragma once
// The desktop as the shell sees it: which application has the front, the
// activations of applications as they happen, and giving an application's
// window the front back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace piattaforma {

// An application with the front: its process, the window that had it and its
// identity (Applicazioni, from the window's WM_CLASS; empty when it has none).
struct AppAttiva {
  std::optional<std::int32_t> pid;
  std::uint32_t finestra = 0;
  std::string bundleID;
  bool operator==(const AppAttiva&) const = default;
};

class Scrivania {
 public:
  virtual ~Scrivania() = default;
  // The application in front now; nothing when none is known.
  virtual std::optional<AppAttiva> inPrimoPiano() = 0;
  // From now on `f` gets, on the main executor, each application that comes to
  // the front; never after this object is gone. Once, on the main executor.
  virtual void osservaAttivazioni(std::function<void(const AppAttiva&)> f) = 0;
  // Whether the application's window still exists.
  virtual bool esiste(const AppAttiva&) = 0;
  // Asks for the application's window to come to the front, as a pager would;
  // where no window manager runs, focuses and raises it directly. Does not wait.
  virtual void attiva(const AppAttiva&) = 0;
};

// EWMH on the display in $DISPLAY; nothing when there is no X display.
std::shared_ptr<Scrivania> creaScrivaniaX11();

}  // namespace piattaforma

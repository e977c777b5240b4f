#pragma once
// The desktop's top-level windows as the window manager lists them
// (_NET_CLIENT_LIST, with their _NET_WM_NAME or WM_NAME titles, the process
// that says it made them and their WM_CLASS), the applications they make up,
// and the window-manager states a floating panel asks for: above the others and
// on every workspace.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace piattaforma::x11 {

struct FinestraElencata {
  std::uint32_t id = 0;
  std::string titolo;
  std::uint32_t processo = 0;  // _NET_WM_PID; 0 when the client does not say
  std::string classe;          // WM_CLASS's class (its instance when the class is empty)
  bool operator==(const FinestraElencata&) const = default;
};

// Mapped windows with a title, in the manager's order. Empty without a display
// or without a manager that keeps the list.
std::vector<FinestraElencata> finestreElencate(const char* display = nullptr);
// The same on a connection already open (its requests pipelined: two round trips).
std::vector<FinestraElencata> finestreElencate(xcb_connection_t* c, xcb_window_t radice);
// The windows a program shows over the others without the manager (override-
// redirect: its menus, tooltips, drop-downs), mapped and not in the manager's
// list, bottom to top, with the process and class they name; their title may be
// empty.
std::vector<FinestraElencata> finestreVolanti(xcb_connection_t* c, xcb_window_t radice);

// One application: the top-level windows of one process or, for clients that
// do not name their process, of one window class.
struct ApplicazioneElencata {
  std::uint32_t processo = 0;
  std::string classe;
  std::string nome;  // the class, or the first window's title without one
  std::vector<std::uint32_t> finestre;
  bool operator==(const ApplicazioneElencata&) const = default;
};

// Whether a window belongs to the application of that process (or, with 0, that class).
bool diApplicazione(const FinestraElencata& f, std::uint32_t processo, const std::string& classe);
// The applications the windows make up, in the order of each one's first window;
// windows that name neither a process nor a class belong to none.
std::vector<ApplicazioneElencata> applicazioniElencate(const std::vector<FinestraElencata>& finestre);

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

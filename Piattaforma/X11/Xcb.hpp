#pragma once
// What the X11 layers share: replies freed with free(), and a connection to the
// display in $DISPLAY with its screen.
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Fondamenta/Registro.hpp"

namespace piattaforma::x11 {

struct Libera {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Risposta = std::unique_ptr<T, Libera>;

struct Connessione {
  xcb_connection_t* c;
  xcb_screen_t* schermo;
};

// The display named by `display` (by DISPLAY when null). Nothing when there is no
// X display to reach.
inline std::optional<Connessione> connetti(const char* display = nullptr) {
  int n = 0;
  xcb_connection_t* c = xcb_connect(display, &n);
  if (int errore = xcb_connection_has_error(c)) {
    fondamenta::Registro("x11").errore("connessione al display X non riuscita (errore xcb {}, errno {})", errore,
                                       errno);
    xcb_disconnect(c);
    return std::nullopt;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < n && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return std::nullopt;
  }
  return Connessione{c, it.data};
}

}  // namespace piattaforma::x11

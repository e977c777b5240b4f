#pragma once
// The window manager's close button: WM_DELETE_WINDOW sent to one window, from
// a connection of its own.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline void chiudiFinestra(xcb_window_t finestra) {
  auto* c = xcb_connect(nullptr, nullptr);
  const auto atomo = [&](const char* n) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(n)), n), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  };
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = finestra;
  m.type = atomo("WM_PROTOCOLS");
  m.data.data32[0] = atomo("WM_DELETE_WINDOW");
  m.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, finestra, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
  // A reply comes only once every request before it is carried out: a
  // connection closed right after its flush had the server drop the message
  // now and then, and the window never heard of its close.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

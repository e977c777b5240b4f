#include "Piattaforma/X11/ElencoFinestre.hpp"

#include <algorithm>
#include <cstring>

#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma::x11 {

namespace {

xcb_atom_t atomoFinestre(xcb_connection_t* c, const char* nome) {
  Risposta<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::string> testoFinestra(xcb_connection_t* c, xcb_window_t w, xcb_atom_t nome, xcb_atom_t tipo) {
  Risposta<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, nome, tipo, 0, 1024), nullptr));
  if (!r || r->format != 8 || xcb_get_property_value_length(r.get()) <= 0) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     std::size_t(xcb_get_property_value_length(r.get())));
}

std::vector<std::uint32_t> listaFinestre(xcb_connection_t* c, xcb_window_t w, xcb_atom_t nome, xcb_atom_t tipo) {
  Risposta<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, nome, tipo, 0, 4096), nullptr));
  if (!r || r->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  return {v, v + xcb_get_property_value_length(r.get()) / 4};
}

struct Chiusa {
  Connessione c;
  ~Chiusa() { xcb_disconnect(c.c); }
};

}  // namespace

std::vector<FinestraElencata> finestreElencate(const char* display) {
  auto conn = connetti(display);
  if (!conn) return {};
  Chiusa chiusa{*conn};
  auto* c = conn->c;
  const auto utf8 = atomoFinestre(c, "UTF8_STRING");
  const auto nomeNet = atomoFinestre(c, "_NET_WM_NAME");
  std::vector<FinestraElencata> elenco;
  for (auto w : listaFinestre(c, conn->schermo->root, atomoFinestre(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
    Risposta<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    auto titolo = testoFinestra(c, w, nomeNet, utf8);
    if (!titolo) titolo = testoFinestra(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    if (titolo && !titolo->empty()) elenco.push_back({w, *titolo});
  }
  return elenco;
}

bool sopraEOvunque(std::uint32_t finestra, const char* display) {
  auto conn = connetti(display);
  if (!conn) return false;
  Chiusa chiusa{*conn};
  auto* c = conn->c;
  const auto stato = atomoFinestre(c, "_NET_WM_STATE");
  const xcb_atom_t voluti[] = {atomoFinestre(c, "_NET_WM_STATE_ABOVE"), atomoFinestre(c, "_NET_WM_STATE_STICKY")};
  // Unmapped: the property is what the manager reads at map time.
  auto presenti = listaFinestre(c, finestra, stato, XCB_ATOM_ATOM);
  for (auto a : voluti)
    if (std::find(presenti.begin(), presenti.end(), a) == presenti.end()) presenti.push_back(a);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, finestra, stato, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(presenti.size()), presenti.data());
  // Mapped: the manager takes requests as client messages (1 = add).
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = finestra;
  m.type = stato;
  m.data.data32[0] = 1;
  m.data.data32[1] = voluti[0];
  m.data.data32[2] = voluti[1];
  m.data.data32[3] = 1;  // a normal application
  xcb_send_event(c, 0, conn->schermo->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  // Workspace 0xFFFFFFFF: every workspace, for managers that read the desktop instead.
  const std::uint32_t tutti = 0xFFFFFFFF;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, finestra, atomoFinestre(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                      &tutti);
  xcb_flush(c);
  std::free(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: the requests reached the server
  return true;
}

std::uint32_t finestraAttiva(const char* display) {
  auto conn = connetti(display);
  if (!conn) return 0;
  Chiusa chiusa{*conn};
  auto v = listaFinestre(conn->c, conn->schermo->root, atomoFinestre(conn->c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  return v.empty() ? 0 : v.front();
}

bool attivaFinestra(std::uint32_t finestra, const char* display) {
  auto conn = connetti(display);
  if (!conn || !finestra) return false;
  Chiusa chiusa{*conn};
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = finestra;
  m.type = atomoFinestre(conn->c, "_NET_ACTIVE_WINDOW");
  m.data.data32[0] = 2;  // a pager: the user's own choice, never refused as focus stealing
  m.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(conn->c, 0, conn->schermo->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  std::free(xcb_get_input_focus_reply(conn->c, xcb_get_input_focus(conn->c), nullptr));
  return true;
}

std::vector<std::string> statiFinestra(std::uint32_t finestra, const char* display) {
  auto conn = connetti(display);
  if (!conn) return {};
  Chiusa chiusa{*conn};
  std::vector<std::string> nomi;
  for (auto a : listaFinestre(conn->c, finestra, atomoFinestre(conn->c, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
    Risposta<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(conn->c, xcb_get_atom_name(conn->c, a), nullptr));
    if (n) nomi.emplace_back(xcb_get_atom_name_name(n.get()), std::size_t(xcb_get_atom_name_name_length(n.get())));
  }
  return nomi;
}

}  // namespace piattaforma::x11

#pragma once
// Plain windows with the properties a client sets, listed on the root as a
// window manager would (the test displays have none), each of one colour: a
// background the server paints, or none and drawn once by the program; a
// program's menu is not listed.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace prova_x {

struct ModoFinestra {
  bool elencata = true;
  // No background: the program fills it right after it is shown, never again
  // unless the test, as the program, answers an exposure (ridisegnaSeEsposta).
  bool dipintaUnaVolta = false;
  bool esposizioni = false;
};

struct Programmi {
  explicit Programmi(const char* display = nullptr) : c(xcb_connect(display, nullptr)) {}
  Programmi(const Programmi&) = delete;
  Programmi& operator=(const Programmi&) = delete;
  xcb_connection_t* c;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::vector<xcb_window_t> finestre, elencate;
  bool elencato = false;
  using Modo = ModoFinestra;
  xcb_atom_t atomo(const char* nome) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(nome)), nome), nullptr);
    const auto a = r ? r->atom : xcb_atom_t(XCB_NONE);
    free(r);
    return a;
  }
  // `processo` 0 sets no _NET_WM_PID; `classi` is WM_CLASS's two names, each ended by a NUL.
  xcb_window_t apri(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h, std::uint32_t colore,
                    std::uint32_t processo, const std::string& classi, const std::string& titolo, Modo modo = {}) {
    auto id = xcb_generate_id(c);
    const std::uint32_t valori[] = {modo.dipintaUnaVolta ? std::uint32_t(XCB_BACK_PIXMAP_NONE) : colore, 1};
    xcb_create_window(
        c, XCB_COPY_FROM_PARENT, id, s->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
        (modo.dipintaUnaVolta ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL) | XCB_CW_OVERRIDE_REDIRECT, valori);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        std::uint32_t(titolo.size()), titolo.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        std::uint32_t(classi.size()), classi.data());
    if (processo)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &processo);
    if (modo.esposizioni) {
      const std::uint32_t maschera = XCB_EVENT_MASK_EXPOSURE;
      xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &maschera);
    }
    xcb_map_window(c, id);
    if (modo.dipintaUnaVolta) dipingi(id, colore);
    finestre.push_back(id);
    if (modo.elencata) elencate.push_back(id);
    elenca();
    // The exposure of its mapping is answered by the first fill.
    while (auto* e = xcb_poll_for_event(c)) free(e);
    return id;
  }
  void dipingi(xcb_window_t id, std::uint32_t colore) {
    auto gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, id, XCB_GC_FOREGROUND, &colore);
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    const xcb_rectangle_t tutta{0, 0, g ? g->width : std::uint16_t(0), g ? g->height : std::uint16_t(0)};
    free(g);
    xcb_poly_fill_rectangle(c, id, gc, 1, &tutta);
    xcb_free_gc(c, gc);
  }
  // Whether the server has asked the window to draw itself again: then it does, at once.
  bool ridisegnaSeEsposta(xcb_window_t id, std::uint32_t colore) {
    bool esposta = false;
    while (auto* e = xcb_poll_for_event(c)) {
      esposta = esposta ||
                ((e->response_type & 0x7f) == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(e)->window == id);
      free(e);
    }
    if (esposta) {
      dipingi(id, colore);
      sincronizza();
    }
    return esposta;
  }
  void chiudi(xcb_window_t id) {
    xcb_destroy_window(c, id);
    std::erase(finestre, id);
    std::erase(elencate, id);
    elenca();
  }
  // A second program's connection writes the list only once it has a listed window.
  void elenca() {
    if (!elencate.empty() || elencato)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, s->root, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                          std::uint32_t(elencate.size()), elencate.data());
    elencato = elencato || !elencate.empty();
    sincronizza();
  }
  void sincronizza() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  ~Programmi() {
    for (auto w : finestre) xcb_destroy_window(c, w);
    if (elencato) xcb_delete_property(c, s->root, atomo("_NET_CLIENT_LIST"));
    sincronizza();
    xcb_disconnect(c);
  }
};

}  // namespace prova_x

/*
 * Finds the active window and describes it, through blocking round trips on an X connection that
 * the object closes when destroyed. nominata() chooses the starting window; attiva() climbs from
 * there to the window carrying WM_CLASS and reads class, pid and title from it, while
 * nominataAttiva() stops at the start. Both public queries hold the mutex throughout, and the
 * private helpers rely on that without locking again. The atoms are interned once, in the
 * constructor.
 */
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {
namespace {

using x11::Risposta;

class FinestreX11 final : public Finestre {
 public:
  FinestreX11(xcb_connection_t* c, xcb_window_t radice) : c_(c), radice_(radice) {
    maschera_ = xcb_get_setup(c_)->resource_id_mask;
    attiva_ = atomo("_NET_ACTIVE_WINDOW");
    pid_ = atomo("_NET_WM_PID");
    nome_ = atomo("_NET_WM_NAME");
    utf8_ = atomo("UTF8_STRING");
  }
  ~FinestreX11() override { xcb_disconnect(c_); }

  std::optional<FinestraAttiva> attiva() override {
    std::lock_guard l(m_);
    xcb_window_t w = nominata();
    if (w == XCB_NONE) return std::nullopt;
    const xcb_window_t nominata = w;
    // The focus may sit on an inner window: the application's window carries WM_CLASS.
    xcb_window_t conClasse = w;
    // At most 16 levels, each costing up to two round trips.
    for (int i = 0; i < 16; ++i) {
      if (proprieta(conClasse, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) break;
      Risposta<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, conClasse), nullptr));
      // The top was reached without a class, or the window vanished meanwhile: fall back to the
      // window first named.
      if (!t || t->parent == XCB_NONE || t->parent == radice_) {
        conClasse = w;
        break;
      }
      conClasse = t->parent;
    }
    w = conClasse;
    FinestraAttiva a;
    a.finestra = w;
    a.nominata = nominata;
    // Clearing the bits a client may choose for itself leaves its base: with mask 0x1fffff, window
    // 0x3a00007 gives 0x3a00000.
    a.cliente = w & ~maschera_;
    if (auto v = proprieta(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
      std::string s = *v;
      // WM_CLASS packs two strings, each ended by a zero byte: "xterm", zero, "XTerm", zero gives
      // istanza "xterm" and classe "XTerm". Without a zero, classe stays empty.
      auto zero = s.find('\0');
      a.istanza = s.substr(0, zero);
      if (zero != std::string::npos) {
        auto resto = s.substr(zero + 1);
        a.classe = resto.substr(0, resto.find('\0'));
      }
    }
    if (auto v = proprieta(w, pid_, XCB_ATOM_ANY); v && v->size() >= 4) {
      std::uint32_t p;
      std::memcpy(&p, v->data(), 4);
      a.pid = static_cast<std::int32_t>(p);
    }
    if (auto v = proprieta(w, nome_, utf8_)) a.titolo = *v;
    else if (auto v2 = proprieta(w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY)) a.titolo = *v2;
    return a;
  }

  std::optional<std::uint32_t> nominataAttiva() override {
    std::lock_guard l(m_);
    const xcb_window_t w = nominata();
    if (w == XCB_NONE) return std::nullopt;
    return w;
  }

 private:
  // Under the lock: the window the window manager calls active, else the one with
  // the keyboard focus.
  xcb_window_t nominata() {
    xcb_window_t w = XCB_NONE;
    if (auto v = proprieta(radice_, attiva_, XCB_ATOM_ANY); v && v->size() >= 4) std::memcpy(&w, v->data(), 4);
    if (w == XCB_NONE) {
      Risposta<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
      // None and PointerRoot are special focus values, not windows, and the root belongs to no
      // application.
      if (f && f->focus != XCB_NONE && f->focus != XCB_INPUT_FOCUS_POINTER_ROOT && f->focus != radice_) w = f->focus;
    }
    return w;
  }

  xcb_atom_t atomo(const char* nome) {
    // The 0 asks the server to create a missing atom, so XCB_NONE is left for a failed request.
    Risposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr));
    return r ? r->atom : XCB_NONE;
  }

  std::optional<std::string> proprieta(xcb_window_t w, xcb_atom_t a, xcb_atom_t tipo) {
    // The length counts 4-byte units, so at most 256 KiB are read.
    Risposta<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, a, tipo, 0, 1 << 16), nullptr));
    // Type none means the property is absent. One stored under another type than requested comes
    // back as an empty string, not as nullopt.
    if (!r || r->type == XCB_NONE) return std::nullopt;
    auto* p = static_cast<const char*>(xcb_get_property_value(r.get()));
    int n = xcb_get_property_value_length(r.get());
    return std::string(p, p + n);
  }

  std::mutex m_;
  xcb_connection_t* c_;
  xcb_window_t radice_;
  std::uint32_t maschera_ = 0;
  xcb_atom_t attiva_, pid_, nome_, utf8_;
};

}  // namespace

std::shared_ptr<Finestre> creaFinestreX11() {
  auto x = x11::connetti();
  if (!x) return nullptr;
  return std::make_shared<FinestreX11>(x->c, x->schermo->root);
}

}  // namespace piattaforma

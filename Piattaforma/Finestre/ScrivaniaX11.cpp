// The desktop over EWMH: the window manager's active window (_NET_ACTIVE_WINDOW,
// read through Finestre, which falls back to the keyboard focus), its changes
// heard on a thread of its own, and activation by the window manager's client
// message. Where no window manager runs (nothing answers _NET_SUPPORTING_WM_CHECK)
// the window is focused and raised directly; there nothing announces a change of
// focus, so only the application in front at the start is known.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/Finestre/Scrivania.hpp"
#include "Piattaforma/X11/FiloX11.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {
namespace {

using x11::Risposta;

// The source of an activation request that a window manager always honours: a pager's.
constexpr std::uint32_t kFontePager = 2;

AppAttiva daFinestra(const FinestraAttiva& f) {
  return AppAttiva{f.pid, f.finestra, Applicazioni::identita(f.classe, f.istanza).bundleID};
}

class ScrivaniaX11 final : public Scrivania {
 public:
  ScrivaniaX11(std::shared_ptr<Finestre> finestre, xcb_connection_t* c, xcb_window_t radice)
      : finestre_(std::move(finestre)),
        c_(c),
        radice_(radice),
        filo_("velanto.fronte", c, "le attivazioni delle app non arrivano più") {
    attiva_ = atomo("_NET_ACTIVE_WINDOW");
    verifica_ = atomo("_NET_SUPPORTING_WM_CHECK");
    const std::uint32_t eventi = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, radice_, XCB_CW_EVENT_MASK, &eventi);
    xcb_flush(c_);
  }

  bool avvia() {
    return filo_.avvia([this](const xcb_generic_event_t& e) {
      if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(&e);
      if (p->window == radice_ && p->atom == attiva_) annuncia();
    });
  }

  std::optional<AppAttiva> inPrimoPiano() override {
    auto f = finestre_->attiva();
    if (!f) return std::nullopt;
    return daFinestra(*f);
  }

  void osservaAttivazioni(std::function<void(const AppAttiva&)> f) override { attivazione_.imposta(std::move(f)); }

  bool esiste(const AppAttiva& a) override {
    return filo_.esegui([this, w = a.finestra] {
      Risposta<xcb_get_window_attributes_reply_t> r(
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
      return r != nullptr;
    });
  }

  void attiva(const AppAttiva& a) override {
    filo_.esegui([this, w = a.finestra] {
      xcb_client_message_event_t m{};
      m.response_type = XCB_CLIENT_MESSAGE;
      m.format = 32;
      m.window = w;
      m.type = attiva_;
      m.data.data32[0] = kFontePager;
      m.data.data32[1] = XCB_CURRENT_TIME;
      xcb_send_event(c_, 0, radice_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&m));
      if (!gestoreFinestre()) {
        const std::uint32_t sopra = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &sopra);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
      }
      // A round trip: the server has done all of it before the next reading.
      std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    });
  }

 private:
  xcb_atom_t atomo(const char* nome) {
    Risposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(nome)), nome), nullptr));
    return r ? r->atom : XCB_NONE;
  }

  std::optional<xcb_window_t> finestraIn(xcb_window_t w, xcb_atom_t a) {
    Risposta<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, a, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    xcb_window_t v;
    std::memcpy(&v, xcb_get_property_value(r.get()), 4);
    return v;
  }

  // A window manager that follows EWMH names a window of its own that names itself.
  bool gestoreFinestre() {
    auto w = finestraIn(radice_, verifica_);
    if (!w) return false;
    auto stesso = finestraIn(*w, verifica_);
    return stesso && *stesso == *w;
  }

  // Loop thread.
  void annuncia() {
    auto f = finestre_->attiva();
    if (!f) return;
    attivazione_.consegna(daFinestra(*f));
  }

  std::shared_ptr<Finestre> finestre_;
  xcb_connection_t* c_;
  xcb_window_t radice_;
  xcb_atom_t attiva_ = XCB_NONE, verifica_ = XCB_NONE;
  x11::AlPrincipale<AppAttiva> attivazione_;
  // Last: it goes first, and with it the thread and the connection.
  x11::FiloX11 filo_;
};

}  // namespace

std::shared_ptr<Scrivania> creaScrivaniaX11() {
  auto finestre = creaFinestreX11();
  if (!finestre) return nullptr;
  auto x = x11::connetti();
  if (!x) return nullptr;
  auto s = std::make_shared<ScrivaniaX11>(std::move(finestre), x->c, x->schermo->root);
  if (!s->avvia()) {
    fondamenta::Registro("x11").errore("app in primo piano non seguita: il sistema non ha avviato il filo");
    return nullptr;
  }
  return s;
}

}  // namespace piattaforma

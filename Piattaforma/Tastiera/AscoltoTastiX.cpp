// The key listener over XCB: XInput2 raw events on the root window (they reach
// every client whatever the focus and whatever the grabs), XKB notices of layout
// changes, and passive grabs for the keys the caller holds.
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a field `explicit`: rename it for C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Fondamenta/DettoAlCambio.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Tastiera/DispositiviXTest.hpp"
#include "Piattaforma/Tastiera/AscoltoTasti.hpp"
#include "Piattaforma/Tastiera/CodiciMac.hpp"

namespace piattaforma {

namespace {

const fondamenta::Registro& registroAscoltoTastiX() {
  static const fondamenta::Registro r("tasto");
  return r;
}

// Every combination of the masks a user can hold with the key: used when another
// client already holds some combination, so a grab with any modifier is refused.
constexpr std::array<std::uint16_t, 6> kMaschere{XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_CONTROL,
                                                 XCB_MOD_MASK_1,     XCB_MOD_MASK_2,    XCB_MOD_MASK_5};

class AscoltoTastiX : public AscoltoTasti {
 public:
  explicit AscoltoTastiX(std::string display) : display_(std::move(display)) {}
  ~AscoltoTastiX() override { chiudi(); }

  bool apri(std::string& errore) override {
    chiudi();
    int schermo = 0;
    c_ = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &schermo);
    if (!c_ || xcb_connection_has_error(c_)) {
      errore = "nessun display X raggiungibile";
      chiudi();
      return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c_);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < schermo && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      errore = "lo schermo X non esiste";
      chiudi();
      return false;
    }
    radice_ = it.data->root;

    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c_, &xcb_input_id);
    if (!xi || !xi->present) {
      errore = "il display non ha XInput";
      chiudi();
      return false;
    }
    opcodeXI_ = xi->major_opcode;
    auto* versione = xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr);
    bool xi2 = versione && versione->major_version >= 2;
    std::free(versione);
    if (!xi2) {
      errore = "il display non ha XInput 2";
      chiudi();
      return false;
    }
    if (!xkb_x11_setup_xkb_extension(c_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventoXkb_, nullptr)) {
      errore = "il display non ha l'estensione XKB";
      chiudi();
      return false;
    }
    trovaXTest();
    if (!seleziona()) {
      errore = "il display rifiuta gli eventi grezzi della tastiera";
      chiudi();
      return false;
    }
    selezionaXkb();
    xcb_flush(c_);
    return true;
  }

  int descrittore() const override { return c_ ? xcb_get_file_descriptor(c_) : -1; }

  bool leggi(const std::function<void(const EventoTastiera&)>& f) override {
    if (!c_) return false;
    trattaRimandati(f);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      tratta(e, f);
      std::free(e);
    }
    return !xcb_connection_has_error(c_);
  }

  void prendi(const std::set<std::uint16_t>& codici) override {
    if (!c_) return;
    std::set<std::uint8_t> voluti;
    for (auto m : codici)
      if (auto x = codiceXDaMac(m)) voluti.insert(*x);
    for (auto x : presi_)
      if (!voluti.count(x)) xcb_ungrab_key(c_, x, radice_, XCB_MOD_MASK_ANY);
    for (auto x : voluti)
      if (!presi_.count(x)) prendiUno(x);
    presi_ = std::move(voluti);
    xcb_flush(c_);
  }

  std::optional<std::set<std::uint16_t>> premuti(const std::function<void(const EventoTastiera&)>& f) override {
    if (!c_) return std::nullopt;
    trattaRimandati(f);
    const auto domanda = xcb_query_keymap(c_);
    auto* r = xcb_query_keymap_reply(c_, domanda, nullptr);
    // Only the events the server made before it answered describe the keyboard
    // before the answer; those read along with it (a busy machine) come after it
    // and wait for the next read, or they would look like lost releases.
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
      if (static_cast<std::int32_t>(e->full_sequence - domanda.sequence) < 0) {
        tratta(e, f);
        std::free(e);
      } else {
        rimandati_.emplace_back(e);
      }
    }
    if (!r) return std::nullopt;
    std::set<std::uint16_t> giu;
    for (int byte = 0; byte < 32; ++byte)
      for (int bit = 0; bit < 8; ++bit)
        if (r->keys[byte] & (1 << bit)) giu.insert(macDaCodiceX(static_cast<std::uint8_t>(byte * 8 + bit)));
    std::free(r);
    return giu;
  }

  void rimandati(const std::function<void(const EventoTastiera&)>& f) override { trattaRimandati(f); }

  bool riarma() override {
    if (!c_ || xcb_connection_has_error(c_)) return false;
    bool ok = seleziona();
    auto presi = std::exchange(presi_, {});
    for (auto x : presi) prendiUno(x);
    presi_ = std::move(presi);
    xcb_flush(c_);
    return ok;
  }

  void chiudi() override {
    rimandati_.clear();
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    presi_.clear();
    xtest_.clear();
  }

 private:
  struct LiberaEvento {
    void operator()(xcb_generic_event_t* e) const { std::free(e); }
  };

  void trattaRimandati(const std::function<void(const EventoTastiera&)>& f) {
    auto rimandati = std::exchange(rimandati_, {});
    for (auto& e : rimandati) tratta(e.get(), f);
  }

  bool seleziona() {
    struct {
      xcb_input_event_mask_t testa;
      std::uint32_t maschera;
    } m{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    auto* err = xcb_request_check(c_, xcb_input_xi_select_events_checked(c_, radice_, 1, &m.testa));
    bool ok = !err;
    std::free(err);
    return ok;
  }

  void selezionaXkb() {
    const std::uint16_t eventi =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t parti = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                                XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                                XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t dettagli{};
    dettagli.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    dettagli.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    // Only the group: a layout switch, not every modifier press.
    dettagli.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    dettagli.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    xcb_xkb_select_events_aux(c_, XCB_XKB_ID_USE_CORE_KBD, eventi, 0, 0, parti, parti, &dettagli);
  }

  void trovaXTest() { xtest_ = dispositiviXTest(c_); }

  void prendiUno(std::uint8_t x) {
    auto* err = xcb_request_check(
        c_, xcb_grab_key_checked(c_, 1, radice_, XCB_MOD_MASK_ANY, x, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (!err) {
      rifiutate_.finito(std::to_string(x));
      return;
    }
    std::free(err);
    // Another client holds some combination of this key: take the others, one per
    // combination of modifier and lock masks. Said once while it lasts (the
    // keys are taken at every dictation).
    const auto detto =
        fmt::format("presa del tasto {} con ogni modificatore rifiutata: una combinazione alla volta", static_cast<int>(x));
    registroAscoltoTastiX().emetti(
        rifiutate_.nuovo(std::to_string(x), detto) ? fondamenta::Livello::info : fondamenta::Livello::debug, detto);
    for (unsigned combinazione = 0; combinazione < (1u << kMaschere.size()); ++combinazione) {
      std::uint16_t maschera = 0;
      for (std::size_t i = 0; i < kMaschere.size(); ++i)
        if (combinazione & (1u << i)) maschera |= kMaschere[i];
      xcb_grab_key(c_, 1, radice_, maschera, x, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
  }

  void tratta(xcb_generic_event_t* e, const std::function<void(const EventoTastiera&)>& f) {
    const std::uint8_t tipo = e->response_type & 0x7f;
    if (tipo == XCB_GE_GENERIC) {
      auto* g = reinterpret_cast<xcb_ge_generic_event_t*>(e);
      if (g->extension != opcodeXI_) return;
      auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(e);
      EventoTastiera ev;
      ev.daXTest = xtest_.count(raw->sourceid) > 0;
      switch (g->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
          ev.tipo = EventoTastiera::Tipo::giu;
          ev.ripetuto = raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT;
          break;
        case XCB_INPUT_RAW_KEY_RELEASE: ev.tipo = EventoTastiera::Tipo::su; break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
          // Buttons 4–7 are the wheel: not clicks.
          if (raw->detail >= 4 && raw->detail <= 7) return;
          ev.tipo = EventoTastiera::Tipo::clic;
          f(ev);
          return;
        default: return;
      }
      if (raw->detail > 255) return;
      ev.codice = macDaCodiceX(static_cast<std::uint8_t>(raw->detail));
      f(ev);
      return;
    }
    if (tipo == eventoXkb_) {
      // The XKB event kind sits where core events keep their detail.
      const std::uint8_t genere = reinterpret_cast<const std::uint8_t*>(e)[1];
      if (genere == XCB_XKB_NEW_KEYBOARD_NOTIFY || genere == XCB_XKB_MAP_NOTIFY) {
        f(EventoTastiera{EventoTastiera::Tipo::layout});
      } else if (genere == XCB_XKB_STATE_NOTIFY) {
        auto* s = reinterpret_cast<xcb_xkb_state_notify_event_t*>(e);
        if (s->changed & XCB_XKB_STATE_PART_GROUP_STATE) f(EventoTastiera{EventoTastiera::Tipo::layout});
      }
    }
    // Key events of our grabs, and everything else: the raw events already told us.
  }

  std::string display_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t radice_ = 0;
  std::uint8_t opcodeXI_ = 0;
  std::uint8_t eventoXkb_ = 0;
  std::set<std::uint8_t> presi_;
  // The keys whose grab with any modifier was refused, while it is.
  fondamenta::DettoAlCambio rifiutate_;
  std::set<std::uint16_t> xtest_;
  // Events read while waiting for a keymap answer but made after it.
  std::vector<std::unique_ptr<xcb_generic_event_t, LiberaEvento>> rimandati_;
};

}  // namespace

std::unique_ptr<AscoltoTasti> creaAscoltoX(std::string display) {
  return std::make_unique<AscoltoTastiX>(std::move(display));
}

}  // namespace piattaforma

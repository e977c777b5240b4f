#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Piattaforma/Tastiera/EventiNostri.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {
namespace {

using x11::Risposta;

constexpr std::uint32_t kControlL = 0xffe3, kShiftL = 0xffe1, kInvio = 0xff0d, kInserisci = 0xff63,
                        kNumLockSintetico = 0xff7f;
// Key codes of the evdev US layout, when the keymap has no such key.
constexpr std::uint8_t kRiservaControl = 37, kRiservaShift = 50, kRiservaInvio = 36, kRiservaInserisci = 118;
std::uint8_t riservaLettera(char l) {
  // evdev codes + 8 of the letters on a US keyboard.
  static const std::uint8_t tabella[26] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                           57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};
  return (l >= 'a' && l <= 'z') ? tabella[l - 'a'] : 0;
}

class TastieraX11 final : public TastieraSintetica {
 public:
  TastieraX11(xcb_connection_t* c, xcb_window_t radice) : c_(c), radice_(radice) {}
  ~TastieraX11() override { xcb_disconnect(c_); }

  bool modificatoriTenuti() override {
    std::lock_guard l(m_);
    Risposta<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, radice_), nullptr));
    if (!r) return false;
    std::uint16_t tenuti = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                           XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
    return (r->mask & tenuti & ~maschereBlocco()) != 0;
  }

  std::optional<std::uint16_t> premiConControllo(char lettera, bool conMaiuscolo) override {
    std::lock_guard l(m_);
    auto s = sequenzaConControllo_(lettera, conMaiuscolo);
    if (!s || !invia(*s)) return std::nullopt;
    return tastoPrincipale(*s);
  }

  std::optional<std::uint16_t> premiMaiuscoloIns() override {
    std::lock_guard l(m_);
    auto s = sequenzaMaiuscoloIns_();
    if (!invia(s)) return std::nullopt;
    return tastoPrincipale(s);
  }

  std::optional<Sequenza> sequenzaConControllo(char lettera, bool conMaiuscolo) override {
    std::lock_guard l(m_);
    return sequenzaConControllo_(lettera, conMaiuscolo);
  }
  std::optional<Sequenza> sequenzaMaiuscoloIns() override {
    std::lock_guard l(m_);
    return sequenzaMaiuscoloIns_();
  }

  bool premiInvio() override {
    std::lock_guard l(m_);
    auto mappa = leggiMappa();
    std::uint8_t tasto = codice(mappa, kInvio, kRiservaInvio);
    return invia({{true, tasto}, {false, tasto}});
  }

 private:
  // Control (and Shift) around the letter's key, as a user presses them.
  std::optional<Sequenza> sequenzaConControllo_(char lettera, bool conMaiuscolo) {
    auto mappa = leggiMappa();
    std::uint8_t tasto = codice(mappa, static_cast<std::uint32_t>(lettera), riservaLettera(lettera));
    if (tasto == 0) return std::nullopt;
    std::uint8_t ctrl = codice(mappa, kControlL, kRiservaControl);
    std::uint8_t shift = codice(mappa, kShiftL, kRiservaShift);
    Sequenza s{{true, ctrl}};
    if (conMaiuscolo) s.push_back({true, shift});
    s.push_back({true, tasto});
    s.push_back({false, tasto});
    if (conMaiuscolo) s.push_back({false, shift});
    s.push_back({false, ctrl});
    return s;
  }
  Sequenza sequenzaMaiuscoloIns_() {
    auto mappa = leggiMappa();
    std::uint8_t ins = codice(mappa, kInserisci, kRiservaInserisci);
    std::uint8_t shift = codice(mappa, kShiftL, kRiservaShift);
    return {{true, shift}, {true, ins}, {false, ins}, {false, shift}};
  }
  // The last key pressed: the one the modifiers are around.
  static std::uint16_t tastoPrincipale(const Sequenza& s) {
    std::uint16_t r = 0;
    for (auto [giu, t] : s)
      if (giu) r = t;
    return r;
  }

  struct Mappa {
    std::uint8_t primo = 0;
    std::uint8_t perCodice = 0;
    std::vector<std::uint32_t> simboli;
  };

  // Read for every call, so a layout change is followed at once.
  Mappa leggiMappa() {
    const xcb_setup_t* s = xcb_get_setup(c_);
    Mappa m;
    m.primo = s->min_keycode;
    auto quanti = static_cast<std::uint8_t>(s->max_keycode - s->min_keycode + 1);
    Risposta<xcb_get_keyboard_mapping_reply_t> r(
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, m.primo, quanti), nullptr));
    if (!r) return m;
    m.perCodice = r->keysyms_per_keycode;
    auto* k = xcb_get_keyboard_mapping_keysyms(r.get());
    m.simboli.assign(k, k + xcb_get_keyboard_mapping_keysyms_length(r.get()));
    return m;
  }

  // The lowest key that gives the symbol in the first group, else in any group,
  // else the US position.
  static std::uint8_t codice(const Mappa& m, std::uint32_t simbolo, std::uint8_t riserva) {
    if (m.perCodice == 0) return riserva;
    std::size_t tasti = m.simboli.size() / m.perCodice;
    for (int giro = 0; giro < 2; ++giro)
      for (std::size_t t = 0; t < tasti; ++t)
        for (std::size_t col = giro == 0 ? 0 : 2;
             col < (giro == 0 ? std::min<std::size_t>(2, m.perCodice) : m.perCodice); ++col)
          if (m.simboli[t * m.perCodice + col] == simbolo) return static_cast<std::uint8_t>(m.primo + t);
    return riserva;
  }

  // The modifier bits of Num Lock (and its kin) never count as held.
  std::uint16_t maschereBlocco() {
    Risposta<xcb_get_modifier_mapping_reply_t> r(
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
    if (!r) return XCB_MOD_MASK_2;
    auto mappa = leggiMappa();
    std::uint8_t numLock = codice(mappa, kNumLockSintetico, 0);
    std::uint16_t maschera = 0;
    auto* codici = xcb_get_modifier_mapping_keycodes(r.get());
    for (int mod = 0; mod < 8; ++mod)
      for (int i = 0; i < r->keycodes_per_modifier; ++i)
        if (numLock && codici[mod * r->keycodes_per_modifier + i] == numLock) maschera |= (1u << mod);
    return maschera;
  }

  bool invia(const Sequenza& sequenza) {
    EventiNostri::Invio nostro;
    for (auto [giu, tasto] : sequenza)
      xcb_test_fake_input(c_, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, tasto, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken every event before the mark drops.
    Risposta<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return r != nullptr && !xcb_connection_has_error(c_);
  }

  std::mutex m_;
  xcb_connection_t* c_;
  xcb_window_t radice_;
};

}  // namespace

std::shared_ptr<TastieraSintetica> creaTastieraSinteticaX11() {
  auto x = x11::connetti();
  if (!x) return nullptr;
  const xcb_query_extension_reply_t* xt = xcb_get_extension_data(x->c, &xcb_test_id);
  if (!xt || !xt->present) {
    xcb_disconnect(x->c);
    return nullptr;
  }
  return std::make_shared<TastieraX11>(x->c, x->schermo->root);
}

}  // namespace piattaforma

// System-wide chords over XCB: passive grabs on the root window, one per state of
// the lock keys, read on a thread of its own and handed to the main executor.
#include <xcb/xcb.h>
// xkb.h names a field `explicit`: rename it for C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Tastiera/CodiciMac.hpp"
#include "Piattaforma/Tastiera/TastiRapidi.hpp"
#include "Piattaforma/X11/FiloX11.hpp"
#include "Piattaforma/X11/Xcb.hpp"

namespace piattaforma {
namespace {

using x11::Risposta;

const fondamenta::Registro& registroTastiRapidiX11() {
  static const fondamenta::Registro r("scorciatoie");
  return r;
}

constexpr xcb_keysym_t kNumLock = 0xff7f, kAltSinistro = 0xffe9, kAltDestro = 0xffea, kSuperSinistro = 0xffeb,
                       kSuperDestro = 0xffec;
// The modifiers a chord is made of (the lock keys are not among them).
constexpr std::uint16_t kModificatori = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                        XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

std::uint16_t bitPiuBasso(std::uint16_t m) { return static_cast<std::uint16_t>(m & (~m + 1)); }

class TastiRapidiX11 final : public TastiRapidi {
 public:
  TastiRapidiX11(xcb_connection_t* c, xcb_window_t radice)
      : c_(c), radice_(radice), filo_("velanto.rapidi", c, "le scorciatoie non rispondono più") {
    trovaModificatori();
    ripetizioniRiconoscibili();
    xcb_flush(c_);
  }

  bool avvia() {
    return filo_.avvia([this](const xcb_generic_event_t& e) { tratta(e); });
  }

  void allPressione(std::function<void(std::uint32_t)> f) override { pressione_.imposta(std::move(f)); }

  bool registra(std::uint16_t codiceMac, std::uint32_t modificatori, std::uint32_t numero) override {
    auto x = codiceXDaMac(codiceMac);
    if (!x) return false;
    std::uint16_t mods = 0;
    if (modificatori & kModControllo) mods |= XCB_MOD_MASK_CONTROL;
    if (modificatori & kModOpzione) mods |= alt_;
    if (modificatori & kModMaiuscole) mods |= XCB_MOD_MASK_SHIFT;
    if (modificatori & kModComando) mods |= super_;
    return filo_.esegui([this, x = *x, mods, numero] { return prendi(x, mods, numero); });
  }

 private:
  // Which real modifiers carry Alt, Super and Num Lock on this keyboard.
  void trovaModificatori() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int primo = setup->min_keycode, quanti = setup->max_keycode - setup->min_keycode + 1;
    Risposta<xcb_get_modifier_mapping_reply_t> mm(
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
    Risposta<xcb_get_keyboard_mapping_reply_t> km(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(quanti)), nullptr));
    std::uint16_t alt = 0, super = 0, num = 0;
    if (mm && km) {
      const xcb_keycode_t* tasti = xcb_get_modifier_mapping_keycodes(mm.get());
      const xcb_keysym_t* simboli = xcb_get_keyboard_mapping_keysyms(km.get());
      const int perTasto = km->keysyms_per_keycode, perMod = mm->keycodes_per_modifier;
      // Mod1 to Mod5 are the modifiers 3 to 7.
      for (int mod = 3; mod < 8; ++mod)
        for (int j = 0; j < perMod; ++j) {
          const int kc = tasti[mod * perMod + j];
          if (kc < primo || kc >= primo + quanti) continue;
          for (int k = 0; k < perTasto; ++k) {
            const xcb_keysym_t s = simboli[(kc - primo) * perTasto + k];
            const auto bit = static_cast<std::uint16_t>(1u << mod);
            if (s == kNumLock) num |= bit;
            if (s == kAltSinistro || s == kAltDestro) alt |= bit;
            if (s == kSuperSinistro || s == kSuperDestro) super |= bit;
          }
        }
    }
    alt_ = alt ? bitPiuBasso(alt) : std::uint16_t{XCB_MOD_MASK_1};
    super_ = super ? bitPiuBasso(super) : std::uint16_t{XCB_MOD_MASK_4};
    num_ = bitPiuBasso(num);  // none when Num Lock is no modifier here
  }

  // A held key repeats as presses without releases: a held chord then acts once.
  void ripetizioniRiconoscibili() {
    Risposta<xcb_xkb_use_extension_reply_t> uso(
        xcb_xkb_use_extension_reply(c_, xcb_xkb_use_extension(c_, 1, 0), nullptr));
    if (!uso || !uso->supported) return;
    Risposta<xcb_xkb_per_client_flags_reply_t> r(xcb_xkb_per_client_flags_reply(
        c_,
        xcb_xkb_per_client_flags(c_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
  }

  // Loop thread. The chord with each state of the lock keys; all or none.
  bool prendi(xcb_keycode_t x, std::uint16_t mods, std::uint32_t numero) {
    std::set<std::uint16_t> blocchi{0, XCB_MOD_MASK_LOCK, num_, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_)};
    std::vector<xcb_void_cookie_t> richieste;
    for (auto b : blocchi)
      richieste.push_back(xcb_grab_key_checked(c_, 0, radice_, static_cast<std::uint16_t>(mods | b), x,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool preso = true;
    for (auto r : richieste)
      if (xcb_generic_error_t* e = xcb_request_check(c_, r)) {
        preso = false;
        std::free(e);
      }
    if (!preso) {
      // Only our own grabs are let go: another client's stay as they are.
      for (auto b : blocchi) xcb_ungrab_key(c_, x, radice_, static_cast<std::uint16_t>(mods | b));
      xcb_flush(c_);
      return false;
    }
    accordi_[{x, mods}] = numero;
    return true;
  }

  // Loop thread.
  void tratta(const xcb_generic_event_t& e) {
    const std::uint8_t tipo = e.response_type & 0x7f;
    if (tipo != XCB_KEY_PRESS && tipo != XCB_KEY_RELEASE) return;
    const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(&e);
    if (tipo == XCB_KEY_RELEASE) {
      giu_.erase(k->detail);
      return;
    }
    const auto mods = static_cast<std::uint16_t>(k->state & kModificatori & ~num_);
    auto it = accordi_.find({k->detail, mods});
    if (it == accordi_.end()) return;
    if (!giu_.insert(k->detail).second) return;  // a repeat of the held key
    pressione_.consegna(it->second);
  }

  xcb_connection_t* c_;
  xcb_window_t radice_;
  std::uint16_t alt_ = XCB_MOD_MASK_1, super_ = XCB_MOD_MASK_4, num_ = 0;
  x11::AlPrincipale<std::uint32_t> pressione_;
  // Loop thread only.
  std::map<std::pair<xcb_keycode_t, std::uint16_t>, std::uint32_t> accordi_;
  std::set<xcb_keycode_t> giu_;
  // Last: it goes first, and with it the thread and the connection.
  x11::FiloX11 filo_;
};

}  // namespace

std::unique_ptr<TastiRapidi> creaTastiRapidiX11(std::string display) {
  auto x = x11::connetti(display.empty() ? nullptr : display.c_str());
  if (!x) {
    registroTastiRapidiX11().errore("scorciatoie non disponibili: nessun display X raggiungibile");
    return nullptr;
  }
  auto t = std::make_unique<TastiRapidiX11>(x->c, x->schermo->root);
  if (!t->avvia()) {
    registroTastiRapidiX11().errore("scorciatoie non disponibili: il sistema non ha avviato il loro filo");
    return nullptr;
  }
  return t;
}

}  // namespace piattaforma

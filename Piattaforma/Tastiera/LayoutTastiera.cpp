#include "Piattaforma/Tastiera/LayoutTastiera.hpp"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "Piattaforma/Tastiera/CodiciMac.hpp"
#include "Piattaforma/Tastiera/LettoreLayout.hpp"

namespace piattaforma {

namespace {

struct ChiudiConnessione {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

}  // namespace

std::optional<LayoutTastiera> leggiLayout(xcb_connection_t* c, std::string* errore) {
  auto fallisci = [&](const char* perche) -> std::optional<LayoutTastiera> {
    if (errore) *errore = perche;
    return std::nullopt;
  };
  if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    return fallisci("il display non ha l'estensione XKB");
  std::int32_t dispositivo = xkb_x11_get_core_keyboard_device_id(c);
  if (dispositivo < 0) return fallisci("nessuna tastiera sul display");
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> contesto(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                      &xkb_context_unref);
  if (!contesto) return fallisci("xkbcommon non si inizializza");
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> mappa(
      xkb_x11_keymap_new_from_device(contesto.get(), c, dispositivo, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
  if (!mappa) return fallisci("mappa della tastiera illeggibile");
  std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> attuale(
      xkb_x11_state_new_from_device(mappa.get(), c, dispositivo), &xkb_state_unref);
  if (!attuale) return fallisci("stato della tastiera illeggibile");
  auto gruppo = xkb_state_serialize_layout(attuale.get(), XKB_STATE_LAYOUT_EFFECTIVE);

  LayoutTastiera layout;
  if (const char* n = xkb_keymap_layout_get_name(mappa.get(), gruppo)) layout.nome = n;
  auto controllo = xkb_keymap_mod_get_index(mappa.get(), XKB_MOD_NAME_CTRL);
  for (bool conComando : {false, true}) {
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> stato(xkb_state_new(mappa.get()), &xkb_state_unref);
    if (!stato) return fallisci("stato della tastiera illeggibile");
    xkb_mod_mask_t mods = conComando && controllo != XKB_MOD_INVALID ? (1u << controllo) : 0;
    xkb_state_update_mask(stato.get(), mods, 0, 0, 0, 0, gruppo);
    for (std::uint16_t codice = 0; codice < 128; ++codice) {
      auto x = codiceXDaMac(codice);
      if (!x) continue;
      // The keysym, not the text: the text of a Control chord is a control character.
      xkb_keysym_t simbolo = xkb_state_key_get_one_sym(stato.get(), *x);
      if (simbolo == XKB_KEY_NoSymbol) continue;
      layout.imposta(codice, conComando, xkb_keysym_to_utf32(simbolo));
    }
  }
  return layout;
}

std::optional<LayoutTastiera> layoutCorrente(std::string* errore) {
  int schermo = 0;
  std::unique_ptr<xcb_connection_t, ChiudiConnessione> c(xcb_connect(nullptr, &schermo));
  if (xcb_connection_has_error(c.get())) {
    if (errore) *errore = "nessun display X raggiungibile";
    return std::nullopt;
  }
  return leggiLayout(c.get(), errore);
}

}  // namespace piattaforma

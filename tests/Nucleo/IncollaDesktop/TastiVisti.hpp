#pragma once
// The key presses of the X server as every client sees them (XInput 2 raw
// events): a test waits for the program's own paste shortcut to reach the
// display before it presses the user's, whatever the target does meanwhile,
// and reads every key pressed since (none pressed but the user's and the
// program's own shortcut).
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace nucleo::prova {

class TastiVisti {
 public:
  TastiVisti() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    const auto* schermo = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const auto* xi = xcb_get_extension_data(c_, &xcb_input_id);
    if (!xi || !xi->present) return;
    opcode_ = xi->major_opcode;
    std::free(xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr));
    v_ = tasti({0x76});
    ctrl_ = tasti({0xffe3, 0xffe4});
    struct {
      xcb_input_event_mask_t testa;
      std::uint32_t maschera;
    } m{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_input_xi_select_events(c_, schermo->root, 1, &m.testa);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    pronto_ = true;
  }
  ~TastiVisti() { xcb_disconnect(c_); }
  TastiVisti(const TastiVisti&) = delete;
  TastiVisti& operator=(const TastiVisti&) = delete;

  bool pronto() const { return pronto_; }
  // Every key pressed since this began to listen, in order: the events of
  // every request the server carried out before this call's own are in.
  std::vector<xcb_keycode_t> premuti() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      tratta(e);
      std::free(e);
    }
    return premuti_;
  }
  // The key of `simbolo` on this keyboard (the first that gives it at any level).
  xcb_keycode_t codice(xcb_keysym_t simbolo) {
    const auto t = tasti({simbolo});
    return t.empty() ? 0 : t.front();
  }
  // The next V pressed with Control held, within `limite`.
  bool attendiIncolla(std::chrono::milliseconds limite) {
    const auto scadenza = std::chrono::steady_clock::now() + limite;
    while (pronto_) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const bool incolla = tratta(e);
        std::free(e);
        if (incolla) return true;
      }
      const auto resto =
          std::chrono::duration_cast<std::chrono::milliseconds>(scadenza - std::chrono::steady_clock::now()).count();
      if (resto <= 0 || xcb_connection_has_error(c_)) return false;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(resto));
    }
    return false;
  }

 private:
  std::vector<xcb_keycode_t> tasti(std::initializer_list<xcb_keysym_t> simboli) {
    std::vector<xcb_keycode_t> r;
    const auto* setup = xcb_get_setup(c_);
    const int quanti = setup->max_keycode - setup->min_keycode + 1;
    auto* m = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(quanti)), nullptr);
    if (!m) return r;
    const auto* s = xcb_get_keyboard_mapping_keysyms(m);
    for (int k = 0; k < quanti; ++k)
      for (int l = 0; l < m->keysyms_per_keycode; ++l)
        if (std::find(simboli.begin(), simboli.end(), s[k * m->keysyms_per_keycode + l]) != simboli.end()) {
          r.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + k));
          break;
        }
    std::free(m);
    return r;
  }
  bool tratta(xcb_generic_event_t* e) {
    if ((e->response_type & 0x7f) != XCB_GE_GENERIC) return false;
    const auto* g = reinterpret_cast<xcb_ge_generic_event_t*>(e);
    if (g->extension != opcode_) return false;
    const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(e);
    const auto k = static_cast<xcb_keycode_t>(raw->detail);
    auto tra = [k](const std::vector<xcb_keycode_t>& v) { return std::find(v.begin(), v.end(), k) != v.end(); };
    if (g->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
      if (tra(ctrl_)) ctrlGiu_ = false;
      return false;
    }
    if (g->event_type != XCB_INPUT_RAW_KEY_PRESS) return false;
    premuti_.push_back(k);
    if (tra(ctrl_)) ctrlGiu_ = true;
    return tra(v_) && ctrlGiu_;
  }

  xcb_connection_t* c_;
  std::uint8_t opcode_ = 0;
  std::vector<xcb_keycode_t> v_, ctrl_;
  std::vector<xcb_keycode_t> premuti_;
  bool ctrlGiu_ = false;
  bool pronto_ = false;
};

}  // namespace nucleo::prova

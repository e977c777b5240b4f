#pragma once
// The real application ready to dictate on a desktop with no clipboard manager:
// the user's clipboard owned by a fixture that ends when it loses it, a focused
// text field, and every new owner of the clipboard as the X server announces it,
// so that the moments of a paste are read off the server, not off a clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <memory>
#include <optional>
#include <string>

#include "Harness.hpp"
#include "Piattaforma/X11/Xcb.hpp"
#include "Velanto/Dettatura/AppVera.hpp"

namespace prova_app {

// Every new owner of the clipboard, as the X server announces it.
class Proprietari {
 public:
  Proprietari() {
    auto x = piattaforma::x11::connetti();
    if (!x) return;
    c_ = x->c;
    finestra_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, finestra_, x->schermo->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    piattaforma::x11::Risposta<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 9, "CLIPBOARD"), nullptr));
    piattaforma::x11::Risposta<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
    const auto* xf = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (!a || !v || !xf || !xf->present) return;
    evento_ = xf->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    xcb_xfixes_select_selection_input(c_, finestra_, a->atom, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    piattaforma::x11::Risposta<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, a->atom), nullptr));
    pronto_ = r != nullptr;
  }
  ~Proprietari() {
    if (c_) xcb_disconnect(c_);
  }
  Proprietari(const Proprietari&) = delete;
  Proprietari& operator=(const Proprietari&) = delete;

  bool pronto() const { return pronto_; }
  // The next owner within `limite` (XCB_NONE for an emptied clipboard); nothing at the deadline.
  std::optional<xcb_window_t> prossimo(std::chrono::milliseconds limite) {
    const auto scadenza = Orologio::now() + limite;
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        piattaforma::x11::Risposta<xcb_generic_event_t> ev(e);
        if ((e->response_type & 0x7f) == evento_)
          return reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e)->owner;
      }
      if (xcb_connection_has_error(c_)) return std::nullopt;
      const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(scadenza - Orologio::now()).count();
      if (resto <= 0) return std::nullopt;
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(resto));
    }
  }
  // A new owner already announced, without waiting.
  bool cambiato() {
    xcb_flush(c_);
    piattaforma::x11::Risposta<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      piattaforma::x11::Risposta<xcb_generic_event_t> ev(e);
      if ((e->response_type & 0x7f) == evento_) return true;
    }
    return false;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t finestra_ = XCB_NONE;
  std::uint8_t evento_ = 0;
  bool pronto_ = false;
};

template <class Parametro>
class AppConAppunti : public ::testing::TestWithParam<Parametro> {
 protected:
  static inline const std::string kPrima = "Earlier text. ";
  static inline const std::string kFrase =
      "Please send the quarterly report to the marketing team before Friday afternoon";

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    app_ = std::make_unique<AppVera>(VELANTO_PROGRAMMA, VELANTO_CACHE);
    ASSERT_FALSE(app_->radice().empty()) << "cartella della prova non creata";
  }
  void TearDown() override {
    if (!app_) return;
    app_->ferma();
    app_.reset();
    utente_.reset();
  }
  std::string coda() const { return app_->coda(); }

  // The app and its speech service ready, the user's clipboard owned, the owners
  // watched, the field open.
  void pronti() {
    ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
    ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s))
        << "il servizio della voce non è pronto entro 120 s" << coda();
    ASSERT_TRUE(app_->attendiNelRegistro("lingua della dettatura: en al posto di it", 0, 10s)) << coda();
    ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();
    ASSERT_NO_FATAL_FAILURE(appuntiDellUtente(utente_, app_->radice() / "utente.out"));
    proprietari_ = std::make_unique<Proprietari>();
    ASSERT_TRUE(proprietari_->pronto()) << "XFixes non risponde";
    ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";
  }

  std::unique_ptr<AppVera> app_;
  std::unique_ptr<Figlio> utente_;
  std::unique_ptr<Proprietari> proprietari_;
};

}  // namespace prova_app

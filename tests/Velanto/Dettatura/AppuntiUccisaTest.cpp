// The real application killed outright at each moment of a dictation, with no
// clipboard manager on the desktop: what the user had copied outlives it every
// time, never the dictated text in its place, with one keeper at most. The
// moments are read off the X server (who owns the clipboard, the field's text)
// and the app's log, not off a clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <ostream>

#include "Harness.hpp"
#include "Piattaforma/X11/Xcb.hpp"
#include "Velanto/Dettatura/AppVera.hpp"
#include "Velanto/Dettatura/Sopravvissuti.hpp"

// Named: the folder's files may share one translation unit.
namespace prova_uccisa {
namespace {

using namespace prova_app;
using piattaforma::x11::Risposta;

const std::string kPrima = "Earlier text. ";
const std::string kAppuntiUtente = "Testo dell'utente negli appunti";
const std::string kHtmlUtente = "<b>Testo</b> dell'utente";
const std::string kFrase = "Please send the quarterly report to the marketing team before Friday afternoon";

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
    Risposta<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 9, "CLIPBOARD"), nullptr));
    Risposta<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
    const auto* xf = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (!a || !v || !xf || !xf->present) return;
    evento_ = xf->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    xcb_xfixes_select_selection_input(c_, finestra_, a->atom, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    Risposta<xcb_get_selection_owner_reply_t> r(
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
        Risposta<xcb_generic_event_t> ev(e);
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
    Risposta<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      Risposta<xcb_generic_event_t> ev(e);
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

// When, in the dictation, the app is killed.
enum class Momento {
  ascolto,     // the key held, the app listening: the user's owner still has the clipboard, a keeper
               // aside the user's items
  presa,       // the app has just taken the clipboard for the paste
  campo,       // the text is in the field, the user's clipboard not yet back
  ripristino,  // the app has just put the user's clipboard back
  custode      // a keeper has taken the user's clipboard from the app
};

struct Caso {
  const char* nome;
  Momento momento;
};
// Its name, in the test's name too: the same at every listing.
void PrintTo(const Caso& c, std::ostream* o) { *o << c.nome; }

class AppUccisa : public ::testing::TestWithParam<Caso> {
 protected:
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

  std::unique_ptr<AppVera> app_;
  std::unique_ptr<Figlio> utente_;
};

TEST_P(AppUccisa, TheUsersClipboardOutlivesASigkillAtThisMomentOfADictation) {
  const auto momento = GetParam().momento;
  auto clip = prova_desktop::parlato("uccisa", kFrase);
  ASSERT_TRUE(app_->avvia("app: pronta (motore", 60s)) << "l'app non è pronta entro 60 s" << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("app: trascrizione pronta", 0, 120s))
      << "il servizio della voce non è pronto entro 120 s" << coda();
  ASSERT_TRUE(app_->attendiNelRegistro("lingua della dettatura: en al posto di it", 0, 10s)) << coda();
  ASSERT_TRUE(app_->attendiPillolaNascosta()) << "la pillola resta aperta" << coda();

  // The user's clipboard, owned by a fixture that ends when it loses it.
  utente_ = std::make_unique<Figlio>(
      std::vector<std::string>{"/usr/bin/python3", kAppunti, "proprietario", kAppuntiUtente, kHtmlUtente},
      (app_->radice() / "utente.out").string());
  ASSERT_TRUE(finoA([&] { return utente_->uscita().find("pronto ") != std::string::npos; }, 10s))
      << "il proprietario degli appunti non è partito";
  ASSERT_EQ(appunti(), kAppuntiUtente);
  Proprietari proprietari;
  ASSERT_TRUE(proprietari.pronto()) << "XFixes non risponde";
  ASSERT_TRUE(app_->apriCampo(kPrima)) << "il campo di prova non è partito";

  if (momento == Momento::ascolto) {
    // Spoken, the key still down.
    const auto ascolti = app_->quante("pillola: ascolto");
    ASSERT_TRUE(app_->tasto({"keydown", "Control_R"})) << "xdotool non riuscito";
    ASSERT_TRUE(app_->attendiNelRegistro("pillola: ascolto", ascolti, 5s)) << "dettatura non partita" << coda();
    ASSERT_TRUE(AppVera::parla(clip)) << coda();
    // The user's items wait with a keeper aside from the recording's start.
    ASSERT_TRUE(finoA([] { return nucleo::prova::custodiSulDisplay() == 1; }, prova_harness::kRete))
        << "nessun custode in disparte durante l'ascolto: " << nucleo::prova::custodiSulDisplay() << coda();
  } else {
    ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
    // The first new owner is the app, for the paste (a keeper aside does not take them).
    auto app = proprietari.prossimo(90s);
    ASSERT_TRUE(app && *app != XCB_NONE) << "l'app non ha preso gli appunti per incollare" << coda();
    if (momento == Momento::campo) {
      ASSERT_FALSE(app_->attendiCampoOltre(kPrima, 30s, 2ms).empty());
      // Put back no sooner than 0.6 s after the paste: still ours, almost always.
      RecordProperty("ripristinati_prima", proprietari.cambiato() ? "1" : "0");
    } else if (momento == Momento::ripristino) {
      EXPECT_EQ(proprietari.prossimo(30s), app) << "l'app non ha rimesso gli appunti dell'utente" << coda();
    } else if (momento == Momento::custode) {
      EXPECT_EQ(proprietari.prossimo(30s), app) << "l'app non ha rimesso gli appunti dell'utente" << coda();
      auto custode = proprietari.prossimo(30s);
      EXPECT_TRUE(custode && *custode != *app && *custode != XCB_NONE)
          << "nessun custode ha preso gli appunti dall'app" << coda();
    }
  }
  app_->processo()->segnale(SIGKILL);
  ASSERT_EQ(app_->processo()->fine(10s), 128 + SIGKILL) << "l'app non è morta entro 10 s dal SIGKILL";
  if (momento == Momento::ascolto) app_->tasto({"keyup", "Control_R"});

  if (momento == Momento::ascolto) {
    // Still the user's own owner's: the keeper aside ends without taking them.
    EXPECT_TRUE(finoA([] { return nucleo::prova::custodiSulDisplay() == 0; }, prova_harness::kRete))
        << "il custode in disparte resta dopo la fine dell'app: " << nucleo::prova::custodiSulDisplay();
    EXPECT_FALSE(proprietari.cambiato()) << "gli appunti sono cambiati";
    EXPECT_TRUE(utente_->vivo()) << "il proprietario degli appunti li ha persi";
    EXPECT_EQ(appunti(), kAppuntiUtente);
    EXPECT_EQ(appunti("text/html"), kHtmlUtente);
    return;
  }
  appuntiSopravvissuti(*app_, kAppuntiUtente, kHtmlUtente);
}

INSTANTIATE_TEST_SUITE_P(Momenti, AppUccisa,
                         ::testing::Values(Caso{"WhileTheKeyIsHeld", Momento::ascolto},
                                           Caso{"AsTheAppTakesTheClipboardToPaste", Momento::presa},
                                           Caso{"WithTheTextInTheField", Momento::campo},
                                           Caso{"AsTheAppPutsTheUsersClipboardBack", Momento::ripristino},
                                           Caso{"OnceAKeeperHasIt", Momento::custode}),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace prova_uccisa

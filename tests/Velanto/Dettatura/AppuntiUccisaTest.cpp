// The real application killed outright at each moment of a dictation, with no
// clipboard manager on the desktop: what the user had copied outlives it every
// time, never the dictated text in its place, with one keeper at most. The
// moments are read off the X server (who owns the clipboard, the field's text)
// and the app's log, not off a clock.
#include <ostream>

#include "Velanto/Dettatura/AppConAppunti.hpp"
#include "Velanto/Dettatura/Sopravvissuti.hpp"

// Named: the folder's files may share one translation unit.
namespace prova_uccisa {
namespace {

using namespace prova_app;

// When, in the dictation, the app is killed.
enum class Momento {
  ascolto,     // the key held, the app listening: the user's owner still has the clipboard, a keeper
               // aside the user's items
  presa,       // the app has just taken the clipboard for the paste
  campo,       // the text is in the field, the user's clipboard not yet back
  ripristino,  // the app has just told the keeper aside to put the user's clipboard back
  custode      // that keeper has taken the user's clipboard from the app
};

struct Caso {
  const char* nome;
  Momento momento;
};
// Its name, in the test's name too: the same at every listing.
void PrintTo(const Caso& c, std::ostream* o) { *o << c.nome; }

class AppUccisa : public AppConAppunti<Caso> {};

TEST_P(AppUccisa, TheUsersClipboardOutlivesASigkillAtThisMomentOfADictation) {
  const auto momento = GetParam().momento;
  auto clip = prova_desktop::parlato("uccisa", kFrase);
  ASSERT_NO_FATAL_FAILURE(pronti());
  auto& proprietari = *proprietari_;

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
      EXPECT_TRUE(app_->attendiNelRegistro("appunti: il custode rimette gli appunti dell'utente", 0, 30s))
          << "l'app non ha rimesso gli appunti dell'utente" << coda();
    } else if (momento == Momento::custode) {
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

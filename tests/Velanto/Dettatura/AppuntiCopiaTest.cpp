// A copy the user makes while a dictation's paste is under way, once the app has
// taken the clipboard and before it puts the user's older items back: the copy
// stays on the clipboard, the keeper that held the older items aside ends, and
// nothing the app does afterwards, its restore, an orderly quit or a SIGKILL,
// brings the older items back over it. So too when the app cannot see the copy
// (stopped, then killed): the keeper ends at the copy by itself. The real
// application, with no clipboard manager on the desktop; the moments are read
// off the X server and the field.
#include <signal.h>

#include <ostream>
#include <string>

#include "Nucleo/IncollaDesktop/Custodi.hpp"
#include "Velanto/Dettatura/AppConAppunti.hpp"

// Named: the folder's files may share one translation unit.
namespace prova_copia {
namespace {

using namespace prova_app;
using nucleo::prova::custodiSulDisplay;

const std::string kCopia = "Copiato durante l'incolla";
const std::string kHtmlCopia = "<i>Copiato</i> durante l'incolla";

// What the app does after the user's copy.
enum class Seguito {
  ripristino,  // it goes on: its restore falls due, the next dictation's paste ends it at the latest
  uscita,      // it quits in order
  uccisione,   // it is killed outright
  fermata      // it was stopped (SIGSTOP) once its paste was in, before the copy, then is killed
};

struct Caso {
  const char* nome;
  Seguito seguito;
};
// Its name, in the test's name too: the same at every listing.
void PrintTo(const Caso& c, std::ostream* o) { *o << c.nome; }

class CopiaDurante : public AppConAppunti<Caso> {
 protected:
  static bool copiaNegliAppunti() { return appunti() == kCopia && appunti("text/html") == kHtmlCopia; }
};

TEST_P(CopiaDurante, ACopyMadeDuringThePasteStaysOnTheClipboardWhateverTheAppDoesNext) {
  const auto seguito = GetParam().seguito;
  auto clip = prova_desktop::parlato("copia-durante", kFrase);
  ASSERT_NO_FATAL_FAILURE(pronti());
  // The user's copy, started ahead and made on cue.
  Figlio copia({"/usr/bin/python3", kAppunti, "a-comando", kCopia, kHtmlCopia},
               (app_->radice() / "copia.out").string());
  ASSERT_TRUE(finoA([&] { return copia.uscita().find("attende ") != std::string::npos; }, 10s))
      << "la copia non è partita";

  ASSERT_TRUE(app_->tieniEParla(clip)) << "dettatura non partita" << coda();
  auto app = proprietari_->prossimo(90s);
  ASSERT_TRUE(app && *app != XCB_NONE) << "l'app non ha preso gli appunti per incollare" << coda();
  // The text is in the field; the older items come back no sooner than 0.6 s
  // after the paste: the user copies now.
  ASSERT_GT(app_->attendiCampoOltre(kPrima, 30s, 2ms).size(), kPrima.size())
      << "il dettato non è arrivato nel campo" << coda();
  // Stopped now it never sees the copy. Not at its taking: it holds the X server
  // for a moment there and as it sends its shortcut, and a program stopped
  // while it holds the server holds every other's requests (the copy's
  // included); the field could read the paste only once it let go.
  if (seguito == Seguito::fermata) app_->processo()->segnale(SIGSTOP);
  ASSERT_TRUE(copia.scrivi("copia"));
  ASSERT_TRUE(finoA([&] { return copia.uscita().find("pronto ") != std::string::npos; }, 10s))
      << "la copia non ha preso gli appunti";
  const auto uscita = copia.uscita();
  const auto finestra = static_cast<xcb_window_t>(std::stoul(uscita.substr(uscita.find("pronto ") + 7)));
  ASSERT_EQ(proprietari_->prossimo(10s), finestra)
      << "l'app ha rimesso gli appunti dell'utente prima della copia" << coda();
  EXPECT_TRUE(copiaNegliAppunti()) << "appunti: «" << appunti() << "»";
  EXPECT_TRUE(finoA([] { return custodiSulDisplay() == 0; }, prova_harness::kRete))
      << "il custode in disparte resta dopo la copia: " << custodiSulDisplay();

  switch (seguito) {
    case Seguito::ripristino: {
      // The next paste ends this one first, photographs what is on the clipboard
      // and puts that back: the copy, unless this one's restore wrote over it.
      const auto prima = app_->testoCampo();
      ASSERT_TRUE(app_->tieniEParla(clip)) << "seconda dettatura non partita" << coda();
      ASSERT_GT(app_->attendiCampoOltre(prima, 30s).size(), prima.size())
          << "il secondo dettato non è arrivato nel campo" << coda();
      EXPECT_TRUE(finoA(copiaNegliAppunti, prova_harness::kRete)) << "appunti: «" << appunti() << "»" << coda();
      EXPECT_EQ(custodiSulDisplay(), 1);
      return;
    }
    case Seguito::uscita:
      app_->processo()->segnale(SIGTERM);
      ASSERT_EQ(app_->processo()->fine(prova_harness::kRete), 0) << "l'app non è uscita in ordine" << coda();
      break;
    case Seguito::uccisione:
    case Seguito::fermata:
      app_->processo()->segnale(SIGKILL);
      ASSERT_EQ(app_->processo()->fine(10s), 128 + SIGKILL) << "l'app non è morta entro 10 s dal SIGKILL";
      break;
  }
  // Nobody keeps the older items, and nobody took the clipboard after the copy.
  EXPECT_TRUE(finoA([] { return custodiSulDisplay() == 0; }, prova_harness::kRete))
      << "un custode resta dopo la fine dell'app: " << custodiSulDisplay();
  EXPECT_FALSE(proprietari_->cambiato()) << "gli appunti sono cambiati dopo la copia";
  EXPECT_TRUE(copia.vivo()) << "la copia ha perso gli appunti";
  EXPECT_TRUE(copiaNegliAppunti()) << "appunti: «" << appunti() << "»";
}

INSTANTIATE_TEST_SUITE_P(Seguiti, CopiaDurante,
                         ::testing::Values(Caso{"ThenItsRestoreFallsDue", Seguito::ripristino},
                                           Caso{"ThenItQuitsInOrder", Seguito::uscita},
                                           Caso{"ThenItIsKilled", Seguito::uccisione},
                                           Caso{"WhileItIsStoppedThenKilled", Seguito::fermata}),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace prova_copia

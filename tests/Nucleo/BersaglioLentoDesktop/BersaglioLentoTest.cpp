// The paste into real browsers whose page is busy when the shortcut comes, as a
// heavy web application's is: Chromium's own process looks at the clipboard at
// once and its page reads the text only once free, Firefox asks nothing until
// then. The paste goes through the application's own road (the paste over the X
// clipboard with its keepers), the user's copy a text with its HTML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "Piattaforma/Appunti/Lavagna.hpp"
#include "Piattaforma/Finestre/Finestre.hpp"
#include "Piattaforma/Tastiera/TastieraSintetica.hpp"
#include "Harness.hpp"
#include "tests/Nucleo/IncollaDesktop/Custodi.hpp"
#include "tests/Nucleo/IncollaDesktop/Processi.hpp"
#include "tests/Nucleo/BersaglioLentoDesktop/Browser.hpp"
#include "tests/Nucleo/IncollaDesktop/TastiVisti.hpp"

namespace nucleo::prova {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;

const std::string kAppunti = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/appunti.py";
const std::string kUtente = "Testo dell'utente";
const std::string kUtenteHtml = "<b>Testo</b> dell'utente";

struct BersaglioLento : ::testing::Test {
  // As the application has it, its own program keeping the user's copy; and
  // where no keeper can start, the program holding it itself.
  std::shared_ptr<piattaforma::Lavagna> conCustode, senzaCustode;
  std::unique_ptr<Openbox> gestore;

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    cicloPrincipale();
    gestore = std::make_unique<Openbox>();
    ASSERT_TRUE(gestore->pronto) << "openbox non è partito";
    conCustode = piattaforma::creaLavagnaX11({"/proc/self/exe", piattaforma::kOpzioneCustodeAppunti});
    senzaCustode = piattaforma::creaLavagnaX11();
  }
  void TearDown() override { gestore.reset(); }

  template <class T>
  T esegui(std::function<Compito<T>()> corpo) {
    auto r = eseguiSulCiclo<T>(std::move(corpo), 60s);
    if (!r) ADD_FAILURE() << "il compito non è finito entro 60 s";
    return r.value_or(T{});
  }
  // A dictation's paste: the clipboard photographed as the recording starts, then the paste.
  EsitoInserimento detta(const std::shared_ptr<Incolla>& inc, const std::string& testo) {
    esegui<bool>([inc]() -> Compito<bool> {
      inc->prepara();
      co_return true;
    });
    return esegui<EsitoInserimento>([inc, testo]() -> Compito<EsitoInserimento> {
      auto compito = inc->incolla(cervello::DaIncollare{testo, std::nullopt, false});
      co_return co_await std::move(compito);
    });
  }
  bool ripristinato(const std::shared_ptr<Incolla>& inc) {
    return esegui<bool>([inc]() -> Compito<bool> {
      auto compito = inc->attendiRipristino();
      co_return co_await std::move(compito);
    });
  }
};

// Each browser through its three kinds of field, busy for 2 s from just before
// the shortcut and idle: the dictated text lands once, in its field, the
// receipt says so, and the user's text and HTML are back on the clipboard for
// every other program at once and for the browser's own later pastes. Rows
// paste the user's copy by hand: once it is back, as soon as the dictated text
// shows, or while the page is still busy with the dictation's own paste (the
// user's key right after the program's reached the display); each such paste
// is theirs, and the dictation lands once before it. Another program reads the
// clipboard while the page is still busy: the user's copy. Some rows go
// without a keeper; the last ones keep the page busy in its own handler of the
// dictation's key for 1 s (before it pastes), with the user's key right after the
// paste's receipt or none.
TEST_F(BersaglioLento, ABusyPageGetsTheDictatedTextOnceAndEveryoneElseTheUsersCopy) {
  enum class Mano { nessuna, dopoIlRipristino, appenaArriva, durante, dopoLaRicevuta };
  struct Caso {
    bool occupata;
    Mano mano = Mano::nessuna;
    bool custode = true;
    // Busy at the dictation's own Control+V, before its paste (the page's
    // handler of that key runs the time), rather than from just before it.
    bool allIncolla = false;
  };
  const std::vector<Caso> casi{{true},
                               {true},
                               {true},
                               {false},
                               {false, Mano::dopoIlRipristino},
                               {false, Mano::appenaArriva},
                               {true, Mano::durante},
                               {true, Mano::durante},
                               {true, Mano::appenaArriva},
                               {true, Mano::nessuna, false},
                               {false, Mano::dopoIlRipristino, false},
                               {true, Mano::durante, false},
                               {true, Mano::nessuna, true, true},
                               {true, Mano::dopoLaRicevuta, true, true},
                               {true, Mano::dopoLaRicevuta, false, true}};
  // The program waits 3 s for a busy target's read: the handler's busy time,
  // counted from the key, leaves a loaded machine's browser room for its own delays.
  const std::string pagina = "file://" + kQui + "pagina.html?occupato=2000&allIncolla=1000";
  for (const std::string quale : {"chromium", "firefox-esr"}) {
    SCOPED_TRACE(quale);
    auto utente = std::make_unique<Processo>(std::vector<std::string>{"/usr/bin/python3", kAppunti, "proprietario", kUtente, kUtenteHtml});
    ASSERT_TRUE(utente->riga("pronto "));
    Browser b(quale, pagina);
    ASSERT_FALSE(b.finestra.empty()) << quale << " non ha aperto la pagina";
    auto tastiera = piattaforma::creaTastieraSinteticaX11();
    auto finestre = piattaforma::creaFinestreX11();
    auto con = Incolla::perX11(conCustode, tastiera, finestre);
    auto senza = Incolla::perX11(senzaCustode, tastiera, finestre);
    for (std::size_t i = 0; i < casi.size(); ++i) {
      const auto& caso = casi[i];
      const auto& inc = caso.custode ? con : senza;
      const int n = static_cast<int>(i) + 1;
      const auto campo = i % 3;
      SCOPED_TRACE("caso " + std::to_string(n) + (caso.occupata ? ", pagina occupata" : ", pagina libera") +
                   (caso.custode ? "" : ", senza custode"));
      tasti(caso.allIncolla ? "F4" : caso.occupata ? "F2" : "F8");
      ASSERT_EQ(b.attendi(statoPagina(n, "", "", "")), statoPagina(n, "", "", ""));
      const std::string dettato = "Dettato numero " + std::to_string(n);
      // The user's own paste right after the program's shortcut, the page busy.
      std::thread mano;
      if (caso.mano == Mano::durante) {
        auto visti = std::make_shared<TastiVisti>();
        ASSERT_TRUE(visti->pronto());
        mano = std::thread([visti] {
          if (visti->attendiIncolla(30s)) tasti("ctrl+v");
        });
      }
      auto e = detta(inc, dettato);
      if (mano.joinable()) mano.join();
      // The receipt came with the browser's own first look: the page, busy,
      // has not pasted yet (Chromium), or has (Firefox, which asks only then).
      if (caso.mano == Mano::dopoLaRicevuta) tasti("ctrl+v");
      EXPECT_EQ(e.esito, RicevutaIncolla::incollato);
      EXPECT_FALSE(e.motivo.has_value());
      std::string campi[3];
      campi[campo] = dettato;
      const auto atteso = statoPagina(n, campi[0], campi[1], campi[2]);
      if (caso.occupata && caso.mano == Mano::nessuna) {
        // Back for everyone else while the page has not read yet.
        EXPECT_TRUE(ripristinato(inc));
        EXPECT_EQ(xclip("UTF8_STRING"), kUtente);
      }
      if (caso.mano == Mano::durante || caso.mano == Mano::dopoLaRicevuta) {
        campi[campo] = dettato + kUtente;
        const auto dopo = statoPagina(n, campi[0], campi[1], campi[2]);
        EXPECT_EQ(b.attendi(dopo), dopo) << "l'incolla dell'utente durante quello del dettato";
      } else {
        EXPECT_EQ(b.attendi(atteso), atteso);
      }
      if (caso.mano == Mano::appenaArriva) tasti("ctrl+v");
      EXPECT_TRUE(ripristinato(inc));
      if (caso.mano == Mano::dopoIlRipristino) tasti("ctrl+v");
      if (caso.mano == Mano::appenaArriva || caso.mano == Mano::dopoIlRipristino) {
        campi[campo] = dettato + kUtente;
        const auto dopo = statoPagina(n, campi[0], campi[1], campi[2]);
        EXPECT_EQ(b.attendi(dopo), dopo) << "l'incolla dell'utente";
      }
      EXPECT_EQ(xclip("UTF8_STRING"), kUtente);
      EXPECT_EQ(xclip("text/html"), kUtenteHtml);
      // A case that failed ends the test: the next would wait out its bounds on a page left astray.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace nucleo::prova

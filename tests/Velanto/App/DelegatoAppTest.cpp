// The launch step on the virtual clock: the main window opens one second after
// an ordinary launch, never after a login launch or while the first start is
// still needed; the first-start check is read only after the wait.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Velanto/App/DelegatoApp.hpp"

namespace {

using namespace std::chrono_literals;
using velanto::DelegatoApp;
using E = DelegatoApp::Esito;

TEST(DelegatoApp, TheMainWindowOpensOneSecondAfterAnOrdinaryLaunchOnly) {
  struct Caso {
    bool allAccesso;
    bool primoAvvioPrima, primoAvvioDopo;  // before and at the end of the wait
    E esito;
  };
  const Caso casi[] = {
      {false, false, false, E::hub},
      {true, false, false, E::allAccesso},
      {true, true, true, E::allAccesso},
      {false, true, true, E::primoAvvio},
      // The first start completed during the wait: the window opens.
      {false, true, false, E::hub},
      // Needed only once the wait is over: it is read then.
      {false, false, true, E::primoAvvio},
  };
  for (const auto& c : casi) {
    fondamenta::prova::Ambiente amb;
    fondamenta::SuEsecutore su{&amb.principale()};
    bool primo = c.primoAvvioPrima;
    int aperture = 0;
    auto m = fondamenta::avvia(amb.principale(), [&] {
      return DelegatoApp::dopoIlLancio(c.allAccesso,
                                       {.primoAvvioNecessario = [&] { return primo; }, .apriHub = [&] { ++aperture; }});
    });
    amb.avanza(999ms);
    EXPECT_FALSE(m.finito()) << c.allAccesso << c.primoAvvioPrima << c.primoAvvioDopo;
    EXPECT_EQ(aperture, 0);
    primo = c.primoAvvioDopo;
    amb.avanza(1ms);
    ASSERT_TRUE(m.finito());
    EXPECT_EQ(amb.completa(m), c.esito) << c.allAccesso << c.primoAvvioPrima << c.primoAvvioDopo;
    EXPECT_EQ(aperture, c.esito == E::hub ? 1 : 0);
  }
}

TEST(DelegatoApp, TheLoginEntrysMarkAmongTheArguments) {
  char programma[] = "velanto", marchio[] = "--autostart", indirizzo[] = "velanto://accesso?c=1",
       altro[] = "--autostartx";
  struct Caso {
    std::vector<char*> argv;
    bool atteso;
  };
  const Caso casi[] = {
      {{programma}, false},
      {{programma, marchio}, true},
      {{programma, indirizzo, marchio}, true},
      {{programma, altro}, false},
      // The program's own name is not an argument.
      {{marchio}, false},
  };
  for (const auto& c : casi) {
    auto argv = c.argv;
    EXPECT_EQ(DelegatoApp::lanciataAlLogin(static_cast<int>(argv.size()), argv.data()), c.atteso) << argv.back();
  }
}

}  // namespace

// The prompt proposal over a real GTK3 field through AT-SPI (desktop harness only):
// the user selects what was just pasted and the selection reaches the proposal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Prompt/CampoPropostaAX.hpp"
#include "Nucleo/Prompt/ProponiPromptSelezione.hpp"
#include "sostituti/Nucleo/CicloReale.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"
#include "sostituti/Piattaforma/Xdotool.hpp"

// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it: a leak inside the library, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libatspi.so\n"; }

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;

const std::string kDettato = "scrivi una mail al cliente per dirgli che la consegna slitta di una settimana";

struct ProponiDesktop : ::testing::Test {
  fondamenta::CicloEventi ciclo;
  std::shared_ptr<piattaforma::Accessibilita> ax;

  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il bus dell'accessibilità: eseguire con tests/ambiente-desktop.sh";
    fondamenta::installaPrincipale(&ciclo);
    ax = piattaforma::creaAccessibilitaAtspi();
  }
  void TearDown() override {
    // Let the watch's end reach the accessibility thread before the loop goes.
    if (ax) prova::eseguiSulCiclo<bool>(ciclo, []() -> Compito<bool> {
        co_await fondamenta::dormi(200ms);
        co_return true;
      });
    fondamenta::installaPrincipale(nullptr);
  }
  CampoPropostaAX::Sistema sistema() const { return {ax, static_cast<std::int32_t>(::getpid()), nullptr}; }
  static cervello::ContestoDettatura contesto() {
    cervello::ContestoDettatura c;
    c.bundleID = "com.anthropic.claudefordesktop";  // an AI application: proposals allowed
    c.titoloFinestra = "Claude";
    return c;
  }
};

TEST_F(ProponiDesktop, LaSelezioneDiQuelloCheSiEDettatoArrivaAllaProposta) {
  const int fine = static_cast<int>(kDettato.size());
  prova::AppCampo app("Chat", "testo", kDettato, fine, fine);
  ASSERT_TRUE(app.pronto());
  ASSERT_TRUE(prova::fuocoDi(*ax, app.pid()));

  std::optional<PropostaAttiva> proposta;
  std::shared_ptr<ProponiPromptSelezione> p;
  auto s = sistema();
  auto esito = prova::eseguiSulCiclo<bool>(ciclo, [&]() -> Compito<bool> {
    p = std::make_shared<ProponiPromptSelezione>(
        ProponiPromptSelezione::Regolazioni{},
        [s](cervello::ContestoDettatura c) { return CampoPropostaAX::apriCampo(s, std::move(c)); },
        [] { return fondamenta::orologio().adesso(); });
    p->allaProposta = [&](PropostaAttiva a) {
      proposta = a;
      return true;
    };
    p->dopoIncolla(kDettato, contesto());
    // The field is opened and watched; then the user selects the whole text.
    for (int i = 0; i < 100 && !p->campo(); ++i) co_await fondamenta::dormi(50ms);
    if (!p->campo()) co_return false;
    co_await fondamenta::dormi(500ms);
    co_await fondamenta::passaA(fondamenta::sfondo());
    const bool tasto = prova::xdotool({"key", "ctrl+a"});
    co_await fondamenta::passaA(fondamenta::principale());
    if (!tasto) co_return false;
    for (int i = 0; i < 100 && !proposta; ++i) co_await fondamenta::dormi(50ms);
    co_return true;
  });
  ASSERT_EQ(esito, true);
  ASSERT_TRUE(proposta) << "nessuna proposta dopo la selezione";
  EXPECT_EQ(proposta->testo, kDettato);
  EXPECT_EQ(proposta->intervallo, (IntervalloSelezione{0, static_cast<std::int64_t>(kDettato.size())}));
  EXPECT_TRUE(p->aSchermo);
  // The orchestrator's last check before acting sees the same selection.
  auto ancora = prova::eseguiSulCiclo<bool>(ciclo, [&]() -> Compito<bool> { return proposta->ancoraSelezionata(); });
  EXPECT_EQ(ancora, true);
  prova::eseguiSulCiclo<bool>(ciclo, [&]() -> Compito<bool> {
    p->ferma();
    co_return true;
  });
}

TEST_F(ProponiDesktop, IlCampoAvvisaQuandoLaSelezioneCambia) {
  prova::AppCampo app("Chat", "testo", kDettato, 0, 0);
  ASSERT_TRUE(app.pronto());
  ASSERT_TRUE(prova::fuocoDi(*ax, app.pid()));
  auto s = sistema();
  std::shared_ptr<CampoSelezione> campo;
  auto esito = prova::eseguiSulCiclo<int>(ciclo, [&]() -> Compito<int> {
    campo = co_await CampoPropostaAX::apriCampo(s, contesto());
    if (!campo) co_return -1;
    auto flusso = co_await campo->osservaSelezione();
    if (!flusso) co_return -2;
    co_await fondamenta::passaA(fondamenta::sfondo());
    const bool tasto = prova::xdotool({"key", "shift+End"});
    co_await fondamenta::passaA(fondamenta::principale());
    if (!tasto) co_return -3;
    auto segnale = co_await flusso->prossimo();
    if (!segnale) co_return -4;
    auto l = co_await campo->leggiSelezione();
    campo->smettiDiOsservare();
    co_return static_cast<int>(l.intervallo.lunghezza);
  });
  EXPECT_EQ(esito, static_cast<int>(kDettato.size()));
}

}  // namespace
}  // namespace nucleo

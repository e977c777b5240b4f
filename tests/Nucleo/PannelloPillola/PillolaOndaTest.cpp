// The pill driver: states to phases, timings, fades, click-through, placement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"

using namespace nucleo;
using namespace std::chrono_literals;
using Caso = FasePillola::Caso;
using S = StatoPillola;

namespace {

// Records what the driver asks of its panel. Visibility changes only through the two ordering
// calls, so a panel faded to alpha 0 still counts as visible until it is ordered out.
struct PannelloProva : PannelloPillola {
  bool visto = false;
  double a = 1;
  bool ignora = true;
  Rettangolo c{0, 0, 380, 54};
  int cornici = 0, davanti = 0, fuori = 0;
  std::vector<std::pair<double, fondamenta::Durata>> animazioni;
  bool visibile() const override { return visto; }
  double alfa() const override { return a; }
  void impostaAlfa(double v) override { a = v; }
  // The fake jumps to the target: during a fade-out the panel is not fully shown.
  void animaAlfa(double verso, fondamenta::Durata d) override {
    animazioni.emplace_back(verso, d);
    a = verso;
  }
  void ordinaDavanti() override { visto = true, ++davanti; }
  void ordinaFuori() override { visto = false, ++fuori; }
  void ignoraMouse(bool v) override { ignora = v; }
  Rettangolo cornice() const override { return c; }
  void impostaCornice(const Rettangolo& r) override { c = r, ++cornici; }
};

struct DesktopProva : Desktop {
  // The y axis grows upwards here: the visible frame starts at 40, leaving a 40-unit strip free at
  // the bottom of the screen.
  std::vector<Schermo> elenco{{"DP-1", {0, 0, 1280, 800}, {0, 40, 1280, 760}}};
  // Left empty by these tests, so the screen is picked from the pointer.
  std::optional<Rettangolo> attiva;
  Punto mouse{10, 10};
  std::vector<Schermo> schermi() const override { return elenco; }
  std::optional<Rettangolo> finestraAttiva() const override { return attiva; }
  Punto puntatore() const override { return mouse; }
};

// Runs the real driver on the virtual clock with a fake panel and desktop. The fields written by
// the panel factory are declared before `p`, so they are already initialised when the driver is
// created.
struct Driver : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<LivelliOnda> livelli = std::make_shared<LivelliOnda>();
  std::shared_ptr<DesktopProva> desktop = std::make_shared<DesktopProva>();
  // Does not own the panel: null until the factory first runs, and not to be used once the driver
  // is gone.
  PannelloProva* pannello = nullptr;
  int pannelliCreati = 0;
  std::shared_ptr<PillolaOnda> p = PillolaOnda::crea(livelli, desktop, [this](std::weak_ptr<PillolaOnda>) {
    auto q = std::make_unique<PannelloProva>();
    pannello = q.get();
    ++pannelliCreati;
    return q;
  });

  // Runs the work that is already due without moving the clock, so delays and fades stay pending
  // until a test advances time.
  void mostra(const S& s) {
    p->mostra(s, nullptr);
    amb.eseguiFinoAQuiete();
  }
  // The phase the driver is in, which changes at once. `mostrata` is the content on the panel,
  // which lags behind during the 120 ms listening delay and the 180 ms fade-out.
  Caso fase() const { return p->fase().caso; }
  Caso mostrata() const { return p->modello().faseMostrata.valore().caso; }
  // 640 full-scale samples at 16 kHz, 40 ms of sound.
  void suono() { livelli->aggiungi(std::vector<float>(640, 1), 16000); }
};

}  // namespace

TEST_F(Driver, StatesBecomePhasesWithTheirClickThrough) {
  struct Caso_ {
    S stato;
    FasePillola fase;
    bool trasparente;
  };
  const Caso_ casi[] = {
      {S::Ascolto{true, cervello::ModoDettatura::normale}, FasePillola::di(Caso::maniLibere), false},
      {S::Errore{"Microfono assente"}, FasePillola::errore("Microfono assente"), true},
      {S::Avviso{"Copiato"}, FasePillola::avviso("Copiato"), true},
      {S::DaToccare{"Apri"}, FasePillola::daToccare("Apri"), false},
      {S::Recupero{"testo", 8s}, FasePillola::recupero("testo"), false},
      {S::Imparato{"a → b", 6s}, FasePillola::imparato("a → b"), false},
      {S::Elabora{}, FasePillola::di(Caso::elaborazione), true},
      {S::ScrivePrompt{}, FasePillola::di(Caso::scrivePrompt), true},
      {S::Proposta{}, FasePillola::di(Caso::proposta), false},
  };
  // One driver goes through all the states in turn, so each row also checks that the previous
  // phase, its content and its click-through are replaced.
  for (const auto& c : casi) {
    mostra(c.stato);
    EXPECT_EQ(p->fase(), c.fase) << nome(c.fase.caso);
    EXPECT_EQ(p->modello().faseMostrata.valore(), c.fase);
    EXPECT_EQ(pannello->ignora, c.trasparente) << nome(c.fase.caso);
    EXPECT_TRUE(pannello->visto);
  }
  // The panel is created once and reused for every state.
  EXPECT_EQ(pannelliCreati, 1);
  // These phases are asked of the static rule directly, since the table above does not reach them.
  // Of the three, only the rest pill takes clicks.
  for (auto c : {Caso::ascolto, Caso::nascosta, Caso::riposo})
    EXPECT_EQ(PillolaOnda::trasparenteAiClic(c), c != Caso::riposo);
}

TEST_F(Driver, ListeningShowsAfter120MillisecondsWithAFlatWave) {
  suono();
  mostra(S::Ascolto{false, cervello::ModoDettatura::prompt});
  // The sound fed before listening began has been cleared: all 24 levels are 0.
  EXPECT_EQ(livelli->ultimi(24), std::vector<float>(24, 0));
  EXPECT_EQ(fase(), Caso::ascolto);
  EXPECT_EQ(mostrata(), Caso::nascosta);
  EXPECT_EQ(p->modello().modo.valore(), cervello::ModoDettatura::prompt);
  amb.avanza(119ms);
  EXPECT_EQ(mostrata(), Caso::nascosta);
  // During the delay the panel is not even created, so a very short press leaves nothing on
  // screen.
  EXPECT_EQ(pannelliCreati, 0);
  amb.avanza(1ms);
  EXPECT_EQ(mostrata(), Caso::ascolto);
  EXPECT_TRUE(pannello->visto);
  EXPECT_TRUE(pannello->ignora);
  // Sent again while listening: only the mode changes, the wave is not emptied.
  suono();
  mostra(S::Ascolto{false, cervello::ModoDettatura::normale});
  EXPECT_EQ(p->modello().modo.valore(), cervello::ModoDettatura::normale);
  EXPECT_GT(livelli->ultimi(1)[0], 0);
}

TEST_F(Driver, ListeningCancelledWithinTheDelayIsNeverShown) {
  mostra(S::Ascolto{false, cervello::ModoDettatura::normale});
  amb.avanza(60ms);
  p->nascondi();
  amb.avanza(1s);
  EXPECT_EQ(fase(), Caso::nascosta);
  // The driver need not have created a panel for a pill that was never shown, so a null pointer is
  // accepted.
  EXPECT_TRUE(pannello == nullptr || !pannello->visto);
  EXPECT_EQ(mostrata(), Caso::nascosta);

  // With the rest pill enabled, the same cancelled press must fall back to the rest phase, with
  // the panel still visible.
  p->impostaARiposo(true);
  mostra(S::Ascolto{false, cervello::ModoDettatura::normale});
  amb.avanza(60ms);
  p->nascondi();
  amb.avanza(1s);
  EXPECT_EQ(fase(), Caso::riposo);
  EXPECT_EQ(mostrata(), Caso::riposo);
  EXPECT_TRUE(pannello->visto);
}

TEST_F(Driver, MessagesGoBackToRestAfterTheirTime) {
  struct Caso_ {
    S stato;
    fondamenta::Durata durata;
  };
  for (const auto& c : {Caso_{S::Errore{"e"}, 3s}, Caso_{S::Avviso{"a"}, 3s}, Caso_{S::DaToccare{"t"}, 8s}}) {
    mostra(c.stato);
    // Stops 1 ms short of the limit, so the next step checks the exact instant: an error is still
    // up at 2999 ms and gone at 3000 ms.
    amb.avanza(c.durata - 1ms);
    EXPECT_NE(fase(), Caso::nascosta);
    amb.avanza(1ms);
    EXPECT_EQ(fase(), Caso::nascosta);
    EXPECT_NE(mostrata(), Caso::nascosta) << "the content stays while the panel fades";
    // Clicks pass through from the start of the fade, even for DaToccare, which took them while it
    // was up.
    EXPECT_TRUE(pannello->ignora);
    amb.avanza(180ms);
    EXPECT_EQ(mostrata(), Caso::nascosta);
    EXPECT_FALSE(pannello->visto);
  }
  // Other phases stay until the orchestrator changes them.
  mostra(S::Recupero{"x", 8s});
  // The 8 s in Recupero set the length of the bar and do not end the phase: it is still there
  // after 60 s.
  amb.avanza(60s);
  EXPECT_EQ(fase(), Caso::recupero);
}

TEST_F(Driver, AnotherStateCancelsTheMessageTimer) {
  mostra(S::Errore{"e"});
  amb.avanza(1s);
  mostra(S::Elabora{});
  // Goes well past the 3 s of the error, whose timer would otherwise hide the processing phase.
  amb.avanza(10s);
  EXPECT_EQ(fase(), Caso::elaborazione);
  EXPECT_TRUE(pannello->visto);
}

TEST_F(Driver, ShowingDuringAFadeOutFadesBackInAndStaysOrderedFront) {
  mostra(S::Elabora{});
  p->nascondi();
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(pannello->animazioni.back(), std::make_pair(0.0, fondamenta::Durata(180ms)));
  // 100 of the fade's 180 ms, so the notice arrives while the panel is still on its way out.
  amb.avanza(100ms);
  mostra(S::Avviso{"ok"});
  EXPECT_EQ(pannello->animazioni.back(), std::make_pair(1.0, fondamenta::Durata(120ms)));
  // Now 200 ms after the fade-out began, past the instant at which it would have ordered the panel
  // out.
  amb.avanza(100ms);
  EXPECT_TRUE(pannello->visto) << "the old fade-out's end does nothing";
  EXPECT_EQ(mostrata(), Caso::avviso);
}

TEST_F(Driver, RestPillFollowsTheSetting) {
  p->impostaARiposo(true);
  // The setting acts synchronously, without running the queued work first.
  EXPECT_EQ(fase(), Caso::riposo);
  EXPECT_EQ(pannello->c.larghezza, 66);
  EXPECT_FALSE(pannello->ignora);
  const int davanti = pannello->davanti;
  p->impostaARiposo(true);
  // Setting the same value again does not bring the panel to the front a second time.
  EXPECT_EQ(pannello->davanti, davanti);
  p->impostaARiposo(false);
  // Turning the setting off goes through the usual 180 ms fade before the panel is ordered out.
  amb.avanza(180ms);
  EXPECT_EQ(mostrata(), Caso::nascosta);
  EXPECT_FALSE(pannello->visto);
  p->impostaARiposo(false);
  EXPECT_EQ(fase(), Caso::nascosta);
}

TEST_F(Driver, WidthAndPlacementAtTheBottomCentreOfTheVisibleFrame) {
  struct Caso_ {
    S stato;
    bool firma;
    double larghezza;
  };
  // The signature widens normal listening from 172 to 302, while the prompt and punctuation modes
  // are 250 wide, here without and with it.
  const Caso_ casi[] = {
      {S::Ascolto{true, cervello::ModoDettatura::normale}, false, 172},
      {S::Ascolto{true, cervello::ModoDettatura::normale}, true, 302},
      {S::Ascolto{true, cervello::ModoDettatura::prompt}, false, 250},
      {S::Ascolto{true, cervello::ModoDettatura::punteggiatura}, true, 250},
      {S::Imparato{"x", 6s}, false, 360},
      {S::Proposta{}, false, 360},
      {S::Recupero{"x", 8s}, false, 380},
      {S::Errore{"x"}, false, 380},
  };
  for (const auto& c : casi) {
    p->impostaFirma(c.firma);
    // Listening sent again while already listening changes only the mode, so a different phase in
    // between makes each row enter its state afresh.
    mostra(S::Elabora{});
    mostra(c.stato);
    // Visible frame 0,40 1280×760: middle 640; 12 − 10 above its bottom.
    EXPECT_EQ(pannello->c, (Rettangolo{640 - c.larghezza / 2, 42, c.larghezza, 54}));
  }
  // An odd width gives a half-pixel position: (1001 - 250) / 2 = 375.5.
  desktop->elenco[0].visibile = {0, 0, 1001, 700};
  p->nascondi();
  // Longer than the fade-out, so the next state is placed from a fully hidden panel.
  amb.avanza(1s);
  mostra(S::Ascolto{true, cervello::ModoDettatura::prompt});
  EXPECT_EQ(pannello->c, (Rettangolo{376, 2, 250, 54})) << "375.5 rounds away from zero";
}

TEST_F(Driver, FollowsScreenChangesByName) {
  desktop->elenco = {{"DP-1", {0, 0, 1000, 800}, {0, 0, 1000, 800}},
                     {"HDMI-1", {1000, 0, 1000, 800}, {1000, 0, 1000, 800}}};
  desktop->mouse = {1500, 400};
  mostra(S::Elabora{});
  EXPECT_EQ(p->schermo()->nome, "HDMI-1");
  // The middle of the second screen is 1500, less half of the 380 width.
  EXPECT_EQ(pannello->c.x, 1310);
  // The pointer moves to the other screen before the change is announced, to show that a visible
  // pill stays on its screen and does not follow the pointer.
  desktop->mouse = {10, 10};
  desktop->elenco[1].visibile = {1000, 100, 1000, 700};
  p->schermiCambiati();
  EXPECT_EQ(p->schermo()->nome, "HDMI-1") << "the same screen keeps the pill";
  // The visible frame now starts at 100, and the pill sits 2 above it.
  EXPECT_EQ(pannello->c.y, 102);
  // With its screen gone the pill has to move to the remaining one, centred at 500 - 190 = 310.
  desktop->elenco.pop_back();
  p->schermiCambiati();
  EXPECT_EQ(p->schermo()->nome, "DP-1");
  EXPECT_EQ(pannello->c.x, 310);
  p->nascondi();
  // Lets the fade finish, so that the pill counts as hidden when the screens change.
  amb.avanza(1s);
  const int cornici = pannello->cornici;
  desktop->elenco[0].visibile = {0, 300, 1000, 500};
  p->schermiCambiati();
  EXPECT_EQ(pannello->cornici, cornici) << "a hidden pill ignores screen changes";
}

TEST_F(Driver, HoverPausesTheBarOnlyOnNotices) {
  std::vector<bool> pause;
  p->modello().impostaSuPausaRecupero([&](bool b) { pause.push_back(b); });
  mostra(S::Elabora{});
  p->alPassaggio(true);
  EXPECT_TRUE(pause.empty());
  mostra(S::Recupero{"x", 8s});
  amb.avanza(2s);
  p->alPassaggio(true);
  amb.avanza(10s);
  // 2 s of 8 had run before the pointer entered. The 10 s under the pointer do not count, so 6 / 8
  // remain.
  EXPECT_DOUBLE_EQ(p->modello().restoBarra(amb.adessoParete()), 0.75);
  p->alPassaggio(false);
  EXPECT_EQ(pause, (std::vector<bool>{true, false}));
  mostra(S::Imparato{"x", 6s});
  EXPECT_EQ(p->modello().durataBarra.valore(), 6s);
  // A new notice starts with a full bar of its own length, whatever the previous one had left.
  EXPECT_DOUBLE_EQ(p->modello().restoBarra(amb.adessoParete()), 1);
}

TEST_F(Driver, TimedTasksDoNothingOnceTheDriverIsGone) {
  mostra(S::Errore{"e"});
  std::weak_ptr<PillolaOnda> debole = p;
  p.reset();
  // Passes the error's 3 s timer after the test has dropped its only reference. The timer must
  // cope with a missing driver, and by the end nothing may still own it.
  amb.avanza(5s);
  EXPECT_TRUE(debole.expired());
}

// The screen recorded into a meeting by the meetings controller as the
// application composes it (the app state's start-up calling creaRiunioni, the
// recorder panel, the pill driver with its Qt panel), with the real screen
// recorder on the harness's X server: a program recorded until it closes its
// last window stops the capture by itself, and the pill says so while the
// meeting goes on recording, also when another program is picked while that
// notice waits its turn.
#include <xcb/xcb.h>

#include "FineDelProgramma.hpp"
#include "Harness.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Pillola/PannelloPillolaQt.hpp"
#include "Velanto/StatoApp/BancoRiunioni.hpp"
#include "sostituti/Piattaforma/ProgrammiX.hpp"

namespace prova_stato {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kProcesso = 4344;

struct RiunioniSchermoDesktop : BancoRiunioni {
  std::shared_ptr<nucleo::PillolaOnda> pillolaVera;
  std::vector<std::string> mostrati;  // the notices the pill put up, in order

  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    // The pill and the recorder panel as X windows, as the application shows them.
    prova_app::applicazione("xcb");
    componiRiunioni();
    auto c = componenti();
    pillolaVera = velanto::PannelloPillolaQt::creaPillola(*motore, std::make_shared<nucleo::LivelliOnda>());
    c.pillola = pillolaVera;
    sottoscrizioni.push_back(pillolaVera->modello().faseMostrata.osserva([this](const nucleo::FasePillola& f) {
      if (f.caso == nucleo::FasePillola::Caso::avviso) mostrati.push_back(f.testo);
    }));
    stato = velanto::StatoApp::crea(c, difetti, {dati}, desktop());
    amb.eseguiFinoAQuiete();
  }
  // A meeting recording, with the screen of a program whose one window is `finestra`.
  void registraLavagna(prova_x::Programmi& programmi, xcb_window_t& finestra) {
    completa(app().avvia(false, std::nullopt));
    ASSERT_TRUE(app().registrando()) << app().errore().value_or("");
    finestra =
        programmi.apri(600, 80, 320, 240, 0x00ff00, kProcesso, std::string("lavagna\0Lavagna\0", 16), "Lavagna");
    mostrati.clear();
    completa(app().avviaSchermo({0, piattaforma::FiltroSchermo::Applicazione{kProcesso, ""}}));
    ASSERT_TRUE(app().schermoInCorso());
  }
  void TearDown() override {
    sottoscrizioni.clear();
    stato.reset();
    amb.eseguiFinoAQuiete();
    pillolaVera.reset();
  }
};

TEST_F(RiunioniSchermoDesktop, ACaptureThatStopsByItselfIsToldInThePillWhileTheMeetingRecords) {
  prova_x::Programmi programmi;
  xcb_window_t finestra = 0;
  ASSERT_NO_FATAL_FAILURE(registraLavagna(programmi, finestra));
  amb.avanza(10s);
  mostrati.clear();

  // The program's last window closes: a second of grabs finds nothing.
  programmi.chiudi(finestra);
  amb.avanza(3s);
  EXPECT_FALSE(app().schermoInCorso()) << "the capture did not stop by itself";
  ASSERT_TRUE(app().registrando()) << "the meeting goes on";
  EXPECT_EQ(mostrati, std::vector<std::string>{"La registrazione dello schermo si è fermata: Il contenuto registrato "
                                               "non è più disponibile."});
  completa(app().scarta());
}

TEST_F(RiunioniSchermoDesktop, AStopToldWhileTheStartsNoticeIsUpIsNotReplacedByTheNextPick) {
  prova_x::Programmi programmi;
  programmi.apri(200, 400, 320, 240, 0x0000ff, kProcesso + 1, std::string("bozza\0Bozza\0", 12), "Bozza");
  xcb_window_t lavagna = 0;
  ASSERT_NO_FATAL_FAILURE(registraLavagna(programmi, lavagna));

  // The start's notice is long and stays six seconds: the stop comes within them,
  // and the user picks the other program at once.
  programmi.chiudi(lavagna);
  amb.avanza(2s);
  ASSERT_FALSE(app().schermoInCorso()) << "the capture did not stop by itself";
  completa(app().avviaSchermo({0, piattaforma::FiltroSchermo::Applicazione{kProcesso + 1, ""}}));
  ASSERT_TRUE(app().schermoInCorso());
  amb.avanza(20s);
  ASSERT_TRUE(app().registrando()) << "the meeting goes on";
  const std::string inizio = "Registro anche lo schermo: si vede tutto, notifiche comprese. Avvisa chi partecipa.";
  EXPECT_EQ(mostrati, (std::vector<std::string>{
                          inizio, "La registrazione dello schermo si è fermata: Il contenuto registrato non è più disponibile.",
                          inizio}));
  completa(app().scarta());
}

}  // namespace
}  // namespace prova_stato

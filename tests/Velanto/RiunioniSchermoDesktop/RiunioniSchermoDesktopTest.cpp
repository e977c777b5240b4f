// The screen recorded into a meeting by the meetings controller as the
// application composes it (the app state's start-up calling creaRiunioni, the
// recorder panel, the pill driver with its Qt panel), with the real screen
// recorder on the harness's X server: a program recorded until it closes its
// last window stops the capture by itself, and the pill says so while the
// meeting goes on recording, also when another program is picked while that
// notice waits its turn; a window picked in Velanto's own chooser, which lay
// over it, is recorded without the chooser in any frame, the first included.
#include <xcb/xcb.h>

#include <QProcess>
#include <filesystem>
#include <fstream>

#include "FineDelProgramma.hpp"
#include "Harness.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Pillola/PannelloPillolaQt.hpp"
#include "Velanto/RiunioniPannelli/Banco.hpp"
#include "Velanto/Riunioni/SceltaSchermo.hpp"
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
    finestra = programmi.apri(600, 80, 320, 240, 0x00ff00, kProcesso, std::string("lavagna\0Lavagna\0", 16), "Lavagna");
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
  EXPECT_EQ(mostrati,
            (std::vector<std::string>{
                inizio, "La registrazione dello schermo si è fermata: Il contenuto registrato non è più disponibile.",
                inizio}));
  completa(app().scarta());
}

struct Riquadro {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a top-level window lies, and whether the server shows it.
Riquadro riquadro(xcb_connection_t* c, xcb_window_t w) {
  auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  Riquadro r;
  if (g) r = {g->x, g->y, g->width, g->height};
  std::free(g);
  return r;
}
bool mostrata(xcb_connection_t* c, xcb_window_t w) {
  auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool si = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  return si;
}
// One pixel of the screen as it shows now.
std::array<int, 3> sulloSchermo(xcb_connection_t* c, xcb_window_t radice, int x, int y) {
  auto* im = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, radice, std::int16_t(x), std::int16_t(y), 1, 1, ~0u), nullptr);
  std::array<int, 3> rgb{-1, -1, -1};
  if (im && xcb_get_image_data_length(im) >= 4) {
    const auto* q = xcb_get_image_data(im);
    rgb = {q[2], q[1], q[0]};
  }
  std::free(im);
  return rgb;
}

TEST_F(RiunioniSchermoDesktop, TheChooserIsInNoFrameOfTheWindowPickedUnderIt) {
  completa(app().avvia(false, std::nullopt));
  ASSERT_TRUE(app().registrando()) << app().errore().value_or("");
  const auto id = *app().registrando();
  // A program's window over the whole screen, drawn once: it draws itself again
  // only when the test, as the program, answers an exposure.
  prova_x::Programmi programmi;
  const int sw = programmi.s->width_in_pixels, sh = programmi.s->height_in_pixels;
  const auto finestra =
      programmi.apri(0, 0, std::uint16_t(sw), std::uint16_t(sh), 0xff0000, kProcesso,
                     std::string("lavagna\0Lavagna\0", 16), "Lavagna", {.dipintaUnaVolta = true, .esposizioni = true});

  // The chooser, opened from the recorder panel's button, comes up over it.
  auto* pannello = pannelli->registratore();
  ASSERT_TRUE(prova_app::attendi([&] { return pannello && pannello->isExposed(); }, 10000)) << "no recorder panel";
  ASSERT_NO_FATAL_FAILURE(banco_riunioni::clic(pannello, "registratore.schermo"));
  auto* scelta = pannelli->sceltaSchermo();
  ASSERT_TRUE(scelta && scelta->finestra());
  auto* chooser = scelta->finestra();
  const auto idScelta = static_cast<xcb_window_t>(chooser->winId());
  Riquadro dove;
  auto mostraScelta = [&] {
    dove = riquadro(programmi.c, idScelta);
    if (!mostrata(programmi.c, idScelta) || dove.w < 100 || dove.h < 100) return false;
    const auto centro = sulloSchermo(programmi.c, programmi.s->root, dove.x + dove.w / 2, dove.y + dove.h / 2);
    return centro[1] > 100 || centro[2] > 100;  // its own colours, not the window's red
  };
  ASSERT_TRUE(prova_app::attendi(mostraScelta, 10000)) << "the chooser is not drawn over the window";
  int voce = -1;
  const auto voci = scelta->voci();
  for (int i = 0; i < voci.size(); ++i)
    if (voci[i].toMap()["tipo"] == "finestra" && voci[i].toMap()["titolo"] == "Lavagna") voce = i;
  ASSERT_GE(voce, 0) << "the window is not listed";

  // Picked: the chooser goes, and the screen still shows it where it lay, as
  // long as the window has not drawn itself there again.
  ASSERT_NO_FATAL_FAILURE(banco_riunioni::clic(chooser, QString("sceltaSchermo.voce.%1").arg(voce)));
  ASSERT_TRUE(prova_app::attendi([&] { return !mostrata(programmi.c, idScelta); }, 10000)) << "the chooser stays";
  const auto rimasto = sulloSchermo(programmi.c, programmi.s->root, dove.x + dove.w / 2, dove.y + dove.h / 2);
  ASSERT_TRUE(rimasto[1] > 100 || rimasto[2] > 100) << "the screen no longer shows the chooser";
  // Only now does the start the pick asked for go on: its first grab comes after the chooser has gone.
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(app().schermoInCorso());
  // The program answers the exposure the recording sends; the grabs go on.
  ASSERT_TRUE(prova_app::attendi([&] { return programmi.ridisegnaSeEsposta(finestra, 0xff0000); }, 10000))
      << "the window was not asked to draw itself";
  amb.avanza(300ms);
  completa(app().chiudi());

  const auto film = app().archivio()->fileSchermo(id);
  ASSERT_TRUE(std::filesystem::exists(film)) << film;
  const auto raw = (*cartella / "fotogrammi.rgb").string();
  ASSERT_EQ(
      QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(film.string()), "-fps_mode",
                                   "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", QString::fromStdString(raw)}),
      0);
  std::ifstream in(raw, std::ios::binary);
  const std::string px((std::istreambuf_iterator<char>(in)), {});
  const std::size_t passo = std::size_t(sw) * 3, quadro = passo * std::size_t(sh);
  ASSERT_GT(quadro, 0u);
  const std::size_t fotogrammi = px.size() / quadro;
  ASSERT_GE(fotogrammi, 2u);
  auto colore = [&](std::size_t f, int x, int y) {
    const auto* q =
        reinterpret_cast<const unsigned char*>(px.data()) + f * quadro + std::size_t(y) * passo + std::size_t(x) * 3;
    return std::array<int, 3>{q[0], q[1], q[2]};
  };
  for (std::size_t f = 0; f < fotogrammi; ++f) {
    // Where the chooser lay: the window's red or black where it had not drawn yet, nothing else.
    int suoi = 0;
    for (int y = dove.y + 4; y < dove.y + dove.h - 4; y += 4)
      for (int x = dove.x + 4; x < dove.x + dove.w - 4; x += 4) {
        const auto c = colore(f, x, y);
        if (c[1] > 100 || c[2] > 100) ++suoi;
      }
    EXPECT_EQ(suoi, 0) << "frame " << f << " of " << fotogrammi << " shows the chooser";
  }
  EXPECT_GT(colore(0, sw / 2, sh - 40)[0], 200) << "the window where nothing lay over it, from the first frame";
  EXPECT_GT(colore(fotogrammi - 1, dove.x + dove.w / 2, dove.y + dove.h / 2)[0], 200)
      << "the window where the chooser lay, once it drew itself there";
}

}  // namespace
}  // namespace prova_stato

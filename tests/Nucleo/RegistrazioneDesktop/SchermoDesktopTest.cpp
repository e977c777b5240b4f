// The screen recording under the harness's Xvfb: a known pattern drawn, recorded
// for three seconds of virtual time through shared-memory grabs and libx265, and
// the movie read back with ffprobe and ffmpeg: HEVC at the screen's size, each
// frame at its time, 10 frames a second, the pattern in its frames; an
// application grabbed as the box around its windows, other programs black; a
// chosen window's own contents whatever covers it (Composite), black where it
// has not drawn since (never what covered it), an application's menus with it;
// on a display without Composite its area as the screen shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Registrazione/RegistraSchermo.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "sostituti/Piattaforma/ProgrammiX.hpp"

using namespace prova_desktop;
using nucleo::RegistraSchermo;

namespace {

// Two override-redirect windows: the left half red, the right half blue.
struct Motivo {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  Motivo() {
    auto* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint16_t w = s->width_in_pixels / 2, h = s->height_in_pixels;
    for (int i = 0; i < 2; ++i) {
      auto id = xcb_generate_id(c);
      const std::uint32_t valori[] = {i == 0 ? 0xff0000u : 0x0000ffu, 1};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, id, s->root, std::int16_t(i * w), 0, w, h, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                        valori);
      xcb_map_window(c, id);
    }
    xcb_aux_sync();
  }
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  ~Motivo() { xcb_disconnect(c); }
};

std::vector<std::uint8_t> fotogramma(const std::string& film, double secondi) {
  auto raw = radice() + "/fotogramma.rgb";
  esegui({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(secondi), "-i", film, "-frames:v", "1", "-f", "rawvideo",
          "-pix_fmt", "rgb24", raw});
  auto b = leggi(raw);
  return {b.begin(), b.end()};
}

}  // namespace

// libx265 keeps a few of its frame filter's buffers past the encoder's close.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

TEST(SchermoDesktop, AKnownPatternIsRecordedIntoAnHevcMovieAtTenFramesASecond) {
  VELANTO_SOLO_NEL_HARNESS();
  Motivo motivo;
  // Real grabs and a real encoder, timed by a clock the test moves: each frame's
  // time is where the recorder put it, however slowly a busy machine encodes.
  fondamenta::prova::Ambiente env;
  auto film = radice() + "/schermo.mov";
  auto orologio = std::make_shared<nucleo::OrologioRiunione>(nucleo::OrologioRiunione::tempoOspite());
  auto r = RegistraSchermo::crea(film, orologio);
  env.completa(fondamenta::avvia(fondamenta::principale(), [r] { return r->avvia({}); }));
  EXPECT_TRUE(r->attivo());
  EXPECT_EQ(r->scritti(), 1);  // the grab that proved the content
  constexpr int kFotogrammi = 30;
  for (int i = 1; i < kFotogrammi; ++i) {
    env.avanza(std::chrono::milliseconds(100));
    env.eseguiFinoAQuiete();
    ASSERT_EQ(r->scritti(), i + 1) << "one grab per interval, written before the next";
  }
  env.completa(fondamenta::avvia(fondamenta::principale(), [r] { return r->ferma(); }));
  ASSERT_EQ(r->scritti(), kFotogrammi);

  auto info = uscitaDi({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=codec_name,codec_tag_string,width,height,avg_frame_rate,nb_read_frames", "-of",
                        "default=nw=1", film});
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("codec_name=hevc"), std::string::npos) << *info;
  EXPECT_NE(info->find("codec_tag_string=hvc1"), std::string::npos) << *info;
  EXPECT_NE(info->find("width=1280"), std::string::npos) << *info;
  EXPECT_NE(info->find("height=800"), std::string::npos) << *info;
  EXPECT_NE(info->find("avg_frame_rate=10/1"), std::string::npos) << *info;
  EXPECT_NE(info->find("nb_read_frames=" + std::to_string(kFotogrammi)), std::string::npos) << *info;

  // Every frame at its grab's meeting time, one interval apart.
  auto tempi = uscitaDi(
      {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", film});
  ASSERT_TRUE(tempi);
  std::istringstream righe(*tempi);
  std::vector<double> letti;
  for (double t = 0; righe >> t;) letti.push_back(t);
  std::sort(letti.begin(), letti.end());  // packets come in decoding order
  ASSERT_EQ(letti.size(), std::size_t(kFotogrammi)) << *tempi;
  for (int i = 0; i < kFotogrammi; ++i) EXPECT_NEAR(letti[i], 0.1 * i, 1e-3) << "frame " << i;

  auto px = fotogramma(film, 1.0);
  ASSERT_EQ(px.size(), 1280u * 800 * 3);
  auto colore = [&](int x, int y) {
    auto* p = &px[(std::size_t(y) * 1280 + std::size_t(x)) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto sinistra = colore(320, 400), destra = colore(960, 400);
  EXPECT_GT(sinistra[0], 200);
  EXPECT_LT(sinistra[2], 60);
  EXPECT_LT(destra[0], 60);
  EXPECT_GT(destra[2], 200);
}

TEST(SchermoDesktop, WithoutAnXDisplayTheRecordingIsUnavailable) {
  VELANTO_SOLO_NEL_HARNESS();
  try {
    piattaforma::creaCatturaSchermoX11(std::string(""));
    FAIL() << "cattura senza display";
  } catch (const piattaforma::ErroreSchermo& e) {
    EXPECT_NE(e.descrizione().find("non è disponibile"), std::string::npos);
  }
}

using prova_x::Programmi;

TEST(SchermoDesktop, AnApplicationIsTheBoxAroundItsWindowsWithOtherProgramsBlackedOut) {
  VELANTO_SOLO_NEL_HARNESS();
  Programmi p;
  using namespace std::string_literals;
  // Two windows of one process, another program's window between them.
  auto prima = p.apri(0, 0, 200, 100, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento");
  auto seconda = p.apri(400, 300, 200, 100, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: strumenti");
  p.apri(250, 150, 100, 100, 0x00ff00, 5151, "altro\0Altro\0"s, "Altro programma");

  auto cattura = piattaforma::creaCatturaSchermoX11();
  const piattaforma::FiltroSchermo app{0, piattaforma::FiltroSchermo::Applicazione{4242, "Prova"}};
  auto c = cattura->contenuto(app);
  EXPECT_EQ(c.larghezza, 600);
  EXPECT_EQ(c.altezza, 400);
  auto im = cattura->cattura(app);
  ASSERT_TRUE(im);
  ASSERT_EQ(im->larghezza, 600);
  ASSERT_EQ(im->altezza, 400);
  auto pixel = [&](int x, int y) {
    const auto* q = &(*im->bgra)[(std::size_t(y) * 600 + std::size_t(x)) * 4];
    return std::array<int, 3>{q[2], q[1], q[0]};
  };
  struct Punto {
    int x, y;
    std::array<int, 3> rgb;
  };
  for (auto [x, y, rgb] :
       {Punto{100, 50, {255, 0, 0}}, Punto{500, 350, {255, 0, 0}}, Punto{300, 200, {0, 0, 0}},  // the other program
        Punto{500, 50, {0, 0, 0}}})  // the desktop between them
    EXPECT_EQ(pixel(x, y), rgb) << x << "," << y;

  // The same process's window opened later joins the box; once none is left, nothing.
  auto dialogo = p.apri(0, 500, 100, 100, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: dialogo");
  EXPECT_EQ(cattura->contenuto(app).altezza, 600);
  p.chiudi(seconda);
  EXPECT_EQ(cattura->contenuto(app).larghezza, 200);
  p.chiudi(prima);
  p.chiudi(dialogo);
  EXPECT_FALSE(cattura->cattura(app));
  EXPECT_THROW(cattura->contenuto(app), piattaforma::ErroreSchermo);
}

TEST(SchermoDesktop, WindowsMakeApplicationsByTheirProcessOrElseByTheirClass) {
  using piattaforma::x11::ApplicazioneElencata;
  using piattaforma::x11::FinestraElencata;
  const std::vector<FinestraElencata> finestre = {
      {1, "Documento", 10, "Scrittore"}, {2, "Terminale", 20, "XTerm"},         {3, "Strumenti", 10, "Scrittore"},
      {4, "Vecchio", 0, "Xclock"},       {5, "Secondo terminale", 30, "XTerm"}, {6, "Orologio", 0, "Xclock"},
      {7, "Senza nome", 0, ""}};
  EXPECT_EQ(piattaforma::x11::applicazioniElencate(finestre),
            (std::vector<ApplicazioneElencata>{{10, "Scrittore", "Scrittore", {1, 3}},
                                               {20, "XTerm", "XTerm", {2}},
                                               {0, "Xclock", "Xclock", {4, 6}},
                                               {30, "XTerm", "XTerm", {5}}}));
  EXPECT_TRUE(piattaforma::x11::diApplicazione(finestre[2], 10, "Altro"));
  EXPECT_FALSE(piattaforma::x11::diApplicazione(finestre[1], 10, "XTerm"));
  EXPECT_TRUE(piattaforma::x11::diApplicazione(finestre[5], 0, "Xclock"));
  EXPECT_FALSE(piattaforma::x11::diApplicazione(finestre[0], 0, "Scrittore")) << "a window of a named process";
  EXPECT_FALSE(piattaforma::x11::diApplicazione(finestre[6], 0, ""));
}

// Content whose shape is not the movie's (a program's windows moved after the
// movie opened) keeps its proportions inside the frame, black around it.
TEST(SchermoDesktop, AFrameOfAnotherShapeIsFittedNotStretched) {
  VELANTO_SOLO_NEL_HARNESS();
  const auto film = radice() + "/forma.mov";
  auto scrittore = piattaforma::apriScrittoreVideo(film, 320, 160, 1'500'000);
  piattaforma::ImmagineSchermo bianca{std::make_shared<const std::vector<std::uint8_t>>(160 * 160 * 4, 0xff), 160, 160,
                                      0};
  for (int i = 0; i < 3; ++i) scrittore->scrivi(bianca, 0.1 * i);
  scrittore->chiudi();
  const auto raw = radice() + "/forma.rgb";
  esegui({"ffmpeg", "-v", "error", "-y", "-i", film, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw});
  const auto b = leggi(raw);
  ASSERT_EQ(b.size(), 320u * 160);
  auto grigio = [&](int x, int y) { return int(static_cast<unsigned char>(b[std::size_t(y) * 320 + std::size_t(x)])); };
  EXPECT_GT(grigio(160, 80), 220) << "the content in the middle";
  EXPECT_GT(grigio(85, 80), 220);
  EXPECT_GT(grigio(235, 80), 220);
  EXPECT_LT(grigio(20, 80), 30) << "black at the left";
  EXPECT_LT(grigio(300, 80), 30) << "black at the right";
}

namespace {

// An Xvfb of the test's own without the Composite extension; stopped at the end.
// -noreset: the test's first client (the look for Composite) goes before the
// windows' one connects, and a server that regenerates then drops whoever
// connected meanwhile, on a loaded machine often the windows' connection.
struct DisplaySenzaComposite {
  std::string file = radice() + "/display-senza-composite." + std::to_string(getpid());
  pid_t pid = avvia({"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
                     "-extension", "Composite"},
                    file);
  std::string nome;
  DisplaySenzaComposite() {
    finoA([&] {
      auto n = leggi(file);
      if (n.empty() || n.back() != '\n') return false;
      nome = ":" + n.substr(0, n.size() - 1);
      return true;
    });
  }
  ~DisplaySenzaComposite() {
    kill(pid, SIGTERM);
    prova_desktop::attendi(pid);
  }
};

// A program's window with another program's window over part of it, and over
// another part a small always-on-top panel such as Velanto's own.
struct Coperta {
  Programmi p;
  xcb_window_t scelta;
  explicit Coperta(const char* display = nullptr) : p(display) {
    using namespace std::string_literals;
    scelta = p.apri(100, 100, 300, 200, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento");
    p.apri(250, 150, 300, 200, 0x00ff00, 5151, "altro\0Altro\0"s, "Altro programma");
    p.apri(120, 110, 60, 40, 0xffffff, 0, "velanto\0Velanto\0"s, "Registrazione della riunione");
  }
};

std::array<int, 3> rgbIn(const piattaforma::ImmagineSchermo& im, int x, int y) {
  const auto* q = &(*im.bgra)[(std::size_t(y) * std::size_t(im.larghezza) + std::size_t(x)) * 4];
  return {q[2], q[1], q[0]};
}

}  // namespace

TEST(SchermoDesktop, AChosenWindowIsRecordedFromItsOwnContentsWhateverLiesOverIt) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_TRUE(piattaforma::finestreProprieX11()) << "the harness's Xvfb has Composite";
  Coperta coperta;
  auto cattura = piattaforma::creaCatturaSchermoX11();
  const std::array<int, 3> rosso{255, 0, 0};
  const piattaforma::FiltroSchermo finestra{coperta.scelta, std::nullopt};
  const piattaforma::FiltroSchermo programma{0, piattaforma::FiltroSchermo::Applicazione{4242, "Prova"}};
  for (const auto& f : {finestra, programma}) {
    // Twice: the first grab right after the window went off screen, then a later one.
    for (int volta = 0; volta < 2; ++volta) {
      auto im = cattura->cattura(f);
      ASSERT_TRUE(im);
      ASSERT_EQ(im->larghezza, 300);
      ASSERT_EQ(im->altezza, 200);
      EXPECT_EQ(rgbIn(*im, 250, 150), rosso) << "under the other program's window, " << bool(f.applicazione);
      EXPECT_EQ(rgbIn(*im, 40, 25), rosso) << "under the panel, " << bool(f.applicazione);
      EXPECT_EQ(rgbIn(*im, 60, 150), rosso) << "uncovered, " << bool(f.applicazione);
    }
  }
  // The whole display is what the screen shows, the panel and the other window included.
  auto tutto = cattura->cattura({});
  ASSERT_TRUE(tutto);
  EXPECT_EQ(rgbIn(*tutto, 350, 250), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(rgbIn(*tutto, 140, 125), (std::array<int, 3>{255, 255, 255}));
  // The chosen window is still shown on the screen as before.
  EXPECT_EQ(rgbIn(*tutto, 200, 280), rosso);
}

TEST(SchermoDesktop, WithoutCompositeAWindowIsItsAreaAsTheScreenShowsIt) {
  VELANTO_SOLO_NEL_HARNESS();
  DisplaySenzaComposite display;
  ASSERT_FALSE(display.nome.empty()) << "no Xvfb without Composite";
  EXPECT_FALSE(piattaforma::finestreProprieX11(display.nome));
  Coperta coperta(display.nome.c_str());
  auto cattura = piattaforma::creaCatturaSchermoX11(display.nome);
  auto im = cattura->cattura({coperta.scelta, std::nullopt});
  ASSERT_TRUE(im);
  EXPECT_EQ(rgbIn(*im, 250, 150), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(rgbIn(*im, 40, 25), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(rgbIn(*im, 60, 150), (std::array<int, 3>{255, 0, 0}));
  auto app = cattura->cattura({0, piattaforma::FiltroSchermo::Applicazione{4242, "Prova"}});
  ASSERT_TRUE(app);
  EXPECT_EQ(rgbIn(*app, 250, 150), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(rgbIn(*app, 60, 150), (std::array<int, 3>{255, 0, 0}));
}

namespace {

constexpr std::array<int, 3> kRosso{255, 0, 0}, kBlu{0, 0, 255};
using namespace std::string_literals;

// A program's window drawn once and never again, another program's window over
// part of it: the screen shows the other's green there, and a new off-screen
// copy of the window starts from what the screen shows.
struct CopertaSenzaRidisegno {
  Programmi p;
  xcb_window_t scelta =
      p.apri(100, 100, 300, 200, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento", {.dipintaUnaVolta = true});
  xcb_window_t sopra = p.apri(250, 150, 300, 200, 0x00ff00, 5151, "altro\0Altro\0"s, "Altro programma");
};

}  // namespace

TEST(SchermoDesktop, NoFrameOfTheMovieShowsWhatCoveredAChosenWindowThatDoesNotDrawAgain) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_TRUE(piattaforma::finestreProprieX11());
  CopertaSenzaRidisegno coperta;
  struct Caso {
    const char* nome;
    piattaforma::FiltroSchermo filtro;
  };
  for (const auto& [nome, filtro] :
       {Caso{"finestra", {coperta.scelta, std::nullopt}},
        Caso{"applicazione", {0, piattaforma::FiltroSchermo::Applicazione{4242, "Prova"}}}}) {
    fondamenta::prova::Ambiente env;
    const auto film = radice() + "/coperta-" + nome + ".mov";
    auto orologio = std::make_shared<nucleo::OrologioRiunione>(nucleo::OrologioRiunione::tempoOspite());
    auto r = RegistraSchermo::crea(film, orologio);
    env.completa(fondamenta::avvia(fondamenta::principale(), [r, f = filtro] { return r->avvia(f); }));
    ASSERT_TRUE(r->attivo()) << nome;
    constexpr int kFotogrammi = 3;
    for (int i = 1; i < kFotogrammi; ++i) {
      env.avanza(std::chrono::milliseconds(100));
      env.eseguiFinoAQuiete();
    }
    env.completa(fondamenta::avvia(fondamenta::principale(), [r] { return r->ferma(); }));
    ASSERT_EQ(r->scritti(), kFotogrammi) << nome;
    for (int i = 0; i < kFotogrammi; ++i) {
      const auto px = fotogramma(film, 0.1 * i);
      ASSERT_EQ(px.size(), 300u * 200 * 3) << nome;
      auto colore = [&](int x, int y) {
        const auto* q = &px[(std::size_t(y) * 300 + std::size_t(x)) * 3];
        return std::array<int, 3>{q[0], q[1], q[2]};
      };
      const auto coperto = colore(225, 125), libero = colore(60, 60);
      EXPECT_LT(coperto[1], 60) << nome << ", frame " << i << ": the other program's green under it";
      EXPECT_GT(libero[0], 200) << nome << ", frame " << i << ": its own red where it was shown";
      EXPECT_LT(libero[1], 60) << nome << ", frame " << i;
    }
  }
}

TEST(SchermoDesktop, ACoveredWindowIsAskedToDrawItselfAndThenRecordedWithItsOwnContents) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_TRUE(piattaforma::finestreProprieX11());
  Programmi p;
  const auto scelta = p.apri(100, 100, 300, 200, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento",
                             {.dipintaUnaVolta = true, .esposizioni = true});
  p.apri(250, 150, 300, 200, 0x00ff00, 5151, "altro\0Altro\0"s, "Altro programma");
  auto cattura = piattaforma::creaCatturaSchermoX11();
  const piattaforma::FiltroSchermo f{scelta, std::nullopt};
  auto prima = cattura->cattura(f);
  ASSERT_TRUE(prima);
  EXPECT_EQ(rgbIn(*prima, 225, 125), (std::array<int, 3>{0, 0, 0})) << "not drawn yet";
  ASSERT_TRUE(finoA([&] { return p.ridisegnaSeEsposta(scelta, 0xff0000); }, 20))
      << "no exposure asked the window to draw itself";
  auto dopo = cattura->cattura(f);
  ASSERT_TRUE(dopo);
  EXPECT_EQ(rgbIn(*dopo, 225, 125), kRosso) << "drawn since";
  EXPECT_EQ(rgbIn(*dopo, 60, 60), kRosso);
}

TEST(SchermoDesktop, AWindowThatAppearsDuringTheRecordingNeverShowsWhatCoversIt) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_TRUE(piattaforma::finestreProprieX11());
  Programmi p;
  p.apri(100, 100, 300, 200, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento");
  auto cattura = piattaforma::creaCatturaSchermoX11();
  const piattaforma::FiltroSchermo app{0, piattaforma::FiltroSchermo::Applicazione{4242, "Prova"}};
  ASSERT_TRUE(cattura->cattura(app));
  // A dialog of the program drawn once over its window, another program's window over part of it.
  p.apri(130, 130, 120, 100, 0x0000ff, 4242, "prova\0Prova\0"s, "Prova: dialogo", {.dipintaUnaVolta = true});
  p.apri(200, 180, 150, 100, 0x00ff00, 5151, "altro\0Altro\0"s, "Altro programma");
  for (int volta = 0; volta < 2; ++volta) {
    auto im = cattura->cattura(app);
    ASSERT_TRUE(im);
    ASSERT_EQ(im->larghezza, 300);
    EXPECT_EQ(rgbIn(*im, 125, 105), (std::array<int, 3>{0, 0, 0}))
        << "the dialog under the other program, grab " << volta;
    EXPECT_EQ(rgbIn(*im, 50, 50), kBlu) << "the dialog where it was shown, grab " << volta;
    EXPECT_EQ(rgbIn(*im, 200, 100), kRosso) << "the window under the other program, grab " << volta;
  }
}

TEST(SchermoDesktop, AnApplicationIsRecordedWithItsMenusAndNotWithAnotherProgramsMenus) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_TRUE(piattaforma::finestreProprieX11());
  Programmi p, altro;
  p.apri(100, 100, 300, 200, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento");
  // Menus the manager does not list, over the window: one naming the process,
  // one only made by the same client, another program's.
  p.apri(120, 120, 60, 60, 0x0000ff, 4242, "prova\0Prova\0"s, "", {.elencata = false});
  p.apri(200, 120, 60, 60, 0x0000ff, 0, "", "", {.elencata = false});
  altro.apri(280, 120, 60, 60, 0x00ff00, 5151, "altro\0Altro\0"s, "", {.elencata = false});
  auto cattura = piattaforma::creaCatturaSchermoX11();
  const piattaforma::FiltroSchermo app{0, piattaforma::FiltroSchermo::Applicazione{4242, "Prova"}};
  EXPECT_EQ(cattura->contenuto(app).larghezza, 300);
  auto im = cattura->cattura(app);
  ASSERT_TRUE(im);
  ASSERT_EQ(im->larghezza, 300);
  EXPECT_EQ(rgbIn(*im, 50, 50), kBlu) << "the menu naming the process";
  EXPECT_EQ(rgbIn(*im, 130, 50), kBlu) << "the menu of the same client";
  EXPECT_EQ(rgbIn(*im, 210, 50), kRosso) << "another program's menu";
  EXPECT_EQ(rgbIn(*im, 150, 150), kRosso);
}

TEST(SchermoDesktop, WhereAWindowOfOursLayUntilJustNowAChosenWindowIsBlackUntilItDrawsItself) {
  VELANTO_SOLO_NEL_HARNESS();
  ASSERT_TRUE(piattaforma::finestreProprieX11());
  Programmi p, nostri;
  const auto scelta = p.apri(100, 100, 300, 200, 0xff0000, 4242, "prova\0Prova\0"s, "Prova: documento",
                             {.dipintaUnaVolta = true, .esposizioni = true});
  // Our chooser over it, gone as the user picked: the screen still shows its white there.
  const auto chooser = nostri.apri(150, 120, 100, 100, 0xffffff, 0, "velanto\0Velanto\0"s, "Scegli cosa registrare");
  xcb_unmap_window(nostri.c, chooser);
  nostri.sincronizza();
  auto cattura = piattaforma::creaCatturaSchermoX11();
  piattaforma::FiltroSchermo f{scelta, std::nullopt};
  f.lasciate = {{150, 120, 100, 100}};
  auto prima = cattura->cattura(f);
  ASSERT_TRUE(prima);
  EXPECT_EQ(rgbIn(*prima, 100, 50), (std::array<int, 3>{0, 0, 0})) << "where the chooser lay";
  EXPECT_EQ(rgbIn(*prima, 10, 10), kRosso) << "where the screen showed the window itself";
  ASSERT_TRUE(finoA([&] { return p.ridisegnaSeEsposta(scelta, 0xff0000); }, 20))
      << "no exposure asked the window to draw itself";
  auto dopo = cattura->cattura(f);
  ASSERT_TRUE(dopo);
  EXPECT_EQ(rgbIn(*dopo, 100, 50), kRosso) << "drawn since";
}

// The screen recording with a scripted grabber and movie on the virtual-time
// loop: sizes and bit rates, frame timing on the meeting clock, pauses, the
// disk guard, failed starts and writes, the stops.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Registrazione/RegistraSchermo.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"
#include "ProvaRegistrazione.hpp"

using namespace fondamenta;
using nucleo::RegistraSchermo;
using piattaforma::FiltroSchermo;
using piattaforma::ImmagineSchermo;
namespace fs = std::filesystem;

namespace {

// State shared by the test and its fakes: the fixture owns it, while the grabbers and movies hold
// plain pointers to it. Tests set the switches to make a step fail and read the lists to see what
// the recorder asked for, also after a grabber or movie is gone.
struct Finto {
  int grabs = 0;
  std::vector<std::size_t> lasciate;  // how many parts our windows left each grab was given
  bool vuota = false;                 // grabs find nothing
  bool apriFallisce = false;
  bool scriviFallisce = false;
  // Times in seconds, as the recorder passes them to the movie.
  std::vector<double> tempi;  // written frames
  // One entry for each movie opened, so its size also tells whether a restart opened a second one.
  std::vector<std::pair<int, int>> dimensioni;
  // Counts chiudi alone; a movie dropped through annulla does not add to it.
  int chiusure = 0;
  // Free bytes reported to the recorder; empty unless a test sets it.
  std::optional<std::uint64_t> libero;
};

struct CatturaProva : piattaforma::CatturaSchermo {
  Finto* f;
  explicit CatturaProva(Finto* f) : f(f) {}
  // The source of the 1280×720 that the tests expect for the movie and in the log.
  piattaforma::ContenutoSchermo contenuto(const FiltroSchermo&) override { return {1280, 720, 1}; }
  std::optional<ImmagineSchermo> cattura(const FiltroSchermo& filtro) override {
    ++f->grabs;
    // Noted before the check on vuota, so grabs that find nothing are listed too.
    f->lasciate.push_back(filtro.lasciate.size());
    if (f->vuota) return std::nullopt;
    // The picture carries the host time of the grab, from the same source the meeting clock is
    // started with; the frame times the tests check derive from it.
    return ImmagineSchermo{std::make_shared<std::vector<std::uint8_t>>(16), 2, 2,
                           nucleo::OrologioRiunione::tempoOspite()};
  }
};

struct VideoProva : piattaforma::ScrittoreVideo {
  Finto* f;
  bool aperto = true;
  explicit VideoProva(Finto* f) : f(f) {}
  void scrivi(const ImmagineSchermo&, double t) override {
    if (f->scriviFallisce) {
      // Closed before throwing, so that scrivendo already answers false when the recorder handles
      // the error.
      aperto = false;
      throw piattaforma::ErroreVideo("disco pieno");
    }
    f->tempi.push_back(t);
  }
  void chiudi() override {
    ++f->chiusure;
    aperto = false;
  }
  bool scrivendo() const override { return aperto; }
  void annulla() override { aperto = false; }
};

struct Schermo : ::testing::Test {
  // Declared first and therefore destroyed last: the loop outlives the recorder and everything
  // queued on it.
  prova::Ambiente env;
  prova_registrazione::CartellaProvvisoria cartella;
  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  std::shared_ptr<DestinazioneRegistro> precedente;
  Finto finto;
  // Meeting time 0 is the moment the fixture is built; time a test lets pass before starting the
  // recorder counts as meeting time.
  std::shared_ptr<nucleo::OrologioRiunione> orologio =
      std::make_shared<nucleo::OrologioRiunione>(nucleo::OrologioRiunione::tempoOspite());
  std::shared_ptr<RegistraSchermo> r;
  // Faults the recorder reported by itself through its callback. Errors thrown by a start do not
  // come here but reach the caller.
  std::vector<std::string> guasti;

  void SetUp() override {
    // The log goes to memory for the length of a test; the earlier destination is kept so TearDown
    // can put it back.
    precedente = installaDestinazioneRegistro(registro);
    r = RegistraSchermo::crea(cartella / "schermo.mov", orologio, strumenti());
    r->impostaAlGuasto([this](std::exception_ptr e) { guasti.push_back(descrizioneDi(e)); });
  }
  RegistraSchermo::Strumenti strumenti() {
    RegistraSchermo::Strumenti s;
    s.cattura = [this] { return std::make_unique<CatturaProva>(&finto); };
    s.video = [this](const fs::path& p, int w, int h, int) -> std::unique_ptr<piattaforma::ScrittoreVideo> {
      // Thrown before the file is made, as when no encoder is available: no movie and no size are
      // recorded.
      if (finto.apriFallisce) throw piattaforma::ErroreVideo("codificatore HEVC non disponibile");
      // A real file, since tests check its existence and permissions; the recorder has to restrict
      // those itself, as the stream does not.
      std::ofstream(p) << "film";
      finto.dimensioni.push_back({w, h});
      return std::make_unique<VideoProva>(&finto);
    };
    s.spazioLibero = [this](const fs::path&) { return finto.libero; };
    return s;
  }
  void TearDown() override {
    // The recorder is released first and the loop then run until quiet, so work still queued
    // finishes while the fakes exist and its log lines still go to memory.
    r.reset();
    env.eseguiFinoAQuiete();
    installaDestinazioneRegistro(precedente);
  }
  // Runs a coroutine on the main loop until it ends. What it throws comes out here, which the
  // tests of failed starts rely on.
  template <class F>
  void esegui(F f) {
    env.completa(avvia(env.principale(), f), std::chrono::seconds(1));
  }
  // Serves both for the first start and for resuming after sospendi: the recorder has one call for
  // the two.
  void parte() {
    esegui([this]() -> Compito<void> { co_await r->avvia({}); });
  }
  void ferma() {
    esegui([this]() -> Compito<void> { co_await r->ferma(); });
  }
  void sospendi() {
    esegui([this]() -> Compito<void> { co_await r->sospendi(); });
  }
  // A picture stamped with the current virtual time, for handing to the recorder between two
  // grabs.
  ImmagineSchermo immagine() {
    return {std::make_shared<std::vector<std::uint8_t>>(16), 2, 2, nucleo::OrologioRiunione::tempoOspite()};
  }
};

}  // namespace

TEST(RegistraSchermoCalcoli, CaptureSizesAreBoundedEvenAndNeverEnlarged) {
  struct Caso {
    double w, h, s;
    RegistraSchermo::Dimensione d;
  };
  // 1440×900 at scale 2 fits as it is. 2560×1440 at 2 would be 5120×2880 and is scaled by 0.75;
  // 6400×1000 is scaled by 0.94 to 6016×940. Sides become even numbers: 801.5 gives 802, 600.25
  // gives 600, and 1 is raised to 2.
  const Caso casi[] = {
      {1440, 900, 2, {2880, 1800}},
      {2560, 1440, 2, {3840, 2160}},
      {6016, 3384, 1, {3840, 2160}},
      {801.5, 600.25, 1, {802, 600}},
      {1, 1, 1, {2, 2}},
      {6400, 1000, 1, {6016, 940}},
  };
  for (auto& c : casi) EXPECT_EQ(RegistraSchermo::dimensioneCattura(c.w, c.h, c.s), c.d) << c.w << "×" << c.h;
}

TEST(RegistraSchermoCalcoli, BitRateIsThePixelCountHeldWithinItsBounds) {
  // One bit a second for each pixel, within limits: 921600 pixels are raised to 1500000, and
  // 8294400 are brought down to 8000000.
  EXPECT_EQ(RegistraSchermo::bitRate(1280, 720), 1500000);
  EXPECT_EQ(RegistraSchermo::bitRate(1920, 1080), 1920 * 1080);
  EXPECT_EQ(RegistraSchermo::bitRate(3840, 2160), 8000000);
  // Exactly on the lower limit; the next case, one column wider, is the first to follow the pixel
  // count.
  EXPECT_EQ(RegistraSchermo::bitRate(1500, 1000), 1500000);
  EXPECT_EQ(RegistraSchermo::bitRate(1501, 1000), 1501000);
}

TEST_F(Schermo, RecordsTenFramesASecondOnTheMeetingClock) {
  env.avanza(std::chrono::seconds(3));  // switched on 3 s into the meeting
  parte();
  EXPECT_TRUE(r->attivo());
  EXPECT_TRUE(registro->contiene("schermo: parte, 1280×720"));
  EXPECT_EQ(finto.dimensioni, (std::vector<std::pair<int, int>>{{1280, 720}}));
  EXPECT_EQ(fs::status(cartella / "schermo.mov").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  env.avanza(std::chrono::milliseconds(1050));
  // Frames at 3.0, 3.1 and so on would make eleven in 1050 ms; asking for ten leaves room for one
  // at the edge.
  ASSERT_GE(finto.tempi.size(), 10u);
  EXPECT_NEAR(finto.tempi.front(), 3.0, 1e-9);
  EXPECT_NEAR(finto.tempi[1] - finto.tempi[0], 0.1, 1e-6);
  ferma();
  EXPECT_FALSE(r->attivo());
  EXPECT_EQ(finto.chiusure, 1);
  EXPECT_TRUE(registro->contiene("schermo: file chiuso, " + std::to_string(r->scritti()) + " fotogrammi"));
}

TEST_F(Schermo, WhereOurWindowsLayIsGivenOnlyToTheGrabThatBeginsAContent) {
  // Two different filters with one rectangle each, so the count noted by a grab tells whether the
  // rectangles were passed.
  FiltroSchermo primo{7, std::nullopt}, secondo{8, std::nullopt};
  primo.lasciate = {{0, 0, 420, 460}};
  secondo.lasciate = {{10, 10, 420, 460}};
  esegui([&]() -> Compito<void> { co_await r->avvia(primo); });
  env.avanza(std::chrono::milliseconds(100));
  esegui([&]() -> Compito<void> { co_await r->cambiaFiltro(secondo); });
  env.avanza(std::chrono::milliseconds(200));
  // The first grab of each filter gets its rectangle and the following one gets none; changing the
  // filter counts as beginning a content again.
  EXPECT_EQ(finto.lasciate, (std::vector<std::size_t>{1, 0, 1, 0}));
  ferma();
}

TEST_F(Schermo, FramesTooCloseToTheLastAndFramesWhilePausedAreDropped) {
  parte();  // the first frame, at meeting time 0, is written
  // The start itself grabs and writes the first frame, so it is there before any time passes.
  ASSERT_EQ(finto.tempi, std::vector<double>{0.0});
  auto scrivi = [this](ImmagineSchermo im) {
    // The frame is delivered on the recorder's own queue, which is then drained without moving the
    // clock, so its time stays the one it was stamped with.
    r->coda().accoda([this, im] { r->riceviFotogramma(im); });
    env.eseguiFinoAQuiete();
  };
  env.avanza(std::chrono::milliseconds(20));  // the next grab is 100 ms away: none meanwhile
  scrivi(immagine());
  EXPECT_EQ(finto.tempi.size(), 1u);  // 0.02 s after: not written
  env.avanza(std::chrono::milliseconds(1));
  scrivi(immagine());
  ASSERT_EQ(finto.tempi.size(), 2u);  // 0.021 s after: written
  EXPECT_NEAR(finto.tempi[1], 0.021, 1e-9);
  // Only the meeting clock is paused, not the recorder: the frame has to be dropped because
  // meeting time stands still.
  orologio->pausa(nucleo::OrologioRiunione::tempoOspite());
  env.avanza(std::chrono::milliseconds(5));
  std::size_t prima = finto.tempi.size();
  scrivi(immagine());
  EXPECT_EQ(finto.tempi.size(), prima);
}

TEST_F(Schermo, APauseHoldsTheLastFrameUpToIt) {
  parte();
  env.avanza(std::chrono::milliseconds(1000));
  auto ultimo = finto.tempi.back();
  finto.vuota = true;  // from here the grabs find nothing
  // Half a second of empty grabs is not yet taken for vanished content, which would stop the
  // recording before the pause.
  env.avanza(std::chrono::milliseconds(500));
  sospendi();
  EXPECT_FALSE(r->attivo());
  EXPECT_NEAR(finto.tempi.back(), 1.5, 1e-6);  // the last picture, again at the pause
  EXPECT_GT(finto.tempi.back(), ultimo + 0.1);

  // Resumed: the same movie, the same size; a pause 0.05 s after a frame writes nothing more.
  finto.vuota = false;
  parte();
  // Still one opening: the resumed recording goes on in the movie already open.
  EXPECT_EQ(finto.dimensioni.size(), 1u);
  // From the resume, frames fall at 0, 100 and 200 ms; 20 ms after this the last is 50 ms old, too
  // recent for the pause to repeat it.
  env.avanza(std::chrono::milliseconds(230));
  auto n = finto.tempi.size();
  env.avanza(std::chrono::milliseconds(20));  // 0.05 s after the last frame
  sospendi();
  EXPECT_EQ(finto.tempi.size(), n);
}

TEST_F(Schermo, AnAlmostFullDiskStopsTheRecordingOnceAfterThirtySeconds) {
  // Just under the 5000000000 bytes that the next test shows to be enough.
  finto.libero = 4'900'000'000;
  parte();
  env.avanza(std::chrono::seconds(29));
  // Little space at the start is not reported at once: the fault comes between 29 and 31 s.
  EXPECT_TRUE(guasti.empty());
  env.avanza(std::chrono::seconds(2));
  ASSERT_EQ(guasti, std::vector<std::string>{"Il disco è quasi pieno: la registrazione dello schermo si è fermata."});
  EXPECT_FALSE(r->attivo());
  EXPECT_EQ(finto.chiusure, 1);
  auto n = finto.tempi.size();
  // Time for twenty more frames: none arrives, so the stop ended the grabs as well as the movie.
  env.avanza(std::chrono::seconds(2));
  EXPECT_EQ(finto.tempi.size(), n);
  ferma();  // after a self-stop: nothing
  EXPECT_EQ(finto.chiusure, 1);
  EXPECT_EQ(guasti.size(), 1u);
}

TEST_F(Schermo, EnoughSpaceKeepsRecording) {
  // Exactly the limit, which still counts as enough; 31 s goes past the moment when the previous
  // test stops.
  finto.libero = 5'000'000'000;
  parte();
  env.avanza(std::chrono::seconds(31));
  EXPECT_TRUE(guasti.empty());
  EXPECT_TRUE(r->attivo());
}

TEST_F(Schermo, AFailedWriteStopsTheRecordingWithItsReason) {
  parte();
  // Set after the start, so the first frame is written and the failure meets a recording already
  // running.
  finto.scriviFallisce = true;
  env.avanza(std::chrono::milliseconds(150));
  // The fault gives the reason inside a sentence for the user, while the log keeps the bare
  // reason.
  ASSERT_EQ(guasti, std::vector<std::string>{"Il video dello schermo non si scrive: disco pieno"});
  EXPECT_TRUE(registro->contiene("schermo: disco pieno"));
  EXPECT_FALSE(r->attivo());
}

TEST_F(Schermo, ContentThatVanishesStopsTheRecording) {
  parte();
  finto.vuota = true;
  // After 1.1 s of empty grabs the content counts as gone, and the fault is reported once, not for
  // each grab.
  env.avanza(std::chrono::milliseconds(1100));
  ASSERT_EQ(guasti.size(), 1u);
  EXPECT_TRUE(registro->contiene("schermo fermato dal sistema"));
}

TEST_F(Schermo, AFirstStartThatCannotCaptureLeavesNoMovie) {
  finto.vuota = true;
  // The capture error passes through with its own type, unlike a movie that cannot be made, which
  // becomes a RegistraSchermo::Errore.
  EXPECT_THROW(parte(), piattaforma::ErroreSchermo);
  EXPECT_FALSE(fs::exists(cartella / "schermo.mov"));
  EXPECT_FALSE(r->attivo());
}

TEST_F(Schermo, AMovieThatCannotBeMadeIsAWriteError) {
  finto.apriFallisce = true;
  try {
    parte();
    FAIL() << "partita";
  } catch (const RegistraSchermo::Errore& e) {
    EXPECT_EQ(e.caso(), RegistraSchermo::Errore::Caso::scrittura);
  }
  EXPECT_FALSE(fs::exists(cartella / "schermo.mov"));
}

TEST_F(Schermo, ARestartThatFailsAfterFramesKeepsTheMovie) {
  parte();
  env.avanza(std::chrono::milliseconds(500));
  sospendi();
  finto.vuota = true;
  EXPECT_THROW(parte(), piattaforma::ErroreSchermo);
  // The movie already holds frames, so a failed restart must not delete it as a failed first start
  // does; it stays open until ferma closes it.
  EXPECT_TRUE(fs::exists(cartella / "schermo.mov"));
  ferma();
  EXPECT_EQ(finto.chiusure, 1);
}

TEST_F(Schermo, ASecondStopReturnsAtOnce) {
  parte();
  env.avanza(std::chrono::milliseconds(300));
  ferma();
  // Emptied so that the line logged by the first stop cannot be taken for one from the second.
  registro->svuota();
  ferma();
  EXPECT_EQ(finto.chiusure, 1);
  EXPECT_FALSE(registro->contiene("file chiuso"));
}

// A meeting's later recorder writes its own movie at the size of the earlier one,
// so the two join into one picture; an earlier movie it cannot read leaves it its
// own size. The earlier movie is not touched.
TEST_F(Schermo, ARecorderAfterAnEarlierMovieOfTheMeetingTakesItsSize) {
  const auto primo = cartella / "schermo.mov";
  std::ofstream(primo) << "il film di prima";
  struct Caso {
    std::optional<RegistraSchermo::Dimensione> letta;
    std::pair<int, int> attesa;
  };
  for (const auto& c : {Caso{RegistraSchermo::Dimensione{640, 360}, {640, 360}}, Caso{std::nullopt, {1280, 720}}}) {
    finto.dimensioni.clear();
    std::vector<fs::path> lette;
    auto s = strumenti();
    // Notes which file is asked about and answers for it, so the earlier movie need not be a real
    // one.
    s.dimensioneFilm = [&](const fs::path& p) {
      lette.push_back(p);
      return c.letta;
    };
    // Takes the place of the recorder made by SetUp, which was never started; the last argument is
    // the earlier movie.
    r = RegistraSchermo::crea(cartella / "schermo-2.mov", orologio, s, primo);
    parte();
    // Asked once, and only about the earlier movie, never about the new file.
    EXPECT_EQ(lette, std::vector<fs::path>{primo});
    EXPECT_EQ(finto.dimensioni, (std::vector<std::pair<int, int>>{c.attesa}));
    ferma();
    EXPECT_EQ(prova_registrazione::leggi(primo), "il film di prima");
    EXPECT_TRUE(fs::exists(cartella / "schermo-2.mov"));
  }
}

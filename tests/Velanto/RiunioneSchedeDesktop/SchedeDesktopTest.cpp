// The meeting page's tabs on the harness's desktop with its sound server: a screen
// recording and the meeting's audio made with ffmpeg at test time, the picture
// shown and moving beside the page's player, a jump asked by the page or by a
// transcript line, and the save as one MPEG-4 file with both tracks that another
// program reads; a screen recording made by the meetings controller with the real
// recorder whose capture stopped by itself, kept beside the next one and both shown;
// and the diagram page in the live web view, whose time links jump and others do not,
// and where the app's paste shortcut and middle click read nothing.
#include <xcb/xcb.h>

#include <cstring>
#include <fstream>

#include <QClipboard>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "Harness.hpp"
#include "Nucleo/Riunioni/OrologioRiunione.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"
#include "Velanto/RiunionePagina/ProgrammiEsterni.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"
#include "FinestraAssestata.hpp"
#include "sostituti/Piattaforma/ProgrammiX.hpp"
#include "tests/Nucleo/Incolla/LavagnaMemoria.hpp"
#include "tests/Nucleo/IncollaDesktop/Processi.hpp"

using namespace banco_pagina;

// Chromium inside the web engine frees some of its own objects through a base of
// another size (its code, not instrumented, is not ours to fix).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// Its objects carry no type information either (built without RTTI): the check of
// a call on one through its Qt base, as the app's paste filter makes on each event
// the view receives, cannot tell its type (the file names where it may not look).
extern "C" const char* __ubsan_default_options() {
  return "suppressions=" VELANTO_SORGENTI "/tests/Velanto/RiunioneSchedeDesktop/ubsan-soppressioni.txt";
}

namespace {

struct SchedeDesktop : ::testing::Test {
  std::unique_ptr<Banco> b;
  Riunione r = riunioneDiProva();
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    b = std::make_unique<Banco>("xcb");
  }
  // A page's window goes before what it shows.
  void TearDown() override {
    if (b) b->chiudiFinestra();
  }
  // Colour bars that move, twenty seconds, and a tone as long.
  void registrazioni() {
    r.schermo = std::vector<cervello::TrattoSchermo>{{0, 20}};
    r.durata = 20;
    b->crea(r);
    const auto mov = QString::fromStdString(b->archivio->fileSchermo(r.id).string());
    ASSERT_TRUE(esegui("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "20",
                                  "-c:v", "mpeg4", "-q:v", "3", mov}));
    const auto m4a = QString::fromStdString(b->archivio->fileAudio(r.id).string());
    ASSERT_TRUE(esegui("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:a",
                                  "aac", "-b:a", "64k", m4a}));
  }
  QQuickItem* scheda() { return b->trova("video.scheda"); }
  double posizione() {
    auto* film = scheda() ? scheda()->property("film").value<QObject*>() : nullptr;
    return film ? film->property("position").toLongLong() / 1000.0 : -1;
  }
  // Distinct colours inside the picture's area: bars, not a black box.
  int colori() {
    auto* i = b->trova("video.immagine");
    if (!Banco::mostrato(i)) return 0;
    const auto img = b->finestra->grabWindow();
    const auto area = i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).toRect().intersected(img.rect());
    QSet<QRgb> visti;
    for (int y = area.top(); y < area.bottom(); y += 6)
      for (int x = area.left(); x < area.right(); x += 6) visti.insert(img.pixel(x, y) & 0xF0F0F0);
    return static_cast<int>(visti.size());
  }

  // The diagram page alone in a window, in the live web view (set up below, before
  // the application), with a time link above and another address below.
  std::unique_ptr<velanto::VistaSchema> vista;
  QObject* web = nullptr;
  std::unique_ptr<QSignalSpy> salti;
  void paginaWeb() {
    b->crea(r);
    vista = std::make_unique<velanto::VistaSchema>(b->riunioni, r.id, [] { return true; });
    b->chiudiFinestra();
    b->motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*b->motore);
    QQmlComponent c(b->motore.get());
    c.setData("import QtQuick\nimport Velanto\nWindow { visible: true; width: 400; height: 400\n"
              "  Loader { objectName: \"caricatore\"; anchors.fill: parent;"
              " source: \"qrc:/qt/qml/Velanto/RiunioniFinestra/PaginaSchemaWeb.qml\" } }",
              QUrl::fromLocalFile(QString::fromStdString((b->dir / "web.qml").string())));
    b->finestra.reset(qobject_cast<QQuickWindow*>(c.create()));
    ASSERT_TRUE(b->finestra) << c.errorString().toStdString();
    ASSERT_TRUE(prova_qt::esposta(b->finestra.get()));
    auto* caricatore = b->finestra->findChild<QObject*>("caricatore");
    ASSERT_TRUE(caricatore);
    ASSERT_TRUE(attendi([&] { return caricatore->property("item").value<QObject*>() != nullptr; }, 10000));
    web = caricatore->property("item").value<QObject*>();
    salti = std::make_unique<QSignalSpy>(web, SIGNAL(vaiA(double)));
    web->setProperty("vista", QVariant::fromValue<QObject*>(vista.get()));
    web->setProperty("html", QStringLiteral(
                                 "<html><body style='margin:0'>"
                                 "<a href='velanto://ora/75' style='position:absolute;left:0;top:0;width:400px;"
                                 "height:150px;display:block;font-size:60px'>1:15</a>"
                                 "<a href='https://esempio.it/' style='position:absolute;left:0;top:200px;width:400px;"
                                 "height:150px;display:block;font-size:60px'>web</a></body></html>"));
    ASSERT_TRUE(attendi(
        [&] { return web->property("loadProgress").toInt() == 100 && !web->property("loading").toBool(); }, 20000));
  }
};

TEST_F(SchedeDesktop, TheRecordingPlaysBesideTheAudioJumpsAndIsSavedWithBothTracks) {
  registrazioni();
  ASSERT_TRUE(b->mostra(r.id));
  auto* pagina = b->trova("pagina");
  ASSERT_TRUE(pagina);
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("pagina.scheda.video")); }));
  // A moment asked before the tab is there is applied once the picture is ready.
  pagina->setProperty("videoDa", 1.5);
  b->clic("pagina.scheda.video");
  ASSERT_TRUE(attendi([&] { return scheda() && scheda()->property("pronto").toBool(); }, 20000));
  EXPECT_EQ(b->testo("video.informazioni"), QString::fromUtf8("Schermo registrato: 0:00–0:20"));
  ASSERT_TRUE(attendi([&] { return pagina->property("videoDa").toDouble() < 0; }));
  auto* lettore = b->finestra->findChild<velanto::LettoreRiunione*>();
  ASSERT_TRUE(lettore);
  EXPECT_TRUE(lettore->suona());
  EXPECT_TRUE(attendi([&] { return posizione() > 1.9; }, 10000)) << posizione();
  const bool barre = attendi([&] { return colori() > 8; }, 10000);
  // Kept beside the test's output for a look.
  const auto cartella =
      fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "artefatti" / "riunione-schede";
  fs::create_directories(cartella);
  b->finestra->grabWindow().save(QString::fromStdString((cartella / "video.png").string()));
  EXPECT_TRUE(barre) << colori();

  // The picture follows the page's player.
  lettore->pausa();
  b->disegna();
  ASSERT_TRUE(attendi([&] {
    auto* film = scheda()->property("film").value<QObject*>();
    return film->property("playbackState").toInt() != 1;  // not playing
  }));
  pagina->setProperty("videoDa", 0.5);
  ASSERT_TRUE(attendi([&] { return pagina->property("videoDa").toDouble() < 0; }));
  EXPECT_TRUE(attendi([&] { return posizione() >= 0.5 && posizione() < 1.5; })) << posizione();
  lettore->pausa();

  // Saved: one MPEG-4 file with the picture and the sound, read by another program.
  auto* modello = scheda()->property("modello").value<QObject*>();
  ASSERT_TRUE(modello);
  const auto mp4 = b->dir / "Bilancio- terzo trimestre.mp4";
  EXPECT_EQ(modello->property("errore").toString(), "");
  QMetaObject::invokeMethod(modello, "salva", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(mp4.string()))));
  EXPECT_TRUE(modello->property("scarica").toBool());
  ASSERT_TRUE(attendi([&] { return !modello->property("scarica").toBool(); }, 20000));
  EXPECT_EQ(modello->property("errore").toString(), "");
  const auto flussi = banco_pagina::uscita("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                          QString::fromStdString(mp4.string())},
                                     60000);
  ASSERT_TRUE(flussi);
  EXPECT_EQ(*flussi, "video\naudio\n");
  const auto durata = banco_pagina::uscita("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                          QString::fromStdString(mp4.string())},
                                     60000);
  ASSERT_TRUE(durata);
  EXPECT_NEAR(std::stod(*durata), 20.0, 0.2);
}

// The recorder's side of a recording in progress: the meeting in the archive and
// its clock on the host's time, as the real recorder keeps them.
struct RegistraConOrologio : nucleo::RiunioniApp::Registra {
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio;
  std::shared_ptr<nucleo::OrologioRiunione> orologio;
  std::optional<fondamenta::Uuid> id;
  fondamenta::Compito<void> avvia(Riunione r, nucleo::OpzioniRegistrazione) override {
    co_await archivio->crea(r);
    id = r.id;
    orologio = std::make_shared<nucleo::OrologioRiunione>(nucleo::OrologioRiunione::tempoOspite());
  }
  fondamenta::Compito<bool> pausa() override { co_return false; }
  fondamenta::Compito<void> riprendi() override { co_return; }
  fondamenta::Compito<std::optional<fondamenta::Uuid>> ferma() override {
    orologio.reset();
    co_return std::exchange(id, std::nullopt);
  }
  fondamenta::Compito<double> secondi() override { co_return orologio ? orologio->secondiTrascorsi() : 0; }
};

// One program's windows on this display, each of one colour.
struct ProgrammaProva : prova_x::Programmi {
  static constexpr std::uint32_t kProcesso = 4343;
  xcb_window_t apri(std::uint32_t colore) {
    return Programmi::apri(700, 60, 320, 240, colore, kProcesso, std::string("lavagna\0Lavagna\0", 16),
                           "Lavagna condivisa");
  }
};

// The colour most of the picture's area shows now: 'r', 'b', or '?' for neither.
char tintaVideo(Banco& b) {
  auto* i = b.trova("video.immagine");
  if (!Banco::mostrato(i) || !i->property("conImmagine").toBool()) return '?';
  const auto img = b.finestra->grabWindow();
  const auto area = i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).toRect().intersected(img.rect());
  int rossi = 0, blu = 0, tutti = 0;
  for (int y = area.top(); y < area.bottom(); y += 8)
    for (int x = area.left(); x < area.right(); x += 8) {
      const QColor p = img.pixelColor(x, y);
      ++tutti;
      if (p.red() > 180 && p.blue() < 80) ++rossi;
      if (p.blue() > 180 && p.red() < 80) ++blu;
    }
  if (rossi * 4 > tutti) return 'r';
  if (blu * 4 > tutti) return 'b';
  return '?';
}

TEST_F(SchedeDesktop, AScreenRecordingThatStoppedByItselfKeepsItsVideoBesideTheNextOne) {
  auto registra = std::make_shared<RegistraConOrologio>();
  b->chiudi();
  b->servizi = [registra](nucleo::RiunioniApp::Servizi& s) {
    registra->archivio = s.archivio;
    s.registratore = registra;
    s.collegamenti.nuovoSchermo = nucleo::RiunioniApp::schermoCon(
        [registra]() -> fondamenta::Compito<std::shared_ptr<nucleo::OrologioRiunione>> { co_return registra->orologio; },
        s.archivio);
  };
  b->apri();
  auto& app = *b->riunioni;
  b->esegui([&]() -> fondamenta::Compito<void> { co_await app.avvia(false, std::nullopt); });
  ASSERT_TRUE(app.registrando());
  const auto id = *app.registrando();
  auto secondi = [&] { return registra->orologio ? registra->orologio->secondiTrascorsi() : 0.0; };
  const piattaforma::FiltroSchermo lavagna{0,
                                           piattaforma::FiltroSchermo::Applicazione{ProgrammaProva::kProcesso, ""}};

  // The program is recorded until it closes its last window: the capture stops by itself.
  ProgrammaProva programma;
  const auto rossa = programma.apri(0xff0000);
  b->esegui([&]() -> fondamenta::Compito<void> { co_await app.avviaSchermo(lavagna); });
  ASSERT_TRUE(app.schermoInCorso());
  const double primo = secondi();
  ASSERT_TRUE(attendi([&] { return secondi() > primo + 2; }, 10000));
  programma.chiudi(rossa);
  ASSERT_TRUE(attendi([&] { return !app.schermoInCorso(); }, 10000)) << "the capture did not stop by itself";

  // Turned on again: a new recorder for the same meeting.
  programma.apri(0x0000ff);
  b->esegui([&]() -> fondamenta::Compito<void> { co_await app.avviaSchermo(lavagna); });
  ASSERT_TRUE(app.schermoInCorso());
  const double secondo = secondi();
  ASSERT_TRUE(attendi([&] { return secondi() > secondo + 2; }, 10000));
  b->esegui([&]() -> fondamenta::Compito<void> { co_await app.chiudi(); });
  EXPECT_FALSE(app.schermoInCorso());

  const auto r = b->leggi(id);
  ASSERT_TRUE(r && r->schermo);
  ASSERT_EQ(r->schermo->size(), 2u);
  const auto& tratti = *r->schermo;
  EXPECT_FALSE(tratti[0].file) << "the first recorder's movie is the meeting's schermo.mov";
  EXPECT_EQ(tratti[1].file, std::optional<std::string>("schermo-2.mov"));
  EXPECT_TRUE(tratti[0].a && tratti[1].a);
  EXPECT_NEAR(tratti[0].da, primo, 0.5);
  EXPECT_NEAR(tratti[1].da, secondo, 0.5);

  // Both movies are kept, each with its own program's picture.
  const auto cartella = b->archivio->cartellaRiunione(id);
  EXPECT_EQ(b->archivio->videiSchermo(id),
            (std::vector<fs::path>{cartella / "schermo.mov", cartella / "schermo-2.mov"}));
  // The colour of a movie's picture at a moment of its own timeline: 'r', 'b' or '?'.
  auto tintaFilm = [&](const fs::path& film, double secondi) {
    const auto rgb = b->dir / "tinta.rgb";
    fs::remove(rgb);
    if (!esegui("ffmpeg", {"-v", "error", "-y", "-ss", QString::number(secondi), "-i",
                           QString::fromStdString(film.string()), "-frames:v", "1", "-vf", "scale=1:1", "-f",
                           "rawvideo", "-pix_fmt", "rgb24", QString::fromStdString(rgb.string())}))
      return '!';
    std::ifstream in(rgb, std::ios::binary);
    const std::string px((std::istreambuf_iterator<char>(in)), {});
    if (px.size() != 3) return '!';
    const int rr = static_cast<unsigned char>(px[0]), bb = static_cast<unsigned char>(px[2]);
    return rr > 180 && bb < 80 ? 'r' : bb > 180 && rr < 80 ? 'b' : '?';
  };
  EXPECT_EQ(tintaFilm(cartella / "schermo.mov", 1), 'r');
  EXPECT_EQ(tintaFilm(cartella / "schermo-2.mov", 1), 'b');

  // The meeting page shows each span's picture at its moment.
  ASSERT_TRUE(b->mostra(id));
  auto* pagina = b->trova("pagina");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("pagina.scheda.video")); }));
  b->clic("pagina.scheda.video");
  ASSERT_TRUE(attendi([&] { return scheda() && scheda()->property("pronto").toBool(); }, 20000));
  for (const auto& momento : {std::pair{tratti[0].da + 0.8, 'r'}, std::pair{tratti[1].da + 0.8, 'b'}}) {
    const double da = momento.first;
    const char tinta = momento.second;
    pagina->setProperty("videoDa", da);
    EXPECT_TRUE(attendi([&] { return tintaVideo(*b) == tinta; }, 15000))
        << "at " << da << " the picture is not " << tinta << " but " << tintaVideo(*b);
  }
  b->foto("video-due-registrazioni");

  // Saved as one MPEG-4 file: one picture track, each span's at its meeting time.
  auto* modello = scheda()->property("modello").value<QObject*>();
  ASSERT_TRUE(modello);
  const auto mp4 = b->dir / "due registrazioni.mp4";
  QMetaObject::invokeMethod(modello, "salva", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(mp4.string()))));
  ASSERT_TRUE(attendi([&] { return !modello->property("scarica").toBool(); }, 20000));
  EXPECT_EQ(modello->property("errore").toString(), "");
  const auto flussi = banco_pagina::uscita(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", QString::fromStdString(mp4.string())});
  ASSERT_TRUE(flussi);
  EXPECT_EQ(*flussi, "video\n");
  EXPECT_EQ(tintaFilm(mp4, tratti[0].da + 0.8), 'r');
  EXPECT_EQ(tintaFilm(mp4, tratti[1].da + 0.8), 'b');
  const auto durata = banco_pagina::uscita(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", QString::fromStdString(mp4.string())});
  ASSERT_TRUE(durata);
  EXPECT_NEAR(std::stod(*durata), *tratti[1].a, 0.5);
}

TEST_F(SchedeDesktop, ATranscriptLineShowsTheVideoFromHalfASecondBeforeIt) {
  registrazioni();
  ASSERT_TRUE(b->mostra(r.id));
  auto* pagina = b->trova("pagina");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("pagina.scheda.video")); }));
  b->clic("pagina.scheda.trascrizione");
  // The line of 3.5 s, through its context menu.
  auto* riga = b->trova("riga.1.testo");
  ASSERT_TRUE(Banco::mostrato(riga));
  QTest::mouseClick(b->finestra.get(), Qt::RightButton, Qt::NoModifier,
                    riga->mapToScene(QPointF(riga->width() / 2, riga->height() / 2)).toPoint());
  b->disegna();
  b->clic("trascrizione.menu.video");
  EXPECT_EQ(pagina->property("scheda").toInt(), 4);
  // Used once the picture is ready, then cleared; the picture plays from there.
  ASSERT_TRUE(attendi([&] { return scheda() && scheda()->property("pronto").toBool(); }, 20000));
  ASSERT_TRUE(attendi([&] { return pagina->property("videoDa").toDouble() < 0; }));
  EXPECT_TRUE(attendi([&] { return posizione() >= 3.0 && posizione() < 4.5; }, 10000)) << posizione();
  EXPECT_TRUE(b->lettore()->suona());
  b->lettore()->pausa();
}

}  // namespace

namespace {

// The web engine is set up before the application object, as the program does;
// no sandbox and no GPU process under the test's display.
const bool webPronto = [] {
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
  velanto::VistaSchema::registraSchema();
  QtWebEngineQuick::initialize();
  return true;
}();

TEST_F(SchedeDesktop, TheDiagramPageJumpsOnItsTimeLinksAndFollowsNoOtherLink) {
  ASSERT_TRUE(webPronto);
  ASSERT_NO_FATAL_FAILURE(paginaWeb());
  const auto pagina = web->property("url").toUrl();
  // Navigations asked of the view go through its policy: a time jumps and the
  // page stays; another address jumps nowhere.
  web->setProperty("url", QUrl("velanto://ora/75"));
  ASSERT_TRUE(attendi([&] { return salti->count() > 0; }, 15000));
  EXPECT_EQ(salti->front().front().toDouble(), 75.0);
  // The refused address can stand in the view's url a moment before the view
  // takes its own page back.
  EXPECT_TRUE(attendi([&] { return web->property("url").toUrl() == pagina; }, 10000))
      << web->property("url").toUrl().toString().toStdString();
  const auto prima = salti->count();
  web->setProperty("url", QUrl("velanto://altro/75"));
  web->setProperty("url", QUrl("https://esempio.it/"));
  EXPECT_FALSE(attendi([&] { return salti->count() > prima; }, 1500));
}

// The paste shortcut and the middle click in the page, through the app's filter
// as the app installs it. The web engine would read the clipboard or the
// selection for them on the window's thread (measured: it asks a silent owner
// through Qt's own requestor, and the window waits for it); the page takes no
// text and the filter drops them: neither owner is asked. The pointer moved
// onto a link after each is seen by the page: the engine handles input in
// order, so a read would have come first.
TEST_F(SchedeDesktop, TheDiagramPageReadsNoClipboardAtCtrlVNorSelectionAtAMiddleClick) {
  ASSERT_TRUE(webPronto);
  ASSERT_NO_FATAL_FAILURE(paginaWeb());
  velanto::IncollaNeiCampi filtro(&b->app, std::make_shared<nucleo::prova::LavagnaMemoria>());
  auto* w = b->finestra.get();
  qobject_cast<QQuickItem*>(web)->forceActiveFocus();
  QSignalSpy sopra(web, SIGNAL(linkHovered(QUrl)));
  // The pointer comes into the window first, away from the links: the page
  // tells a link under it only from the moves after it came in.
  const auto id = QString::number(w->winId());
  ASSERT_TRUE(esegui("xdotool", {"mousemove", "--window", id, "300", "380"}));
  const auto appunti = std::string(VELANTO_SORGENTI) + "/tests/Nucleo/IncollaDesktop/appunti.py";
  struct Caso {
    const char* gesto;
    const char* proprietario;  // appunti.py's silent owner, of the clipboard or of the selection
    std::function<void()> fai;
    int link;  // the height of the link the pointer goes onto afterwards, another one each time
  };
  const Caso casi[] = {
      {"Ctrl+V", "muto", [&] { QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier); }, 35},
      // Between the links.
      {"middle click", "primaria-muto", [&] { QTest::mouseClick(w, Qt::MiddleButton, {}, QPoint(200, 175)); }, 235},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.gesto);
    nucleo::prova::Processo muto({"/usr/bin/python3", appunti, c.proprietario, id.toStdString()});
    ASSERT_TRUE(muto.riga("pronto "));
    const auto prima = sopra.count();
    c.fai();
    ASSERT_TRUE(esegui("xdotool", {"mousemove", "--window", id, "60", QString::number(c.link)}));
    // What the owner was asked ("<type> da <requestor>"), else the page seeing the pointer.
    std::optional<std::string> chiesto;
    const auto visto = [&] { return sopra.count() > prima && !sopra.back().front().toUrl().isEmpty(); };
    EXPECT_TRUE(attendi(
        [&] {
          if (!chiesto) chiesto = muto.riga("chiesto ", std::chrono::milliseconds(0));
          return chiesto || visto();
        },
        20000))
        << "the page did not see the pointer";
    EXPECT_EQ(chiesto, std::nullopt);
  }
  QGuiApplication::clipboard()->blockSignals(false);
}

}  // namespace

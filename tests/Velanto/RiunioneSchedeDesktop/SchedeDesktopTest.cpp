// The meeting page's tabs on the harness's desktop with its sound server: a screen
// recording and the meeting's audio made with ffmpeg at test time, the picture
// shown and moving beside the page's player, a jump asked by the page or by a
// transcript line, and the save as one MPEG-4 file with both tracks that another
// program reads; and the diagram page in the live web view, whose time links jump and others do not.
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "Harness.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"
#include "Velanto/RiunionePagina/ProgrammiEsterni.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"
#include "FinestraAssestata.hpp"

using namespace banco_pagina;

// Chromium inside the web engine frees some of its own objects through a base of
// another size (its code, not instrumented, is not ours to fix).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

struct SchedeDesktop : ::testing::Test {
  std::unique_ptr<Banco> b;
  Riunione r = riunioneDiProva();
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    b = std::make_unique<Banco>("xcb");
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
  b->crea(r);
  velanto::VistaSchema vista(b->riunioni, r.id, [] { return true; });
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
  auto* web = caricatore->property("item").value<QObject*>();
  QSignalSpy salti(web, SIGNAL(vaiA(double)));
  web->setProperty("vista", QVariant::fromValue<QObject*>(&vista));
  web->setProperty("html", QStringLiteral(
                               "<html><body style='margin:0'>"
                               "<a href='velanto://ora/75' style='position:absolute;left:0;top:0;width:400px;"
                               "height:150px;display:block;font-size:60px'>1:15</a>"
                               "<a href='https://esempio.it/' style='position:absolute;left:0;top:200px;width:400px;"
                               "height:150px;display:block;font-size:60px'>web</a></body></html>"));
  ASSERT_TRUE(attendi([&] { return web->property("loadProgress").toInt() == 100 && !web->property("loading").toBool(); },
                      20000));
  const auto pagina = web->property("url").toUrl();
  // Navigations asked of the view go through its policy: a time jumps and the
  // page stays; another address jumps nowhere.
  web->setProperty("url", QUrl("velanto://ora/75"));
  ASSERT_TRUE(attendi([&] { return salti.count() > 0; }, 15000));
  EXPECT_EQ(salti.front().front().toDouble(), 75.0);
  // The refused address can stand in the view's url a moment before the view
  // takes its own page back.
  EXPECT_TRUE(attendi([&] { return web->property("url").toUrl() == pagina; }, 10000))
      << web->property("url").toUrl().toString().toStdString();
  const auto prima = salti.count();
  web->setProperty("url", QUrl("velanto://altro/75"));
  web->setProperty("url", QUrl("https://esempio.it/"));
  EXPECT_FALSE(attendi([&] { return salti.count() > prima; }, 1500));
  b->chiudiFinestra();
}

}  // namespace

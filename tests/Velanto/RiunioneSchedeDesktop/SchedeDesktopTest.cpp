// The screen-video tab on the harness's desktop with its sound server: a screen
// recording and the meeting's audio made with ffmpeg at test time, the picture
// shown and moving beside the page's player, a jump asked by the page, and the
// save as one MPEG-4 file with both tracks that another program reads.
#include <QImage>
#include <QSet>

#include "Harness.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"

using namespace banco_pagina;

namespace {

std::optional<std::string> uscitaDi(const QString& programma, const QStringList& argomenti) {
  QProcess p;
  p.start(programma, argomenti);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput().toStdString();
}

struct VideoDesktop : ::testing::Test {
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

TEST_F(VideoDesktop, TheRecordingPlaysBesideTheAudioJumpsAndIsSavedWithBothTracks) {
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
  const auto flussi = uscitaDi("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                          QString::fromStdString(mp4.string())});
  ASSERT_TRUE(flussi);
  EXPECT_EQ(*flussi, "video\naudio\n");
  const auto durata = uscitaDi("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                          QString::fromStdString(mp4.string())});
  ASSERT_TRUE(durata);
  EXPECT_NEAR(std::stod(*durata), 20.0, 0.2);
}

}  // namespace

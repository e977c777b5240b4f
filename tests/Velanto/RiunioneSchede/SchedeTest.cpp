// The meeting page's diagram and screen-video tabs, drawn offscreen over a real
// archive and the real meetings controller: which controls each state shows and
// enables, the exact texts, the save of the diagram through the page renderer,
// the recorded spans and the removal of the screen recording. The web page
// itself is left out here (no web engine offscreen).
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QSignalSpy>

#include "Cervello/LLM/ClienteLLM.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"
#include "Velanto/RiunionePagina/ModelloVideo.hpp"
#include "Velanto/RiunionePagina/ProgrammiEsterni.hpp"
#include "Piattaforma/Registrazione/ScrittoreVideo.hpp"
#include "Velanto/RiunioniFinestra/VistaSchema.hpp"
#include "FinestraAssestata.hpp"

using namespace banco_pagina;
using namespace std::chrono_literals;
using fondamenta::Compito;

namespace {

// A language model that never answers while the test runs: the diagram stays in the making.
struct ModelloLento : cervello::ClienteLLM {
  std::string motore() const override { return "prova"; }
  Compito<std::string> completa(cervello::RichiestaLLM) override {
    co_await fondamenta::dormi(1h);
    co_return "";
  }
};

struct Schede : ::testing::Test {
  Banco b{"offscreen"};
  Riunione r = riunioneDiProva();
  std::shared_ptr<cervello::ClienteLLM> cliente;

  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // The controller again, with a language model the test can give or take away.
    nucleo::RiunioniApp::Servizi s;
    s.archivio = b.archivio;
    s.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
    s.clienteAI = [this] { return cliente; };
    b.riunioni = nucleo::RiunioniApp::crea(std::move(s));
    b.riunioni->preparaTrascrittore(nullptr);
    velanto::ServiziPaginaRiunione::attuali() = {b.riunioni, [this] { return cliente != nullptr; }};
  }
  void TearDown() override {
    velanto::VistaSchema::rendi() = nullptr;
    QLocale::setDefault(QLocale::c());
  }

  void cambia(std::function<void(Riunione&)> f) {
    b.esegui([&]() -> Compito<void> { co_await b.archivio->aggiorna(r.id, f); });
    b.disegna();
  }
  static cervello::SchemaRiunione schema(std::int64_t versione) {
    cervello::SchemaRiunione s;
    s.titolo = "Bilancio";
    s.versioneTrascrizione = versione;
    return s;
  }
  // One tab alone in a window of the test, as the page lays it out.
  QQuickWindow* ospita(const QByteArray& corpo, const QVariantMap& proprieta = {}) {
    b.chiudiFinestra();
    b.motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*b.motore);
    QQmlComponent c(b.motore.get());
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velanto\n"
              "ApplicationWindow { id: radice; visible: true; width: 760; height: 520; color: Marchio.sfondo\n" +
                  corpo + "\n}",
              QUrl::fromLocalFile(QString::fromStdString((b.dir / "scheda.qml").string())));
    EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
    b.finestra.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(proprieta)));
    EXPECT_TRUE(b.finestra) << c.errorString().toStdString();
    if (!b.finestra) return nullptr;
    EXPECT_TRUE(prova_qt::esposta(b.finestra.get()));
    b.disegna();
    return b.finestra.get();
  }
  bool mostrato(const char* nome) { return Banco::mostrato(b.trova(nome)); }
  bool abilitato(const char* nome) {
    auto* i = b.trova(nome);
    return i && i->isEnabled();
  }
};

// ---- diagram ----

TEST_F(Schede, TheDiagramTabWithoutADiagramOffersToMakeItOnlyWhenItCan) {
  struct Caso {
    const char* nome;
    Riunione::Stato stato;
    bool segmenti;
    bool ai;
    bool abilitato;
  };
  // Each case changes the meeting, which is what redraws the tab.
  const Caso casi[] = {
      {"no AI", Riunione::Stato::pronta, true, false, false},
      {"recording", Riunione::Stato::registrazione, true, true, false},
      {"transcribing", Riunione::Stato::trascrizione, true, true, false},
      {"summarising", Riunione::Stato::riassunto, true, true, false},
      {"no speech", Riunione::Stato::pronta, false, true, false},
      {"ready", Riunione::Stato::pronta, true, true, true},
  };
  b.crea(r);
  ASSERT_TRUE(b.mostra(r.id));
  b.clic("pagina.scheda.schema");
  for (const auto& c : casi) {
    cliente = c.ai ? std::make_shared<ModelloLento>() : nullptr;
    const auto segmenti = riunioneDiProva().segmenti;
    cambia([&](Riunione& m) {
      m.stato = c.stato;
      m.segmenti = c.segmenti ? segmenti : std::vector<cervello::SegmentoRiunione>{};
    });
    // The view hears of the change through the controller: wait for it, not for one frame.
    attendi([&] { return abilitato("schema.crea") == c.abilitato && mostrato("schema.chiave") == !c.ai; });
    EXPECT_EQ(b.testo("schema.intro"), "I punti della riunione a colpo d'occhio, in schede.") << c.nome;
    EXPECT_EQ(b.testo("schema.crea"), "Crea lo schema") << c.nome;
    EXPECT_TRUE(mostrato("schema.crea")) << c.nome;
    EXPECT_EQ(abilitato("schema.crea"), c.abilitato) << c.nome;
    EXPECT_EQ(mostrato("schema.chiave"), !c.ai) << c.nome;
    EXPECT_FALSE(mostrato("schema.erroreVuoto")) << c.nome;
    EXPECT_FALSE(mostrato("schema.rifai")) << c.nome;
  }
  EXPECT_EQ(b.testo("schema.chiave"), "Serve una chiave AI (Impostazioni › Formattazione).");

  // Making it: only the progress and its words.
  cliente = std::make_shared<ModelloLento>();
  b.disegna();
  b.clic("schema.crea");
  ASSERT_TRUE(attendi([&] { return mostrato("schema.preparo"); }));
  EXPECT_EQ(b.testo("schema.preparo"), "Preparo lo schema…");
  EXPECT_FALSE(mostrato("schema.crea"));
  EXPECT_FALSE(mostrato("schema.intro"));
  EXPECT_FALSE(mostrato("schema.chiave"));
}

TEST_F(Schede, WithADiagramTheHeaderWarnsWhenStaleAndShowsTheErrorFirstOfTheTab) {
  cliente = std::make_shared<ModelloLento>();
  b.crea(r);
  auto* vista = new velanto::VistaSchema(b.riunioni, r.id, [this] { return cliente != nullptr; });
  ASSERT_TRUE(ospita("required property VistaSchema vista\n"
                     "SchedaSchema { anchors.fill: parent; conPagina: false; vista: radice.vista }",
                     {{"vista", QVariant::fromValue(vista)}}));
  vista->setParent(b.finestra.get());
  struct Caso {
    std::int64_t schema;
    std::optional<std::int64_t> riunione;
    bool superato;
  };
  for (const auto& c : {Caso{3, 3, false}, Caso{0, std::nullopt, false}, Caso{3, std::nullopt, true}}) {
    cambia([&](Riunione& m) {
      m.schema = schema(c.schema);
      m.versioneTrascrizione = c.riunione;
    });
    // The view hears of the change through the controller: wait for it, not for one frame.
    EXPECT_TRUE(attendi([&] {
      return !mostrato("schema.vuoto") && mostrato("schema.rifai") && mostrato("schema.superato") == c.superato;
    })) << c.schema << " superato " << c.superato;
  }
  EXPECT_EQ(b.testo("schema.superato"), "La trascrizione è cambiata dopo questo schema.");
  EXPECT_EQ(b.testo("schema.rifai"), "Rifai lo schema");
  EXPECT_FALSE(mostrato("schema.errore"));
  EXPECT_TRUE(abilitato("schema.rifai"));

  // Made again: the small progress, the button off, the old page kept.
  b.clic("schema.rifai");
  ASSERT_TRUE(attendi([&] { return mostrato("schema.avanzamento"); }));
  EXPECT_FALSE(abilitato("schema.rifai"));
  EXPECT_TRUE(vista->conSchema());
  EXPECT_FALSE(vista->html().isEmpty());

  vista->impostaErroreSalvataggio(QStringLiteral("Schema non salvato: disco pieno."));
  b.disegna();
  EXPECT_EQ(b.testo("schema.errore"), "Schema non salvato: disco pieno.");

  // The menu's two saves.
  b.clic("schema.scarica");
  EXPECT_EQ(b.testo("schema.pdf"), "PDF");
  EXPECT_EQ(b.testo("schema.png"), "Immagine PNG");
}

TEST_F(Schede, ADiagramIsSavedWholeOrItsFailureIsShownAboveThePage) {
  r.titolo = "Q3: piano/budget";
  r.schema = schema(0);
  b.crea(r);
  auto* vista = new velanto::VistaSchema(b.riunioni, r.id, [] { return true; });
  ASSERT_TRUE(ospita("required property VistaSchema vista\n"
                     "SchedaSchema { anchors.fill: parent; conPagina: false; vista: radice.vista }",
                     {{"vista", QVariant::fromValue(vista)}}));
  vista->setParent(b.finestra.get());
  EXPECT_EQ(vista->proposta(true).fileName(), "Q3- piano-budget - Schema.pdf");
  EXPECT_EQ(vista->proposta(false).fileName(), "Q3- piano-budget - Schema.png");

  std::vector<std::pair<std::string, bool>> chieste;
  velanto::VistaSchema::rendi() = [&](std::string html, bool pdf) -> Compito<std::vector<std::uint8_t>> {
    chieste.emplace_back(html, pdf);
    if (!pdf) throw fondamenta::Errore("immagine troppo grande");
    co_return std::vector<std::uint8_t>{'%', 'P', 'D', 'F'};
  };
  const auto png = b.dir / "schema.png";
  vista->salva(QUrl::fromLocalFile(QString::fromStdString(png.string())), false);
  ASSERT_TRUE(attendi([&] { return mostrato("schema.errore"); }));
  EXPECT_EQ(b.testo("schema.errore"), "Schema non salvato: immagine troppo grande");
  EXPECT_FALSE(fs::exists(png));

  // A confirmed save clears the old failure before it renders.
  const auto pdf = b.dir / "schema.pdf";
  vista->salva(QUrl::fromLocalFile(QString::fromStdString(pdf.string())), true);
  EXPECT_FALSE(mostrato("schema.errore"));
  ASSERT_TRUE(attendi([&] { return fs::exists(pdf); }));
  EXPECT_EQ(fondamenta::FileAtomico::leggi(pdf), "%PDF");
  ASSERT_EQ(chieste.size(), 2u);
  EXPECT_TRUE(chieste[1].second);
  // The page for saving has plain times, not links.
  EXPECT_FALSE(QString::fromStdString(chieste[1].first).contains("velanto://ora/"));

  // A write that fails leaves nothing and says why.
  vista->salva(QUrl::fromLocalFile(QString::fromStdString((b.dir / "manca" / "schema.pdf").string())), true);
  ASSERT_TRUE(attendi([&] { return mostrato("schema.errore"); }));
  EXPECT_TRUE(b.testo("schema.errore").startsWith("Schema non salvato: ")) << b.testo("schema.errore").toStdString();
}

TEST_F(Schede, OnlyTimeLinksJumpFromThePage) {
  b.crea(r);
  velanto::VistaSchema vista(b.riunioni, r.id, [] { return true; });
  EXPECT_EQ(vista.tempo(QUrl("velanto://ora/75")), QVariant(75.0));
  EXPECT_EQ(vista.tempo(QUrl("velanto://ora/1.5")), QVariant(1.5));
  for (const char* no : {"velanto://ora/abc", "velanto://ora/%2075", "velanto://altro/75", "https://esempio.it/75"})
    EXPECT_FALSE(vista.tempo(QUrl(no)).isValid()) << no;
}

// ---- screen video ----

TEST(ModelloVideo, TheRecordedSpansReadAsTimesAnOpenOneEndingWithTheMeeting) {
  Riunione r;
  r.durata = 3725;
  EXPECT_EQ(velanto::ModelloVideo::informazioniDi(r), "");
  r.schermo = std::vector<cervello::TrattoSchermo>{};
  EXPECT_EQ(velanto::ModelloVideo::informazioniDi(r), "");
  r.schermo = std::vector<cervello::TrattoSchermo>{{65, 200}, {3600, std::nullopt}};
  EXPECT_EQ(velanto::ModelloVideo::informazioniDi(r), QString::fromUtf8("Schermo registrato: 1:05–3:20, 1:00:00–1:02:05"));
}

TEST_F(Schede, WithoutAScreenRecordingTheVideoTabWaitsAndCanOnlyRemove) {
  r.schermo = std::vector<cervello::TrattoSchermo>{{2, 9}};
  b.crea(r);
  // The page offers the tab only with a recording.
  ASSERT_TRUE(b.mostra(r.id));
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.scheda.video")));

  velanto::LettoreRiunione lettore;
  ASSERT_TRUE(ospita("required property LettoreRiunione lettore\nproperty string idRiunione\n"
                     "SchedaVideo { anchors.fill: parent; anchors.margins: 20; lettore: radice.lettore;"
                     " idRiunione: radice.idRiunione }",
                     {{"lettore", QVariant::fromValue(&lettore)},
                      {"idRiunione", QString::fromStdString(r.id.testo())}}));
  EXPECT_EQ(b.testo("video.informazioni"), QString::fromUtf8("Schermo registrato: 0:02–0:09"));
  EXPECT_TRUE(mostrato("video.attesa"));
  EXPECT_FALSE(mostrato("video.immagine"));
  EXPECT_EQ(b.testo("video.scarica"), "Scarica il video");
  EXPECT_FALSE(abilitato("video.scarica"));
  EXPECT_FALSE(mostrato("video.errore"));

  // Removing asks first; cancelling keeps the spans.
  b.clic("video.togli");
  auto* conferma = b.finestra->findChild<QObject*>("video.conferma");
  ASSERT_TRUE(conferma && conferma->property("visible").toBool());
  EXPECT_EQ(conferma->property("title").toString(), "Togliere il video dello schermo?");
  b.clic("video.conferma.annulla");
  EXPECT_TRUE(b.leggi(r.id)->schermo.has_value());
  b.clic("video.togli");
  EXPECT_EQ(b.testo("video.conferma.togli"), "Togli il video");
  b.clic("video.conferma.togli");
  ASSERT_TRUE(attendi([&] { return !b.leggi(r.id)->schermo.has_value(); }));
  ASSERT_TRUE(attendi([&] { return b.testo("video.informazioni").isEmpty(); }));
}

// Each meeting moment is shown from the movie that holds it: a movie's own time
// zero is its first frame, at the start of its first span (an older meeting's one
// movie switched on late included); before the first movie its beginning, between
// two movies the end of the earlier one. A span naming no movie of the meeting shows nothing.
TEST_F(Schede, EachMomentIsShownFromTheMovieThatHoldsIt) {
  r.schermo = std::vector<cervello::TrattoSchermo>{
      {10, 20.0}, {25, 30.0}, {40, 50.0, "schermo-2.mov"}, {60, 70.0, "../altrove.mov"}};
  b.crea(r);
  const auto primo = b.archivio->fileSchermo(r.id), secondo = b.archivio->cartellaRiunione(r.id) / "schermo-2.mov";
  fondamenta::FileAtomico::scrivi(primo, "primo");
  velanto::ModelloVideo m;
  m.setProperty("idRiunione", QString::fromStdString(r.id.testo()));
  const auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
  struct Caso {
    double t;
    fs::path film;
    double posizione;
  };
  const auto controlla = [&](std::initializer_list<Caso> casi) {
    for (const auto& c : casi) {
      const auto d = m.doveA(c.t);
      EXPECT_EQ(d["video"].toUrl(), url(c.film)) << c.t;
      EXPECT_DOUBLE_EQ(d["posizione"].toDouble(), c.posizione) << c.t;
    }
  };
  // Only the first movie there: every moment from it.
  controlla({{5, primo, 0}, {15, primo, 5}, {27, primo, 17}, {45, primo, 35}});
  fondamenta::FileAtomico::scrivi(secondo, "secondo");
  ASSERT_TRUE(b.leggi(r.id));
  b.esegui([&]() -> fondamenta::Compito<void> {
    co_await b.archivio->aggiorna(r.id, [](cervello::Riunione& x) { x.titolo = "Con due video"; });
  });
  ASSERT_TRUE(attendi([&] { return m.doveA(45)["video"].toUrl() == url(secondo); }));
  controlla({{5, primo, 0}, {15, primo, 5}, {27, primo, 17}, {35, primo, 25}, {45, secondo, 5}, {65, secondo, 25}});
  EXPECT_EQ(m.video(), url(primo));
  EXPECT_EQ(m.inizioDopo(url(primo)), 40);
  EXPECT_EQ(m.inizioDopo(url(secondo)), -1);
}

// A later movie whose span was lost to a failed save is played and saved all the
// same, after the spans of the movie before it.
TEST_F(Schede, AMovieNoSpanNamesIsPlayedAndSavedAfterTheOneBeforeIt) {
  r.schermo = std::vector<cervello::TrattoSchermo>{{10, 13.0}};
  b.crea(r);
  const auto primo = b.archivio->fileSchermo(r.id), secondo = b.archivio->cartellaRiunione(r.id) / "schermo-2.mov";
  // Three seconds of picture each, written as the recorder writes them.
  for (const auto& [film, da] : {std::pair{primo, 10.0}, std::pair{secondo, 40.0}}) {
    auto scrittore = piattaforma::apriScrittoreVideo(film, 160, 120, 1'500'000);
    const piattaforma::ImmagineSchermo grigia{
        std::make_shared<const std::vector<std::uint8_t>>(std::size_t(160 * 120 * 4), std::uint8_t(0x80)), 160, 120, 0};
    for (int i = 0; i <= 30; ++i) scrittore->scrivi(grigia, da + i / 10.0);
    scrittore->chiudi();
  }
  velanto::ModelloVideo m;
  m.setProperty("idRiunione", QString::fromStdString(r.id.testo()));
  const auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
  EXPECT_EQ(m.doveA(11)["video"].toUrl(), url(primo));
  EXPECT_EQ(m.doveA(14)["video"].toUrl(), url(secondo));
  EXPECT_DOUBLE_EQ(m.doveA(14)["posizione"].toDouble(), 1);
  EXPECT_EQ(m.inizioDopo(url(primo)), 13);

  // Saved as one track: the later movie's three seconds after the first one's span.
  const auto mp4 = b.dir / "due.mp4";
  m.salva(QUrl::fromLocalFile(QString::fromStdString(mp4.string())));
  ASSERT_TRUE(attendi([&] { return !m.scarica(); }, 20000));
  EXPECT_EQ(m.errore(), "");
  const auto durata = banco_pagina::uscita("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                       "csv=p=0", QString::fromStdString(mp4.string())});
  ASSERT_TRUE(durata);
  EXPECT_NEAR(std::stod(*durata), 16, 0.5) << "the saved video ends with the later movie";
}

// "Scarica il video" and the export propose a folder that is there: the standard
// one while it exists, else the home (a fresh home has no Videos nor Documents).
TEST_F(Schede, TheVideoAndTheExportProposeTheirStandardFolderOnlyWhileItExists) {
  b.crea(r);
  velanto::ModelloVideo video;
  video.setProperty("idRiunione", QString::fromStdString(r.id.testo()));
  velanto::ModelloRiunione riunione;
  const auto casa = QDir::homePath();
  const auto videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  const auto documenti = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_NE(videos, casa);
  ASSERT_NE(documenti, casa);
  const auto cartellaVideo = [&] { return QFileInfo(video.proposta().toLocalFile()).absolutePath(); };
  for (const auto& c : {videos, documenti}) QDir(c).removeRecursively();
  EXPECT_EQ(cartellaVideo(), casa);
  EXPECT_EQ(riunione.cartellaEsportazione(), casa);
  for (const auto& c : {videos, documenti}) ASSERT_TRUE(QDir().mkpath(c));
  EXPECT_EQ(cartellaVideo(), videos);
  EXPECT_EQ(riunione.cartellaEsportazione(), documenti);
  for (const auto& c : {videos, documenti}) QDir(c).removeRecursively();
}

TEST_F(Schede, AFileThatIsNoMovieGivesTheOpeningErrorAndNoPicture) {
  b.crea(r);
  const auto mov = b.archivio->fileSchermo(r.id);
  fondamenta::FileAtomico::scrivi(mov, "non è un filmato");
  velanto::ModelloVideo m;
  m.setProperty("idRiunione", QString::fromStdString(r.id.testo()));
  EXPECT_EQ(m.video(), QUrl::fromLocalFile(QString::fromStdString(mov.string())));
  m.nonSiApre("formato sconosciuto");
  EXPECT_EQ(m.errore(), "Il video non si apre: formato sconosciuto");
  // A failed save replaces it and ends the save.
  m.salva(QUrl::fromLocalFile(QString::fromStdString((b.dir / "video.mp4").string())));
  EXPECT_TRUE(m.scarica());
  EXPECT_EQ(m.errore(), "");
  ASSERT_TRUE(attendi([&] { return !m.scarica(); }));
  EXPECT_TRUE(m.errore().startsWith("Video non salvato: ")) << m.errore().toStdString();
  EXPECT_FALSE(fs::exists(b.dir / "video.mp4"));
  // An empty recording is no recording.
  fondamenta::FileAtomico::scrivi(mov, "");
  velanto::ModelloVideo vuoto;
  vuoto.setProperty("idRiunione", QString::fromStdString(r.id.testo()));
  EXPECT_TRUE(vuoto.video().isEmpty());
}

}  // namespace

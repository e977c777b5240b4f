// The meeting page on the harness's desktop, with its sound server: a fixture
// meeting's audio plays at one and a half times its speed, starts at once after
// the player sat loaded or paused, the export panel writes
// a Word document and a PDF that other programs open, a corrected line is still
// there after the archive and the controller are opened again, and a link of the
// report opens in a program that holds nothing of the application's.
#include <sys/socket.h>
#include <unistd.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLocale>
#include <QQmlContext>
#include <QQmlProperty>

#include <functional>
#include <map>
#include <regex>

#include "Fondamenta/FileAtomico.hpp"
#include "Harness.hpp"
#include "Velanto/BordiPagina.hpp"
#include "Velanto/RiunionePagina/BancoPagina.hpp"
#include "Velanto/RiunionePagina/ProgrammiEsterni.hpp"
#include "Velanto/RiunioniFinestra/VistaChiedi.hpp"
#include "sostituti/Piattaforma/XdgOpenFinto.hpp"

using namespace banco_pagina;

namespace {

struct PaginaDesktop : ::testing::Test {
  std::unique_ptr<Banco> b;
  Riunione r = riunioneDiProva();
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    b = std::make_unique<Banco>("xcb");
  }
  void TearDown() override {
    b.reset();
    QLocale::setDefault(QLocale::c());
  }
  void conAudio(double secondi) {
    b->crea(r);
    ASSERT_TRUE(scriviAudio(b->archivio->fileAudio(r.id),
                            "Buongiorno a tutti, iniziamo con il bilancio. Il fatturato è cresciuto del dieci per "
                            "cento. Bene, approviamo il budget.",
                            secondi))
        << "espeak-ng, sox or ffmpeg failed";
  }
  // The page of the meeting with 30 s of audio, on its audio tab once the
  // player knows the length; nothing when it does not.
  velanto::LettoreRiunione* sullAudio() {
    conAudio(30);
    if (!b->mostra(r.id)) return nullptr;
    auto* l = b->lettore();
    if (!l) return nullptr;
    EXPECT_TRUE(attendi([&] { return l->durata() > 29; }, 10000)) << "durata " << l->durata();
    if (l->durata() <= 29) return nullptr;
    b->clic("pagina.scheda.audio");
    return l;
  }
  void scegli(const QString& nome, int indice) {
    auto* c = b->trova(nome);
    ASSERT_TRUE(c) << nome.toStdString();
    c->setProperty("currentIndex", indice);
    QMetaObject::invokeMethod(c, "activated", Q_ARG(int, indice));
    b->disegna();
  }
  Riunione salvata() { return b->leggi(r.id).value(); }
};

// Every tab of the page whole at the page's width in the hub at its default
// size and at its smallest: the facts line, the details with the folder, who was
// there and the actions wrap or shorten instead of running past the page's
// side; only the row of tabs scrolls sideways.
TEST_F(PaginaDesktop, EveryTabStaysInsideThePageAtTheHubsDefaultAndSmallestSizes) {
  r.app = "Videochiamata del gruppo di lavoro sul bilancio";
  conAudio(30);
  // The hub's page is its window less the toolbar over it.
  for (const auto& [larghezza, altezza, nome] : std::vector<std::tuple<int, int, std::string>>{
           {478, 634, "predefinita"}, {318, 514, "minima"}}) {
    ASSERT_TRUE(b->mostra(r.id, larghezza, altezza));
    auto* pagina = b->trova("pagina");
    ASSERT_TRUE(pagina);
    for (const auto& [scheda, nomeScheda] : std::vector<std::pair<int, std::string>>{
             {0, "report"}, {1, "schema"}, {2, "trascrizione"}, {3, "audio"}, {5, "chiedi"}}) {
      SCOPED_TRACE(nome + " " + nomeScheda);
      pagina->setProperty("scheda", scheda);
      b->disegna();
      EXPECT_EQ(b->testo("dettagli.cartella"), "Nessuna cartella");
      for (const auto& t : prova_bordi::tagliati(pagina, {"pagina.schede"})) ADD_FAILURE() << t;
      b->foto("pagina-" + nome + "-" + nomeScheda);
    }
  }
}

// The audio tab whole at the page's width in the hub at its default size (980,
// less the sections and the meetings list) and at the smallest the hub allows
// (820): every speed and the total time inside the page's width (the tab
// scrolls where the page is short).
TEST_F(PaginaDesktop, TheAudioTabIsWholeAtTheHubsDefaultAndSmallestSizes) {
  conAudio(30);
  for (const auto& [larghezza, nome] : std::vector<std::pair<int, std::string>>{{478, "audio-predefinita"},
                                                                                {318, "audio-minima"}}) {
    SCOPED_TRACE(nome);
    ASSERT_TRUE(b->mostra(r.id, larghezza, 680));
    auto* l = b->lettore();
    ASSERT_TRUE(l);
    ASSERT_TRUE(attendi([&] { return l->durata() > 29; }, 10000)) << "durata " << l->durata();
    b->clic("pagina.scheda.audio");
    for (const QString n : {"audio.indietro", "audio.suona", "audio.avanti", "audio.velocita.0", "audio.velocita.1",
                            "audio.velocita.2", "audio.velocita.3", "lettore.trascorso", "lettore.totale",
                            "lettore.cursore"}) {
      auto* i = b->trova(n);
      ASSERT_TRUE(i) << n.toStdString();
      EXPECT_TRUE(Banco::mostrato(i)) << n.toStdString();
      const auto q = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
      EXPECT_LE(q.right(), b->finestra->width() + 0.5) << n.toStdString() << " cut at the right";
      EXPECT_GE(q.left(), -0.5) << n.toStdString();
    }
    EXPECT_FALSE(b->trova("lettore.totale")->property("text").toString().isEmpty());
    b->foto(nome);
  }
}

TEST_F(PaginaDesktop, PlaysAtOneAndAHalfTimesItsSpeed) {
  auto* l = sullAudio();
  ASSERT_TRUE(l);
  scegli("audio.velocita", 2);
  EXPECT_EQ(l->velocita(), 1.5);
  EXPECT_EQ(b->trova("audio.velocita")->property("displayText").toString(), "1,5×");
  b->clic("audio.suona");
  ASSERT_TRUE(l->suona());
  // The rate is measured once the sound runs steadily, over a few seconds of wall time.
  ASSERT_TRUE(attendi([&] { return l->posizione() > 0.5; }, 10000)) << "the position does not move";
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(attendi([&] { return t.elapsed() >= 1000; }, 3000));
  const double da = l->posizione();
  const auto inizio = t.elapsed();
  ASSERT_TRUE(attendi([&] { return t.elapsed() - inizio >= 5000; }, 7000));
  const double passo = (l->posizione() - da) / (static_cast<double>(t.elapsed() - inizio) / 1000.0);
  EXPECT_NEAR(passo, 1.5, 0.2) << "seconds of audio per second";
  b->foto("audio");
  b->clic("audio.suona");
  EXPECT_FALSE(l->suona());
  const double ferma = l->posizione();
  // Seeking while paused moves the position only; the skips are clamped.
  b->clic("audio.indietro");
  EXPECT_NEAR(l->posizione(), std::max(0.0, ferma - 15), 0.3);
  EXPECT_FALSE(l->suona());
  l->vai(29);
  b->clic("audio.avanti");
  EXPECT_NEAR(l->posizione(), l->durata(), 0.05);
  // A line's time plays from half a second before it; the mini player follows it.
  b->clic("pagina.scheda.trascrizione");
  ASSERT_TRUE(Banco::mostrato(b->trova("riga.1.ora")));
  b->clic("riga.1.ora");
  EXPECT_TRUE(l->suona());
  EXPECT_NEAR(l->posizione(), 3.0, 0.3);
  ASSERT_TRUE(Banco::mostrato(b->trova("pagina.mini")));
  b->foto("mini");
  // The ask tab keeps the mini player, where a cited moment plays from half a
  // second before it.
  b->clic("pagina.scheda.chiedi");
  ASSERT_TRUE(Banco::mostrato(b->trova("chiedi.campo")));
  ASSERT_TRUE(Banco::mostrato(b->trova("pagina.mini")));
  auto* chiedi = b->finestra->findChild<velanto::VistaChiedi*>();
  ASSERT_TRUE(chiedi);
  EXPECT_TRUE(chiedi->apriOra("velanto-ora:20"));
  EXPECT_TRUE(l->suona());
  EXPECT_NEAR(l->posizione(), 19.5, 0.3);
  b->foto("chiedi");
  b->clic("mini.chiudi");
  EXPECT_FALSE(l->suona());
  EXPECT_FALSE(l->inUso());
  EXPECT_FALSE(Banco::mostrato(b->trova("pagina.mini")));
}

// The sound starts at once, from where it was, however long the player sat
// loaded (a page left open while its meeting was processed) or paused by the
// user: the platform's player used to wait about as long as it had sat before
// anything was heard, with the time standing still.
TEST_F(PaginaDesktop, TheSoundStartsAtOnceAfterThePlayerSatLoadedOrPaused) {
  auto* l = sullAudio();
  ASSERT_TRUE(l);
  // How long the user leaves the player alone: the scenario itself, on the wall clock.
  constexpr qint64 kFermo = 8000;
  const auto resta = [&] {
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(attendi([&] { return t.elapsed() >= kFermo; }, kFermo + 5000));
  };
  struct Caso {
    const char* nome;
    bool primaSuona;  // played a little, then paused
  };
  for (const Caso c : {Caso{"loaded", false}, Caso{"paused", true}}) {
    SCOPED_TRACE(c.nome);
    if (c.primaSuona) {
      b->clic("audio.suona");
      ASSERT_TRUE(attendi([&] { return l->posizione() > 2.0; }, 10000)) << "the position does not move";
      b->clic("audio.suona");
      ASSERT_FALSE(l->suona());
    }
    resta();
    const double da = l->posizione();
    QElapsedTimer t;
    t.start();
    b->clic("audio.suona");
    ASSERT_TRUE(l->suona());
    // Well before the time it sat, the sound has run a second from where it was,
    // and not skipped ahead of the clock.
    ASSERT_TRUE(attendi([&] { return l->posizione() >= da + 1.0; }, kFermo - 2000))
        << "from " << da << " still at " << l->posizione() << " after " << t.elapsed() << " ms";
    EXPECT_LE(l->posizione(), da + 1.0 + static_cast<double>(t.elapsed()) / 1000.0);
    EXPECT_GE(l->posizione(), da);
    b->clic("audio.suona");
    EXPECT_FALSE(l->suona());
  }
  b->foto("dopo-una-pausa");
}

TEST_F(PaginaDesktop, ExportsAWordDocumentAndAPdfThatOtherProgramsOpen) {
  b->crea(r);
  ASSERT_TRUE(b->mostra(r.id));
  const auto docx = b->dir / "esportato.docx";
  b->clic("pagina.scarica");
  ASSERT_TRUE(Banco::mostrato(b->trova("esporta.salva")));
  EXPECT_TRUE(b->testo("esporta.percorso").endsWith("/Bilancio- terzo trimestre.docx"))
      << b->testo("esporta.percorso").toStdString();
  EXPECT_FALSE(b->trova("esporta.trascrizione")->property("checked").toBool());
  b->foto("esporta");
  b->scrivi("esporta.percorso", QString::fromStdString(docx.string()));
  b->clic("esporta.trascrizione");
  b->clic("esporta.salva");
  ASSERT_TRUE(fs::exists(docx));
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.fatto.testo")); }));
  EXPECT_EQ(b->testo("esporta.fatto.testo"), "Il report è in «" + QString::fromStdString(docx.string()) + "».");
  b->foto("esporta-fatto");
  b->clic("esporta.fatto.ok");
  auto xml = uscita("unzip", {"-p", QString::fromStdString(docx.string()), "word/document.xml"});
  ASSERT_TRUE(xml) << "unzip does not read the document";
  EXPECT_NE(xml->find("<w:document"), std::string::npos);
  EXPECT_NE(xml->find("Bilancio del trimestre"), std::string::npos);
  EXPECT_NE(xml->find("Trascrizione"), std::string::npos);
  EXPECT_NE(xml->find("Bene, approviamo il budget."), std::string::npos);
  EXPECT_TRUE(uscita("python3", {"-c",
                                 "import sys, zipfile, xml.dom.minidom as m; z = zipfile.ZipFile(sys.argv[1]); "
                                 "assert z.testzip() is None; m.parseString(z.read('word/document.xml'))",
                                 QString::fromStdString(docx.string())}))
      << "python's zipfile or XML parser refuses the document";

  // PDF, and the format is remembered for the next export.
  const auto pdf = b->dir / "esportato.pdf";
  b->clic("pagina.scarica");
  EXPECT_FALSE(b->trova("esporta.trascrizione")->property("checked").toBool()) << "the box is off at every export";
  scegli("esporta.formato", 1);
  EXPECT_TRUE(b->testo("esporta.percorso").endsWith(".pdf"));
  b->scrivi("esporta.percorso", QString::fromStdString(pdf.string()));
  b->clic("esporta.trascrizione");
  b->clic("esporta.salva");
  ASSERT_TRUE(fs::exists(pdf));
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.fatto.ok")); }));
  b->clic("esporta.fatto.ok");
  auto testo = uscita("pdftotext", {QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(testo) << "pdftotext does not read the PDF";
  EXPECT_NE(testo->find("Bilancio del trimestre"), std::string::npos) << *testo;
  EXPECT_NE(testo->find("Giulia Bianchi, Marco Rossi"), std::string::npos) << *testo;
  EXPECT_NE(testo->find("Il fatturato è cresciuto del dieci per cento."), std::string::npos) << *testo;
  auto info = uscita("pdfinfo", {QString::fromStdString(pdf.string())});
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("(A4)"), std::string::npos) << "A4 pages: " << *info;
  EXPECT_TRUE(std::regex_search(*info, std::regex("(^|\n)Title: +Bilancio: terzo trimestre\n"))) << *info;
  // Printed sizes: the title stands out, the headings are at least body size, and
  // nothing is too small to read.
  auto bbox = uscita("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
  ASSERT_TRUE(bbox);
  const auto parole = altezzeParole(*bbox);
  auto altezza = [&](const std::string& p) { return parole.count(p) ? parole.find(p)->second : 0.0; };
  const double corpo = altezza("fatturato");
  EXPECT_GE(corpo, 10.0) << *bbox;
  EXPECT_GE(altezza("terzo"), 1.5 * corpo) << "the title, against the body: " << *bbox;
  EXPECT_GE(altezza("Trascrizione"), 1.1 * corpo) << "the heading, against the body: " << *bbox;
  for (const auto& [p, h] : parole) EXPECT_GE(h, 8.0) << "«" << p << "» is printed too small";
  EXPECT_EQ(b->modello()->formato(), 1);

  // A file already there is replaced only once the user says so.
  const auto altro = b->dir / "altro.pdf";
  fondamenta::FileAtomico::scrivi(altro, "del l'utente");
  b->clic("pagina.scarica");
  b->scrivi("esporta.percorso", QString::fromStdString(altro.string()));
  b->clic("esporta.salva");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.sostituisci.testo")); }));
  EXPECT_TRUE(b->testo("esporta.sostituisci.testo").contains(QString::fromStdString(altro.string())));
  b->foto("esporta-sostituisci");
  b->clic("esporta.sostituisci.annulla");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.salva")); })) << "back to the panel";
  EXPECT_EQ(fondamenta::FileAtomico::leggi(altro), "del l'utente");
  b->clic("esporta.salva");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.sostituisci.conferma")); }));
  b->clic("esporta.sostituisci.conferma");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.fatto.ok")); }));
  b->clic("esporta.fatto.ok");
  EXPECT_EQ(fondamenta::FileAtomico::leggi(altro).rfind("%PDF", 0), 0u);

  // A folder that is not there: the file is not saved, and the panel says why.
  b->clic("pagina.scarica");
  EXPECT_EQ(b->trova("esporta.formato")->property("currentIndex").toInt(), 1);
  b->scrivi("esporta.percorso", QString::fromStdString((b->dir / "manca" / "x.pdf").string()));
  b->clic("esporta.salva");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b->trova("esporta.errore.testo")); }));
  auto* avviso = b->finestra->findChild<QObject*>("esporta.errore");
  ASSERT_TRUE(avviso);
  EXPECT_EQ(avviso->property("title").toString(), "Il file non è stato salvato");
  EXPECT_FALSE(b->testo("esporta.errore.testo").isEmpty());
  b->foto("esporta-errore");
}

TEST_F(PaginaDesktop, ACorrectionSurvivesARestart) {
  b->crea(r);
  ASSERT_TRUE(b->mostra(r.id));
  b->clic("pagina.scheda.trascrizione");
  b->clic("riga.1.testo", 2);
  b->scrivi("riga.1.campo", "Il fatturato è cresciuto del 10%.");
  b->tasto(Qt::Key_Return);
  ASSERT_TRUE(attendi([&] { return salvata().segmenti[1].testo == "Il fatturato è cresciuto del 10%."; }));
  // Everything let go, then opened again from the folder on disk.
  b->chiudiFinestra();
  b->chiudi();
  b->apri();
  ASSERT_TRUE(attendi([&] { return b->elencata(r.id); }));
  ASSERT_TRUE(b->mostra(r.id));
  b->clic("pagina.scheda.trascrizione");
  EXPECT_EQ(b->testo("riga.1.testo"), "Il fatturato è cresciuto del 10%.");
  EXPECT_TRUE(Banco::mostrato(b->trova("riga.1.corretta")));
  EXPECT_EQ(salvata().segmenti[1].originale, "Il fatturato è cresciuto del dieci per cento.");
  b->foto("dopo-riavvio");
}

// A link followed in a report while the meeting's recording plays reaches
// xdg-open through the application's own opener, as does any address handed to
// Qt's: with the three standard descriptors only, not the recording or the
// sockets that the application and its libraries hold without close-on-exec.
TEST_F(PaginaDesktop, ALinkOfTheReportOpensInAProgramThatHoldsNothingOfTheApplications) {
  r.rapporti->front().testo += "\nFonte: [il verbale](https://a.it/verbale)\n";
  auto* l = sullAudio();
  ASSERT_TRUE(l);
  b->clic("audio.suona");
  ASSERT_TRUE(attendi([&] { return l->posizione() > 0.5; }, 10000)) << "the position does not move";
  int coppia[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, coppia), 0);  // as a library might open it
  b->clic("pagina.scheda.report");
  auto* paragrafo = b->trova("markdown.paragrafo");
  ASSERT_TRUE(Banco::mostrato(paragrafo));
  // The link's place in the line, found as the view finds it.
  std::optional<QPointF> link;
  for (qreal x = 0; x < paragrafo->width() && !link; x += 2) {
    QString trovato;
    QMetaObject::invokeMethod(paragrafo, "linkAt", Q_RETURN_ARG(QString, trovato), Q_ARG(qreal, x),
                              Q_ARG(qreal, paragrafo->height() / 2));
    if (!trovato.isEmpty()) link = QPointF(x + 4, paragrafo->height() / 2);
  }
  ASSERT_TRUE(link) << "no link in the report";

  struct Via {
    const char* nome;
    std::string indirizzo;
    std::function<void()> apri;
  };
  const Via vie[] = {
      {"the report's link", "https://a.it/verbale",
       [&] {
         QTest::mouseClick(b->finestra.get(), Qt::LeftButton, Qt::NoModifier,
                           paragrafo->mapToScene(*link).toPoint());
       }},
      {"Qt's opener", "mailto:ada@example.com",
       [] { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:ada@example.com"))); }},
  };
  for (const auto& via : vie) {
    // The recording is open here meanwhile.
    bool registrazione = false;
    for (const auto& d : fs::directory_iterator("/proc/self/fd")) {
      std::error_code e;
      registrazione = registrazione || fs::read_symlink(d.path(), e) == fs::weakly_canonical(b->archivio->fileAudio(r.id));
    }
    EXPECT_TRUE(registrazione) << via.nome;
    prova::XdgOpenFinto finto;
    via.apri();
    EXPECT_NE(finto.rapporto().find("argomento " + via.indirizzo + "\n"), std::string::npos) << via.nome;
    EXPECT_EQ(finto.descrittori(), (std::vector<std::string>{"0", "1", "2"})) << via.nome;
  }
  ::close(coppia[0]);
  ::close(coppia[1]);
}

// The play buttons say what a click does now, to a pointer resting on them and
// to assistive technology: "Ascolta" while still, "Pausa" while the audio plays,
// on the audio tab and on the mini player of the other tabs.
TEST_F(PaginaDesktop, ThePlayButtonsSayPauseWhileTheAudioPlays) {
  auto* l = sullAudio();
  ASSERT_TRUE(l);
  auto* tasto = b->trova("audio.suona");
  ASSERT_TRUE(Banco::mostrato(tasto));
  const auto centro = tasto->mapToScene(QPointF(tasto->width() / 2, tasto->height() / 2)).toPoint();
  auto suggerimento = [&]() -> std::string {
    auto* t = QQmlProperty(tasto, "ToolTip.toolTip", qmlContext(tasto)).read().value<QObject*>();
    return t && t->property("visible").toBool() ? t->property("text").toString().toStdString() : std::string();
  };
  auto nome = [](QQuickItem* i) {
    return QQmlProperty(i, "Accessible.name", qmlContext(i)).read().toString().toStdString();
  };
  QTest::mouseMove(b->finestra.get(), centro);
  ASSERT_TRUE(attendi([&] { return !suggerimento().empty(); }, 5000)) << "no tooltip";
  EXPECT_EQ(suggerimento(), "Ascolta");
  EXPECT_EQ(nome(tasto), "Ascolta");
  b->clic("audio.suona");
  ASSERT_TRUE(l->suona());
  ASSERT_TRUE(attendi([&] { return l->posizione() > 0.5; }, 10000)) << "the position does not move";
  EXPECT_EQ(suggerimento(), "Pausa");
  EXPECT_EQ(nome(tasto), "Pausa");
  b->clic("pagina.scheda.trascrizione");
  auto* mini = b->trova("mini.suona");
  ASSERT_TRUE(Banco::mostrato(mini));
  EXPECT_EQ(nome(mini), "Pausa");
  b->clic("mini.suona");
  EXPECT_FALSE(l->suona());
  EXPECT_EQ(nome(mini), "Ascolta");
}

}  // namespace

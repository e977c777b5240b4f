// The hub's glossary section as the hub loads it, over a glossary in a temporary
// folder: a chosen file that is no list is refused in words and leaves the
// terms as they were, a folder no program opens is said beside its button, the
// app's own paste fills its fields but no read-only one, and the guided tour
// lights the whole section on either tab.
#include <sys/stat.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QUrl>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaGlossarioHub.hpp"
#include "Velanto/RiunionePagina/ModelloRiunione.hpp"
#include "tests/Nucleo/Incolla/LavagnaMemoria.hpp"
#include "tests/PdfSemplice.hpp"
#include "tests/Velanto/HubPagine/XdgOpenProva.hpp"

using namespace banco_hub;
using prova_xdg::XdgOpenCheEsce;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Glossario : ::testing::Test {
  Banco b{"offscreen"};
  fs::path dati = b.dir / "dati";
  fs::path file = nucleo::GlossarioPersonale::file(dati);
  QQuickWindow* w = nullptr;
  velanto::VistaGlossarioPersonale* v = nullptr;
  int ricaricato = 0;

  void SetUp() override {
    // The section's model as the running app makes it, over this folder.
    b.contesto->registraVista("pagina:GlossarioHubVista.qml", [this](QObject* genitore) -> QObject* {
      return new velanto::VistaGlossarioHub(
          {.file = file, .caricaGlossario = [this] { ++ricaricato; }, .fileImparate = nucleo::GlossarioAppreso::file(dati)},
          {.dati = dati}, genitore);
    });
  }
  void apri() {
    w = b.apri("hub");
    ASSERT_NE(w, nullptr);
    b.hub->impostaSezione("glossario");
    b.disegna(w);
    auto* p = trova(w, "glossario");
    ASSERT_TRUE(p);
    v = qobject_cast<velanto::VistaGlossarioPersonale*>(p->property("vista").value<QObject*>());
    ASSERT_TRUE(v);
  }
  fs::path scrivi(const std::string& nome, const std::string& contenuto) {
    auto f = b.dir / nome;
    fondamenta::FileAtomico::scrivi(f, contenuto);
    return f;
  }
  // What the page's file dialog does once a file is chosen, the page where its
  // button is.
  void scegli(const fs::path& scelto) {
    scorriFino(b, trova(w, "glossario.importa"));
    auto* dialogo = w->findChild<QObject*>("glossario.dialogo");
    ASSERT_NE(dialogo, nullptr);
    dialogo->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(scelto.string())));
    QMetaObject::invokeMethod(dialogo, "accepted");
    b.disegna(w);
  }
};

TEST_F(Glossario, AFileThatIsNotTextOrAlmostNothingOfWhichIsUsableIsRefusedInWords) {
  nucleo::GlossarioPersonale::salva({{"Rossi", {"rosi"}}}, file);
  const auto prima = fondamenta::FileAtomico::leggi(file);
  apri();
  ASSERT_NO_FATAL_FAILURE(dialogoDiTesto(w, "glossario.dialogo"));
  // A meeting exported as PDF by the app itself, a PDF whose page is not
  // compressed (printable bytes all but four), binary bytes under a list's name,
  // one term above a page of minutes, a file gone since it was chosen.
  const auto pdf = b.dir / "riunione.pdf";
  std::string html = "<h1>Bilancio del trimestre</h1>";
  for (int i = 0; i < 40; ++i) html += "<p>Marco, 0:" + std::to_string(10 + i) + ": il fatturato cresce.</p>";
  velanto::ModelloRiunione::scriviPDF(html, "Bilancio", QString::fromStdString(pdf.string()));
  std::string binario = "[\"";
  for (int i = 0; i < 3000; ++i) binario += static_cast<char>(1 + (i * 37) % 255);
  // A term, then minutes: lines far longer than any term.
  std::string verbale = "Kubernetes\n";
  for (int i = 0; i < 10; ++i)
    verbale += "Marco apre la riunione " + std::to_string(i) +
               " e dice che il fatturato del trimestre cresce del dieci per cento rispetto all'anno scorso\n";
  const std::string rifiutato = "File non importato, niente è cambiato: ";
  const std::vector<std::pair<fs::path, std::string>> casi{
      {pdf, rifiutato + "Il file scelto non è un file di testo."},
      {scrivi("termini.pdf", prova_pdf::pdfNonCompresso({"Kubernetes", "Coolify"})),
       rifiutato + "Il file scelto non è un file di testo."},
      {scrivi("termini.json", binario), rifiutato + "Il file scelto non è un file di testo."},
      {scrivi("verbale.txt", verbale), rifiutato + "ho riconosciuto solo 1 termine su 11 righe."},
      {scrivi("due.json",
              R"(["Kubernetes", "Coolify", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19])"),
       rifiutato + "ho riconosciuto solo 2 termini su 21 righe."},
      {b.dir / "sparito.csv", rifiutato + "Impossibile leggere il file «" + (b.dir / "sparito.csv").string() + "»: "},
  };
  for (const auto& [scelto, messaggio] : casi) {
    SCOPED_TRACE(scelto.filename().string());
    scegli(scelto);
    EXPECT_TRUE(testo(w, "glossario.importati").startsWith(QString::fromStdString(messaggio)))
        << testo(w, "glossario.importati").toStdString();
    EXPECT_TRUE(mostrato(trova(w, "glossario.importati")));
    EXPECT_EQ(fondamenta::FileAtomico::leggi(file), prima);
    EXPECT_EQ(v->personali().size(), 1u);
    EXPECT_EQ(ricaricato, 0);
  }
  // A list with a few bad items still imports, and counts them.
  scegli(scrivi("tre.json", R"(["Kubernetes", "Coolify", "Velanto", 4])"));
  EXPECT_EQ(testo(w, "glossario.importati"), "Importati 3 termini; 1 righe saltate.");
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(file).size(), 4u);
  EXPECT_EQ(ricaricato, 1);
}

// "Mostra la cartella del glossario" on a desktop whose opener finds no file
// manager, or that has no opener: said beside the button, with the folder's
// path to open by hand, and one line in the log.
TEST_F(Glossario, AFolderNoProgramOpensIsShownBesideItsButton) {
  apri();
  const auto cartella = QString::fromStdString(file.parent_path().string());
  const struct {
    std::optional<int> esce;
    const char* riga;
  } casi[] = {{3, "app: nessun programma apre un indirizzo file: (xdg-open esce con 3)"},
              {std::nullopt, "app: un indirizzo file: non si apre (xdg-open non parte)"}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.riga);
    XdgOpenCheEsce apritore(c.esce);
    auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
    auto prima = fondamenta::installaDestinazioneRegistro(registro);
    EXPECT_FALSE(mostrato(trova(w, "glossario.cartellaNonAperta")));
    clic(b, w, "glossario.cartella");
    EXPECT_TRUE(fs::is_directory(file.parent_path()));
    ASSERT_TRUE(attendi(
        [&] {
          b.disegna(w);
          return mostrato(trova(w, "glossario.cartellaNonAperta"));
        },
        30000));
    fondamenta::installaDestinazioneRegistro(prima);
    EXPECT_EQ(testo(w, "glossario.cartellaNonAperta.testo"),
              "Il gestore dei file non si apre: apri tu questa cartella");
    EXPECT_EQ(testo(w, "glossario.cartellaNonAperta.indirizzo"), cartella);
    EXPECT_TRUE(registro->contiene(c.riga));
    EXPECT_FALSE(registro->contiene(file.parent_path().string())) << "the user's path stays out of the log";
    clic(b, w, "glossario.cartellaNonAperta.chiudi");
    EXPECT_FALSE(mostrato(trova(w, "glossario.cartellaNonAperta")));
  }
}

// The app's own paste shortcut (its filter, as the app installs it) in the
// page's fields: the term's field gets the clipboard's text, the read-only
// address beside the folder button keeps its own. The pastes go in order: once
// the one after it is in, the read-only field's would have been too.
TEST_F(Glossario, TheAppsPasteFillsTheTermsFieldAndLeavesAReadOnlyFieldAsItIs) {
  apri();
  XdgOpenCheEsce apritore(3);
  clic(b, w, "glossario.cartella");
  ASSERT_TRUE(attendi(
      [&] {
        b.disegna(w);
        return mostrato(trova(w, "glossario.cartellaNonAperta"));
      },
      30000));
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  lavagna->copiaUtente({{"UTF8_STRING", "incollato"}});
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  auto incolla = [&](const char* nome) {
    auto* campo = trova(w, nome);
    ASSERT_TRUE(campo) << nome;
    campo->forceActiveFocus();
    QKeyEvent tasto(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::sendEvent(campo, &tasto);
  };
  const auto indirizzo = testo(w, "glossario.cartellaNonAperta.indirizzo");
  ASSERT_FALSE(indirizzo.isEmpty());
  incolla("glossario.cartellaNonAperta.indirizzo");
  incolla("glossario.termine");
  // The field's paste goes on on the app's main loop (here the virtual one).
  EXPECT_TRUE(attendi([&] {
    b.amb.eseguiFinoAQuiete();
    return testo(w, "glossario.termine") == "incollato";
  })) << testo(w, "glossario.termine").toStdString();
  EXPECT_EQ(testo(w, "glossario.cartellaNonAperta.indirizzo").toStdString(), indirizzo.toStdString());
  QGuiApplication::clipboard()->blockSignals(false);
}

// The tour's glossary step lights the whole section, as the snippets' does its
// own: the tabs and the page below them, on "Tuoi" (scrolled or not) as on "Del
// team", and the veil leaves all of it clear. A tour started while the user had
// "Del team" lights the section on that tab, and leaves it there.
TEST_F(Glossario, TheTourLightsTheWholeGlossarySectionOnEitherTab) {
  std::vector<cervello::VoceGlossario> molti;
  for (int i = 0; i < 30; ++i) molti.push_back({"Termine " + std::to_string(i), {}});
  nucleo::GlossarioPersonale::salva(molti, file);
  // The user is on the team's terms when the tour starts.
  ASSERT_NO_FATAL_FAILURE(apri());
  clic(b, w, "glossarioHub.team");
  ASSERT_TRUE(mostrato(trova(w, "condivisi")));
  b.hub->avviaTour("Ctrl destro");
  b.amb.avanza(1s);
  b.disegna(w);
  ASSERT_EQ(b.hub->passi().at(3).id, "glossario");
  b.hub->vaiAlPasso(3);
  b.disegna(w);
  auto* sezione = trova(w, "glossarioHub");
  ASSERT_TRUE(mostrato(sezione));

  const auto tutta = [&](const char* come) {
    SCOPED_TRACE(come);
    b.amb.avanza(1s);
    b.disegna(w);
    EXPECT_EQ(b.hub->marca("glossario"), sezione);
    const auto forma = sezione->mapRectToScene(QRectF(0, 0, sezione->width(), sezione->height()));
    ASSERT_TRUE(b.hub->area());
    EXPECT_EQ(*b.hub->area(), forma) << descrivi(sezione);
    // The veil's bands leave the hole around it clear.
    auto* velo = trova(w, "tour.velo");
    ASSERT_TRUE(velo);
    const auto buco = velo->property("buco").toRectF();
    EXPECT_TRUE(buco.contains(forma)) << buco.x() << "," << buco.y() << " " << buco.width() << "x" << buco.height();
    for (auto* banda : velo->childItems()) {
      if (!banda->inherits("QQuickRectangle") || banda->objectName() == "tour.fumetto") continue;
      const auto r = banda->mapRectToScene(QRectF(0, 0, banda->width(), banda->height()));
      EXPECT_FALSE(r.intersects(forma)) << "a band of the veil over the section";
    }
  };
  // On the tab the user had.
  EXPECT_EQ(trova(w, "glossarioHub.schede")->property("currentIndex").toInt(), 1);
  EXPECT_TRUE(mostrato(trova(w, "condivisi")));
  EXPECT_FALSE(mostrato(trova(w, "glossario")));
  tutta("Del team, as the user left it");
  // The veil takes the clicks: the tab is changed as the section would have it.
  sezione->setProperty("scheda", 0);
  b.disegna(w);
  auto* pagina = trova(w, "glossario");
  ASSERT_TRUE(mostrato(pagina));
  auto* vista = pagina->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(vista && vista->inherits("QQuickFlickable"));
  const double fine = vista->property("contentHeight").toDouble() - vista->height();
  ASSERT_GT(fine, 200) << "the page must scroll for the case to mean anything";
  tutta("Tuoi");
  vista->setProperty("contentY", fine);
  tutta("Tuoi, scrolled to its end");
  sezione->setProperty("scheda", 1);
  b.disegna(w);
  ASSERT_EQ(trova(w, "glossarioHub.schede")->property("currentIndex").toInt(), 1);
  ASSERT_FALSE(mostrato(trova(w, "glossario")));
  tutta("Del team");
  // The next step and back: the section comes back on the tab it was left on.
  b.hub->avanti();
  b.disegna(w);
  ASSERT_FALSE(mostrato(trova(w, "glossarioHub")));
  b.hub->indietro();
  b.disegna(w);
  sezione = trova(w, "glossarioHub");
  ASSERT_TRUE(mostrato(sezione));
  EXPECT_EQ(trova(w, "glossarioHub.schede")->property("currentIndex").toInt(), 1);
  tutta("Del team again, after the snippets' step");
  b.hub->chiudiTour();
}

}  // namespace

// The settings window on a real X server: each tab is drawn and kept as a
// picture, a switch clicked in the window reaches the stored user defaults, and
// no text of any tab or of the menu names the other system's things.
#include <QMenu>
#include <QRegularExpression>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Harness.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Velanto/App/IconaVassoio.hpp"
#include "Velanto/App/MenuVista.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "tests/Velanto/ImpostazioniDesktop/FinestraProva.hpp"

VELANTO_SOPPRESSIONI_FONTCONFIG

namespace {

std::filesystem::path artefatti() {
  std::filesystem::path d = VELANTO_ARTEFATTI;
  std::filesystem::create_directories(d);
  return d;
}

struct FinestraDesktop : prova_impostazioni::FinestraProva {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the harness's X server, whatever the caller had
    prova_impostazioni::applicazione();
    // The account pages start their work on the main executor, as in the application.
    principale = std::make_unique<velanto::EsecutoreQt>();
    fondamenta::installaPrincipale(principale.get());
    FinestraProva::SetUp();
  }
  void TearDown() override {
    FinestraProva::TearDown();
    fondamenta::installaPrincipale(nullptr);
  }
  std::unique_ptr<velanto::EsecutoreQt> principale;
};

TEST_F(FinestraDesktop, EachTabIsDrawnAndAClickedSwitchIsStored) {
  EXPECT_EQ(w->width(), 720);
  const char* schede[] = {"generale", "formattazione", "glossario", "snippet", "storico", "account", "team", "privacy"};
  // Every tab shows its symbol and its whole label inside the window, in order.
  double destraPrima = 0;
  for (const char* scheda : schede) {
    const QString nome(scheda);
    auto* bottone = trova("impostazioni.scheda." + nome);
    auto* simbolo = trova("impostazioni.simbolo." + nome);
    auto* etichetta = trova("impostazioni.etichetta." + nome);
    ASSERT_TRUE(bottone && simbolo && etichetta) << scheda;
    const auto b = bottone->mapRectToScene(QRectF(0, 0, bottone->width(), bottone->height()));
    const auto s = simbolo->mapRectToScene(QRectF(0, 0, simbolo->width(), simbolo->height()));
    const auto e = etichetta->mapRectToScene(QRectF(0, 0, etichetta->implicitWidth(), etichetta->height()));
    EXPECT_GE(b.left(), destraPrima - 0.5) << scheda;
    EXPECT_LE(b.right(), w->width() + 0.5) << scheda;
    EXPECT_GT(s.width(), 0) << scheda;
    EXPECT_TRUE(b.contains(s) && b.contains(e)) << scheda;
    EXPECT_LE(s.right(), e.left()) << scheda;
    destraPrima = b.right();
  }
  // The lists of the glossary and snippet tabs with something in them.
  nucleo::GlossarioPersonale::salva({*cervello::GlossarioPersonale::voce("Kubernetes", "cuba netis, kuber netes", false),
                                     *cervello::GlossarioPersonale::voce("Velanto", "vela nto", false)},
                                    dir / "dati" / "glossario" / "glossario-personale.json");
  nucleo::Snippet::aggiungi("la mia firma", "Anna Rossi\nVia Roma 1, Milano", dir / "dati" / "snippet.json");
  nucleo::Snippet::aggiungi("indirizzo", "Via Roma 1, 20121 Milano", dir / "dati" / "snippet.json");
  for (const char* scheda : schede) {
    apriScheda(scheda);
    const auto foto = w->grabWindow();
    ASSERT_FALSE(foto.isNull()) << scheda;
    const auto file = artefatti() / (std::string("impostazioni-") + scheda + ".png");
    ASSERT_TRUE(foto.save(QString::fromStdString(file.string()))) << file;
  }
  apriScheda("glossario");
  EXPECT_NE(trova("glossario.togli.1"), nullptr);
  apriScheda("snippet");
  EXPECT_NE(trova("snippet.togli.1"), nullptr);
  apriScheda("generale");
  scorriFino(trova("generale.avvioAllAccesso"));
  ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((artefatti() / "impostazioni-generale-fondo.png").string())));
  ASSERT_EQ(impostazioni->valore("suoniDettatura"), true);
  clic(trova("generale.suoniDettatura"));
  EXPECT_EQ(impostazioni->valore("suoniDettatura"), false);
  EXPECT_EQ(salvato()["suoniDettatura"], false);
  EXPECT_TRUE(avvisiQt().isEmpty()) << avvisiQt().join("\n").toStdString();
}

// A switch that cannot act while what it refines is off is drawn off, keeps its
// stored value, and shows it again once it can act.
TEST_F(FinestraDesktop, ADisabledSwitchIsDrawnOffAndKeepsItsValue) {
  apriScheda("generale");
  ASSERT_EQ(impostazioni->valore("vibeCoding"), false);
  ASSERT_EQ(impostazioni->valore("tagFile"), true);
  auto* tag = trova("generale.tagFile");
  ASSERT_NE(tag, nullptr);
  scorriFino(tag);
  EXPECT_FALSE(tag->isEnabled());
  EXPECT_FALSE(tag->property("checked").toBool()) << "drawn on while it cannot act";
  ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((artefatti() / "impostazioni-interruttore-spento.png").string())));
  clic(trova("generale.vibeCoding"));
  EXPECT_EQ(impostazioni->valore("vibeCoding"), true);
  EXPECT_TRUE(tag->isEnabled());
  EXPECT_TRUE(tag->property("checked").toBool());
  EXPECT_EQ(impostazioni->valore("tagFile"), true);
  ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((artefatti() / "impostazioni-interruttore-acceso.png").string())));
}

}  // namespace

namespace {

// Words that name the other system's things; raw stored values are not texts.
const QRegularExpression kVietate(QStringLiteral("⌘|\\bMac\\b|macOS|Apple|Finder|\\bDock\\b"));

// Every text the user can read in the item tree: labels, buttons, the pickers' rows.
void raccogliTesti(QObject* o, QStringList& testi) {
  for (const char* p : {"text", "title", "currentText", "placeholderText"}) {
    const auto v = o->property(p);
    if (v.isValid() && v.canConvert<QString>() && !v.toString().isEmpty()) testi << v.toString();
  }
  if (o->inherits("QQuickComboBox"))
    for (const auto& riga : o->property("model").toList()) testi << riga.toMap().value("testo").toString();
  if (auto* i = qobject_cast<QQuickItem*>(o))
    for (auto* c : i->childItems()) raccogliTesti(c, testi);
}

// The tab buttons of the window, by object name, in their order.
QStringList schede(QQuickItem* barra) {
  QStringList nomi;
  QStringList visti;
  std::function<void(QQuickItem*)> cerca = [&](QQuickItem* i) {
    if (i->objectName().startsWith("impostazioni.scheda.") && !visti.contains(i->objectName())) {
      visti << i->objectName();
      nomi << i->objectName().mid(QStringLiteral("impostazioni.scheda.").size());
    }
    for (auto* c : i->childItems()) cerca(c);
  };
  cerca(barra);
  return nomi;
}

using prova_impostazioni::FinestraProva;

struct TestiDesktop : FinestraDesktop {
  std::filesystem::path modelloAltro;
  std::vector<std::string> richieste;

  void SetUp() override {
    // The account and team tabs run their tasks on the main executor, as in the app.
    static auto* esecutore = new velanto::EsecutoreQt();
    fondamenta::installaPrincipale(esecutore);
    FinestraDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A multilingual model of the same form, with its token table beside it.
    modelloAltro = dir / "altro" / "modello.onnx";
    std::filesystem::create_directories(modelloAltro.parent_path());
    std::ofstream(modelloAltro) << "onnx";
    std::ofstream(modelloAltro.parent_path() / "vocabolario.txt")
        << "velanto-vocabolario 1\nnome whisper-small\nlingue en it\nprimo-speciale 0\n";
    // The window again, now told the engines' languages as the app tells them:
    // the shipped English model, or the one chosen; PocketSphinx in English.
    finestra.reset();
    auto* imp = impostazioni.get();
    const auto cartella = dir;
    velanto::FinestraImpostazioni::Dipendenze d{*impostazioni, *avvio, {}, [this] { return storico.get(); },
                                                [] { return false; }, {}, {}, {}};
    d.lingue = [imp, cartella] {
      nucleo::LingueMotori l;
      l.conServizio = true;
      l.servizio = nucleo::TabellaToken{"whisper-tiny.en-int8", {"en"}};
      if (auto m = imp->testo("modelloVoce")) l.servizio = nucleo::TabellaToken::leggi(nucleo::TabellaToken::di(*m));
      l.riserva = {"en"};
      return l;
    };
    d.scegliFileModello = [this](QWindow*) -> std::optional<std::string> {
      richieste.push_back("file");
      return modelloAltro.string();
    };
    finestra = std::make_unique<velanto::FinestraImpostazioni>(std::move(d));
    w = finestra->mostra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }

  void foto(const std::string& nome) {
    const auto f = artefatti() / (nome + ".png");
    ASSERT_TRUE(w->grabWindow().save(QString::fromStdString(f.string()))) << f;
  }
};

TEST_F(TestiDesktop, EveryTabAndTheMenuArePhotographedAndNoTextNamesTheOtherSystem) {
  impostazioni->assegna("linguaDettatura", "it");
  const auto nomi = schede(trova("impostazioni.schede"));
  ASSERT_GE(nomi.size(), 6) << nomi.join(", ").toStdString();
  QStringList male;
  for (const auto& nome : nomi) {
    apriScheda(nome.toUtf8().constData());
    foto("scheda-" + nome.toStdString());
    // The bottom of a long tab too.
    if (auto* fondo = [&]() -> QQuickItem* {
          QQuickItem* ultimo = nullptr;
          std::function<void(QQuickItem*)> giu = [&](QQuickItem* i) {
            if (i->isVisible() && i->inherits("QQuickLabel")) ultimo = i;
            for (auto* c : i->childItems()) giu(c);
          };
          giu(w->contentItem());
          return ultimo;
        }()) {
      scorriFino(fondo);
      foto("scheda-" + nome.toStdString() + "-fondo");
    }
    QStringList testi;
    raccogliTesti(w->contentItem(), testi);
    for (const auto& t : testi)
      if (t.contains(kVietate)) male << nome + ": «" + t + "»";
  }
  EXPECT_TRUE(male.isEmpty()) << male.join("\n").toStdString();

  // The language row says what the engines serve, and a model chosen in it is stored.
  apriScheda("generale");
  auto* lingua = trova("generale.lingua.casella");
  ASSERT_NE(lingua, nullptr);
  EXPECT_EQ(lingua->property("currentText").toString(), "Italiano · nessun motore installato");
  EXPECT_TRUE(trova("generale.notaLingua")->property("text").toString().startsWith(
      "Nessun motore installato trascrive l'italiano"));
  scorriFino(lingua);
  foto("generale-lingua-non-servita");
  clic(trova("generale.scegliModello"));
  EXPECT_EQ(richieste.size(), 1u);
  EXPECT_EQ(salvato()["modelloVoce"], modelloAltro.string());
  EXPECT_EQ(trova("generale.modelloVoce")->property("text").toString(), "Modello scelto: whisper-small (en, it)");
  EXPECT_EQ(lingua->property("currentText").toString(), "Italiano · Whisper");
  EXPECT_FALSE(trova("generale.erroreModello")->isVisible());
  foto("generale-modello-scelto");
  clic(trova("generale.modelloIncluso"));
  EXPECT_EQ(impostazioni->valore("modelloVoce"), nullptr);
  EXPECT_FALSE(trova("generale.modelloIncluso")->isVisible());
  EXPECT_EQ(trova("generale.modelloVoce")->property("text").toString(), "Modello incluso: whisper-tiny.en-int8 (en)");
  // English, served alone: the row says that other languages mostly give nothing.
  impostazioni->assegna("linguaDettatura", "en");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return trova("generale.notaLingua")->property("text").toString() ==
           "Qui la dettatura trascrive solo l'inglese: in un'altra lingua di solito non scrive niente, ma una frase "
           "breve può uscire come parole inglesi sbagliate.";
  }, 5000)) << trova("generale.notaLingua")->property("text").toString().toStdString();
  scorriFino(lingua);
  foto("generale-solo-inglese");

  // The menu, as the tray shows it while the language is served by no engine.
  velanto::ModelloMenu m;
  m.stato = velanto::StatoDettatura::errore("Nessun motore installato trascrive l'italiano");
  m.rigaVoce = nucleo::testoStato({nucleo::MotoreVoce::mlx, true}, nucleo::ServizioVoce::Stato::pronto());
  m.esisteOrchestratore = true;
  m.chiaviInLettura = true;
  m.ultime = {"Please send the quarterly report to the marketing team."};
  m.microfoni = {{"fifomic", "Microfono del banco"}};
  m.descrizioneTasto = "Ctrl destro da solo";
  velanto::AzioniMenu azioni;
  azioni.apriImpostazioni = [] {};
  azioni.esci = [] {};
  const auto voci = velanto::vociMenu(m, azioni);
  QMenu menu;
  velanto::riempiMenu(menu, voci);
  menu.popup(QPoint(100, 100));
  ASSERT_TRUE(prova_qt::esposta(menu.windowHandle()));
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(menu.grab().save(QString::fromStdString((artefatti() / "menu.png").string())));
  QStringList righe;
  std::function<void(const QMenu&)> leggiMenu = [&](const QMenu& x) {
    for (auto* a : x.actions()) {
      righe << a->text();
      if (a->menu()) leggiMenu(*a->menu());
    }
  };
  leggiMenu(menu);
  menu.close();
  EXPECT_TRUE(righe.contains("Errore: Nessun motore installato trascrive l'italiano")) << righe.join("\n").toStdString();
  EXPECT_TRUE(righe.contains("Trascrizione: Whisper su questo computer")) << righe.join("\n").toStdString();
  for (const auto& r : righe) EXPECT_FALSE(r.contains(kVietate)) << r.toStdString();
}

}  // namespace

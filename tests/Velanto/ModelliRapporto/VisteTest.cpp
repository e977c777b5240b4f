// The templates sheet and the template chooser offscreen, over real files and
// the real trash, with tasks on the Qt event loop: what the sheet shows signed
// out, a template added through its editor, and the chooser's cards and buttons.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/EsecutoreQt.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/ModelliRapporto/ServiziModelliRapporto.hpp"
#include "Velanto/ModuloQml.hpp"
#include "tests/Velanto/ModelliRapporto/ElementoVista.hpp"

namespace fs = std::filesystem;

namespace {

// QML warnings fail the test that caused them.
std::vector<std::string> avvisiModelli;
QtMessageHandler precedenteModelli = nullptr;
// Keeps warnings and worse that mention a qrc: address or a .qml file, so other noise from the
// platform does not fail a test.
void raccogliModelli(QtMsgType tipo, const QMessageLogContext& ctx, const QString& msg) {
  if (tipo != QtDebugMsg && tipo != QtInfoMsg && (msg.contains("qrc:") || msg.contains(".qml")))
    avvisiModelli.push_back(msg.toStdString());
  // Each message still reaches the handler installed before, so the log stays complete.
  if (precedenteModelli) precedenteModelli(tipo, ctx, msg);
}

struct VisteModelli : ::testing::Test {
  // The order matters: the application comes before anything that needs it, the message handler
  // before any QML runs, and the service factories before the engine creates a view.
  void SetUp() override {
    prova_app::applicazione("offscreen");
    avvisiModelli.clear();
    precedenteModelli = qInstallMessageHandler(raccogliModelli);
    // Built once, at the first SetUp and so after the application exists; it outlives every test.
    // TearDown only withdraws the pointer.
    static velanto::EsecutoreQt esecutore;
    fondamenta::installaPrincipale(&esecutore);
    // Starts from an empty folder even if an earlier run with the same process id left one behind;
    // the first test counts on zero templates.
    fs::remove_all(radice);
    fs::create_directories(radice);
    impostazioni = std::make_unique<velanto::Impostazioni>(difetti, radice);
    cestino = velanto::CestinoApp::crea(radice / "cestino", {.dati = radice});
    // The factories capture this fixture, so they are good only while it lives; TearDown replaces
    // them with empty ones.
    auto& s = velanto::ServiziModelliRapporto::attuali();
    s.modelli = [this]() -> velanto::VistaModelliPersonali::Collaboratori {
      return {.impostazioni = impostazioni.get(),
              .filePersonali = radice / "modelli.json",
              .fileTeam = radice / "modelli-team.json",
              .cestino = cestino,
              .collegato = [] { return false; }};
    };
    // The chooser reads the same two template files as the sheet, but is given neither a trash nor
    // a signed-in check.
    s.scelta = [this]() -> velanto::SceltaModelloRapporto::Collaboratori {
      return {.impostazioni = impostazioni.get(),
              .filePersonali = radice / "modelli.json",
              .fileTeam = radice / "modelli-team.json"};
    };
    motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motore);
  }
  // The window goes before the engine that runs its QML, and the engine before the services. The
  // message handler is put back only after that, so warnings raised during destruction count too.
  void TearDown() override {
    finestra.reset();
    motore.reset();
    velanto::ServiziModelliRapporto::attuali() = {};
    fondamenta::installaPrincipale(nullptr);
    qInstallMessageHandler(precedenteModelli);
    fs::remove_all(radice);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(avvisiModelli.empty()) << avvisiModelli.front();
  }
  // A window holding the view; the popup itself is returned.
  QObject* ospita(const char* tipo) {
    QQmlComponent c(motore.get());
    // The type name is spliced into a small page, and the alias lets C++ reach the popup from the
    // window. The qrc: address given to the page makes its own warnings match the filter above.
    c.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Velanto\nApplicationWindow { width: 900; "
                         "height: 720; visible: true; property alias foglio: f\n") +
                  tipo + " { id: f }\n}",
              QUrl("qrc:/prova/Viste.qml"));
    // The cast gives null both when creation fails and when the root is not a window.
    finestra.reset(qobject_cast<QQuickWindow*>(c.create()));
    EXPECT_TRUE(finestra) << c.errorString().toStdString();
    if (finestra) {
      // Key presses are handled only in an active window, and the chooser's test sends Return and
      // Escape.
      finestra->requestActivate();
      EXPECT_TRUE(QTest::qWaitForWindowActive(finestra.get(), 5000));
    }
    return finestra ? finestra->property("foglio").value<QObject*>() : nullptr;
  }
  // A popup is not itself an item, so the search starts from its contentItem. The tests also use a
  // null result to show that something is absent.
  QQuickItem* trova(QObject* foglio, const char* nome) {
    return prova_modelli::elemento(foglio->property("contentItem").value<QQuickItem*>(), QString::fromLatin1(nome));
  }
  // Emits the signal by name rather than sending a mouse event, so it would fire on a disabled or
  // hidden button as well: the tests check those states apart. A failed ASSERT leaves only this
  // helper, not the calling test.
  static void premi(QQuickItem* i) {
    ASSERT_TRUE(i);
    QMetaObject::invokeMethod(i, "clicked");
  }

  // The process id keeps two runs at the same time out of each other's files.
  fs::path radice = fs::temp_directory_path() / ("velanto-viste-modelli-" + std::to_string(::getpid()));
  fondamenta::DifettiMemoria difetti;
  std::unique_ptr<velanto::Impostazioni> impostazioni;
  std::shared_ptr<velanto::CestinoApp> cestino;
  std::unique_ptr<QQmlEngine> motore;  // after the application
  std::unique_ptr<QQuickWindow> finestra;
};

TEST_F(VisteModelli, TheSheetAddsAPersonalTemplateAndSignedOutHidesTheTeam) {
  auto* foglio = ospita("ModelliPersonaliVista");
  ASSERT_TRUE(foglio);
  QMetaObject::invokeMethod(foglio, "apri");
  // A popup reports opened only when its enter transition has ended, so the event loop has to run
  // first.
  ASSERT_TRUE(prova_app::attendi([&] { return foglio->property("opened").toBool(); }));
  auto* titolo = trova(foglio, "modelliPersonali.titoloElenco");
  ASSERT_TRUE(titolo);
  EXPECT_EQ(titolo->property("text").toString(), "I miei (0)");
  EXPECT_EQ(trova(foglio, "modelliPersonali.titoloEditor")->property("text").toString(), "Nuovo modello");
  auto* salva = trova(foglio, "modelliPersonali.salva");
  EXPECT_EQ(salva->property("text").toString(), "Aggiungi");
  EXPECT_FALSE(salva->isEnabled());

  // The fields are filled through the C++ object behind the sheet; the button's state then shows
  // that the QML bindings follow it.
  auto* vista = foglio->property("vista").value<velanto::VistaModelliPersonali*>();
  ASSERT_TRUE(vista);
  vista->impostaNome("Vendite");
  vista->impostaIstruzioni("Gli importi citati");
  EXPECT_TRUE(salva->isEnabled());
  premi(salva);
  // Saving ends in a task on the event loop, so the heading is polled rather than read at once.
  ASSERT_TRUE(prova_app::attendi([&] { return titolo->property("text").toString() == "I miei (1)"; }));
  auto* riga = trova(foglio, "modelliPersonali.mio.0");
  ASSERT_TRUE(riga);
  EXPECT_FALSE(prova_modelli::elemento(riga, "modelliPersonali.colTeam")->isVisible());  // signed out
  // Reads the file back from disk, so the new count in the heading is not the only proof.
  EXPECT_EQ(nucleo::ModelliRiassunto::caricaModelliPersonali(radice / "modelli.json").size(), 1u);

  // Editing reuses the same form and button: the heading and label change, and a cancel button
  // appears.
  premi(prova_modelli::elemento(riga, "modelliPersonali.modifica"));
  EXPECT_EQ(trova(foglio, "modelliPersonali.titoloEditor")->property("text").toString(), "Modifica il modello");
  EXPECT_EQ(salva->property("text").toString(), "Salva");
  EXPECT_TRUE(trova(foglio, "modelliPersonali.annulla")->isVisible());

  // On the team's tab a complete name and instructions are not enough: signed out, saving stays
  // disabled.
  vista->impostaScheda(1);
  EXPECT_FALSE(titolo->isVisible());  // no team list signed out
  vista->impostaNome("Team");
  vista->impostaIstruzioni("x");
  EXPECT_FALSE(salva->isEnabled());
  EXPECT_EQ(trova(foglio, "modelliPersonali.nota")->property("text").toString(),
            "I modelli del team li vedono tutti nel team, su ogni computer.");
  premi(trova(foglio, "modelliPersonali.fatto"));
  EXPECT_TRUE(prova_app::attendi([&] { return !foglio->property("visible").toBool(); }));
}

TEST_F(VisteModelli, TheChooserShowsItsGroupsSelectsByCardAndCancels) {
  // File and setting are written before the sheet opens, so it opens with this template chosen.
  // The key is "personale:" plus the id, here "personale:P1", and the card's item name ends with
  // the same key.
  nucleo::ModelliRiassunto::salvaModelliPersonali({{"P1", "Mio", "Le mie istruzioni"}}, radice / "modelli.json");
  impostazioni->assegna("modelloRiassunto", "personale:P1");
  auto* foglio = ospita("SceltaModello");
  ASSERT_TRUE(foglio);
  QQmlComponent pagina(motore.get());
  pagina.setData("import Velanto\nModelloRiunione {}", QUrl("qrc:/prova/Pagina.qml"));
  // Local to the test, so it is destroyed before TearDown destroys the engine that created it.
  std::unique_ptr<QObject> modello(pagina.create());
  ASSERT_TRUE(modello) << pagina.errorString().toStdString();
  QMetaObject::invokeMethod(foglio, "apri", Q_ARG(QVariant, QVariant::fromValue(modello.get())));
  ASSERT_TRUE(prova_app::attendi([&] { return foglio->property("opened").toBool(); }));
  auto* vista = foglio->property("vista").value<velanto::SceltaModelloRapporto*>();
  ASSERT_TRUE(vista);
  EXPECT_EQ(vista->scelto(), "personale:P1");
  EXPECT_TRUE(trova(foglio, "sceltaModello.gruppo.Di Velanto"));
  EXPECT_TRUE(trova(foglio, "sceltaModello.gruppo.I miei"));
  // No team file was written, so the group is not created at all.
  EXPECT_FALSE(trova(foglio, "sceltaModello.gruppo.Del team"));
  auto* carta = trova(foglio, "sceltaModello.carta.personale:P1");
  ASSERT_TRUE(carta);
  EXPECT_EQ(prova_modelli::elemento(carta, "sceltaModello.testo")->property("text").toString(), "Le mie istruzioni");
  EXPECT_TRUE(carta->property("scelta").toBool());
  premi(trova(foglio, "sceltaModello.carta.automatico"));
  EXPECT_EQ(vista->scelto(), "automatico");
  EXPECT_FALSE(carta->property("scelta").toBool());
  EXPECT_EQ(trova(foglio, "sceltaModello.lingua")->property("currentText").toString(), "Di serie");
  premi(trova(foglio, "sceltaModello.annulla"));
  EXPECT_TRUE(prova_app::attendi([&] { return !foglio->property("visible").toBool(); }));
  // Return confirms, Escape cancels: either way the sheet closes.
  for (auto tasto : {Qt::Key_Return, Qt::Key_Escape}) {
    // The previous step closed the sheet, so each key needs it opened again, with the same meeting
    // object.
    QMetaObject::invokeMethod(foglio, "apri", Q_ARG(QVariant, QVariant::fromValue(modello.get())));
    ASSERT_TRUE(prova_app::attendi([&] { return foglio->property("opened").toBool(); }));
    QTest::keyClick(finestra.get(), tasto);
    EXPECT_TRUE(prova_app::attendi([&] { return !foglio->property("visible").toBool(); })) << tasto;
  }
}

}  // namespace

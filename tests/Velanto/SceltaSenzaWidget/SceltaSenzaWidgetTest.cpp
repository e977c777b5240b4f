// A file picker in a process without widgets (a QGuiApplication, as a page may be
// shown in): the dialog cannot be made there, and the page is told why instead of
// the process aborting or the click doing nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

#include "Velanto/Hub/SceltaFile.hpp"
#include "Velanto/ModuloQml.hpp"

namespace {

TEST(SceltaSenzaWidget, ADialogThatCannotBeMadeSaysWhyAndAnswersNothing) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char nome[] = "velanto-prova";
  static char* argv[] = {nome, nullptr};
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  velanto::registraModuloQml();
  {
    QQmlEngine motore;
    velanto::preparaMotore(motore);
    // As a page declares it, with the button's message bound to it.
    QQmlComponent c(&motore);
    c.setData(R"(import QtQml
import Velanto
QtObject {
    property string messaggio: dialogo.errore
    property bool aperto: true
    property int risposte: 0
    property DialogoFile dialogo: DialogoFile {
        fileMode: DialogoFile.SaveFile
        onAccepted: risposte++
        onRejected: risposte++
    }
    function prova() { aperto = dialogo.open() }
})",
              QUrl());
    std::unique_ptr<QObject> pagina(c.create());
    ASSERT_TRUE(pagina) << c.errorString().toStdString();
    for (int volta = 0; volta < 2; ++volta) {
      QMetaObject::invokeMethod(pagina.get(), "prova");
      EXPECT_FALSE(pagina->property("aperto").toBool());
      EXPECT_EQ(pagina->property("messaggio").toString().toStdString(),
                "La finestra per scegliere il file non si apre: l'app è partita senza le finestre di sistema.");
      EXPECT_EQ(pagina->property("risposte").toInt(), 0);
    }
  }
  app.reset();
}

}  // namespace

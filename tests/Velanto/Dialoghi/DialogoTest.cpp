// The application's dialog, offscreen: opened, it has the keyboard, and Return
// presses the button a desktop dialog would press: the focused one, else the one
// the dialog names, else the footer's accepting one, else in an alert whose other
// answer destroys, the one that cancels; a disabled default does nothing, and a
// multi-line field keeps its Return. Only the dialog on top answers.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>

#include "FinestraAssestata.hpp"
#include "Velanto/ApplicazioneProva.hpp"
#include "Velanto/Marchio/Motion.hpp"
#include "Velanto/ModuloQml.hpp"

namespace {

// Every button says its name into `premuti` when clicked.
constexpr char kFinestraDialoghi[] = R"(import QtQuick
import QtQuick.Controls
import Velanto
ApplicationWindow {
    id: w
    width: 640; height: 480; visible: true
    property string premuti: ""
    component Pulsante: Button { onClicked: w.premuti += objectName + " " }

    Dialogo {
        objectName: "conferma"; anchors.centerIn: parent; modal: true
        footer: DialogButtonBox {
            Pulsante { objectName: "conferma.annulla"; text: "Annulla"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Pulsante { objectName: "conferma.ok"; text: "OK"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }
    Dialogo {
        objectName: "distruttivo"; anchors.centerIn: parent; modal: true
        footer: DialogButtonBox {
            Pulsante { objectName: "distruttivo.togli"; text: "Togli"; DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole }
            Pulsante { objectName: "distruttivo.annulla"; text: "Annulla"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }
    Dialogo {
        id: editor
        objectName: "editor"; anchors.centerIn: parent; modal: true
        property bool salvabile: true
        predefinito: salva
        Column {
            TextField { objectName: "editor.nome"; width: 200 }
            TextArea { objectName: "editor.testo"; width: 200; height: 80 }
            Pulsante { objectName: "editor.annulla"; text: "Annulla" }
            Pulsante { id: salva; objectName: "editor.salva"; text: "Salva"; enabled: editor.salvabile }
        }
    }
}
)";

// Each test gets its own engine and window, so the three dialogs start closed and `premuti` starts
// empty. The engine is declared before the window, so member destruction also takes the window
// down first.
struct Dialoghi : ::testing::Test {
  std::unique_ptr<QQmlEngine> motore;
  std::unique_ptr<QQuickWindow> finestra;

  // A failed ASSERT here keeps the test body from running, so the tests can use `finestra` without
  // checking it again.
  void SetUp() override {
    prova_app::applicazione("offscreen");
    velanto::Motion::istanza()->impostaAbilitato(false);
    motore = std::make_unique<QQmlEngine>();
    velanto::preparaMotore(*motore);
    QQmlComponent c(motore.get());
    c.setData(kFinestraDialoghi, QUrl(QStringLiteral("qrc:/prova/Dialoghi.qml")));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    // create() hands the new object to the caller, and `finestra` becomes its owner. The component
    // can then end with this function.
    finestra.reset(qobject_cast<QQuickWindow*>(c.create()));
    ASSERT_TRUE(finestra) << c.errorString().toStdString();
    // Key events and activeFocusItem() depend on the window being active, so both waits come
    // before any dialog is opened.
    finestra->requestActivate();
    ASSERT_TRUE(prova_qt::esposta(finestra.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(finestra.get()));
  }
  // The window's bindings run in the engine, so the window goes first and the engine after it.
  void TearDown() override {
    finestra.reset();
    motore.reset();
    QCoreApplication::processEvents();
  }

  // A Dialog is a popup, which is a QObject but no QQuickItem, so dialogs need this lookup and
  // elemento() serves the fields and buttons. Both give null for an unknown name, which the
  // callers do not check.
  QObject* dialogo(const char* nome) const { return finestra->findChild<QObject*>(nome); }
  QQuickItem* elemento(const char* nome) const { return finestra->findChild<QQuickItem*>(nome); }
  bool aperto(const char* nome) const { return dialogo(nome)->property("visible").toBool(); }
  std::string premuti() const { return finestra->property("premuti").toString().toStdString(); }
  // Clears `premuti` so that a case sees only its own presses. It waits for "opened", which turns
  // true when the enter transition is over, while "visible" is already true during it.
  bool apri(const char* nome) {
    finestra->setProperty("premuti", QString());
    QMetaObject::invokeMethod(dialogo(nome), "open");
    return prova_app::attendi([&] { return dialogo(nome)->property("opened").toBool(); });
  }
  // Some cases expect nothing to happen, so there is no condition to wait for; a few passes of the
  // event loop let any effect show.
  void invio() {
    QTest::keyClick(finestra.get(), Qt::Key_Return);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(Dialoghi, ReturnPressesTheButtonADesktopDialogWould) {
  struct Caso {
    const char* nome;
    const char* dialogo;
    const char* fuoco;  // the item given the focus first, if any
    // Names as onClicked appends them, each followed by a space: one press of OK gives
    // "conferma.ok ", and no press gives an empty string.
    std::string premuti;
    bool restaAperto;
  };
  const Caso casi[] = {
      {"the accepting button", "conferma", nullptr, "conferma.ok ", false},
      {"the focused button, not the default", "conferma", "conferma.annulla", "conferma.annulla ", false},
      {"a destructive alert cancels", "distruttivo", nullptr, "distruttivo.annulla ", false},
      {"the button the dialog names, from a one-line field", "editor", "editor.nome", "editor.salva ", true},
      {"a multi-line field keeps its Return", "editor", "editor.testo", "", true},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    ASSERT_TRUE(apri(c.dialogo));
    auto* popup = dialogo(c.dialogo);
    // The keyboard is in the dialog as it opens.
    auto* attivo = finestra->activeFocusItem();
    ASSERT_NE(attivo, nullptr);
    bool dentro = false;
    // Climbs from the focused item to the popup's own item, the parent of contentItem. Footer
    // buttons hang from that item too, so focus on one of them counts as inside.
    for (auto* i = attivo; i; i = i->parentItem())
      if (i == popup->property("contentItem").value<QQuickItem*>()->parentItem()) dentro = true;
    EXPECT_TRUE(dentro) << "the keyboard stayed in the window behind";
    if (c.fuoco) elemento(c.fuoco)->forceActiveFocus();
    invio();
    EXPECT_EQ(premuti(), c.premuti);
    EXPECT_EQ(aperto(c.dialogo), c.restaAperto);
    // The editor's buttons only record their name, so it is closed by hand here before the next
    // case opens it again.
    if (c.restaAperto) QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(prova_app::attendi([&] { return !aperto(c.dialogo); }));
  }
  // The dialogs live through the whole loop, so exactly one line break also shows that the Return
  // typed in the one-line field did not reach this text.
  EXPECT_EQ(elemento("editor.testo")->property("text").toString(), "\n") << "the Return went into the text";
}

TEST_F(Dialoghi, ADisabledDefaultIsNotPressedAndOnlyTheDialogOnTopAnswers) {
  dialogo("editor")->setProperty("salvabile", false);
  ASSERT_TRUE(apri("editor"));
  invio();
  EXPECT_EQ(premuti(), "");
  EXPECT_TRUE(aperto("editor"));
  // A confirmation over the editor: Return is the confirmation's.
  QMetaObject::invokeMethod(dialogo("conferma"), "open");
  // Opened without apri(), so `premuti` is not cleared and covers both Returns of this test.
  ASSERT_TRUE(prova_app::attendi([&] { return dialogo("conferma")->property("opened").toBool(); }));
  // The editor's default is enabled again before the second Return; otherwise its silence could
  // come from being disabled and not from being underneath.
  dialogo("editor")->setProperty("salvabile", true);
  invio();
  EXPECT_EQ(premuti(), "conferma.ok ");
  EXPECT_TRUE(aperto("editor"));
}

}  // namespace

// The application's multi-line fields on the harness's X server, keys and
// clicks sent through it (XTest, as a keyboard and a mouse send them): what a
// field says of what it does not take is drawn above the dialog the field is
// in, and a paste beyond what is left says the room left; an undo of a paste
// leaves the caret where the paste was, in view; a note kept past the bound
// opens on its start.
#include <QClipboard>
#include <QQmlComponent>

#include <algorithm>

#include "Harness.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Hub/VistaTrasformazioni.hpp"
#include "Velanto/ModelliRapporto/ServiziModelliRapporto.hpp"
#include "Velanto/ModuloQml.hpp"
#include "tests/Nucleo/Incolla/LavagnaMemoria.hpp"
#include "tests/Velanto/HubDesktop/PaginaProva.hpp"

namespace {

using V = std::vector<std::string>;

::testing::AssertionResult xdotool(V argomenti) {
  argomenti.insert(argomenti.begin(), "xdotool");
  if (prova_comando::esegui(argomenti)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xdotool " << argomenti[1] << " non riuscito";
}

// Keys as the keyboard sends them, to the window that has the keyboard.
::testing::AssertionResult tasti(const V& t) {
  V a{"key", "--clearmodifiers"};
  a.insert(a.end(), t.begin(), t.end());
  return xdotool(a);
}

// The keyboard to `w`, as a window manager gives it on a click.
::testing::AssertionResult daiIlFuoco(QQuickWindow* w) {
  if (auto r = xdotool({"windowfocus", "--sync", std::to_string(w->winId())}); !r) return r;
  if (QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w; }, prova_qt::kReteMs))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the window did not take the keyboard";
}

// A click of the mouse at the item's centre, on the screen.
::testing::AssertionResult clicca(QQuickItem* i) {
  if (!i) return ::testing::AssertionFailure() << "nothing to click";
  const auto c = i->mapToGlobal(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  return xdotool({"mousemove", "--sync", std::to_string(c.x()), std::to_string(c.y()), "click", "1"});
}

QRectF inScena(const QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }

// The item drawn last at `p` (in the window's coordinates): what the user sees
// there. Children are drawn in the order of their z, after their parent from
// z 0 on.
QQuickItem* inCima(QQuickItem* i, QPointF p) {
  if (!i->isVisible() || i->opacity() <= 0) return nullptr;
  const bool qui = QRectF(0, 0, i->width(), i->height()).contains(i->mapFromScene(p));
  if (i->clip() && !qui) return nullptr;
  auto figli = i->childItems();
  std::stable_sort(figli.begin(), figli.end(), [](auto* a, auto* b) { return a->z() < b->z(); });
  for (auto f = figli.rbegin(); f != figli.rend(); ++f) {
    if ((*f)->z() < 0 && qui) return i;
    if (auto* r = inCima(*f, p)) return r;
  }
  return qui ? i : nullptr;
}

// The notice is what shows at each of its corners and at its centre.
::testing::AssertionResult inVistaSopraTutto(QQuickWindow* w, QQuickItem* avviso) {
  if (!avviso || !avviso->isVisible()) return ::testing::AssertionFailure() << "no notice shown";
  const auto r = inScena(avviso).adjusted(3, 3, -3, -3);
  if (!QRectF(0, 0, w->width(), w->height()).contains(r))
    return ::testing::AssertionFailure() << "the notice leaves the window";
  for (const QPointF p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
    auto* sopra = inCima(w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem(), p);
    if (sopra != avviso && !avviso->isAncestorOf(sopra))
      return ::testing::AssertionFailure()
             << "at " << p.x() << "," << p.y() << " «"
             << (sopra ? sopra->objectName().toStdString() + "» (" + sopra->metaObject()->className() + ")"
                       : std::string("nothing»"))
             << " is drawn over the notice";
  }
  return ::testing::AssertionSuccess();
}

// The caret of `campo` is inside what shows of it: every view around it, and the window.
::testing::AssertionResult cursoreInVista(QQuickItem* campo) {
  const auto c = campo->mapRectToScene(campo->property("cursorRectangle").toRectF());
  QRectF zona(0, 0, campo->window()->width(), campo->window()->height());
  for (auto* p = campo->parentItem(); p; p = p->parentItem())
    if (p->clip() || p->inherits("QQuickFlickable")) zona &= inScena(p);
  if (zona.contains(c.center())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the caret at " << c.y() << " is out of view (" << zona.top() << " to "
                                       << zona.bottom() << ")";
}

// `n` numbered lines of a text.
QString righe(int n, const char* come) {
  QString t;
  for (int i = 1; i <= n; ++i) t += QStringLiteral("%1 %2, riga lunga quanto basta.\n").arg(QLatin1String(come)).arg(i);
  return t;
}

struct CampiDesktop : ::testing::Test {
  void SetUp() override {
    VELANTO_SOLO_NEL_HARNESS();
    b = std::make_unique<banco_hub::Banco>("xcb");
    filtro = std::make_unique<velanto::IncollaNeiCampi>(&b->app, lavagna);
  }
  void TearDown() override {
    filtro.reset();
    if (b) QGuiApplication::clipboard()->blockSignals(false);
  }
  std::unique_ptr<banco_hub::Banco> b;
  std::shared_ptr<nucleo::prova::LavagnaMemoria> lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  std::unique_ptr<velanto::IncollaNeiCampi> filtro;

  // Until `fatto`, the virtual clock and the windows going on; then a frame drawn.
  ::testing::AssertionResult finoA(QQuickWindow* w, const std::function<bool()>& fatto, const std::string& cosa) {
    if (!banco_hub::attendi(
            [&] {
              b->disegna(nullptr);
              return fatto();
            },
            prova_qt::kReteMs))
      return ::testing::AssertionFailure() << cosa;
    if (!prova_qt::assesta(w)) return ::testing::AssertionFailure() << "the window drew nothing after: " << cosa;
    b->disegna(nullptr);
    return ::testing::AssertionSuccess();
  }
  // The quick notes opened on the note most recently changed, the keyboard on its editor.
  QQuickWindow* apriNote() {
    auto* s = b->finestre->apri("scratchpad");
    EXPECT_TRUE(s && prova_qt::esposta(s));
    if (!s) return nullptr;
    EXPECT_TRUE(daiIlFuoco(s));
    return s;
  }
  void nota(const std::string& testo) {
    const auto t = fondamenta::orologioParete().adesso();
    b->salvaNota({fondamenta::Uuid::casuale(), testo, t, t});
  }
  static QString testoDi(QQuickItem* i) { return i->property("text").toString(); }
};

// A paste the note has no room for: beyond what the note takes in all, said as
// such; within it but beyond what is left (200 bytes with 100 left), said with
// the room left, as a dictation is. Nothing goes in.
TEST_F(CampiDesktop, APasteBeyondWhatIsLeftSaysTheRoomLeft) {
  const struct {
    const char* cosa;
    std::size_t gia, copia;
    std::string detto;
  } casi[] = {
      {"100 byte left", (std::size_t{64} << 10) - 100, 200,
       "Quello che hai copiato non entra in questo campo: accoglie 64 KB in tutto e resta posto per 100 byte. Non "
       "l'ho incollato."},
      {"beyond the whole note", 7, 70000,
       "Quello che hai copiato è più lungo di quanto accoglie questo campo (64 KB): non l'ho incollato."},
  };
  nota("Nota");
  auto* s = apriNote();
  ASSERT_NE(s, nullptr);
  auto* editor = banco_hub::trova(s, "scratchpad.editor");
  ASSERT_NE(editor, nullptr);
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    const QString prima = righe(10000, "Riga").left(static_cast<qsizetype>(c.gia));
    editor->setProperty("text", prima);
    lavagna->copiaUtente({{"UTF8_STRING", std::string(c.copia, 'x')}});
    ASSERT_TRUE(tasti({"ctrl+End", "ctrl+v"}));
    ASSERT_TRUE(finoA(
        s, [&] { return banco_hub::mostrato(banco_hub::trova(s, "campo.avviso")); }, "nothing said"));
    EXPECT_EQ(banco_hub::testo(s, "campo.avviso.testo").toStdString(), c.detto);
    EXPECT_TRUE(testoDi(editor) == prima) << "something went in";
    // The next key takes the word away.
    ASSERT_TRUE(tasti({"shift"}));
    ASSERT_TRUE(finoA(
        s, [&] { return !banco_hub::mostrato(banco_hub::trova(s, "campo.avviso")); }, "the word stays"));
  }
}

// Ctrl+Z after Ctrl+V, in a note and in the snippets' text, each long enough
// to scroll, the paste made in the middle: the text is as before and the caret
// where the paste was, in view; Ctrl+Shift+Z brings the paste back, the caret
// after it.
TEST_F(CampiDesktop, AnUndoOfAPasteLeavesTheCaretWhereThePasteWasInView) {
  const QString incollato = QStringLiteral("Incollato qui.\nE una seconda riga.\n");
  lavagna->copiaUtente({{"UTF8_STRING", incollato.toStdString()}});
  nota("Nota");
  struct Caso {
    const char* cosa;
    std::function<QQuickItem*()> apri;
  };
  QQuickWindow* w = nullptr;
  const Caso casi[] = {
      {"a quick note",
       [&]() -> QQuickItem* {
         w = apriNote();
         return w ? banco_hub::trova(w, "scratchpad.editor") : nullptr;
       }},
      {"the snippets' text",
       [&]() -> QQuickItem* {
         w = b->apri("hub");
         if (!w) return nullptr;
         b->hub->impostaSezione("snippet");
         b->disegna(w);
         if (!daiIlFuoco(w)) return nullptr;
         auto* campo = banco_hub::trova(w, "snippet.testo");
         EXPECT_TRUE(clicca(campo));
         EXPECT_TRUE(finoA(
             w, [&] { return campo && campo->hasActiveFocus(); }, "the click gave the text no focus"));
         return campo;
       }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    auto* campo = c.apri();
    ASSERT_NE(campo, nullptr);
    const QString prima = righe(200, "Riga");
    campo->setProperty("text", prima);
    // Fifty lines up from the end, as the arrows take it.
    ASSERT_TRUE(tasti({"ctrl+End"}));
    ASSERT_TRUE(tasti(V(50, "Up")));
    const int dove = prima.size() - 50 * QStringLiteral("Riga 200, riga lunga quanto basta.\n").size();
    ASSERT_TRUE(finoA(
        w, [&] { return campo->property("cursorPosition").toInt() == dove; }, "the arrows did not move the caret"));
    ASSERT_TRUE(tasti({"ctrl+v"}));
    ASSERT_TRUE(finoA(
        w, [&] { return testoDi(campo).contains(incollato); }, "nothing pasted"));
    EXPECT_EQ(campo->property("cursorPosition").toInt(), dove + incollato.size());
    ASSERT_TRUE(tasti({"ctrl+z"}));
    ASSERT_TRUE(finoA(
        w, [&] { return testoDi(campo) == prima; }, "the undo left the paste"));
    EXPECT_EQ(campo->property("cursorPosition").toInt(), dove) << "the caret is not where the paste was";
    EXPECT_TRUE(cursoreInVista(campo));
    ASSERT_TRUE(tasti({"ctrl+shift+z"}));
    ASSERT_TRUE(finoA(
        w, [&] { return testoDi(campo).contains(incollato); }, "the redo brought nothing back"));
    EXPECT_EQ(campo->property("cursorPosition").toInt(), dove + incollato.size());
    EXPECT_TRUE(cursoreInVista(campo));
  }
}

// A 2 MB note kept from before the bound opens on its start, to be read: its
// caret on the first character and its first line in view, as its notice says.
TEST_F(CampiDesktop, ANoteKeptPastTheBoundOpensOnItsStart) {
  nota(righe(60000, "Riga").toStdString());
  auto* s = apriNote();
  ASSERT_NE(s, nullptr);
  auto* editor = banco_hub::trova(s, "scratchpad.editor");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(finoA(
      s,
      [&] {
        return banco_hub::mostrato(banco_hub::trova(s, "scratchpad.soloLettura")) &&
               editor->property("length").toInt() > 0;
      },
      "the note did not open to be read"));
  EXPECT_TRUE(banco_hub::testo(s, "scratchpad.soloLettura.testo").contains("ne mostro l'inizio"));
  EXPECT_EQ(editor->property("cursorPosition").toInt(), 0);
  EXPECT_TRUE(cursoreInVista(editor));
  EXPECT_TRUE(testoDi(editor).startsWith("Riga 1, "));
}

// A field in a dialog, a copy beyond what it takes pasted into it: what it
// says is drawn above the dialog and everything else of the window.
struct AvvisoNelDialogo : prova_hub::PaginaProva {
  std::shared_ptr<nucleo::prova::LavagnaMemoria> lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  std::unique_ptr<velanto::IncollaNeiCampi> filtro;
  void SetUp() override {
    PaginaProva::SetUp();
    if (IsSkipped()) return;
    filtro = std::make_unique<velanto::IncollaNeiCampi>(qApp, lavagna);
  }
  void TearDown() override {
    filtro.reset();
    QGuiApplication::clipboard()->blockSignals(false);
    PaginaProva::TearDown();
  }
  // Clicked, and the paste shortcut pressed there.
  void incollaOltre(QQuickWindow* f, QQuickItem* campo) {
    ASSERT_TRUE(mostratoIn(campo));
    lavagna->copiaUtente({{"UTF8_STRING", std::string(40000, 'x')}});
    ASSERT_TRUE(daiIlFuoco(f));
    ASSERT_TRUE(clicca(campo));
    ASSERT_TRUE(aspetta([&] { return campo->hasActiveFocus(); })) << "the click gave the field no focus";
    ASSERT_TRUE(tasti({"ctrl+v"}));
    ASSERT_TRUE(aspetta([&] { return avviso(f) != nullptr; })) << "the paste was not said";
    ASSERT_TRUE(prova_qt::assesta(f));
    EXPECT_EQ(avviso(f)->property("testo").toString().toStdString(),
              "Quello che hai copiato è più lungo di quanto accoglie questo campo (32 KB): non l'ho incollato.");
    EXPECT_TRUE(inVistaSopraTutto(f, avviso(f)));
  }
  static bool mostratoIn(QQuickItem* i) { return i && banco_hub::mostrato(i); }
  static QQuickItem* avviso(QQuickWindow* f) {
    auto* a = banco_hub::trova(f, "campo.avviso");
    return a && a->isVisible() ? a : nullptr;
  }
};

// Hub › Transforms › «Crea la tua»: «Cosa fare al testo».
TEST_F(AvvisoNelDialogo, InTheTransformsEditor) {
  velanto::VistaTrasformazioni vista({.file = dati / "trasformazioni.json"});
  apri("Hub/TransformsVista.qml", &vista, {820, 760});
  ASSERT_TRUE(daiIlFuoco(w));
  ASSERT_TRUE(clicca(trova("transforms.crea")));
  ASSERT_TRUE(aspetta([&] { return mostrato("transforms.editor.istruzioni"); })) << "the editor did not open";
  ASSERT_NO_FATAL_FAILURE(incollaOltre(w, trova("transforms.editor.istruzioni")));
  pagina.reset();  // the window goes before its model
}

// The report templates' sheet (the meetings' «I miei modelli…»): its instructions.
TEST_F(AvvisoNelDialogo, InTheReportTemplatesSheet) {
  fondamenta::DifettiMemoria difetti;
  velanto::Impostazioni impostazioni(difetti, dati);
  velanto::ServiziModelliRapporto::attuali().modelli = [&]() -> velanto::VistaModelliPersonali::Collaboratori {
    return {.impostazioni = &impostazioni,
            .filePersonali = dati / "modelli.json",
            .fileTeam = dati / "modelli-team.json",
            .collegato = [] { return false; }};
  };
  auto motore = velanto::motoreCondiviso();
  QQmlComponent c(motore.get());
  c.setData(
      "import QtQuick\nimport QtQuick.Controls\nimport Velanto\nApplicationWindow { width: 900; height: 720; "
      "visible: true; property alias foglio: f\nModelliPersonaliVista { id: f } }",
      QUrl("qrc:/prova/ModelliNelDialogo.qml"));
  std::unique_ptr<QQuickWindow> f(qobject_cast<QQuickWindow*>(c.create()));
  ASSERT_TRUE(f) << c.errorString().toStdString();
  ASSERT_TRUE(prova_qt::esposta(f.get()));
  auto* foglio = f->property("foglio").value<QObject*>();
  ASSERT_TRUE(foglio && QMetaObject::invokeMethod(foglio, "apri"));
  QQuickItem* campo = nullptr;
  ASSERT_TRUE(aspetta([&] { return mostratoIn(campo = banco_hub::trova(f.get(), "modelliPersonali.istruzioni")); }))
      << "the sheet did not open";
  ASSERT_NO_FATAL_FAILURE(incollaOltre(f.get(), campo));
  f.reset();
  velanto::ServiziModelliRapporto::attuali() = {};
}

}  // namespace

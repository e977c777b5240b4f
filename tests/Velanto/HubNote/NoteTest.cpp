// The quick-notes window's autosave on the virtual clock, new notes, search and
// removal through the trash (and back) over the one notes store; the hub page of
// recent notes and its removal.
#include <gmock/gmock.h>

#include <sstream>

#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QtQuick/QQuickTextDocument>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/Registro.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Nucleo/Incolla/Promessa.hpp"
#include "Velanto/App/IncollaNeiCampi.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/Hub/VistaScratchpad.hpp"
#include "Velanto/Hub/VistaScratchpadHub.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"
#include "tests/Nucleo/Incolla/LavagnaMemoria.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;

namespace {

fondamenta::Uuid idNota(int n) {
  char t[40];
  std::snprintf(t, sizeof t, "00000000-0000-4000-8000-%012d", n);
  return *fondamenta::Uuid::da(t);
}
QString qid(int n) { return QString::fromStdString(idNota(n).testo()); }

nucleo::NotaRapida nota(int id, std::string testo, int minuti = 0) {
  const auto t = std::chrono::system_clock::time_point{} + std::chrono::hours(490000) + std::chrono::minutes(minuti);
  return {idNota(id), std::move(testo), t, t};
}

struct Note : ::testing::Test {
  Banco b{"offscreen"};
  QQuickWindow* apri() {
    auto* w = b.apri("scratchpad");
    EXPECT_NE(w, nullptr);
    return w;
  }
  velanto::VistaScratchpad* vista(QQuickWindow* w) {
    return qobject_cast<velanto::VistaScratchpad*>(w->property("vista").value<QObject*>());
  }
  // A key pressed and released in the window, as the keyboard gives it.
  static void tasto(QQuickWindow* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& t = {}) {
    QKeyEvent giu(QEvent::KeyPress, k, m, t), su(QEvent::KeyRelease, k, m, t);
    QGuiApplication::sendEvent(w, &giu);
    QGuiApplication::sendEvent(w, &su);
  }
  static void scrivi(QQuickWindow* w, const QString& t) {
    for (QChar c : t) tasto(w, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier, QString(c));
  }
  // Two stored notes, the second modified a minute after the first.
  void dueNote(std::string prima, std::string seconda) {
    b.salvaNota(nota(1, std::move(prima)));
    b.amb.avanza(1min);
    b.salvaNota(nota(2, std::move(seconda)));
  }
  // What the file holds, newest modification first.
  std::vector<std::string> salvati() {
    const auto file = b.dir / "scratchpad.json";
    if (!std::filesystem::exists(file)) return {};
    std::vector<std::string> r;
    for (const auto& n : nucleo::Taccuino::filtra(nucleo::Taccuino::decodifica(fondamenta::FileAtomico::leggi(file)), ""))
      r.push_back(n.testo);
    return r;
  }
};

TEST_F(Note, AnEmptyStoreOpensOnANewNoteAndTypingIsSavedHalfASecondLater) {
  auto* w = apri();
  EXPECT_EQ(w->title(), "Scratchpad");
  EXPECT_EQ(w->size(), QSize(820, 560));
  ASSERT_EQ(vista(w)->note().size(), 1u);
  EXPECT_TRUE(mostrato(trova(w, "scratchpad.suggerimento")));
  EXPECT_EQ(testo(w, "scratchpad.titolo.0"), "Nota senza titolo");
  b.amb.avanza(2s);
  EXPECT_FALSE(std::filesystem::exists(b.dir / "scratchpad.json"));  // an untouched new note is not stored
  digita(b, w, "scratchpad.editor", "Idea");
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.suggerimento")));
  EXPECT_EQ(testo(w, "scratchpad.titolo.0"), "Idea");
  b.amb.avanza(400ms);
  EXPECT_TRUE(salvati().empty());
  digita(b, w, "scratchpad.editor", " due");
  b.amb.avanza(400ms);
  EXPECT_TRUE(salvati().empty());
  b.amb.avanza(100ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Idea due"}));
  // A single space hides the hint.
  vista(w)->nuova();
  b.disegna(w);
  EXPECT_TRUE(mostrato(trova(w, "scratchpad.suggerimento")));
  digita(b, w, "scratchpad.editor", " ");
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.suggerimento")));
}

// Ctrl+Alt+N then typing at once: the list arrives after the first keys, which
// must neither be wiped nor land in an older note.
void scriviPrimaDellElenco(Note& t, bool conUnaNota) {
  if (conUnaNota) t.b.salvaNota(nota(1, "Vecchia nota"));
  auto* w = t.b.finestre->apri("scratchpad");
  ASSERT_NE(w, nullptr);
  t.vista(w)->impostaTesto(QStringLiteral("Comprare "));
  t.b.disegna(w);
  EXPECT_EQ(t.vista(w)->testo(), QStringLiteral("Comprare "));
  t.vista(w)->impostaTesto(QStringLiteral("Comprare il pane"));
  t.b.amb.avanza(2s);
  t.b.disegna(w);
  if (conUnaNota)
    EXPECT_THAT(t.salvati(), ::testing::UnorderedElementsAre("Comprare il pane", "Vecchia nota"));
  else
    EXPECT_EQ(t.salvati(), std::vector<std::string>{"Comprare il pane"});
}

TEST_F(Note, WhatIsTypedBeforeTheListArrivesIsKeptInANewNote) { scriviPrimaDellElenco(*this, false); }
TEST_F(Note, WhatIsTypedBeforeTheListArrivesDoesNotLandInAnOlderNote) { scriviPrimaDellElenco(*this, true); }

// The same typed on the keys, the store empty: what only the editor holds when
// the list arrives is the new note's, and saved.
TEST_F(Note, KeysTypedBeforeAnEmptyListArrivesAreSaved) {
  auto* w = b.finestre->apri("scratchpad");
  ASSERT_NE(w, nullptr);
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_NE(editor, nullptr);
  editor->forceActiveFocus();
  for (QChar c : QStringLiteral("Comprare il pane")) {
    QKeyEvent giu(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent su(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QGuiApplication::sendEvent(w, &giu);
    QGuiApplication::sendEvent(w, &su);
  }
  b.amb.avanza(2s);
  b.disegna(w);
  EXPECT_EQ(salvati(), std::vector<std::string>{"Comprare il pane"});
}

TEST_F(Note, SwitchingNotesStillSavesTheFirstAndClosingDoesNotCancel) {
  dueNote("Vecchia", "Nuova");
  auto* w = apri();
  EXPECT_EQ(vista(w)->scelta(), qid(2));
  EXPECT_EQ(vista(w)->testo(), "Nuova");
  digita(b, w, "scratchpad.editor", "!");
  clic(b, w, "scratchpad.nota.1");
  EXPECT_EQ(vista(w)->testo(), "Vecchia");
  b.amb.avanza(500ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Nuova!", "Vecchia"}));
  digita(b, w, "scratchpad.editor", "?");
  b.finestre->chiudi("scratchpad");
  b.disegna(nullptr);
  b.amb.avanza(500ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Vecchia?", "Nuova!"}));
  // Reopened: the newest first, selected.
  auto* di = apri();
  EXPECT_EQ(vista(di)->testo(), "Vecchia?");
}

TEST_F(Note, SearchAndRemovalThroughTheTrash) {
  b.salvaNota(nota(1, "Latte e pane"));
  b.amb.avanza(1min);
  b.salvaNota(nota(2, "Chiamare Anna"));
  auto* w = apri();
  digita(b, w, "scratchpad.cerca.testo", "LATTE");
  ASSERT_EQ(vista(w)->note().size(), 1u);
  EXPECT_EQ(vista(w)->note()[0].id, idNota(1));
  vista(w)->impostaCerca("");
  b.disegna(w);
  ASSERT_EQ(vista(w)->note().size(), 2u);
  b.cestinoAccetta = false;
  vista(w)->togli(qid(1));
  b.disegna(w);
  EXPECT_EQ(b.nelCestino.size(), 1u);
  EXPECT_EQ(salvati().size(), 2u);
  EXPECT_EQ(vista(w)->note().size(), 2u);
  b.cestinoAccetta = true;
  vista(w)->togli(qid(1));
  b.disegna(w);
  ASSERT_EQ(b.nelCestino.size(), 2u);
  EXPECT_EQ(b.nelCestino[1].testo, "Latte e pane");
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Chiamare Anna"}));
  EXPECT_EQ(vista(w)->note().size(), 1u);
}

// A search that hides the note in the editor moves the editor to the first note
// found; one that finds nothing says so, as the other searches do, and leaves
// the editor empty; cleared, the list and the editor come back.
TEST_F(Note, ASearchShowsOnlyWhatItFindsInTheListAndTheEditorAndSaysWhenNothing) {
  dueNote("Latte e pane", "Chiamare Anna");
  auto* w = apri();
  b.disegna(w);
  ASSERT_EQ(vista(w)->scelta(), qid(2));
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.nessuna")));
  digita(b, w, "scratchpad.cerca.testo", "latte");
  b.disegna(w);
  EXPECT_EQ(vista(w)->scelta(), qid(1));
  EXPECT_EQ(vista(w)->testo(), "Latte e pane");
  EXPECT_EQ(vista(w)->nessunRisultato(), "");

  vista(w)->impostaCerca(" zucchero ");
  b.disegna(w);
  EXPECT_TRUE(vista(w)->note().empty());
  ASSERT_TRUE(mostrato(trova(w, "scratchpad.nessuna")));
  EXPECT_EQ(testo(w, "scratchpad.nessuna"), "Nessuna nota con «zucchero».");
  EXPECT_EQ(vista(w)->scelta(), "");
  EXPECT_EQ(vista(w)->testo(), "");
  EXPECT_FALSE(trova(w, "scratchpad.editor")->property("enabled").toBool()) << "no note to write into";

  vista(w)->impostaCerca("");
  b.disegna(w);
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.nessuna")));
  ASSERT_EQ(vista(w)->note().size(), 2u);
  EXPECT_EQ(vista(w)->scelta(), qid(2));
  EXPECT_EQ(vista(w)->testo(), "Chiamare Anna");
  EXPECT_TRUE(trova(w, "scratchpad.editor")->property("enabled").toBool());
  // Never made read-only: a field made writable again asks the clipboard.
  EXPECT_FALSE(trova(w, "scratchpad.editor")->property("readOnly").toBool());
  b.amb.avanza(1s);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Chiamare Anna", "Latte e pane"})) << "nothing rewritten";
}

// With a search that hides every note the editor does not write, and says so
// where the invitation to write stands: what is typed there is not taken.
TEST_F(Note, WithEveryNoteHiddenTheEditorSaysWhyItDoesNotWrite) {
  dueNote("Latte e pane", "Chiamare Anna");
  auto* w = apri();
  b.disegna(w);
  auto* editor = trova(w, "scratchpad.editor");
  digita(b, w, "scratchpad.cerca.testo", "zebra");
  ASSERT_TRUE(vista(w)->note().empty());
  ASSERT_TRUE(mostrato(trova(w, "scratchpad.suggerimento")));
  EXPECT_EQ(testo(w, "scratchpad.suggerimento").toStdString(),
            "Nessuna nota trovata: svuota la ricerca o crea una nuova nota per scrivere.");
  digita(b, w, "scratchpad.editor", "x");
  EXPECT_EQ(editor->property("text").toString().toStdString(), "");
  EXPECT_TRUE(mostrato(trova(w, "scratchpad.suggerimento")));
  // A new note writes again, and the hint says so.
  clic(b, w, "scratchpad.nuova");
  EXPECT_EQ(testo(w, "scratchpad.suggerimento").toStdString(), "Tieni premuto il tasto di dettatura e parla, o scrivi.");
  digita(b, w, "scratchpad.editor", "Pane");
  EXPECT_EQ(vista(w)->testo(), "Pane");
  b.amb.avanza(1s);
  EXPECT_THAT(salvati(), ::testing::UnorderedElementsAre("Pane", "Chiamare Anna", "Latte e pane"));
}

// A long text pasted through the app's own paste shortcut, lines typed at its
// end, the caret taken to the top and moved down and up by the arrows: after
// each step the caret is in the editor's writing area, the view less its margins.
TEST_F(Note, TheEditorKeepsTheCaretInViewThroughAPasteTypingAndTheArrows) {
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(mostrato(editor));
  QQuickItem* riquadro = editor->parentItem();
  while (riquadro && !riquadro->inherits("QQuickFlickable")) riquadro = riquadro->parentItem();
  ASSERT_NE(riquadro, nullptr);
  QString lungo;
  for (int i = 1; i <= 1200; ++i) lungo += QStringLiteral("Paragrafo %1.\n").arg(i);
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  lavagna->copiaUtente({{"UTF8_STRING", lungo.toStdString()}});
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  const auto tasto = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& t = {}) {
    QKeyEvent giu(QEvent::KeyPress, k, m, t);
    QKeyEvent su(QEvent::KeyRelease, k, m, t);
    QGuiApplication::sendEvent(w, &giu);
    QGuiApplication::sendEvent(w, &su);
    b.disegna(w);
  };
  const auto riga = [&](const QString& parola) {
    tasto(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    for (QChar c : parola) tasto(0, Qt::NoModifier, QString(c));
  };
  struct Passo {
    const char* cosa;
    std::function<void()> fai;
    int volte = 1;
  };
  const Passo passi[] = {
      {"incollato",
       [&] {
         tasto(Qt::Key_V, Qt::ControlModifier);
         EXPECT_EQ(editor->property("text").toString(), lungo);
       }},
      {"una riga scritta in fondo", [&] { riga(QStringLiteral("Poi")); }, 3},
      {"all'inizio", [&] { tasto(Qt::Key_Home, Qt::ControlModifier); }},
      {"una riga giù", [&] { tasto(Qt::Key_Down); }, 40},
      {"una riga su", [&] { tasto(Qt::Key_Up); }, 40},
  };
  const double alto = editor->property("topPadding").toDouble(), basso = editor->property("bottomPadding").toDouble();
  // The first step that leaves the caret outside, with where it is.
  const auto fuori = [&]() -> std::string {
    for (const auto& p : passi)
      for (int i = 1; i <= p.volte; ++i) {
        p.fai();
        const auto c = editor->mapRectToItem(riquadro, editor->property("cursorRectangle").toRectF());
        if (c.top() < alto - 0.5 || c.bottom() > riquadro->height() - basso + 0.5) {
          std::ostringstream r;
          r << p.cosa << " (" << i << "): caret at " << c.top() << ".." << c.bottom() << " in a view "
            << riquadro->height() << " high, margins " << alto << " and " << basso;
          return r.str();
        }
      }
    return "";
  };
  EXPECT_EQ(fuori(), "");
  QGuiApplication::clipboard()->blockSignals(false);
}

// What the user does while a paste is on its way into the note (the clipboard's
// owner still answering) comes after it, as made: typed keys and a second
// paste after it, whole; another note shown meanwhile gets none of it, nor does
// the closed window take the application down.
TEST_F(Note, WhatIsDoneWhileAPasteIsOnItsWayComesAfterIt) {
  dueNote("Vecchia", "");
  QString lungo;
  for (int i = 1; lungo.size() < 30000; ++i) lungo += QStringLiteral("Paragrafo %1 di un testo lungo.\n").arg(i);
  struct Caso {
    const char* cosa;
    std::function<void(QQuickWindow*)> durante;
    // What the paste's note holds in the end; none: it is not stored.
    std::optional<QString> nota;
    bool oNiente = false;  // or it is not stored
  };
  const Caso casi[] = {
      {"keys typed", [&](QQuickWindow* w) { scrivi(w, QStringLiteral("XYZ")); }, lungo + QStringLiteral("XYZ")},
      {"a second paste", [&](QQuickWindow* w) { tasto(w, Qt::Key_V, Qt::ControlModifier); }, lungo + lungo},
      // The keys held are given up to the paste among them; the rest wait for it.
      {"keys, a second paste, keys",
       [&](QQuickWindow* w) {
         scrivi(w, QStringLiteral("XY"));
         tasto(w, Qt::Key_V, Qt::ControlModifier);
         scrivi(w, QStringLiteral("Z"));
       },
       lungo + QStringLiteral("XY") + lungo + QStringLiteral("Z")},
      {"another note shown", [&](QQuickWindow* w) { vista(w)->impostaScelta(qid(1)); }, std::nullopt},
      // Gone for the user at once, the editor only at the toolkit's next turn:
      // what went in meanwhile is kept.
      {"the window closed", [&](QQuickWindow*) { b.finestre->chiudi("scratchpad"); }, lungo, true},
      {"nothing", {}, lungo},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    auto* w = apri();
    vista(w)->nuova();
    b.disegna(w);
    const auto id = vista(w)->scelta().toStdString();
    auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
    lavagna->copiaUtente({{"UTF8_STRING", lungo.toStdString()}});
    velanto::IncollaNeiCampi filtro(&b.app, lavagna);
    // The paste begun, its read not yet answered: the action comes before it.
    tasto(w, Qt::Key_V, Qt::ControlModifier);
    if (c.durante) c.durante(w);
    b.disegna(nullptr);
    b.amb.avanza(1s);
    b.disegna(nullptr);
    const auto note = nucleo::Taccuino::filtra(
        nucleo::Taccuino::decodifica(fondamenta::FileAtomico::leggi(b.dir / "scratchpad.json")), "");
    const auto n = std::find_if(note.begin(), note.end(), [&](const auto& x) { return x.id.testo() == id; });
    if (c.nota && !(c.oNiente && n == note.end())) {
      ASSERT_NE(n, note.end());
      EXPECT_TRUE(QString::fromStdString(n->testo) == *c.nota) << n->testo.size() << " bytes of " << c.nota->size();
    } else {
      EXPECT_EQ(n, note.end()) << n->testo.size();
    }
    // The other note keeps its own text.
    EXPECT_NE(std::find_if(note.begin(), note.end(), [](const auto& x) { return x.testo == "Vecchia"; }), note.end());
    b.finestre->chiudi("scratchpad");
    b.disegna(nullptr);
  }
  QGuiApplication::clipboard()->blockSignals(false);
}

// Keys typed while a paste was on its way: each undo takes back one step as the
// user made them, the typing then the paste, and each redo brings one back; the
// note in its file follows.
TEST_F(Note, EachUndoTakesBackOneStepAsTheUserMadeIt) {
  QString lungo;
  for (int i = 1; lungo.size() < 30000; ++i) lungo += QStringLiteral("Paragrafo %1 di un testo lungo.\n").arg(i);
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  lavagna->copiaUtente({{"UTF8_STRING", lungo.toStdString()}});
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  tasto(w, Qt::Key_V, Qt::ControlModifier);
  scrivi(w, QStringLiteral("XYZ"));
  b.disegna(w);
  const auto dopo = [&](int k, Qt::KeyboardModifiers m) {
    tasto(w, k, m);
    b.disegna(w);
    return editor->property("text").toString();
  };
  const QString tutto = lungo + QStringLiteral("XYZ");
  EXPECT_TRUE(editor->property("text").toString() == tutto);
  EXPECT_TRUE(dopo(Qt::Key_Z, Qt::ControlModifier) == lungo) << "the first undo did not take the typing away";
  EXPECT_TRUE(dopo(Qt::Key_Z, Qt::ControlModifier).isEmpty()) << "the second undo did not take the paste away";
  EXPECT_TRUE(dopo(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) == lungo);
  EXPECT_TRUE(dopo(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) == tutto);
  EXPECT_TRUE(dopo(Qt::Key_Z, Qt::ControlModifier) == lungo);
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_EQ(salvati(), std::vector<std::string>{lungo.toStdString()});
  QGuiApplication::clipboard()->blockSignals(false);
}

// The note takes a paste while its whole text stays within 64 KB, what the
// editor edits without holding its window; beyond, nothing goes in and the
// window says why by the editor, as the pill does: a copy beyond the whole
// note as one, a copy beyond what is left with the room left.
TEST_F(Note, TheNoteTakesAPasteUpToItsBoundAndItsWindowSaysWhyNotBeyond) {
  const std::string oltre =
      "Quello che hai copiato è più lungo di quanto accoglie questo campo (64 KB): non l'ho incollato.";
  const std::string resta =
      "Quello che hai copiato non entra in questo campo: accoglie 64 KB in tutto e resta posto per 24 KB. Non l'ho "
      "incollato.";
  struct Caso {
    std::size_t gia;  // bytes already in the note
    bool alPosto;     // the paste takes the place of the whole text, selected
    std::size_t copia;
    const std::string* detto;  // none: pasted
  };
  const Caso casi[] = {
      {0, false, 65536, nullptr},
      {0, false, 65537, &oltre},
      {40000, false, 25536, nullptr},
      {40000, false, 25537, &resta},
      {40000, false, 65537, &oltre},
      {40000, true, 65536, nullptr},
      {0, false, std::size_t{33} << 20, &oltre},
  };
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  // Megabytes pasted whole would hold the test for minutes: a read asking for
  // more than a field takes is answered too long at once, and fails below.
  lavagna->tettoProva = std::size_t{1} << 20;
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  for (const auto& c : casi) {
    SCOPED_TRACE(std::to_string(c.gia) + (c.alPosto ? " selected, " : ", ") + std::to_string(c.copia));
    lavagna->richiesti.clear();
    std::vector<std::string> detti;
    filtro.quandoTroppoLungo([&](const std::string& d) { detti.push_back(d); });
    vista(w)->nuova();
    b.disegna(w);
    const QString prima = QString(static_cast<qsizetype>(c.gia), QLatin1Char('a'));
    vista(w)->impostaTesto(prima);
    b.disegna(w);
    editor->forceActiveFocus();
    if (c.alPosto) tasto(w, Qt::Key_A, Qt::ControlModifier);
    const std::string copia(c.copia, 'x');
    lavagna->copiaUtente({{"UTF8_STRING", copia}});
    tasto(w, Qt::Key_V, Qt::ControlModifier);
    b.disegna(w);
    const auto ora = editor->property("text").toString();
    EXPECT_EQ(static_cast<std::size_t>(ora.size()), !c.detto ? (c.alPosto ? 0 : c.gia) + c.copia : c.gia);
    EXPECT_EQ(detti, !c.detto ? std::vector<std::string>{} : std::vector<std::string>{*c.detto});
    EXPECT_EQ(mostrato(trova(w, "campo.avviso")), c.detto != nullptr);
    if (c.detto) EXPECT_EQ(testo(w, "campo.avviso.testo").toStdString(), *c.detto);
    // Never more asked of the clipboard than the note takes.
    for (const auto r : lavagna->richiesti) EXPECT_LE(r, velanto::IncollaNeiCampi::kMassimo);
  }
  QGuiApplication::clipboard()->blockSignals(false);
}

// Two pastes on their way into the note at once (the paste shortcut, then a
// middle click before the first is read), each within what the note had left
// when it began: the second, checked against the note as the first left it,
// does not go in, and is said with the room the first left.
TEST_F(Note, APasteIsCheckedAgainstTheNoteAsItIsWhenItGoesIn) {
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  const std::string copia(40000, 'c');
  lavagna->copiaUtente({{"UTF8_STRING", copia}});
  lavagna->primaria = std::string(40000, 's');
  editor->forceActiveFocus();
  tasto(w, Qt::Key_V, Qt::ControlModifier);
  QTest::mouseClick(w, Qt::MiddleButton, Qt::NoModifier, editor->mapToScene(QPointF(60, 40)).toPoint());
  b.disegna(w);
  EXPECT_EQ(editor->property("text").toString().toStdString(), copia);
  EXPECT_TRUE(mostrato(trova(w, "campo.avviso")));
  EXPECT_EQ(testo(w, "campo.avviso.testo").toStdString(),
            "Quello che hai copiato non entra in questo campo: accoglie 64 KB in tutto e resta posto per 24 KB. Non "
            "l'ho incollato.");
  QGuiApplication::clipboard()->blockSignals(false);
}

// A note longer than the editor edits (kept from before that bound) opens on
// its start, to be read only, saying so; "Copia la nota" copies it whole, it
// takes no paste, and it stays in the store byte for byte while the other
// notes are edited.
TEST_F(Note, ANoteBeyondTheEditorsBoundIsShownToBeReadAndStaysWhole) {
  std::string grande;
  for (int i = 1; grande.size() < 200 * 1024; ++i)
    grande += "Riga " + std::to_string(i) + " di una nota lunga, città e perché.\n";
  grande.resize(200 * 1024);
  b.salvaNota(nota(1, "Piccola"));
  b.amb.avanza(1min);
  b.salvaNota(nota(2, grande));
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  const auto inizio = velanto::VistaScratchpad::inizio(grande);
  EXPECT_LE(inizio.size(), velanto::IncollaNeiCampi::kMassimo);
  EXPECT_TRUE(grande.starts_with(inizio));
  EXPECT_TRUE(inizio.ends_with("\n"));
  EXPECT_EQ(editor->property("text").toString().toStdString(), inizio);
  EXPECT_FALSE(editor->isEnabled());
  ASSERT_TRUE(mostrato(trova(w, "scratchpad.soloLettura")));
  EXPECT_EQ(testo(w, "scratchpad.soloLettura.testo").toStdString(),
            "Questa nota è di 200 KB, più dei 64 KB che l'editor modifica senza bloccare la finestra: ne mostro "
            "l'inizio, in sola lettura. Il testo intero resta salvato; «Copia la nota» lo mette negli appunti, "
            "«Dividi in 4 note» lo rende modificabile, senza perderne nulla.");
  EXPECT_EQ(testo(w, "scratchpad.dividi"), "Dividi in 4 note");
  EXPECT_EQ(testo(w, "scratchpad.titolo.0").toStdString(), "Riga 1 di una nota lunga, città e perché.");
  clic(b, w, "scratchpad.copiaNota");
  EXPECT_EQ(b.copiati, std::vector<std::string>{grande});
  EXPECT_EQ(testo(w, "scratchpad.copiaNota"), "Copiata");
  // No paste goes into it.
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  lavagna->copiaUtente({{"UTF8_STRING", "incollato"}});
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  editor->forceActiveFocus();
  tasto(w, Qt::Key_V, Qt::ControlModifier);
  b.disegna(w);
  EXPECT_EQ(editor->property("text").toString().toStdString(), inizio);
  // The other note is edited as ever.
  clic(b, w, "scratchpad.nota.1");
  EXPECT_TRUE(editor->isEnabled());
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.soloLettura")));
  digita(b, w, "scratchpad.editor", " e poi");
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_THAT(salvati(), ::testing::UnorderedElementsAre("Piccola e poi", grande));
  // And the long one shows to be read again, its copy not yet asked.
  clic(b, w, "scratchpad.nota.0");
  EXPECT_FALSE(editor->isEnabled());
  EXPECT_EQ(testo(w, "scratchpad.copiaNota"), "Copia la nota");
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_THAT(salvati(), ::testing::UnorderedElementsAre("Piccola e poi", grande));
  QGuiApplication::clipboard()->blockSignals(false);
}

// A note beyond the bound (kept from before it) is made editable inside the
// window: split into as many notes as its button says, each within the bound,
// cut at a line break where one lies in the bound's second half and never
// inside a character, the first keeping the note's place and its id, in one
// write that loses nothing, pieces of nothing but line breaks too; the editor
// then edits the first, and the window opens on editable notes from then on.
TEST_F(Note, ANoteBeyondTheBoundSplitsIntoNotesTheEditorEditsLosingNothing) {
  // `byte` bytes of words on one line.
  const auto parole = [](std::size_t byte) {
    std::string t;
    while (t.size() < byte) t += "parola ";
    t.resize(byte);
    return t;
  };
  const struct {
    const char* cosa;
    std::string testo;
    int parti;
  } casi[] = {
      {"lines",
       [] {
         std::string t;
         for (int i = 1; t.size() < 200 * 1024; ++i) t += "Riga " + std::to_string(i) + " di una nota lunga, città e perché.\n";
         return t;
       }(),
       4},
      // Typed past the bound by an earlier version: one long line at its end,
      // of characters of two bytes, cut between characters.
      {"one long line", std::string(63 * 1024, 'a') + "\n" + [] {
         std::string t;
         while (t.size() < 5000) t += "perché ";
         return t;
       }(),
       2},
      // A piece between the runs' two ends holds nothing but line breaks.
      {"a run of line breaks longer than a note",
       parole(40000) + std::string(100000, '\n') + "Una riga in mezzo.\n" + parole(40000), 3},
      {"line breaks at its end", parole(65530) + std::string(100, '\n'), 2},
      // The bound falls between a letter and its accent.
      {"a combining accent across the bound", parole(65535) + "e\u0301 e poi altro", 2},
      {"CR LF across the bound", parole(65535) + "\r\n" + parole(100), 2},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.cosa);
    b.salvaNota(nota(1, "Piccola"));
    b.amb.avanza(1min);
    b.salvaNota(nota(2, c.testo));
    auto* w = apri();
    auto* editor = trova(w, "scratchpad.editor");
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_EQ(testo(w, "scratchpad.dividi").toStdString(), "Dividi in " + std::to_string(c.parti) + " note");
    clic(b, w, "scratchpad.dividi");
    b.amb.avanza(1s);
    b.disegna(w);
    // The file: the pieces, in order, make the note again; each the editor edits.
    const auto file = nucleo::Taccuino::filtra(
        nucleo::Taccuino::decodifica(fondamenta::FileAtomico::leggi(b.dir / "scratchpad.json")), "");
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.size(), static_cast<std::size_t>(c.parti) + 1) << "the pieces and the other note";
    EXPECT_EQ(file.front().id, idNota(2)) << "the first piece keeps the note";
    std::string insieme;
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
      EXPECT_LE(file[i].testo.size(), velanto::IncollaNeiCampi::kMassimo) << i;
      EXPECT_FALSE(file[i].testo.empty()) << i;
      EXPECT_TRUE(fondamenta::testo::eConfine(c.testo, insieme.size())) << "a character parted before piece " << i;
      insieme += file[i].testo;
    }
    EXPECT_TRUE(insieme == c.testo) << insieme.size() << " bytes of " << c.testo.size();
    EXPECT_EQ(file.back().testo, "Piccola");
    // The editor edits the first piece, the list shows every piece after it.
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_FALSE(mostrato(trova(w, "scratchpad.soloLettura")));
    EXPECT_EQ(vista(w)->note().size(), file.size());
    EXPECT_EQ(vista(w)->testo().toStdString(), file.front().testo);
    // Its last character (ASCII in each) replaced: the piece stays within the bound.
    digita(b, w, "scratchpad.editor", "");
    tasto(w, Qt::Key_Backspace);
    digita(b, w, "scratchpad.editor", "!");
    b.amb.avanza(1s);
    b.disegna(w);
    EXPECT_EQ(salvati().front(), file.front().testo.substr(0, file.front().testo.size() - 1) + "!");
    b.finestre->chiudi("scratchpad");
    b.disegna(nullptr);
    auto* di = apri();
    EXPECT_TRUE(trova(di, "scratchpad.editor")->isEnabled()) << "the window opens editable again";
    b.finestre->chiudi("scratchpad");
    b.disegna(nullptr);
    for (const auto& n : b.attendi(b.note->cerca(""))) b.attendi(b.note->togli(n.id));
  }
  QGuiApplication::clipboard()->blockSignals(false);
}

// One character longer than the bound (a letter under forty thousand accents)
// has no boundary inside it: the only cuts left fall between its code points,
// each piece within the bound, joined again the note.
TEST(TagliNota, ACharacterLongerThanTheBoundIsCutBetweenItsCodePoints) {
  std::string t = "a";
  for (int i = 0; i < 40000; ++i) t += "\u0301";
  t += " fine";
  // Asked first of the start alone: with no cut at all, the split would never end.
  ASSERT_GT(velanto::VistaScratchpad::inizio(t).size(), velanto::IncollaNeiCampi::kMassimo - 4);
  const auto tagli = velanto::VistaScratchpad::tagli(t);
  ASSERT_EQ(tagli.size(), 1u);
  EXPECT_LE(tagli[0], velanto::IncollaNeiCampi::kMassimo);
  EXPECT_GT(tagli[0], velanto::IncollaNeiCampi::kMassimo - 4);
  EXPECT_NE(static_cast<unsigned char>(t[tagli[0]]) & 0xC0, 0x80) << "inside a code point";
}

// Every road into the note stops at its bound, 64 KB, each said by the note at
// its caret (here at the note's start, far from the editor's lower edge): keys,
// a line break among them, the input method and a dictation (a drop the
// toolkit's fields never take); what fits goes in, in the place of a selection
// too, and a deletion is never refused.
TEST_F(Note, EveryRoadIntoTheNoteStopsAtItsBoundSaidAtTheCaret) {
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  std::vector<std::string> pillola;
  filtro.quandoTroppoLungo([&](const std::string& d) { pillola.push_back(d); });
  const std::string pieno = "Questo campo è pieno: accoglie 64 KB in tutto. Togli qualcosa per scrivere ancora.";
  const auto tastoQui = [&](int k, const QString& t, Qt::KeyboardModifiers m = Qt::NoModifier) {
    tasto(w, k, m, t);
    b.disegna(w);
  };
  const auto metodo = [&](const QString& scritto) {
    QInputMethodEvent e(QString(), {});
    e.setCommitString(scritto);
    QGuiApplication::sendEvent(editor, &e);
    b.disegna(w);
  };
  const auto trascina = [&](const QString& t) {
    QMimeData dati;
    dati.setText(t);
    const QPointF dove = editor->mapToScene(QPointF(40, 40));
    QDragEnterEvent entra(dove.toPoint(), Qt::CopyAction, &dati, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &entra);
    QDropEvent lascia(dove, Qt::CopyAction, &dati, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &lascia);
    b.disegna(w);
  };
  std::shared_ptr<nucleo::Promessa> promessa;
  const auto detta = [&](const std::string& t) {
    promessa = std::make_shared<nucleo::Promessa>(cervello::DaIncollare{t, std::nullopt, false}, lavagna->tipoTesto(),
                                                  lavagna->tipoHTML());
    lavagna->scriviPromessa({lavagna->tipoTesto()}, promessa, {});
    promessa->impostaComando(fondamenta::orologio().adesso());
    tastoQui(Qt::Key_V, {}, Qt::ControlModifier);
    b.disegna(w);
  };
  struct Strada {
    const char* cosa;
    std::size_t resta;  // bytes left in the note before
    std::function<void()> fai;
    std::string entrato;  // what went in at the start, none when refused
    std::string detto;
  };
  const std::string dettata = "Thank you. ";
  const Strada strade[] = {
      {"a key that fits", 1, [&] { tastoQui(Qt::Key_X, "x"); }, "x", ""},
      {"a key beyond", 0, [&] { tastoQui(Qt::Key_X, "x"); }, "", pieno},
      {"a line break beyond", 0, [&] { tastoQui(Qt::Key_Return, "\r"); }, "", pieno},
      {"a key in the place of a selected one", 0,
       [&] {
         tastoQui(Qt::Key_Right, {}, Qt::ShiftModifier);
         tastoQui(Qt::Key_X, "x");
       },
       "x", ""},
      {"the input method within", 2, [&] { metodo(QStringLiteral("à")); }, "à", ""},
      {"the input method beyond", 1, [&] { metodo(QStringLiteral("à")); }, "", pieno},
      // The toolkit's fields take no drop at all: that road is closed.
      {"a drop", 300, [&] { trascina(QStringLiteral("quattro")); }, "", ""},
      {"a dictation within", dettata.size(), [&] { detta(dettata); }, dettata, ""},
      {"a dictation beyond", 6, [&] { detta(dettata); }, "",
       "La dettatura non entra in questo campo: accoglie 64 KB in tutto e resta posto per 6 byte. L'ho lasciata "
       "negli appunti."},
  };
  for (const auto& s : strade) {
    SCOPED_TRACE(s.cosa);
    pillola.clear();
    promessa.reset();
    vista(w)->nuova();
    b.disegna(w);
    const std::string dopo(velanto::IncollaNeiCampi::kMassimo - s.resta, 'a');
    vista(w)->impostaTesto(QString::fromStdString(dopo));
    b.disegna(w);
    editor->forceActiveFocus();
    tastoQui(Qt::Key_Home, {}, Qt::ControlModifier);
    s.fai();
    const auto ora = editor->property("text").toString().toStdString();
    const bool selezione = std::string(s.cosa).find("selected") != std::string::npos;
    EXPECT_TRUE(ora == s.entrato + dopo.substr(selezione ? 1 : 0))
        << ora.size() << " bytes, starting «" << ora.substr(0, 12) << "»";
    auto* avviso = trova(w, "campo.avviso");
    EXPECT_EQ(mostrato(avviso), !s.detto.empty());
    if (!s.detto.empty() && avviso) {
      EXPECT_EQ(testo(w, "campo.avviso.testo").toStdString(), s.detto);
      // By the caret's line, under it or over it, inside the window.
      const auto c = editor->mapRectToScene(editor->property("cursorRectangle").toRectF());
      const auto a = avviso->mapRectToScene(QRectF(0, 0, avviso->width(), avviso->height()));
      EXPECT_TRUE(std::abs(a.top() - c.bottom()) <= 8 || std::abs(a.bottom() - c.top()) <= 8)
          << "the word at " << a.top() << ".." << a.bottom() << ", the caret at " << c.top() << ".." << c.bottom();
      EXPECT_TRUE(QRectF(0, 0, w->width(), w->height()).contains(a));
    }
    // The pill tells of a copy the field refused; a dictation's own word is delivery's.
    EXPECT_TRUE(pillola.empty());
    if (promessa) {
      EXPECT_EQ(promessa->rifiutata(), s.entrato.empty()) << "the receipt must follow the field";
      EXPECT_EQ(promessa->ritardiLetture().size(), s.entrato.empty() ? 0u : 1u);
    }
    // A deletion is never refused.
    const auto prima = editor->property("text").toString().size();
    tastoQui(Qt::Key_Delete, {});
    EXPECT_EQ(editor->property("text").toString().size(), prima - 1);
  }
  QGuiApplication::clipboard()->blockSignals(false);
}

// Typing on at a full note, or holding a key: the log says so once for the
// burst, and the next burst's line counts the keys refused in the one before.
TEST_F(Note, ABurstOfKeysAFullNoteRefusesIsLoggedOnce) {
  auto registro = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(registro);
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  velanto::IncollaNeiCampi filtro(&b.app, std::make_shared<nucleo::prova::LavagnaMemoria>());
  vista(w)->impostaTesto(QString::fromStdString(std::string(velanto::IncollaNeiCampi::kMassimo, 'a')));
  b.disegna(w);
  editor->forceActiveFocus();
  const auto righe = [&] {
    std::vector<std::string> r;
    for (const auto& l : registro->righe())
      if (l.messaggio.starts_with("campo: non scritto")) r.push_back(l.messaggio);
    return r;
  };
  const std::string riga =
      "campo: non scritto: Questo campo è pieno: accoglie 64 KB in tutto. Togli qualcosa per scrivere ancora.";
  // Keys 30 ms apart, as a held key repeats, for several seconds.
  for (int i = 0; i < 300; ++i) {
    tasto(w, Qt::Key_X, Qt::NoModifier, "x");
    b.amb.avanza(30ms);
  }
  b.disegna(w);
  EXPECT_EQ(righe(), std::vector<std::string>{riga});
  EXPECT_EQ(editor->property("length").toInt(), static_cast<int>(velanto::IncollaNeiCampi::kMassimo));
  b.amb.avanza(10s);
  tasto(w, Qt::Key_X, Qt::NoModifier, "x");
  b.disegna(w);
  EXPECT_EQ(righe(), (std::vector<std::string>{riga, riga + " (ripetuta altre 299 volte nella raffica precedente)"}));
  fondamenta::installaDestinazioneRegistro(prima);
  QGuiApplication::clipboard()->blockSignals(false);
}

// A note between the bound of the other fields (32 KB) and its own opens to be
// edited, and takes keys and a paste up to its own bound.
TEST_F(Note, ANoteBetweenThirtyTwoAndSixtyFourKilobytesOpensEditable) {
  const std::string media(48 * 1024, 'm');
  b.salvaNota(nota(1, media));
  auto* w = apri();
  auto* editor = trova(w, "scratchpad.editor");
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isEnabled());
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.soloLettura")));
  EXPECT_EQ(vista(w)->testo().toStdString(), media);
  auto lavagna = std::make_shared<nucleo::prova::LavagnaMemoria>();
  velanto::IncollaNeiCampi filtro(&b.app, lavagna);
  digita(b, w, "scratchpad.editor", "xy");
  lavagna->copiaUtente({{"UTF8_STRING", std::string(16 * 1024 - 2, 'p')}});
  tasto(w, Qt::Key_V, Qt::ControlModifier);
  b.disegna(w);
  EXPECT_EQ(editor->property("text").toString().size(), 64 * 1024);
  EXPECT_FALSE(mostrato(trova(w, "campo.avviso")));
  b.amb.avanza(1s);
  b.disegna(w);
  EXPECT_EQ(salvati().front().size(), 64u * 1024);
  QGuiApplication::clipboard()->blockSignals(false);
}

// The words on a note kept past the bound wrap above the editor, beside their
// buttons, whichever size the window has when the notes come, with no layout
// of the window waiting on the editor's own width.
TEST_F(Note, TheWordsOnANoteKeptPastTheBoundWrapAboveTheEditorWhateverTheWindowsSize) {
  std::string lunga;
  for (int i = 1; lunga.size() < 66000; ++i) {
    auto riga = "Riga " + std::to_string(i) + " di una nota lunga, scritta prima del limite.";
    riga.resize(79, '.');
    lunga += riga + "\n";
  }
  b.salvaNota(nota(1, "Piccola"));
  b.amb.avanza(1min);
  b.salvaNota(nota(2, lunga));
  static std::vector<std::string> avvisi;
  avvisi.clear();
  const auto prima = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    avvisi.push_back(m.toStdString());
  });
  for (const QSize dimensione : {QSize(820, 560), QSize(720, 460), QSize(1200, 800)}) {
    SCOPED_TRACE(std::to_string(dimensione.width()));
    auto* w = b.finestre->apri("scratchpad");
    ASSERT_TRUE(w);
    // Sized (as a window manager places it) before the notes come.
    w->resize(dimensione);
    b.disegna(w);
    auto* parole = trova(w, "scratchpad.soloLettura.testo");
    auto* copia = trova(w, "scratchpad.copiaNota");
    auto* editor = trova(w, "scratchpad.editor");
    ASSERT_TRUE(mostrato(parole) && mostrato(copia) && editor) << descrivi(parole) << " | " << descrivi(copia);
    const auto r = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    EXPECT_LE(r(parole).right(), r(copia).left()) << descrivi(parole) << " | " << descrivi(copia);
    EXPECT_LE(r(copia).right(), w->width());
    EXPECT_GT(r(parole).height(), 20) << "one line";
    // The editor's view begins under the words.
    QQuickItem* vista = editor->parentItem();
    while (vista && !vista->inherits("QQuickFlickable")) vista = vista->parentItem();
    ASSERT_TRUE(vista);
    EXPECT_GE(r(vista).top(), r(trova(w, "scratchpad.soloLettura")).bottom() - 0.5);
    clic(b, w, "scratchpad.copiaNota");
    b.finestre->chiudi("scratchpad");
    b.disegna(nullptr);
  }
  qInstallMessageHandler(prima);
  for (const auto& a : avvisi) EXPECT_EQ(a.find("Binding loop"), std::string::npos) << a;
  EXPECT_EQ(b.copiati.size(), 3u);
  QGuiApplication::clipboard()->blockSignals(false);
}

TEST_F(Note, HubPageShowsTheTwentyNewestAndOpensTheWindow) {
  auto* w = b.apri("hub");
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  EXPECT_TRUE(mostrato(trova(w, "scratchpadHub.nessuna")));
  EXPECT_EQ(testo(w, "scratchpadHub.nessuna"), "Nessuna nota.");
  for (int i = 0; i < 25; ++i) {
    b.salvaNota(nota(i + 1, "Nota " + std::to_string(i) + "\nseconda riga"));
    b.amb.avanza(1min);
  }
  b.hub->impostaSezione("home");
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  EXPECT_FALSE(mostrato(trova(w, "scratchpadHub.nessuna")));
  EXPECT_TRUE(trova(w, "scratchpadHub.nota.19"));
  EXPECT_FALSE(trova(w, "scratchpadHub.nota.20"));
  EXPECT_NE(trova(w, "scratchpadHub.nota.0"), nullptr);
  clic(b, w, "scratchpadHub.nuova");
  auto* s = b.finestre->finestra("scratchpad");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vista(s)->testo(), "Nota 24\nseconda riga");
}

TEST_F(Note, ANoteRestoredFromTheTrashSurvivesTheWindowsNextSave) {
  b.creaCestino();
  b.salvaNota(nota(1, "Latte e pane"));
  b.amb.avanza(1min);
  b.salvaNota(nota(2, "Chiamare Anna"));
  auto* w = apri();
  ASSERT_EQ(vista(w)->scelta(), qid(2));
  QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier,
                    trova(w, "scratchpad.nota.1")->mapToScene(QPointF(20, 10)).toPoint());
  b.disegna(w);
  clic(b, w, "scratchpad.togli.1");
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Chiamare Anna"}));
  ASSERT_EQ(b.cestino->elenco().size(), 1u);
  EXPECT_EQ(b.cestino->elenco()[0].tipo, velanto::CestinoApp::Tipo::nota);
  EXPECT_EQ(b.cestino->elenco()[0].titolo, "Latte e pane");
  EXPECT_EQ(vista(w)->note().size(), 1u);

  b.attendi(b.cestino->ripristina(b.cestino->elenco()[0]));
  EXPECT_FALSE(b.cestino->errore()) << *b.cestino->errore();
  EXPECT_TRUE(b.cestino->elenco().empty());
  // The open window follows the store: the restored note is listed at once, on
  // top, and the editor stays on the note it showed.
  b.disegna(w);
  ASSERT_EQ(vista(w)->note().size(), 2u);
  EXPECT_EQ(testo(w, "scratchpad.titolo.0"), "Latte e pane");
  EXPECT_EQ(testo(w, "scratchpad.titolo.1"), "Chiamare Anna");
  EXPECT_EQ(vista(w)->scelta(), qid(2));
  // The window, still open, saves the other note: the restored one stays.
  digita(b, w, "scratchpad.editor", "!");
  b.amb.avanza(500ms);
  auto dopo = salvati();
  std::sort(dopo.begin(), dopo.end());
  EXPECT_EQ(dopo, (std::vector<std::string>{"Chiamare Anna!", "Latte e pane"}));
  // And the restored one is edited like any other.
  clic(b, w, "scratchpad.nota.0");
  EXPECT_EQ(vista(w)->testo(), "Latte e pane");
  digita(b, w, "scratchpad.editor", " fresco");
  b.amb.avanza(500ms);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Latte e pane fresco", "Chiamare Anna!"}));
  EXPECT_EQ(vista(w)->note().size(), 2u);
  b.finestre->chiudi("scratchpad");
  b.disegna(nullptr);
  auto* di = apri();
  EXPECT_EQ(vista(di)->note().size(), 2u);
}

// Changes made elsewhere while the window is open (the hub's page, the trash):
// a note stored comes on top, a note removed goes (the one in the editor too,
// the editor moving on), a new one whose first save is still waiting stays; the
// rest keep their place.
TEST_F(Note, TheOpenWindowFollowsTheStore) {
  dueNote("Chiamare Anna", "Latte e pane");
  auto* w = apri();
  ASSERT_EQ(vista(w)->scelta(), qid(2));
  const auto titoli = [&] {
    std::vector<std::string> r;
    for (const auto& n : vista(w)->note()) r.push_back(n.titolo());
    return r;
  };
  b.salvaNota(nota(3, "Prenotare il treno"));
  b.disegna(w);
  EXPECT_EQ(titoli(), (std::vector<std::string>{"Prenotare il treno", "Latte e pane", "Chiamare Anna"}));
  b.attendi(b.note->togli(idNota(1)));
  b.disegna(w);
  EXPECT_EQ(titoli(), (std::vector<std::string>{"Prenotare il treno", "Latte e pane"}));
  // The note in the editor goes too: the editor shows the next one.
  b.attendi(b.note->togli(idNota(2)));
  b.disegna(w);
  EXPECT_EQ(titoli(), (std::vector<std::string>{"Prenotare il treno"}));
  EXPECT_EQ(vista(w)->scelta(), qid(3));
  EXPECT_EQ(vista(w)->testo(), "Prenotare il treno");
  // A new note typed into, then left within the pause: listed before and after its save.
  vista(w)->nuova();
  b.disegna(w);
  digita(b, w, "scratchpad.editor", "Idea");
  clic(b, w, "scratchpad.nota.1");
  b.salvaNota(nota(4, "Altro"));
  b.disegna(w);
  EXPECT_EQ(titoli(), (std::vector<std::string>{"Altro", "Idea", "Prenotare il treno"}));
  b.amb.avanza(500ms);
  b.disegna(w);
  EXPECT_EQ(titoli(), (std::vector<std::string>{"Altro", "Idea", "Prenotare il treno"}));
  EXPECT_THAT(salvati(), ::testing::UnorderedElementsAre("Altro", "Idea", "Prenotare il treno"));
}

TEST_F(Note, RemovingANoteCancelsItsPendingSaveEvenWhenAnotherIsShown) {
  b.salvaNota(nota(1, "Prima"));
  b.amb.avanza(1min);
  b.salvaNota(nota(2, "Seconda"));
  auto* w = apri();
  digita(b, w, "scratchpad.editor", " bis");
  clic(b, w, "scratchpad.nota.1");
  EXPECT_EQ(vista(w)->testo(), "Prima");
  vista(w)->togli(qid(2));
  b.amb.avanza(1s);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Prima"}));
  ASSERT_EQ(b.nelCestino.size(), 1u);
  EXPECT_EQ(b.nelCestino[0].testo, "Seconda bis");  // as listed, the window's edit included
}

// The note in the editor goes to the trash: the editor moves to the next note,
// or to a new one when none is left, and what is typed next is saved there; the
// removed note never comes back through it.
TEST_F(Note, RemovingTheNoteInTheEditorMovesTheEditorToANoteThatIsKept) {
  dueNote("Chiamare Anna", "Latte e pane");
  auto* w = apri();
  ASSERT_EQ(vista(w)->scelta(), qid(2));
  struct Passo {
    QString tolta;
    std::string nelCestino, editor, salvate;
  };
  for (const auto& p : {Passo{qid(2), "Latte e pane bis", "Chiamare Anna", "Chiamare Anna bis"},
                        Passo{qid(1), "Chiamare Anna bis bis", "", " bis"}}) {
    SCOPED_TRACE(p.nelCestino);
    ASSERT_EQ(vista(w)->scelta(), p.tolta);
    digita(b, w, "scratchpad.editor", " bis");
    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier,
                      trova(w, "scratchpad.nota.0")->mapToScene(QPointF(20, 10)).toPoint());
    b.disegna(w);
    clic(b, w, "scratchpad.togli.0");
    b.disegna(w);
    ASSERT_FALSE(b.nelCestino.empty());
    EXPECT_EQ(b.nelCestino.back().testo, p.nelCestino);
    EXPECT_NE(vista(w)->scelta(), p.tolta);
    EXPECT_EQ(vista(w)->testo().toStdString(), p.editor);
    digita(b, w, "scratchpad.editor", " bis");
    b.amb.avanza(1s);
    b.disegna(w);
    EXPECT_EQ(salvati(), std::vector<std::string>{p.salvate});
    ASSERT_EQ(vista(w)->note().size(), 1u);
    EXPECT_EQ(QString::fromStdString(vista(w)->note()[0].id.testo()), vista(w)->scelta());
    EXPECT_EQ(vista(w)->note()[0].testo, p.salvate);
    EXPECT_EQ(testo(w, "scratchpad.titolo.0"), QString::fromStdString(p.salvate).trimmed());
  }
}

// The hub's page puts into the trash the note open in the window, an edit of it
// still waiting: the window lets it go (the editor moves to the next note, or to
// a new one when none is left), the waiting edit is dropped, and what is typed
// next, or written at quit, never stores it again beside its copy in the trash.
TEST_F(Note, ANoteTrashedFromTheHubWhileInTheEditorIsLetGoAndNotStoredAgain) {
  b.creaCestino();
  dueNote("Chiamare Anna", "Latte e pane");
  auto* w = apri();
  auto* hub = b.apri("hub");
  b.hub->impostaSezione("scratchpad");
  // The keys go to the window the user is in.
  const auto attiva = [&](QQuickWindow* f) {
    f->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    b.disegna(f);
  };
  struct Passo {
    QString tolta;
    std::string nelCestino, editor, salvate;
  };
  for (const auto& p : {Passo{qid(2), "Latte e pane", "Chiamare Anna", "Chiamare Anna bis"},
                        Passo{qid(1), "Chiamare Anna bis", "", " ter"}}) {
    SCOPED_TRACE(p.nelCestino);
    attiva(w);
    ASSERT_EQ(vista(w)->scelta(), p.tolta);
    digita(b, w, "scratchpad.editor", "!");  // waiting for the pause
    ASSERT_TRUE(vista(w)->testo().endsWith("!"));
    b.disegna(hub);
    auto* scheda = trova(hub, "scratchpadHub.nota.0");
    ASSERT_TRUE(scheda);
    QTest::mouseClick(hub, Qt::RightButton, Qt::NoModifier, scheda->mapToScene(QPointF(30, 15)).toPoint());
    b.disegna(hub);
    clic(b, hub, "scratchpadHub.togli.0");
    attiva(w);
    ASSERT_FALSE(b.cestino->elenco().empty());
    EXPECT_EQ(b.nelCestino.back().testo, p.nelCestino);
    EXPECT_NE(vista(w)->scelta(), p.tolta);
    EXPECT_EQ(vista(w)->testo().toStdString(), p.editor);
    EXPECT_TRUE(std::none_of(vista(w)->note().begin(), vista(w)->note().end(),
                             [&](const auto& n) { return QString::fromStdString(n.id.testo()) == p.tolta; }));
    b.amb.avanza(1s);
    b.attendi(b.note->scriviInSospeso());
    EXPECT_EQ(salvati(), p.editor.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.editor});
    digita(b, w, "scratchpad.editor", p.editor.empty() ? " ter" : " bis");
    b.amb.avanza(1s);
    b.attendi(b.note->scriviInSospeso());
    b.disegna(w);
    EXPECT_EQ(salvati(), std::vector<std::string>{p.salvate});
  }
  EXPECT_EQ(b.cestino->elenco().size(), 2u);
}

TEST_F(Note, HubPagePutsANoteIntoTheTrashAndShowsItBackOnceRestored) {
  b.creaCestino();
  b.salvaNota(nota(1, "Latte e pane"));
  b.amb.avanza(1min);
  b.salvaNota(nota(2, "Chiamare Anna"));
  auto* w = b.apri("hub");
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  ASSERT_TRUE(mostrato(trova(w, "scratchpadHub.nota.1")));
  auto* scheda = trova(w, "scratchpadHub.nota.1");
  QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, scheda->mapToScene(QPointF(30, 15)).toPoint());
  b.disegna(w);
  clic(b, w, "scratchpadHub.togli.1");
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Chiamare Anna"}));
  ASSERT_EQ(b.cestino->elenco().size(), 1u);
  EXPECT_EQ(b.cestino->elenco()[0].titolo, "Latte e pane");
  EXPECT_FALSE(trova(w, "scratchpadHub.nota.1"));
  EXPECT_EQ(b.finestre->finestra("scratchpad"), nullptr);  // a right click opens nothing

  b.attendi(b.cestino->ripristina(b.cestino->elenco()[0]));
  b.hub->impostaSezione("home");
  b.hub->impostaSezione("scratchpad");
  b.disegna(w);
  EXPECT_TRUE(trova(w, "scratchpadHub.nota.1"));
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Chiamare Anna", "Latte e pane"}));
}

TEST_F(Note, WithoutATrashNothingIsRemoved) {
  b.salvaNota(nota(1, "Resta"));
  velanto::VistaScratchpadHub pagina(b.note, nullptr, nullptr);
  pagina.carica();
  b.disegna(nullptr);
  ASSERT_EQ(pagina.recenti().size(), 1);
  EXPECT_FALSE(pagina.puoTogliere());
  pagina.togli(qid(1));
  b.disegna(nullptr);
  EXPECT_EQ(salvati(), (std::vector<std::string>{"Resta"}));
}

}  // namespace

// The notes' file on a disk of its own, which the test fills up.
struct NoteSuDiscoPieno : ::testing::Test {
  prova_basi::DiscoPiccolo disco;
  Banco b{"offscreen", disco / "scratchpad.json"};
  void SetUp() override {
    if (!disco.montato()) GTEST_SKIP() << disco.perche();
  }
  std::vector<std::string> salvati() {
    std::vector<std::string> r;
    for (const auto& n : nucleo::Taccuino::decodifica(fondamenta::FileAtomico::leggi(b.note->file())))
      r.push_back(n.testo);
    return r;
  }
};

TEST_F(NoteSuDiscoPieno, TypingOnAFullDiskSaysTheNoteIsNotSavedAndItIsSavedOnceThereIsRoom) {
  b.salvaNota(nota(1, "Latte"));
  auto* w = b.apri("scratchpad");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.nonSalvata")));
  disco.riempi();
  digita(b, w, "scratchpad.editor", " e pane");
  b.amb.avanza(500ms);
  b.disegna(w);
  ASSERT_TRUE(mostrato(trova(w, "scratchpad.nonSalvata")));
  const auto detto = testo(w, "scratchpad.nonSalvata");
  EXPECT_TRUE(detto.startsWith("Note non salvate: ")) << detto.toStdString();
  EXPECT_TRUE(detto.contains("spazio su disco esaurito")) << detto.toStdString();
  EXPECT_EQ(salvati(), std::vector<std::string>{"Latte"});
  // Closed and opened again while the disk is still full: still said.
  b.finestre->chiudi("scratchpad");
  b.disegna(nullptr);
  b.amb.avanza(nucleo::Taccuino::kRiprova);
  w = b.apri("scratchpad");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(mostrato(trova(w, "scratchpad.nonSalvata")));
  EXPECT_EQ(salvati(), std::vector<std::string>{"Latte"});
  disco.libera();
  b.amb.avanza(nucleo::Taccuino::kRiprova);
  b.disegna(w);
  EXPECT_EQ(salvati(), std::vector<std::string>{"Latte e pane"});
  EXPECT_FALSE(mostrato(trova(w, "scratchpad.nonSalvata")));
}

// A notes file that does not read at launch (damaged): the window says so and
// that the file stays as it is; once a note is written, where it was set aside.
struct NoteSuFileRovinato : ::testing::Test {
  std::filesystem::path dir = [] {
    auto d = std::filesystem::path(::testing::TempDir()) / ("note-rovinate-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    fondamenta::FileAtomico::scrivi(d / "scratchpad.json", "[{\"testo\": \"importante\"");
    return d;
  }();
  Banco b{"offscreen", dir / "scratchpad.json"};
  ~NoteSuFileRovinato() override { std::filesystem::remove_all(dir); }
};

TEST_F(NoteSuFileRovinato, TheWindowSaysTheFileDidNotReadAndWhereItWasSetAside) {
  auto* w = b.apri("scratchpad");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(mostrato(trova(w, "scratchpad.nonLetto")));
  EXPECT_EQ(testo(w, "scratchpad.nonLetto").toStdString(),
            "Le note salvate non si leggono: Il testo JSON non è valido (posizione 24). Il file resta com'è finché "
            "non scrivi una nota: allora lo metto da parte e le note nuove vanno in un file nuovo.");
  digita(b, w, "scratchpad.editor", "Nuova");
  b.amb.avanza(1s);
  b.disegna(w);
  std::string daParte;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("scratchpad.json.corrotto-")) daParte = e.path().filename().string();
  ASSERT_FALSE(daParte.empty());
  EXPECT_EQ(fondamenta::FileAtomico::leggi(dir / daParte), "[{\"testo\": \"importante\"");
  EXPECT_EQ(testo(w, "scratchpad.nonLetto").toStdString(),
            "Le note salvate non si leggevano: Il testo JSON non è valido (posizione 24). Il file è stato messo da "
            "parte come «" + daParte + "»: le note nuove vanno in un file nuovo.");
}

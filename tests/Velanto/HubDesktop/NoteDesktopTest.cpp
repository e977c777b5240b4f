// The quick-notes window on the harness's X server, typed into through it: where
// the caret is when the window opens on a note, the keyboard after the toolbar's
// new note, and a quit asked for right after typing, on a disk with room and on a
// full one (the question, kept as a picture under artefatti/hub).
#include "Fondamenta/FileAtomico.hpp"
#include "Harness.hpp"
#include "Velanto/BancoHub.hpp"
#include "Velanto/ComandoProva.hpp"
#include "Velanto/Hub/UscitaNote.hpp"
#include "Velanto/Hub/VistaScratchpad.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"

using namespace banco_hub;
using namespace std::chrono_literals;

namespace {

struct NoteDesktop : ::testing::Test {
  void SetUp() override { VELANTO_SOLO_NEL_HARNESS(); }
  // Declared first: the notes' disk outlives the bench over it.
  std::unique_ptr<prova_basi::DiscoPiccolo> disco;
  std::unique_ptr<Banco> b;

  void nota(const std::string& testo) {
    const auto t = fondamenta::orologioParete().adesso();
    b->salvaNota({fondamenta::Uuid::casuale(), testo, t, t});
  }
  // The window as Ctrl+Alt+N and the hub's page open it, once it is the active
  // one and shows the text it opens on.
  QQuickWindow* apriNote(const QString& mostra) {
    auto* s = b->finestre->apri("scratchpad");
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    EXPECT_TRUE(attendi([&] {
      b->disegna(nullptr);
      return s->isExposed() && QGuiApplication::focusWindow() == s && testo(s, "scratchpad.editor") == mostra;
    })) << "the notes window did not become the active one on «" << mostra.toStdString() << "»: «"
        << testo(s, "scratchpad.editor").toStdString() << "»";
    return s;
  }
  // Typed as another program would, through the X server, until the editor shows `atteso`.
  void scrivi(QQuickWindow* s, const std::string& t, const QString& atteso) {
    ASSERT_TRUE(prova_comando::esegui({"xdotool", "type", "--delay", "20", t}));
    EXPECT_TRUE(attendi([&] {
      b->disegna(nullptr);
      return testo(s, "scratchpad.editor") == atteso;
    })) << "«" << testo(s, "scratchpad.editor").toStdString() << "» in place of «" << atteso.toStdString() << "»";
  }
  velanto::VistaScratchpad* vista(QQuickWindow* s) {
    return qobject_cast<velanto::VistaScratchpad*>(s->property("vista").value<QObject*>());
  }
  std::vector<std::string> nelFile() {
    std::vector<std::string> r;
    if (!std::filesystem::exists(b->note->file())) return r;
    for (const auto& n : nucleo::Taccuino::decodifica(fondamenta::FileAtomico::leggi(b->note->file())))
      r.push_back(n.testo);
    return r;
  }
  // A click that ends the question: its window goes, so nothing is drawn after.
  void rispondi(QQuickWindow* d, const QString& nome) {
    auto* i = trova(d, nome);
    ASSERT_TRUE(mostrato(i)) << nome.toStdString();
    QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
  }
  void fotoNote(QQuickWindow* w, const std::string& nome) {
    std::filesystem::path d = VELANTO_ARTEFATTI;
    std::filesystem::create_directories(d);
    ASSERT_TRUE(w->grabWindow().save(QString::fromStdString((d / (nome + ".png")).string()))) << nome;
  }
};

// Opened on the most recently changed note: what is typed at once goes after its
// text, never glued in front of it.
TEST_F(NoteDesktop, TypingAtOnceGoesAfterTheTextOfTheNoteTheWindowOpensOn) {
  b = std::make_unique<Banco>("xcb");
  nota("Prima nota scritta");
  auto* s = apriNote("Prima nota scritta");
  ASSERT_NE(s, nullptr);
  scrivi(s, " e poi", "Prima nota scritta e poi");
  // Switching to another note and back puts the caret after its text too.
  vista(s)->nuova();
  b->disegna(s);
  auto* editor = trova(s, "scratchpad.editor");
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->hasActiveFocus());
  scrivi(s, "Seconda", "Seconda");
  clic(*b, s, "scratchpad.nota.1");
  ASSERT_EQ(testo(s, "scratchpad.editor"), "Prima nota scritta e poi");
  editor->forceActiveFocus();
  scrivi(s, "!", "Prima nota scritta e poi!");
}

// "Nuova nota" in the toolbar while the keyboard is in the search field: the new
// note's editor takes it, so what is typed next is the new note.
TEST_F(NoteDesktop, TheToolbarsNewNoteGivesTheKeyboardToTheEditor) {
  b = std::make_unique<Banco>("xcb");
  nota("Lista della spesa");
  auto* s = apriNote("Lista della spesa");
  ASSERT_NE(s, nullptr);
  clic(*b, s, "scratchpad.cerca.testo");
  auto* editor = trova(s, "scratchpad.editor");
  ASSERT_TRUE(editor);
  ASSERT_FALSE(editor->hasActiveFocus());
  clic(*b, s, "scratchpad.nuova");
  EXPECT_TRUE(editor->hasActiveFocus());
  scrivi(s, "Latte e pane", "Latte e pane");
  EXPECT_EQ(vista(s)->cerca(), "");
  ASSERT_EQ(vista(s)->note().size(), 2u);
  EXPECT_EQ(vista(s)->note()[0].testo, "Latte e pane");
  EXPECT_EQ(vista(s)->note()[1].testo, "Lista della spesa");
}

// A quit asked for less than the autosave's pause after the last key (the virtual
// clock does not move, so the delayed save never runs): the quit writes the note
// and asks nothing. On a full disk it asks first: copy the note, stay open, quit
// anyway; a signal meanwhile answers quit anyway. What is kept stays in memory.
TEST_F(NoteDesktop, AQuitRightAfterTypingWritesTheNoteAndOnAFullDiskAsksFirst) {
  disco = std::make_unique<prova_basi::DiscoPiccolo>();
  if (!disco->montato()) GTEST_SKIP() << disco->perche();
  b = std::make_unique<Banco>("xcb", *disco / "scratchpad.json");
  auto* s = apriNote("");
  ASSERT_NE(s, nullptr);
  scrivi(s, "Latte", "Latte");
  const auto esci = [&] {
    return fondamenta::avvia(b->amb.principale(),
                             [this] { return velanto::note::restaPerLeNote(*b->finestre, b->note); });
  };
  auto prima = esci();
  b->disegna(nullptr);
  ASSERT_TRUE(prima.finito());
  EXPECT_FALSE(b->amb.completa(prima));
  EXPECT_EQ(nelFile(), std::vector<std::string>{"Latte"});
  EXPECT_EQ(b->finestre->finestra(velanto::note::kFinestraUscita), nullptr);

  disco->riempi();
  scrivi(s, " e pane", "Latte e pane");
  const auto domanda = [&] {
    QQuickWindow* d = nullptr;
    EXPECT_TRUE(attendi([&] {
      b->disegna(nullptr);
      d = b->finestre->finestra(velanto::note::kFinestraUscita);
      return d && d->isExposed() && mostrato(trova(d, "noteNonSalvate.resta"));
    })) << "no question";
    return d;
  };
  const auto chiusa = [&] {
    return attendi([&] {
      b->disegna(nullptr);
      return !b->finestre->finestra(velanto::note::kFinestraUscita);
    });
  };
  struct Caso {
    const char* nome;
    std::function<void(QQuickWindow*)> risposta;
    bool resta;
  };
  const Caso casi[] = {
      {"copia poi resta aperta",
       [&](QQuickWindow* d) {
         EXPECT_EQ(testo(d, "noteNonSalvate.titolo"), "Non riesco a salvare la nota");
         EXPECT_TRUE(testo(d, "noteNonSalvate.motivo").contains("spazio su disco esaurito"))
             << testo(d, "noteNonSalvate.motivo").toStdString();
         EXPECT_EQ(testo(d, "noteNonSalvate.copia"), "Copia la nota");
         EXPECT_EQ(testo(d, "noteNonSalvate.esci"), "Esci comunque");
         EXPECT_FALSE(mostrato(trova(d, "noteNonSalvate.copiata")));
         clic(*b, d, "noteNonSalvate.copia");
         EXPECT_EQ(b->copiati, std::vector<std::string>{"Latte e pane"});
         EXPECT_TRUE(mostrato(trova(d, "noteNonSalvate.copiata")));
         fotoNote(d, "note-non-salvate");
         rispondi(d, "noteNonSalvate.resta");
       },
       true},
      {"esci comunque", [&](QQuickWindow* d) { rispondi(d, "noteNonSalvate.esci"); }, false},
      {"chiusa dalla sua barra", [&](QQuickWindow* d) { d->close(); }, true},
      {"un segnale", [&](QQuickWindow*) { velanto::note::esciComunque(*b->finestre); }, false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto m = esci();
    auto* d = domanda();
    ASSERT_NE(d, nullptr);
    c.risposta(d);
    ASSERT_TRUE(chiusa());
    ASSERT_TRUE(m.finito());
    EXPECT_EQ(b->amb.completa(m), c.resta);
    EXPECT_EQ(nelFile(), std::vector<std::string>{"Latte"});
  }
  // Room again: the next quit asks nothing and writes the note.
  disco->libera();
  auto dopo = esci();
  b->disegna(nullptr);
  EXPECT_FALSE(b->amb.completa(dopo));
  EXPECT_EQ(nelFile(), std::vector<std::string>{"Latte e pane"});
  b.reset();
}

}  // namespace

// The recorder panel offscreen over a recording source: the window and its
// life, the column's texts, symbols and wiring per state, the live pane's rows,
// and the note and speaker-naming flows.
#include <QSignalSpy>

#include "Banco.hpp"
#include "Velanto/Riunioni/PannelloRegistratore.hpp"

using namespace banco_riunioni;
using velanto::PannelloRegistratore;

namespace {

// Builds a panel over a FonteProva that already holds the sample meeting. The panel has no window
// until a test calls costruisci() or mostra(), so SetUp can fill the source without calling
// cambia().
struct VistaRegistratore : ::testing::Test {
  void SetUp() override {
    motore();
    avvisi().clear();
    fonte->riunione = riunioneProva();
  }
  void TearDown() override {
    pannello.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(avvisi().empty()) << avvisi().front();
  }
  QQuickWindow* w() { return pannello->finestra(); }
  QQuickItem* voce(const char* nome) { return trova(w(), QString::fromUtf8(nome)); }
  // A missing button gives an empty string, so the comparison fails with a readable message and no
  // null pointer is followed.
  std::string simbolo(const char* bottone) {
    auto* b = voce(bottone);
    return b ? b->property("simbolo").toString().toStdString() : "";
  }
  std::string aiuto(const char* bottone) {
    auto* b = voce(bottone);
    return b ? b->property("aiuto").toString().toStdString() : "";
  }
  // The argument of mostra() says whether the panel starts hidden. The painting lays the items
  // out, which clicks need in order to hit their centres.
  void costruisci() {
    pannello->mostra(false);
    ASSERT_TRUE(w());
    disegna(w());
  }
  // The key is sent to the window, which passes it to the item with the focus; a test that types
  // has to wait for that focus first.
  void tasto(Qt::Key k) {
    QTest::keyClick(w(), k);
    QCoreApplication::processEvents();
  }

  // The order of these members matters: pannello is built from fonte and difetti, so both must be
  // declared before it, and they are destroyed after it.
  std::shared_ptr<FonteProva> fonte = std::make_shared<FonteProva>();
  fondamenta::DifettiMemoria difetti;
  std::unique_ptr<PannelloRegistratore> pannello = std::make_unique<PannelloRegistratore>(motore(), fonte, difetti);
};

}  // namespace

TEST_F(VistaRegistratore, AFramelessToolPanelOnTopThatNeverTakesFocusAndStartsNarrow) {
  costruisci();
  const auto f = w()->flags();
  for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
    EXPECT_TRUE(f.testFlag(flag)) << flag;
  EXPECT_TRUE(w()->isVisible());
  EXPECT_EQ(w()->width(), 64);
  EXPECT_FALSE(pannello->aperto());
  // A second build while one exists changes nothing.
  auto* prima = w();
  // A repeated mostra() has to keep the window, or items and positions a caller already knows
  // would be lost.
  pannello->mostra(false);
  EXPECT_EQ(w(), prima);
}

TEST_F(VistaRegistratore, BuiltHiddenStaysHiddenUntilPutBackAndARebuildStartsClosedAtTheCorner) {
  // Hidden from the start: the window exists but is not visible, and cornice() gives nothing until
  // rimetti() shows it.
  pannello->mostra(true);
  ASSERT_TRUE(w());
  EXPECT_FALSE(w()->isVisible());
  EXPECT_FALSE(pannello->cornice());
  pannello->rimetti();
  EXPECT_TRUE(w()->isVisible());
  ASSERT_TRUE(pannello->cornice());
  // Opened, moved by the user (a mouse-up remembers the corner), then dropped.
  pannello->mostraFrasi(true);
  EXPECT_EQ(w()->width(), 360);
  // What is remembered is the right edge, not x: 300 + 360 = 660. The rebuilt panel is 64 wide and
  // so must start at 596.
  w()->setPosition(300, 200);
  // Stands for the mouse-up after a drag; setPosition() alone is not the user's move.
  pannello->lasciato();
  pannello->chiudi();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w());
  pannello->mostra(false);
  ASSERT_TRUE(w());
  EXPECT_EQ(w()->width(), 64);
  EXPECT_FALSE(pannello->aperto());
  // The new narrow panel's top-right corner is where the wide one's was.
  EXPECT_EQ(w()->x() + w()->width(), 300 + 360);
  EXPECT_EQ(w()->y(), 200);
}

TEST_F(VistaRegistratore, RecordingAndPausedShowTheirTimeSymbolsAndHeader) {
  struct Caso {
    bool pausa;
    const char* simbolo;
    const char* aiuto;
    const char* intestazione;
  } casi[] = {{false, "pause.fill", "Metti in pausa la registrazione", "Dal vivo"},
              {true, "play.fill", "Riprendi la registrazione", "In pausa"}};
  costruisci();
  // The header is part of the pane, so the pane is opened before its text is read.
  pannello->mostraFrasi(true);
  for (const auto& c : casi) {
    fonte->pausa = c.pausa;
    // 3661.5 seconds are one hour, one minute and 1.5 seconds; the half is cut off, giving
    // "1:01:01".
    fonte->secondi = 3661.5;
    fonte->cambia();
    disegna(w());
    EXPECT_EQ(testo(voce("registratore.tempo")), "1:01:01");
    EXPECT_EQ(simbolo("registratore.pausa"), c.simbolo);
    EXPECT_EQ(aiuto("registratore.pausa"), c.aiuto);
    EXPECT_EQ(testo(voce("frasi.intestazione")).toStdString(), c.intestazione);
    // Paused meters draw their resting bars.
    const auto barre = pannello->barre(0, 22, 54);
    ASSERT_EQ(barre.size(), 9);
    if (c.pausa) {
      for (const auto& b : barre) EXPECT_EQ(b.toMap()["w"].toDouble(), 3.0);
    }
  }
}

TEST_F(VistaRegistratore, ColumnButtonsCallTheController) {
  // Pairs each button with the one command it must send. The source only records, so a click
  // leaves its state as it was and the rows don't influence each other, not even the closing one.
  struct Caso {
    const char* bottone;
    const char* chiamata;
  } casi[] = {{"registratore.pausa", "alternaPausa"},
              {"registratore.traduzione", "apriTraduzioneInCorso"},
              {"registratore.schermo", "alternaSchermo"},
              {"registratore.ferma", "ferma"},
              {"registratore.chiudi", "riquadroChiuso 1"}};
  costruisci();
  for (const auto& c : casi) {
    // Cleared before each click, so the comparison proves that this button sent exactly one
    // command.
    fonte->chiamate.clear();
    clic(w(), c.bottone);
    EXPECT_EQ(fonte->chiamate, std::vector<std::string>{c.chiamata}) << c.bottone;
  }
  EXPECT_EQ(aiuto("registratore.traduzione"), "Traduzione dal vivo");
}

TEST_F(VistaRegistratore, TheScreenButtonFollowsTheScreenRecording) {
  costruisci();
  EXPECT_EQ(simbolo("registratore.schermo"), "rectangle.dashed.badge.record");
  EXPECT_EQ(aiuto("registratore.schermo"), "Registra anche lo schermo");
  fonte->schermo = true;
  // Without this call the button would keep its old look, since the view learns of a changed field
  // only through the callback.
  fonte->cambia();
  EXPECT_EQ(simbolo("registratore.schermo"), "rectangle.inset.filled.badge.record");
  EXPECT_EQ(aiuto("registratore.schermo"), "Smetti di registrare lo schermo");
  EXPECT_EQ(voce("registratore.schermo")->property("tinta").value<QColor>(), QColor(255, 107, 74));
}

TEST_F(VistaRegistratore, TheStopButtonsSecondaryClickOffersTranscribeOrDiscard) {
  costruisci();
  clic(w(), "registratore.ferma", Qt::RightButton);
  // Looked up as a plain QObject because trova() returns only visual items, and a menu need not be
  // one.
  auto* menu = w()->findChild<QObject*>("registratore.menuFerma");
  ASSERT_TRUE(menu);
  // The menu opens over several passes of the event loop; its entries are clicked only once it
  // reports itself open.
  ASSERT_TRUE(prova_app::attendi([&] { return menu->property("opened").toBool(); }));
  EXPECT_EQ(testo(voce("registratore.fermaETrascrivi")), "Ferma e trascrivi");
  EXPECT_EQ(testo(voce("registratore.fermaEScarta")), "Ferma e scarta…");
  // Drops anything the right click may have recorded, so only the menu entry's command is
  // compared.
  fonte->chiamate.clear();
  clic(w(), "registratore.fermaEScarta");
  EXPECT_EQ(fonte->chiamate, std::vector<std::string>{"scartaRegistrazione"});
}

TEST_F(VistaRegistratore, ThePaneToggleWidensAndNarrows) {
  costruisci();
  EXPECT_FALSE(mostrato(voce("registratore.frasi")));
  EXPECT_EQ(simbolo("registratore.frasiDalVivo"), "chevron.left");
  EXPECT_EQ(aiuto("registratore.frasiDalVivo"), "Mostra le frasi dal vivo");
  // Taken while narrow. Widening from 64 to 360 has to move x left by 296 for this edge to stay in
  // place.
  const int destra = w()->x() + w()->width();
  clic(w(), "registratore.frasiDalVivo");
  EXPECT_EQ(w()->width(), 360);
  EXPECT_EQ(w()->x() + w()->width(), destra) << "the right edge stays";
  disegna(w());
  EXPECT_TRUE(mostrato(voce("registratore.frasi")));
  EXPECT_EQ(simbolo("registratore.frasiDalVivo"), "chevron.right");
  EXPECT_EQ(aiuto("registratore.frasiDalVivo"), "Chiudi le frasi dal vivo");
  clic(w(), "registratore.frasiDalVivo");
  EXPECT_EQ(w()->width(), 64);
}

TEST_F(VistaRegistratore, ThePaneShowsLinesNotesPausesAndGreyPhrases) {
  // Set before the panel is shown, so no cambia() is needed.
  fonte->grigie = {{cervello::Canale::altri, "and the second quarter"}};
  costruisci();
  pannello->mostraFrasi(true);
  disegna(w());
  const auto righe = pannello->righe();
  // Three lines, one note and one pause. The grey phrase isn't counted here: it is provisional and
  // comes separately.
  ASSERT_EQ(righe.size(), 5);
  struct Attesa {
    const char* tipo;
    const char* testo;
    const char* parlante;
    QColor colore;
  } attese[] = {{"intervento", "Let us start with the budget.", "Persona 3", QColor(255, 159, 10)},
                {"intervento", "Va bene, cominciamo.", "", QColor(255, 107, 74)},
                {"appunto", "✎ chiedere i preventivi", "", {}},
                {"intervento", "The numbers are ready.", "Marta", QColor(154, 168, 255)},
                {"pausa", "— pausa —", "", {}}};
  for (int i = 0; i < 5; ++i) {
    const auto m = righe[i].toMap();
    const auto& a = attese[i];
    EXPECT_EQ(m["tipo"].toString().toStdString(), a.tipo) << i;
    EXPECT_EQ(m["testo"].toString().toStdString(), a.testo) << i;
    // Speaker and colour are compared for spoken lines only; notes and pauses leave both blank in
    // the table.
    if (std::string(a.tipo) == "intervento") {
      // An empty speaker in the table means "not checked", as for my own line, and not "must be
      // empty".
      if (*a.parlante) {
        EXPECT_EQ(m["parlante"].toString().toStdString(), a.parlante) << i;
      }
      EXPECT_EQ(m["colore"].value<QColor>(), a.colore) << i;
    }
  }
  // Grey phrases are numbered on from the rows: with rows 0 to 4, the first of them is 5.
  EXPECT_TRUE(prova_app::attendi([&] { return mostrato(voce("frasi.provvisoria.5")); }));
  EXPECT_EQ(testo(voce("frasi.provvisoria.5")), "and the second quarter");
  EXPECT_FALSE(mostrato(voce("frasi.suggerimento")));
  // Here frasi.appunto.2 is row 2, the note in the list; frasi.appunto without a number is the
  // entry field.
  EXPECT_EQ(voce("frasi.appunto.2")->property("maximumLineCount").toInt(), 2) << "a note is cut at two lines";
}

// A meeting the engine does not transcribe gets no line: the hint says so
// instead of promising lines, whatever else the pane holds.
TEST_F(VistaRegistratore, TheHintShowsWithNeitherRowsNorGreyPhrasesAndSaysWhenNothingIsTranscribed) {
  const std::string nonTrascritta =
      "Il motore vocale installato non trascrive l'italiano: la riunione si registra senza trascrizione.";
  // The first four flags set up the source and the last is the expected hint. The closing rows
  // show the exception: with lines present the hint is normally hidden, yet it appears when
  // nonServita is set.
  struct Caso {
    bool riunione;
    bool righe;
    bool grigie;
    bool nonServita;
    bool suggerimento;
  } casi[] = {{false, false, false, false, true},
              {true, false, false, false, true},
              {true, false, true, false, false},
              {true, true, false, false, false},
              {true, true, true, false, false},
              {true, false, false, true, true},
              {true, true, false, true, true}};
  costruisci();
  pannello->mostraFrasi(true);
  for (const auto& c : casi) {
    // Each round rebuilds the source from nothing, so no row depends on the one before it.
    fonte->riunione.reset();
    if (c.riunione) {
      fonte->riunione = riunioneProva();
      if (!c.righe) {
        // Lines, notes and pauses all become rows, so the three must go for a meeting that has
        // none.
        fonte->riunione->segmenti.clear();
        fonte->riunione->appunti.reset();
        fonte->riunione->pause.reset();
      }
    }
    fonte->grigie.clear();
    if (c.grigie) fonte->grigie = {{cervello::Canale::io, "sto dicendo"}};
    fonte->lingua.reset();
    if (c.nonServita) fonte->lingua = nonTrascritta;
    fonte->cambia();
    disegna(w());
    EXPECT_EQ(mostrato(voce("frasi.suggerimento")), c.suggerimento)
        << c.riunione << c.righe << c.grigie << c.nonServita;
    // The wording is compared only when the hint is shown. The notice from the source takes the
    // place of the usual promise.
    if (c.suggerimento) {
      EXPECT_EQ(testo(voce("frasi.suggerimento")).toStdString(),
                c.nonServita ? nonTrascritta : "Le frasi compaiono qui pochi secondi dopo che sono state dette.");
    }
  }
}

TEST_F(VistaRegistratore, TheNoteButtonOpensThePaneAndFocusesTheFieldWhoseNotesAreStored) {
  costruisci();
  clic(w(), "registratore.appunto");
  EXPECT_TRUE(pannello->aperto());
  EXPECT_TRUE(pannello->scrivendo());
  EXPECT_EQ(w()->width(), 360);
  EXPECT_FALSE(w()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "the panel takes the keyboard";
  auto* campo = voce("frasi.appunto");
  // The window first has to give up its no-focus flag, so the keyboard focus arrives later and is
  // waited for.
  ASSERT_TRUE(prova_app::attendi([&] { return campo->hasActiveFocus(); }));
  EXPECT_EQ(campo->property("placeholderText").toString(), "Un appunto, poi Invio");
  // Two notes one after the other; a blank one is dropped and the field emptied each time.
  for (const char* t : {"  primo punto \n", "secondo", "   "}) {
    campo->setProperty("text", QString::fromUtf8(t));
    tasto(Qt::Key_Return);
    EXPECT_EQ(testo(campo), "") << t;
  }
  // Three entries give two commands: the spaces and line break around "primo punto" are trimmed,
  // and the blank entry sends nothing.
  EXPECT_EQ(fonte->chiamate, (std::vector<std::string>{"aggiungiAppunto primo punto", "aggiungiAppunto secondo"}));
  EXPECT_TRUE(pannello->scrivendo()) << "the field stays open";
  // Escape leaves the field and gives the keyboard back.
  campo->setProperty("text", "lasciato");
  tasto(Qt::Key_Escape);
  EXPECT_FALSE(pannello->scrivendo());
  EXPECT_EQ(testo(campo), "");
  EXPECT_TRUE(w()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Still the two from before, so the text left behind by Escape was not stored.
  EXPECT_EQ(fonte->chiamate.size(), 2u);
}

TEST_F(VistaRegistratore, ClosingThePaneKeepsTheNoteAndClosingThePanelStoresIt) {
  costruisci();
  clic(w(), "registratore.appunto");
  voce("frasi.appunto")->setProperty("text", "da ricordare");
  // Closing only the pane ends the writing and returns the keyboard, but the unsent text is kept
  // for the next time the field is opened.
  clic(w(), "registratore.frasiDalVivo");
  EXPECT_FALSE(pannello->scrivendo());
  EXPECT_TRUE(w()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  clic(w(), "registratore.frasiDalVivo");
  clic(w(), "registratore.appunto");
  EXPECT_EQ(testo(voce("frasi.appunto")), "da ricordare") << "the same text again";
  fonte->chiamate.clear();
  clic(w(), "registratore.chiudi");
  // The order counts: the unsent note is stored first, and only then is the panel reported closed.
  EXPECT_EQ(fonte->chiamate, (std::vector<std::string>{"aggiungiAppunto da ricordare", "riquadroChiuso 1"}));
  EXPECT_FALSE(pannello->scrivendo());
  EXPECT_EQ(testo(voce("frasi.appunto")), "");
}

TEST_F(VistaRegistratore, ASpeakerLabelNamesTheVoiceOrTheChannel) {
  // The number in a label is the row, so Marta's line is 3, since the note takes row 2. The number
  // in "nominaVoce 0" is the voice's position in the meeting, not the 3 shown in "Persona 3". An
  // empty list of commands stands for Escape or a blank name, and a null segnaposto leaves the
  // hint text unchecked.
  struct Caso {
    const char* etichetta;
    QString nome;
    Qt::Key tasto;
    std::vector<std::string> chiamate;
    const char* segnaposto;
  } casi[] = {{"frasi.parlante.0", " Giulia ", Qt::Key_Return, {"nominaVoce 0 Giulia"}, "Chi è Persona 3? Poi Invio"},
              // A voice without a number names its channel.
              {"frasi.parlante.3", "Carla", Qt::Key_Return, {"nominaCanale altri Carla"}, "Chi è Marta? Poi Invio"},
              {"frasi.parlante.0", "Giulia", Qt::Key_Escape, {}, "Chi è Persona 3? Poi Invio"},
              {"frasi.parlante.1", "  ", Qt::Key_Return, {}, nullptr}};
  costruisci();
  pannello->mostraFrasi(true);
  for (const auto& c : casi) {
    // The pane is laid out again each round so that the label is in place for the click. The
    // source does not apply names, so row 0 still reads "Persona 3" in the third round.
    disegna(w());
    fonte->chiamate.clear();
    clic(w(), c.etichetta);
    ASSERT_TRUE(pannello->nominando()) << c.etichetta;
    auto* campo = voce("frasi.nome");
    ASSERT_TRUE(prova_app::attendi([&] { return campo->hasActiveFocus(); })) << c.etichetta;
    if (c.segnaposto) {
      EXPECT_EQ(campo->property("placeholderText").toString().toStdString(), c.segnaposto);
    }
    campo->setProperty("text", c.nome);
    // Both keys must end the naming, empty the field and give back the keyboard; only Return with
    // a real name sends a command.
    tasto(c.tasto);
    EXPECT_EQ(fonte->chiamate, c.chiamate) << c.etichetta;
    EXPECT_FALSE(pannello->nominando());
    EXPECT_EQ(testo(campo), "");
    EXPECT_TRUE(w()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  }
}

TEST_F(VistaRegistratore, ANameEnteredAfterTheMeetingEndedIsDropped) {
  costruisci();
  pannello->mostraFrasi(true);
  disegna(w());
  clic(w(), "frasi.parlante.0");
  // The meeting disappears while the name field is open, so there is no voice left to name. Saving
  // then sends nothing but still closes the field.
  fonte->riunione.reset();
  fonte->cambia();
  pannello->salvaNome("Giulia");
  EXPECT_TRUE(fonte->chiamate.empty());
  EXPECT_FALSE(pannello->nominando());
}

TEST_F(VistaRegistratore, TheNamingSurvivesARebuildAndTheNoteButtonKeepsIt) {
  costruisci();
  pannello->mostraFrasi(true);
  disegna(w());
  clic(w(), "frasi.parlante.0");
  // Opening the note field must not cancel the naming in progress.
  pannello->scriviAppunto();
  EXPECT_TRUE(pannello->nominando()) << "both fields can be open";
  EXPECT_TRUE(pannello->scrivendo());
  pannello->chiudi();
  QCoreApplication::processEvents();
  pannello->mostra(false);
  // After a rebuild the two fields differ: the naming is still open, while the writing of a note
  // has ended.
  EXPECT_TRUE(pannello->nominando());
  EXPECT_FALSE(pannello->scrivendo());
}

TEST_F(VistaRegistratore, TheMetersRedrawWhileRecordingAndStandStillWhilePaused) {
  costruisci();
  const int da = pannello->fotogramma();
  // Three further frames show that the redraw repeats; a single one could come from the opening of
  // the panel.
  ASSERT_TRUE(prova_app::attendi([&] { return pannello->fotogramma() >= da + 3; }, 2000)) << "no redraws";
  fonte->pausa = true;
  fonte->cambia();
  // Read after cambia(), so a redraw caused by the change itself isn't taken for one made during
  // the pause.
  const int fermo = pannello->fotogramma();
  // The condition is never true, so this simply waits out its limit of 200, time enough for a
  // running meter to show itself.
  prova_app::attendi([] { return false; }, 200);
  EXPECT_EQ(pannello->fotogramma(), fermo) << "redrawn while paused";
  fonte->pausa = false;
  fonte->cambia();
  // Counted from the frozen value, so these frames can only come from after the pause ended.
  EXPECT_TRUE(prova_app::attendi([&] { return pannello->fotogramma() >= fermo + 3; }, 2000)) << "not restarted";
}

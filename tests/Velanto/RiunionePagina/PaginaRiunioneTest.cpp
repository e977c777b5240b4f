// The meeting page against fixture meetings in a real archive, drawn offscreen:
// the header's facts, the tabs, the transcript's rows and their corrections and
// speaker names, the export's file names, the speeds' labels and the voices' colours.
#include <QClipboard>
#include <algorithm>
#include <fstream>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>

#include "Velanto/RiunionePagina/BancoPagina.hpp"
#include "Cervello/LLM/ClienteLLM.hpp"
#include "Velanto/Impostazioni/Impostazioni.hpp"
#include "Velanto/Riunioni/CreaRiunioni.hpp"

using namespace banco_pagina;

namespace {

// Tests change r first and then call apri(), which stores the meeting before the page is opened on
// its id. Actions on the page are then checked twice where it matters: through salvata(), which
// reads the meeting back from the archive, and through the text the page shows.
struct Pagina : ::testing::Test {
  Banco b{"offscreen"};
  Riunione r = riunioneDiProva();
  // The default locale belongs to the whole process and decides how labels are written: with
  // Italian, 1.25 reads "1,25×". It has to be set before the page or a label is built, since the
  // tests compare the Italian forms.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
  // Puts the C locale back after each test, also for a test that changes the default halfway, as
  // the one on speed labels does, so the tests that run next do not inherit it.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  // Storing comes before showing, because the page finds the meeting by its id. What a test wants
  // to see on the page must be in r before this call. The returned window converts to false when
  // it is null, so callers wrap the call in ASSERT_TRUE.
  QQuickWindow* apri() {
    b.crea(r);
    return b.mostra(r.id);
  }
  // Reads the archive afresh at each call, so it can be polled inside attendi until a save
  // arrives. It needs the meeting to be there still: tests that delete it ask b.leggi for an empty
  // result instead.
  Riunione salvata() { return b.leggi(r.id).value(); }
};

TEST_F(Pagina, HeaderReportAndTabs) {
  r.nota = "Report non scritto: chiave mancante.";
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("pagina.titolo"), "Bilancio: terzo trimestre");
  // The facts line is matched in pieces. The separators around "0:24" and the source pin their
  // order, while of the date only the year is required, which leaves its wording free.
  const auto fatti = b.testo("pagina.fatti");
  EXPECT_TRUE(fatti.contains(" · 0:24 · Jitsi Meet")) << fatti.toStdString();
  EXPECT_TRUE(fatti.contains("2025")) << fatti.toStdString();
  EXPECT_EQ(b.testo("pagina.partecipanti"), "Giulia Bianchi, Marco Rossi");
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.importata")));
  EXPECT_EQ(b.testo("pagina.nota"), "Report non scritto: chiave mancante.");
  EXPECT_TRUE(b.trova("rapporto.testo")->property("text").toString().contains("Bilancio del trimestre"));
  b.foto("report");

  b.clic("pagina.scheda.trascrizione");
  EXPECT_EQ(b.testo("riga.0.testo"), "Buongiorno a tutti, iniziamo con il bilancio.");
  EXPECT_EQ(b.testo("riga.1.testo"), "Il fatturato è cresciuto del dieci per cento.");
  // The fixture meeting has its transcript but no audio, so the time beside a line is still drawn
  // but disabled. The audio tab below tells the same story with a message in place of the play
  // button.
  EXPECT_FALSE(b.trova("riga.0.ora")->isEnabled()) << "no audio: the times play nothing";
  EXPECT_EQ(b.testo("trascrizione.suggerimento"),
            "La matita (o un doppio clic) per correggere una frase, un clic sul nome per cambiarlo.");
  b.foto("trascrizione");

  b.clic("pagina.scheda.audio");
  EXPECT_EQ(b.testo("audio.assente"), "L'audio di questa riunione non c'è: è stato cancellato dopo la trascrizione.");
  EXPECT_FALSE(Banco::mostrato(b.trova("audio.suona")));
}

// In the hub at its default size the page gets about 480 by 630 pixels: every
// action and tab stays inside it, with notes sync's buttons too.
TEST_F(Pagina, EveryActionFitsTheHubsDefaultSize) {
  // Set before the page is opened, since the team and link buttons are drawn only with notes sync
  // on. With them the row of actions is at its fullest, which is the case worth measuring.
  b.regolazioni.sincronizzaNote = true;
  b.crea(r);
  auto* w = b.mostra(r.id, 478, 634);
  ASSERT_TRUE(w);
  ASSERT_TRUE(Banco::mostrato(b.trova("pagina.team")));
  for (const char* nome : {"pagina.copia", "pagina.rifai", "pagina.scarica", "pagina.team", "pagina.link",
                           "pagina.togli", "pagina.scheda.chiedi"}) {
    auto* i = b.trova(nome);
    ASSERT_TRUE(Banco::mostrato(i)) << nome;
    // This r is a rectangle and hides the fixture's meeting inside the loop. An item's own
    // coordinates start at its parent, so the rectangle is mapped to the scene, where its right
    // edge can be compared with the window's width.
    const auto r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    EXPECT_LE(r.right(), w->width()) << nome;
  }
  b.foto("stretta");
}

TEST_F(Pagina, ImportedMeetingStillTranscribing) {
  // The state alone changes the audio tab's message: a meeting still being transcribed promises
  // the audio for later, while the finished one in the first test says it was deleted. Segments
  // and participants are emptied because an import has neither yet.
  r.stato = Riunione::Stato::trascrizione;
  r.origine = Riunione::origineImportata;
  r.fileOrigine = "intervista.m4a";
  r.segmenti.clear();
  r.partecipanti.clear();
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("pagina.importata"), "Importata da «intervista.m4a»");
  // With no participants the whole line is hidden, not drawn blank.
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.partecipanti")));
  b.clic("pagina.scheda.trascrizione");
  EXPECT_EQ(b.testo("trascrizione.vuota"), "Nessuna trascrizione.");
  b.clic("pagina.scheda.audio");
  EXPECT_EQ(b.testo("audio.assente"), "L'audio si può ascoltare quando la trascrizione è finita.");
}

TEST_F(Pagina, TheTitleIsSavedOnReturn) {
  ASSERT_TRUE(apri());
  b.scrivi("pagina.titolo", "Bilancio approvato");
  b.tasto(Qt::Key_Return);
  // The save finishes some time after the key press, so the archive is polled rather than read
  // once. The later check on titoloFisso needs no wait of its own, because it is stored with the
  // title.
  ASSERT_TRUE(attendi([&] { return salvata().titolo == "Bilancio approvato"; }));
  EXPECT_TRUE(salvata().titoloFisso);
}

TEST_F(Pagina, CorrectingALineInPlace) {
  ASSERT_TRUE(apri());
  b.clic("pagina.scheda.trascrizione");
  EXPECT_FALSE(Banco::mostrato(b.trova("avviso.superato")));
  // A double click opens the editor on the line's text; Escape closes it.
  b.clic("riga.0.testo", 2);
  // Opening the editor alone must not change the meeting. Escape closes it without saving, and the
  // steps below rely on the line still having its first text.
  ASSERT_TRUE(Banco::mostrato(b.trova("riga.0.campo")));
  EXPECT_EQ(b.testo("riga.0.campo"), "Buongiorno a tutti, iniziamo con il bilancio.");
  b.tasto(Qt::Key_Escape);
  EXPECT_FALSE(Banco::mostrato(b.trova("riga.0.campo")));
  // The same text with spaces around stores nothing.
  b.clic("riga.0.testo", 2);
  // The text is compared after trimming, so this counts as no change. Were it stored, originale
  // would be filled and the line would be marked as corrected although its words are the same.
  b.scrivi("riga.0.campo", "  Buongiorno a tutti, iniziamo con il bilancio. ");
  b.clic("riga.0.salva");
  EXPECT_FALSE(Banco::mostrato(b.trova("riga.0.campo")));
  b.disegna();
  // originale is empty until a line is corrected, so an empty value here shows that nothing was
  // written. The redraw before it gives a mistaken save the chance to show up.
  EXPECT_FALSE(salvata().segmenti[0].originale);
  // A changed text is stored and marked as corrected by hand.
  b.clic("riga.0.testo", 2);
  b.scrivi("riga.0.campo", "Buongiorno a tutti, cominciamo dal bilancio.");
  b.tasto(Qt::Key_Return);
  ASSERT_TRUE(attendi([&] { return salvata().segmenti[0].testo == "Buongiorno a tutti, cominciamo dal bilancio."; }));
  // The first correction moves the transcriber's words into originale and puts the new ones in
  // testo, so the text as first transcribed is not lost.
  EXPECT_EQ(salvata().segmenti[0].originale, "Buongiorno a tutti, iniziamo con il bilancio.");
  // A second wait, because the archive and the page change at different moments: the saved text
  // can be there before the row has been redrawn with it.
  ASSERT_TRUE(attendi([&] { return b.testo("riga.0.testo") == "Buongiorno a tutti, cominciamo dal bilancio."; }));
  EXPECT_TRUE(Banco::mostrato(b.trova("riga.0.corretta")));
  // The report was written from the transcript as it was.
  EXPECT_TRUE(Banco::mostrato(b.trova("avviso.superato")));
  // "Togli la frase" removes the line.
  b.clic("riga.2.testo", 2);
  b.clic("riga.2.togli");
  // Removing a line only hides it. The segment keeps its place in the list, so index 2 is still
  // valid here, while the row disappears from the page and b.trova finds nothing under its name.
  ASSERT_TRUE(attendi([&] { return salvata().segmenti[2].nascostoDavvero(); }));
  ASSERT_TRUE(attendi([&] { return !b.trova("riga.2"); }));
  b.foto("correzione");
}

TEST_F(Pagina, NamingTheOtherSide) {
  ASSERT_TRUE(apri());
  b.clic("pagina.scheda.trascrizione");
  b.clic("riga.1.nome");
  ASSERT_TRUE(Banco::mostrato(b.trova("trascrizione.nome.campo")));
  b.foto("nome");
  b.scrivi("trascrizione.nome.campo", "Cliente");
  b.clic("trascrizione.nome.salva");
  // The name is stored once on the meeting, in nomeAltri, and not in the line that was clicked.
  // The details panel writes the same field, as the next test shows.
  ASSERT_TRUE(attendi([&] { return salvata().nomeAltri == "Cliente"; }));
  ASSERT_TRUE(attendi([&] { return b.testo("riga.1.nome") == "Cliente"; }));
}

TEST_F(Pagina, DetailsAreEditedInPlace) {
  r.luogo = "Milano";
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("dettagli.luogo.campo"), "Milano");
  EXPECT_EQ(b.testo("dettagli.azienda.campo"), "");
  // One field per channel: the user's, then the other side's.
  EXPECT_EQ(b.trova("dettagli.persona.0.campo")->property("placeholderText").toString(), "Io");
  EXPECT_EQ(b.trova("dettagli.persona.1.campo")->property("placeholderText").toString(), "Altri");
  // The spaces around the name are cut before it is stored: "  ACME  " becomes "ACME". The check
  // on the place that follows shows that saving one field does not disturb another.
  b.scrivi("dettagli.azienda.campo", "  ACME  ");
  b.tasto(Qt::Key_Return);
  ASSERT_TRUE(attendi([&] { return salvata().azienda == "ACME"; }));
  EXPECT_EQ(salvata().luogo, "Milano") << "the place is left as it was";
  // Leaving a field stores it too; an emptied place is removed.
  b.scrivi("dettagli.luogo.campo", " ");
  // No Return is pressed here. Moving the focus to another field is what makes the place field
  // save.
  b.trova("dettagli.persona.1.campo")->forceActiveFocus();
  ASSERT_TRUE(attendi([&] { return !salvata().luogo; }));
  b.scrivi("dettagli.persona.1.campo", "Cliente");
  b.tasto(Qt::Key_Return);
  ASSERT_TRUE(attendi([&] { return salvata().nomeAltri == "Cliente"; }));
  b.foto("dettagli");
}

TEST_F(Pagina, CopyAndTheTrash) {
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("pagina.rifai"), "Rifai il report");
  EXPECT_TRUE(b.trova("pagina.rifai")->isEnabled());
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.voci"))) << "speech on both channels";
  b.clic("pagina.copia");
  // What the copy button takes depends on the tab in view. On the report tab it is the report's
  // Markdown, heading included; after the move to the transcript the same button gives the lines
  // with their times in brackets.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("# Bilancio del trimestre"));
  b.clic("pagina.scheda.trascrizione");
  b.clic("pagina.copia");
  const auto copiato = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copiato.contains("Il fatturato è cresciuto del dieci per cento.")) << copiato.toStdString();
  EXPECT_TRUE(copiato.contains("[0:03]")) << copiato.toStdString();
  // The trash asks first; cancelling keeps the meeting.
  b.clic("pagina.togli");
  ASSERT_TRUE(Banco::mostrato(b.trova("pagina.conferma.togli")));
  b.foto("togli");
  b.clic("pagina.conferma.annulla");
  b.disegna();
  // Nothing should happen after cancelling, so there is no change to wait for. One redraw is let
  // through and then the meeting must still be readable.
  EXPECT_TRUE(b.leggi(r.id));
  b.clic("pagina.togli");
  b.clic("pagina.conferma.togli");
  ASSERT_TRUE(attendi([&] { return !b.leggi(r.id); }));
  EXPECT_EQ(b.nelCestino, std::vector<fondamenta::Uuid>{r.id});
  // Deleting moves the meeting instead of erasing it: its folder, named by the id, ends up under
  // "cestino" with its note inside.
  EXPECT_TRUE(fs::exists(b.dir / "cestino" / r.id.testo() / "nota.json"));
}

TEST_F(Pagina, ExportFileNames) {
  struct Caso {
    const char* nome;
    std::string titolo;
    int rapporti;
    QString atteso;
  };
  // In "Q3: budget/costi" the colon and the slash each become a hyphen, giving "Q3- budget-costi".
  // The template's name is added after a dash only when there are two reports to tell apart. The
  // long title goes from 200 characters to 120, and an empty one gives an empty name, with no
  // default put in its place.
  const std::vector<Caso> casi = {
      {"two reports name the template", "Q3: budget/costi", 2, "Q3- budget-costi – Verbale"},
      {"one report stands alone", "Q3: budget/costi", 1, "Q3- budget-costi"},
      {"every unsafe character", "a\\b?c%d*e|f\"g<h>i", 0, "a-b-c-d-e-f-g-h-i"},
      {"cut to 120 characters", std::string(200, 'x'), 1, QString(120, 'x')},
      {"empty title", "", 0, ""},
  };
  for (const auto& c : casi) {
    auto m = riunioneDiProva();
    m.titolo = c.titolo;
    // Has to come before the reset below, since it reaches into the report list, which must exist
    // at this point.
    m.rapporti->front().nomeModello = "Verbale";
    if (c.rapporti == 0) m.rapporti.reset();
    if (c.rapporti == 2) {
      auto altro = m.rapporti->front();
      altro.id = fondamenta::Uuid::casuale();
      altro.nomeModello = "Sintesi";
      // The copy named "Sintesi" goes in front of "Verbale". As the expected name still ends in
      // "Verbale", the template cannot simply be that of the first report in the list.
      m.rapporti->insert(m.rapporti->begin(), altro);
    }
    b.crea(m);
    velanto::ModelloRiunione modello;
    modello.impostaIdRiunione(QString::fromStdString(m.id.testo()));
    EXPECT_EQ(modello.nomeFile(), c.atteso) << c.nome;
  }
  // Format 2 gives ".md" and 1 gives ".pdf". An ending already there is replaced, so "bozza.prima"
  // becomes "bozza.md" and not "bozza.prima.md". Only the last part of the path counts: the dot in
  // the folder "a.b" is left alone.
  EXPECT_EQ(velanto::ModelloRiunione::conEstensione("Riunione finale", 2), "Riunione finale.md");
  EXPECT_EQ(velanto::ModelloRiunione::conEstensione("bozza.prima", 2), "bozza.md");
  EXPECT_EQ(velanto::ModelloRiunione::conEstensione("/tmp/a.b/nota", 1), "/tmp/a.b/nota.pdf");
}

TEST_F(Pagina, TheRememberedFormat) {
  velanto::ModelloRiunione modello;
  // Only 0, 1 and 2 are formats. A number outside that range, a word or no setting at all reads as
  // 0. The invalid QVariant stands for the missing setting, and the code below removes the key for
  // it.
  for (auto [salvato, atteso] : std::vector<std::pair<QVariant, int>>{
           {QVariant(), 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {QString("pdf"), 0}}) {
    if (salvato.isValid())
      QSettings().setValue("formatoEsportazione", salvato);
    else
      QSettings().remove("formatoEsportazione");
    // The same model object serves every case and follows each new value, so the format is taken
    // from the settings when asked for and not kept from the model's creation.
    EXPECT_EQ(modello.formato(), atteso) << salvato.toString().toStdString();
  }
}

TEST_F(Pagina, VoiceColours) {
  const QColor menta(0, 199, 190), viola(175, 82, 222), marrone(162, 132, 94);
  // Voices up to 1, zero and negatives included, share the first colour. From 2 on six colours
  // repeat, as if picked by (n - 2) % 6: 7 gives 5, the last one, 8 gives 0 and starts again, 13
  // gives 5 and 14 gives 0.
  const std::vector<std::pair<int, QColor>> casi = {{-3, menta},  {0, menta},  {1, menta},
                                                    {2, viola},  {3, QColor(255, 149, 0)},
                                                    {4, QColor(48, 176, 199)}, {5, QColor(255, 45, 85)},
                                                    {6, QColor(88, 86, 214)},  {7, marrone},
                                                    {8, viola},  {13, marrone}, {14, viola}};
  for (const auto& [n, c] : casi) EXPECT_EQ(velanto::coloreVoce(n), c) << n;
}

TEST_F(Pagina, SpeedLabelsAndTimes) {
  QStringList etichette;
  for (double v : velanto::LettoreRiunione::velocita4()) etichette << velanto::LettoreRiunione::etichettaVelocita(v);
  EXPECT_EQ(etichette, (QStringList{"1×", "1,25×", "1,5×", "2×"}));
  // The label follows the default locale at the moment of the call, so the same speed now takes a
  // point instead of a comma. TearDown undoes this change.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(velanto::LettoreRiunione::etichettaVelocita(1.25), "1.25×");
  // Seconds are cut, not rounded: 7.9 is "0:07" and 3599.9 stays "59:59". Hours appear only from
  // 3600 on, with the minutes then padded to two digits: 4500 is one hour and fifteen minutes. A
  // negative time reads as zero.
  const std::vector<std::pair<double, QString>> tempi = {
      {-2, "0:00"}, {7.9, "0:07"}, {754, "12:34"}, {3599.9, "59:59"}, {3600, "1:00:00"}, {4500, "1:15:00"}};
  for (const auto& [s, t] : tempi) EXPECT_EQ(velanto::LettoreRiunione::orario(s), t) << s;
}

TEST_F(Pagina, APlayerWithoutAFileDoesNothing) {
  velanto::LettoreRiunione l;
  // The speed may be set before there is a file. It is kept while the calls after it have no
  // effect, and it is still 1.5 after the attempt to load at the end.
  l.impostaVelocita(1.5);
  l.riproduci(3);
  l.alterna();
  l.vai(10);
  EXPECT_FALSE(l.suona());
  EXPECT_FALSE(l.inUso());
  EXPECT_EQ(l.posizione(), 0);
  // No file with this name is created in the test. Loading it must leave the object without a
  // player and with a length of zero, so callers can ask conPlayer() instead of handling an error.
  l.carica(QUrl::fromLocalFile(QString::fromStdString((b.dir / "manca.m4a").string())));
  EXPECT_FALSE(l.conPlayer());
  EXPECT_EQ(l.durata(), 0);
  EXPECT_EQ(l.velocita(), 1.5) << "loading keeps the speed";
}

}  // namespace

namespace {

// A language model that answers at once with a new report.
struct RapportoPronto : cervello::ClienteLLM {
  std::string motore() const override { return "prova"; }
  fondamenta::Compito<std::string> completa(cervello::RichiestaLLM) override {
    // The answer has a heading and a body because they are treated differently: the tests below
    // expect the stored report to be just "- Testo nuovo", with the heading line taken off.
    co_return "# Bilancio rifatto\n\n- Testo nuovo";
  }
};

struct PaginaAzioni : Pagina {
  // Items of a menu or the page, by name: shown and enabled.
  bool attivo(const QString& nome) {
    // A menu can keep an entry and fold it to no height, so visibility alone would not tell
    // whether it is offered. An item that is not found counts as not offered as well.
    auto* i = b.trova(nome);
    return i && i->isVisible() && i->height() > 0 && i->isEnabled();
  }
  // The suggestions a detail field shows now.
  QStringList offerti(const QString& campo) {
    auto* c = b.trova(campo);
    QStringList l;
    if (!c) return l;
    // Reads the list straight from the field's property, without opening anything. A field that is
    // not found gives an empty list, just like one with nothing to suggest.
    for (const auto& v : c->property("offerti").toList()) l << v.toString();
    return l;
  }
  // The context menu of a transcript line, opened with the right button.
  void menuDi(const QString& riga) {
    // ASSERT_TRUE returns only from this helper, not from the test that called it: the failure is
    // recorded, and the caller goes on to its next line. It is also why the helper returns void,
    // as GoogleTest requires.
    auto* i = b.trova(riga);
    ASSERT_TRUE(Banco::mostrato(i)) << riga.toStdString();
    // The middle of the item in scene coordinates, which are those the mouse event on the window
    // expects. The redraw afterwards lets the menu appear before the caller looks for its entries.
    const auto c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    QTest::mouseClick(b.finestra.get(), Qt::RightButton, Qt::NoModifier, c);
    b.disegna();
  }
  // A dialog's title: dialogs are objects of the window, not items.
  QString titolo(const QString& nome) {
    auto* d = b.finestra->findChild<QObject*>(nome);
    return d ? d->property("title").toString() : QString();
  }
  QString simbolo(const QString& nome) {
    auto* i = b.trova(nome);
    return i ? i->property("name").toString() : QString();
  }
  // The x of each tab, in the order given; -1 for one not shown.
  std::vector<double> posizioni(const QStringList& nomi) {
    std::vector<double> x;
    for (const auto& n : nomi) {
      auto* i = b.trova("pagina.scheda." + n);
      x.push_back(Banco::mostrato(i) ? i->mapToScene(QPointF(0, 0)).x() : -1);
    }
    return x;
  }
};

TEST_F(PaginaAzioni, TabsComeInTheirOrderAndVideoOnlyWithARecording) {
  ASSERT_TRUE(apri());
  const QStringList schede{"report", "schema", "trascrizione", "audio", "chiedi"};
  auto x = posizioni(schede);
  // One check covers both order and presence. A tab not shown gives -1, so with the first at 0 or
  // more and the values rising, none of the others can be missing. Positions 10, 60, -1 would not
  // be sorted.
  EXPECT_TRUE(std::is_sorted(x.begin(), x.end()) && x.front() >= 0) << x[0] << " " << x[1] << " " << x[4];
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.scheda.video")));
  // The transcript's tab is the transcript, wherever it stands.
  b.clic("pagina.scheda.trascrizione");
  EXPECT_EQ(b.testo("riga.0.testo"), "Buongiorno a tutti, iniziamo con il bilancio.");
  b.clic("pagina.scheda.audio");
  EXPECT_TRUE(Banco::mostrato(b.trova("audio.assente")));
  // The last tab asks questions about this meeting.
  b.clic("pagina.scheda.chiedi");
  EXPECT_TRUE(Banco::mostrato(b.trova("chiedi.campo")));
}

// In the hub at its smallest size (820 × 560) the page gets 318 by 514 pixels:
// every tab's label, the video's too, stands whole inside the strip, none cut
// by its edges nor scrolled out of it.
TEST_F(PaginaAzioni, EveryTabReadsWholeAtTheHubsSmallestSize) {
  r.schermo = std::vector<cervello::TrattoSchermo>{{3, 6}};
  b.crea(r);
  // An ofstream does not create folders, so the meeting is stored first. The stream is a
  // temporary, closed at the end of this statement, so the content is on disk before the page
  // opens.
  std::ofstream(b.archivio->fileSchermo(r.id)) << "filmato";
  ASSERT_TRUE(b.mostra(r.id, 318, 514));
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b.trova("pagina.scheda.video")); }));
  auto* strip = b.trova("pagina.schede");
  ASSERT_TRUE(strip);
  const auto visibile = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
  EXPECT_LE(visibile.right(), b.finestra->width());
  for (const char* nome : {"report", "schema", "trascrizione", "audio", "video", "chiedi"}) {
    // Each tab is measured before and after it is clicked, and each time all six labels are
    // checked again, because choosing one tab can shift or scroll the others. That makes 6 × 2 × 6
    // = 72 label checks.
    for (bool scelta : {false, true}) {
      auto* scheda = b.trova(QString("pagina.scheda.") + nome);
      ASSERT_TRUE(Banco::mostrato(scheda)) << nome;
      if (scelta) b.clic(QString("pagina.scheda.") + nome);
      for (const char* altro : {"report", "schema", "trascrizione", "audio", "video", "chiedi"}) {
        // The text the tab draws, as far as it draws it.
        QQuickItem* etichetta = nullptr;
        // QQuickText has no public header, so the label is recognised by its class name. Empty
        // texts are skipped, and if a tab holds several the last one found is used.
        for (auto* i : b.trova(QString("pagina.scheda.") + altro)->findChildren<QQuickItem*>())
          if (i->inherits("QQuickText") && !i->property("text").toString().isEmpty()) etichetta = i;
        ASSERT_TRUE(etichetta) << altro;
        const auto testo = etichetta->mapRectToScene(etichetta->boundingRect());
        EXPECT_TRUE(visibile.contains(testo))
            << altro << (scelta ? std::string(" with ") + nome + " chosen" : std::string()) << ": " << testo.x() << "–"
            << testo.right() << " in " << visibile.x() << "–" << visibile.right();
      }
    }
  }
  b.foto("schede-minima");
}

TEST_F(PaginaAzioni, RedoAsksFirstOnlyForAReportCorrectedByHand) {
  b.cliente = std::make_shared<RapportoPronto>();
  struct Caso {
    const char* nome;
    // Three states, of which two mean the same: no value and false both redo at once. Only true
    // brings up the question.
    std::optional<bool> corretto;
    bool conferma;     // the page asks
    bool confermato;   // the user says yes
    bool rifatto;
  };
  const std::vector<Caso> casi = {
      {"never corrected", std::nullopt, false, false, true},
      {"marked not corrected", false, false, false, true},
      {"corrected, cancelled", true, true, false, false},
      {"corrected, confirmed", true, true, true, true},
  };
  for (const auto& c : casi) {
    // A fresh meeting for each case, so that a report rewritten by the case before does not decide
    // the outcome of this one.
    r = riunioneDiProva();
    r.rapporti->front().modificatoAMano = c.corretto;
    ASSERT_TRUE(apri()) << c.nome;
    EXPECT_EQ(b.testo("pagina.rifai"), "Rifai il report") << c.nome;
    b.clic("pagina.rifai");
    // In the cases without a question the click on the button has already started the rewriting,
    // so there is nothing more to press. Where the question is expected, its button must be on
    // screen before the texts are compared.
    ASSERT_EQ(Banco::mostrato(b.trova("pagina.confermaRifai.rifai")), c.conferma) << c.nome;
    if (c.conferma) {
      EXPECT_EQ(titolo("pagina.confermaRifai"), "Rifare questo report?");
      EXPECT_EQ(b.testo("pagina.confermaRifai.messaggio"), "L'hai corretto a mano: le correzioni si perdono.");
      EXPECT_EQ(b.testo("pagina.confermaRifai.rifai"), "Rifai il report");
      b.foto("rifai-conferma");
      b.clic(c.confermato ? "pagina.confermaRifai.rifai" : "pagina.confermaRifai.annulla");
    }
    if (c.rifatto) {
      ASSERT_TRUE(attendi([&] { return salvata().elencoRapporti().front().testo == "- Testo nuovo"; })) << c.nome;
      // Written again in place, with its template: still one report.
      EXPECT_EQ(salvata().elencoRapporti().size(), 1u) << c.nome;
      EXPECT_EQ(salvata().elencoRapporti().front().nomeModello, "Riunione") << c.nome;
    } else {
      // After cancelling there is no event to wait for. Twenty redraws give an unwanted rewrite
      // the time to arrive, since the test's language model answers at once.
      for (int i = 0; i < 20; ++i) b.disegna();
      EXPECT_EQ(salvata().elencoRapporti().front().testo, r.rapporti->front().testo) << c.nome;
    }
  }
}

TEST_F(PaginaAzioni, WithoutAReportTheButtonWritesOneWithTheDefaultTemplate) {
  b.cliente = std::make_shared<RapportoPronto>();
  r.rapporti.reset();
  // Cleared together with the list, so that the meeting does not name a main report that no longer
  // exists.
  r.rapportoPrincipale.reset();
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("pagina.rifai"), "Crea il report");
  EXPECT_EQ(b.testo("rapporto.vuoto"), "Nessun report.");
  EXPECT_EQ(b.testo("rapporto.scegli"), "Scegli un modello e riassumi…");
  b.clic("pagina.rifai");
  // The button goes straight to writing with the default template. The separate "Scegli un modello
  // e riassumi…" entry is the one for choosing.
  EXPECT_FALSE(Banco::mostrato(b.trova("sceltaModello"))) << "no chooser";
  ASSERT_TRUE(attendi([&] { return salvata().elencoRapporti().size() == 1; }));
  ASSERT_TRUE(attendi([&] { return b.testo("rapporto.testo").contains("Testo nuovo"); }));
  EXPECT_EQ(b.testo("rapporto.nuovo"), "Nuovo report…");
}

// A meeting whose report never came has only its transcript to give: the panel
// says so and saves it, and the confirmation names the transcript; with no
// transcript either nothing is written, and the words say why.
TEST_F(PaginaAzioni, WithoutAReportTheExportSavesTheTranscriptAndSaysSo) {
  r.rapporti.reset();
  r.rapportoPrincipale.reset();
  // Format 2 is Markdown, so the exported file can be read back as plain text further down. It is
  // set before the panel opens and removed at the end of the test.
  QSettings().setValue("formatoEsportazione", 2);
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("rapporto.vuoto"), "Nessun report.");
  b.clic("pagina.scarica");
  ASSERT_TRUE(Banco::mostrato(b.trova("esporta.salva")));
  EXPECT_EQ(titolo("esporta").toStdString(), "Scarica la trascrizione");
  ASSERT_TRUE(Banco::mostrato(b.trova("esporta.senzaRapporto")));
  EXPECT_EQ(b.testo("esporta.senzaRapporto").toStdString(), "Questa riunione non ha un report: si salva la trascrizione.");
  auto* casella = b.trova("esporta.trascrizione");
  EXPECT_TRUE(casella->property("checked").toBool());
  // Checked and disabled together: the box shows what will be saved and leaves no way to end up
  // with an empty file.
  EXPECT_FALSE(casella->isEnabled()) << "the transcript is the whole file: it cannot be left out";
  const auto md = b.dir / "senza-report.md";
  b.scrivi("esporta.percorso", QString::fromStdString(md.string()));
  b.clic("esporta.salva");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b.trova("esporta.fatto.testo")); }));
  EXPECT_EQ(titolo("esporta.fatto").toStdString(), "Trascrizione salvata");
  EXPECT_EQ(b.testo("esporta.fatto.testo").toStdString(), "La trascrizione è in «" + md.string() + "».");
  b.clic("esporta.fatto.ok");
  std::ifstream in(md);
  const std::string scritto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(scritto.find("Bilancio: terzo trimestre"), std::string::npos) << scritto;
  EXPECT_NE(scritto.find("Il fatturato è cresciuto del dieci per cento."), std::string::npos) << scritto;

  // Asked without the transcript, the model still writes it: a body of nothing is no export.
  const auto md2 = b.dir / "senza-report-2.md";
  // The result is the error message, so an empty string means the file was written. The last
  // argument asks to leave the transcript out, but with no report it is all there is, and it is
  // written anyway.
  EXPECT_EQ(b.modello()->esporta(QString::fromStdString(md2.string()), 2, false), "");
  std::ifstream in2(md2);
  const std::string scritto2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
  EXPECT_NE(scritto2.find("Bene, approviamo il budget."), std::string::npos) << scritto2;

  // Neither a report nor a transcript: nothing is written.
  auto vuota = riunioneDiProva();
  vuota.id = fondamenta::Uuid::casuale();
  vuota.rapporti.reset();
  vuota.rapportoPrincipale.reset();
  vuota.segmenti.clear();
  b.crea(vuota);
  // A separate model, bound to the empty meeting, since the open page still shows the first one.
  // The check on trovata() makes sure the refusal below comes from the missing content and not
  // from an unknown id.
  velanto::ModelloRiunione modello;
  modello.impostaIdRiunione(QString::fromStdString(vuota.id.testo()));
  ASSERT_TRUE(modello.trovata());
  EXPECT_FALSE(modello.conRapporto());
  const auto niente = b.dir / "niente.md";
  EXPECT_EQ(modello.esporta(QString::fromStdString(niente.string()), 2, true),
            "Questa riunione non ha né un report né una trascrizione: non c'è niente da scaricare.");
  // The refusal must come before the file is opened for writing: not even an empty one may be left
  // behind.
  EXPECT_FALSE(fs::exists(niente));
  QSettings().remove("formatoEsportazione");
}

// What needs a transcript (a report, a diagram, a question) is offered for a
// meeting that has one and disabled for a meeting kept without one (its
// language not served here), with a language model at hand in both.
TEST_F(PaginaAzioni, AMeetingWithoutATranscriptOffersNoReportDiagramNorQuestion) {
  b.cliente = std::make_shared<RapportoPronto>();
  // With the language model reported as available in both passes, the transcript is the only thing
  // that differs between them, so a disabled button can be put down to it.
  velanto::ServiziPaginaRiunione::attuali().conAI = [] { return true; };
  struct Azione {
    const char* scheda;
    const char* elemento;
  };
  const Azione azioni[] = {{"report", "pagina.rifai"},
                           {"report", "rapporto.scegli"},
                           {"report", "pagina.scarica"},
                           {"schema", "schema.crea"},
                           {"chiedi", "chiedi.invia"}};
  for (const bool conTrascrizione : {true, false}) {
    r = riunioneDiProva();
    r.id = fondamenta::Uuid::casuale();
    r.rapporti.reset();
    r.rapportoPrincipale.reset();
    if (!conTrascrizione) r.segmenti.clear();
    ASSERT_TRUE(apri());
    for (const auto& a : azioni) {
      SCOPED_TRACE(std::string(a.elemento) + (conTrascrizione ? " with a transcript" : " without"));
      b.clic(QStringLiteral("pagina.scheda.") + a.scheda);
      // A question is typed first, so that an empty field is not the reason for the send button
      // being disabled.
      if (std::string(a.scheda) == "chiedi") b.scrivi("chiedi.campo", "Chi c'era?");
      auto* i = b.trova(a.elemento);
      ASSERT_TRUE(Banco::mostrato(i));
      EXPECT_EQ(i->isEnabled(), conTrascrizione);
    }
  }
}

TEST_F(PaginaAzioni, TeamAndLinkComeWithNotesSync) {
  r.idServer = "n-42";
  ASSERT_TRUE(apri());
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.team")));
  EXPECT_FALSE(Banco::mostrato(b.trova("pagina.link")));
  // Turning notes sync on or off in the settings reaches the open page at once.
  fondamenta::DifettiMemoria difetti;
  velanto::Impostazioni impostazioni(difetti, b.dir / "dati");
  // Links the setting to the open page. The loop updates b.regolazioni before assigning the
  // setting, so that whatever is read again on the change already has the new value. The result is
  // kept for as long as the test changes the setting.
  const auto segui = velanto::seguiSincronizzaNote(impostazioni, b.riunioni);
  for (const bool acceso : {true, false}) {
    SCOPED_TRACE(acceso);
    b.regolazioni.sincronizzaNote = acceso;
    impostazioni.assegna("sincronizzaNote", acceso);
    b.disegna();
    EXPECT_EQ(Banco::mostrato(b.trova("pagina.team")), acceso);
    EXPECT_EQ(Banco::mostrato(b.trova("pagina.link")), acceso);
  }
  // A page opened with it on shows them too.
  b.chiudiFinestra();
  b.regolazioni.sincronizzaNote = true;
  ASSERT_TRUE(b.mostra(r.id));
  EXPECT_EQ(b.testo("pagina.team"), "Col team");
  EXPECT_FALSE(b.trova("pagina.team")->property("checked").toBool());
  EXPECT_EQ(b.testo("pagina.link"), "Link");
  EXPECT_EQ(simbolo("pagina.link.simbolo"), "link");

  b.clic("pagina.team");
  // Three things follow the click, each at its own time: the meeting is saved as shared, the
  // button on the page turns checked, and the server is told. Each therefore gets its own wait.
  ASSERT_TRUE(attendi([&] { return salvata().condivisione == Riunione::Condivisione::team; }));
  ASSERT_TRUE(attendi([&] { return b.trova("pagina.team")->property("checked").toBool(); }));
  // The server's call comes after the meeting is saved.
  EXPECT_TRUE(attendi([&] { return b.condivisioni == std::vector{Riunione::Condivisione::team}; }))
      << b.condivisioni.size() << " sharing calls";

  // Without a link: one item, which makes it and copies it.
  b.clic("pagina.link");
  EXPECT_TRUE(attivo("pagina.link.crea"));
  EXPECT_EQ(b.testo("pagina.link.crea"), "Crea e copia il link");
  EXPECT_FALSE(attivo("pagina.link.copia"));
  EXPECT_FALSE(attivo("pagina.link.spegni"));
  b.foto("link-senza");
  b.clic("pagina.link.crea");
  ASSERT_TRUE(attendi([&] { return salvata().link == "https://note.esempio.it/n/n-42"; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://note.esempio.it/n/n-42");
  ASSERT_TRUE(attendi([&] { return simbolo("pagina.link.simbolo") == "link.badge.plus"; }));

  // With one: copy it again, or take it down.
  QGuiApplication::clipboard()->clear();
  b.clic("pagina.link");
  EXPECT_FALSE(attivo("pagina.link.crea"));
  EXPECT_EQ(b.testo("pagina.link.copia"), "Copia il link");
  EXPECT_EQ(b.testo("pagina.link.spegni"), "Spegni il link");
  b.foto("link-con");
  b.clic("pagina.link.copia");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://note.esempio.it/n/n-42");
  b.clic("pagina.link");
  b.clic("pagina.link.spegni");
  ASSERT_TRUE(attendi([&] { return !salvata().link; }));
  // The button is a toggle, so this click makes the meeting private again. It also shows that
  // taking the link down had left the sharing with the team in place.
  b.clic("pagina.team");
  ASSERT_TRUE(attendi([&] { return salvata().condivisione == Riunione::Condivisione::privata; }));
}

TEST_F(PaginaAzioni, TheFolderMenuFilesTheMeeting) {
  std::optional<cervello::CartellaRiunioni> clienti;
  // The folders are made before the page opens, and the id of the first is kept to compare with
  // what gets stored. The lambda writes to a local variable by reference, so the work has to be
  // over when esegui returns, as the next line checks.
  b.esegui([&]() -> fondamenta::Compito<void> { clienti = co_await b.riunioni->nuovaCartella("Clienti"); });
  ASSERT_TRUE(clienti);
  b.esegui([&]() -> fondamenta::Compito<void> { co_await b.riunioni->nuovaCartella("Fornitori"); });
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("dettagli.cartella"), "Nessuna cartella");
  b.clic("dettagli.cartella");
  b.foto("cartella-menu");
  // "Nessuna cartella" is where the meeting is; then each folder in the list's order.
  EXPECT_EQ(b.testo("dettagli.cartella.0"), "Nessuna cartella");
  // The entry for the place where the meeting already is stays in the menu but cannot be chosen.
  // After the move below it is "Clienti" that is disabled, and "Nessuna cartella" can be clicked
  // to take the meeting out.
  EXPECT_FALSE(b.trova("dettagli.cartella.0")->isEnabled());
  EXPECT_EQ(b.testo("dettagli.cartella.1"), "Clienti");
  EXPECT_EQ(b.testo("dettagli.cartella.2"), "Fornitori");
  const auto y = [&](const char* n) { return b.trova(n)->mapToScene(QPointF(0, 0)).y(); };
  EXPECT_LT(y("dettagli.cartella.0"), y("dettagli.cartella.1"));
  EXPECT_LT(y("dettagli.cartella.1"), y("dettagli.cartella.2"));
  b.clic("dettagli.cartella.1");
  ASSERT_TRUE(attendi([&] { return salvata().cartella == clienti->id; }));
  ASSERT_TRUE(attendi([&] { return b.testo("dettagli.cartella") == "Clienti"; }));
  b.clic("dettagli.cartella");
  EXPECT_TRUE(b.trova("dettagli.cartella.0")->isEnabled());
  EXPECT_FALSE(b.trova("dettagli.cartella.1")->isEnabled());
  b.clic("dettagli.cartella.0");
  ASSERT_TRUE(attendi([&] { return !salvata().cartella; }));
  ASSERT_TRUE(attendi([&] { return b.testo("dettagli.cartella") == "Nessuna cartella"; }));
}

TEST_F(PaginaAzioni, AFolderNoLongerListedReadsNoFolder) {
  // A random id that belongs to no folder, as when a folder has been deleted after the meeting was
  // filed. The page treats it like no folder instead of showing a blank.
  r.cartella = fondamenta::Uuid::casuale();
  ASSERT_TRUE(apri());
  EXPECT_EQ(b.testo("dettagli.cartella"), "Nessuna cartella");
}

TEST_F(PaginaAzioni, TheCompanyFieldSuggestsTheCompaniesUsed) {
  // "ACME" is stored twice so that it is the most used and comes first, although it appears once
  // in the suggestions. "Acme Italia" differs in case and ending, and counts as a company of its
  // own.
  for (const char* azienda : {"Rossi Srl", "ACME", "ACME", "Acme Italia"}) {
    auto altra = riunioneDiProva();
    altra.azienda = azienda;
    b.crea(altra);
  }
  ASSERT_TRUE(apri());
  struct Caso {
    QString scritto;
    QStringList offerti;
  };
  const std::vector<Caso> casi = {
      {"", {"ACME", "Acme Italia", "Rossi Srl"}},  // every one, the most used first
      {"ac", {"ACME", "Acme Italia"}},             // whatever the case
      {"ACME", {"Acme Italia"}},                   // not the text itself
      {"srl", {"Rossi Srl"}},
      {"Verdi", {}},
  };
  for (const auto& c : casi) {
    // The match can be anywhere in the name and ignores case: "srl" finds "Rossi Srl" by its end,
    // and "ital", further down, finds "Acme Italia" by its middle.
    b.scrivi("dettagli.azienda.campo", c.scritto);
    EXPECT_EQ(offerti("dettagli.azienda"), c.offerti) << c.scritto.toStdString();
  }
  // The place field never suggests.
  b.scrivi("dettagli.luogo.campo", "");
  EXPECT_EQ(offerti("dettagli.luogo"), QStringList{});
  // A click completes the field with that text; Return stores it.
  b.scrivi("dettagli.azienda.campo", "ital");
  b.foto("suggerimenti");
  b.clic("dettagli.azienda.suggerimento.0");
  EXPECT_EQ(b.testo("dettagli.azienda.campo"), "Acme Italia");
  // Clicking a suggestion only fills in the text. The focus is put back in the field so that
  // Return reaches it and stores the company.
  b.trova("dettagli.azienda.campo")->forceActiveFocus();
  b.tasto(Qt::Key_Return);
  ASSERT_TRUE(attendi([&] { return salvata().azienda == "Acme Italia"; }));
}

TEST_F(PaginaAzioni, ATranscriptLineOpensTheScreenVideoAtItsMoment) {
  r.schermo = std::vector<cervello::TrattoSchermo>{{3, 6}};
  b.crea(r);
  {
    // Not a movie: the tab is offered and waits, so the jump stays pending.
    std::ofstream(b.archivio->fileSchermo(r.id)) << "filmato";
  }
  ASSERT_TRUE(b.mostra(r.id));
  auto* pagina = b.trova("pagina");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b.trova("pagina.scheda.video")); }));
  auto x = posizioni({"report", "schema", "trascrizione", "audio", "video", "chiedi"});
  EXPECT_TRUE(std::is_sorted(x.begin(), x.end()) && x.front() >= 0);
  b.clic("pagina.scheda.trascrizione");
  // Only a line spoken while the screen was recorded offers the video.
  struct Caso {
    const char* riga;
    bool offerto;
  };
  // The screen was recorded from second 3 to second 6, and only the middle line falls in that
  // stretch. Escape closes each menu before the next is opened, so the entry examined belongs to
  // the line just clicked.
  for (const auto& c : {Caso{"riga.0.testo", false}, Caso{"riga.1.testo", true}, Caso{"riga.2.testo", false}}) {
    menuDi(c.riga);
    EXPECT_EQ(attivo("trascrizione.menu.video"), c.offerto) << c.riga;
    b.tasto(Qt::Key_Escape);
  }
  menuDi("riga.1.testo");
  EXPECT_EQ(b.testo("trascrizione.menu.video"), "Guarda il video da qui");
  b.foto("trascrizione-video");
  b.clic("trascrizione.menu.video");
  // Half a second before the line, on the video tab, the meeting's audio stopped.
  EXPECT_DOUBLE_EQ(pagina->property("videoDa").toDouble(), 3.0);
  // Tabs are numbered from zero in the order checked above: report, schema, transcript and audio
  // come first, so 4 is the video.
  EXPECT_EQ(pagina->property("scheda").toInt(), 4);
  EXPECT_TRUE(Banco::mostrato(b.trova("video.scheda")));
  EXPECT_FALSE(b.lettore()->suona());
}

// A transcriber that transcribes nothing until it is cancelled.
struct TrascriveFermo : nucleo::RiunioniApp::Trascrive {
  using Compito = fondamenta::Compito<void>;
  // Coroutines name every parameter: the compiler mishandles unnamed ones.
  Compito trascrivi(fondamenta::Uuid id) override {
    (void)id;
    co_return;
  }
  Compito trascriviConRiprova(fondamenta::Uuid id, int tentativi, fondamenta::Durata pausa) override {
    (void)id, (void)tentativi, (void)pausa;
    // Keeps the first import at work for as long as the test lasts, with its progress still at 0%
    // and the second one waiting behind it. In practice it ends only when the import is cancelled.
    // The other members return at once with nothing done.
    co_await fondamenta::dormi(std::chrono::hours(24));
  }
  fondamenta::Compito<int> passataDefinitiva(fondamenta::Uuid id, int budget, bool chiusura) override {
    (void)id, (void)budget, (void)chiusura;
    co_return 0;
  }
  fondamenta::Compito<std::vector<nucleo::RiunioniApp::Provvisoria>> avanza(fondamenta::Uuid id) override {
    (void)id;
    co_return std::vector<nucleo::RiunioniApp::Provvisoria>{};
  }
  Compito chiudiFlusso(fondamenta::Uuid id) override {
    (void)id;
    co_return;
  }
  Compito fermaImportate(bool ferme) override {
    (void)ferme;
    co_return;
  }
  fondamenta::Compito<bool> grigioPronto() override { co_return false; }
};

TEST_F(PaginaAzioni, AnImportInTheQueueCanBeCancelledFromItsPage) {
  // Two imports cut short, queued again when the controller starts: one works, one waits.
  auto importata = [&](const char* file, int minuti) {
    auto m = riunioneDiProva();
    m.titolo = file;
    m.origine = Riunione::origineImportata;
    m.fileOrigine = file;
    m.stato = Riunione::Stato::trascrizione;
    m.segmenti.clear();
    m.rapporti.reset();
    m.rapportoPrincipale.reset();
    m.partecipanti.clear();
    m.inizio = Riunione::Data(std::chrono::minutes(minuti));
    b.crea(m);
    return m;
  };
  const auto prima = importata("intervista.m4a", 1);
  const auto seconda = importata("lezione.m4a", 2);
  // The page's services are emptied before the controller is replaced and filled again with the
  // new one, so the page does not go on using the old one. The two imports are already in the
  // archive by then, which is where the new controller finds them.
  velanto::ServiziPaginaRiunione::attuali() = {};
  nucleo::RiunioniApp::Servizi s;
  s.archivio = b.archivio;
  s.regolazioni = [] { return nucleo::RiunioniApp::Regolazioni{}; };
  b.riunioni = nucleo::RiunioniApp::crea(std::move(s));
  b.riunioni->preparaTrascrittore(std::make_shared<TrascriveFermo>());
  velanto::ServiziPaginaRiunione::attuali() = {b.riunioni};
  // Waits for both the queue and the list of meetings, because the pages opened below need the
  // imports to be known in both.
  ASSERT_TRUE(attendi([&] { return b.riunioni->coda().voci.size() == 2 && b.elencata(seconda.id); }));

  struct Caso {
    const Riunione* riunione;
    QString fase;
    bool barra;
  };
  // The waiting import is handled first on purpose. If the one at work were cancelled first, the
  // other would move up, and its page would no longer say that it is in the queue.
  for (const auto& c : {Caso{&seconda, QString::fromUtf8("In coda: «lezione.m4a»"), false},
                        Caso{&prima, QString::fromUtf8("Trascrivo… 0%"), true}}) {
    const auto nome = c.riunione->fileOrigine->c_str();
    ASSERT_TRUE(b.mostra(c.riunione->id)) << nome;
    ASSERT_TRUE(attendi([&] { return b.testo("rapporto.fase") == c.fase; })) << nome << " " << b.testo("rapporto.fase").toStdString();
    // Only the import at work has a progress bar; the one in the queue has just the words.
    EXPECT_EQ(Banco::mostrato(b.trova("rapporto.avanzamento")), c.barra) << nome;
    EXPECT_EQ(b.testo("rapporto.annullaImportazione"), "Annulla…");
    b.foto(std::string("importazione-") + nome);
    // Asked first; "Continua" leaves the import going.
    b.clic("rapporto.annullaImportazione");
    EXPECT_EQ(titolo("pagina.confermaImportazione"), "Annullare l'importazione?");
    EXPECT_EQ(b.testo("pagina.confermaImportazione.messaggio"),
              "La trascrizione fatta finora si cancella. Il file originale resta dov'è.");
    EXPECT_EQ(b.testo("pagina.confermaImportazione.continua"), "Continua");
    EXPECT_EQ(b.testo("pagina.confermaImportazione.annulla"), "Annulla l'importazione");
    b.foto(std::string("importazione-conferma-") + nome);
    b.clic("pagina.confermaImportazione.continua");
    b.disegna();
    EXPECT_TRUE(b.leggi(c.riunione->id)) << nome;
    b.clic("rapporto.annullaImportazione");
    b.clic("pagina.confermaImportazione.annulla");
    // Cancelling an import removes its meeting from the archive altogether, so the test waits for
    // the read to come back empty.
    ASSERT_TRUE(attendi([&] { return !b.leggi(c.riunione->id); })) << nome;
  }
  ASSERT_TRUE(attendi([&] { return b.riunioni->coda().voci.empty(); }));
}

TEST_F(PaginaAzioni, AFinishedImportShowsNoProgressNorCancel) {
  r.origine = Riunione::origineImportata;
  r.fileOrigine = "intervista.m4a";
  ASSERT_TRUE(apri());
  EXPECT_FALSE(Banco::mostrato(b.trova("rapporto.fase")));
  EXPECT_FALSE(Banco::mostrato(b.trova("rapporto.annullaImportazione")));
  // Another import moving in the queue redraws nothing here.
  QSignalSpy cambi(b.modello(), &velanto::ModelloRiunione::cambiata);
  for (const char* campo : {"coda", "importateFerme", "cartelle"}) b.riunioni->cambiato.emetti(campo);
  EXPECT_EQ(cambi.count(), 0);
}

TEST_F(PaginaAzioni, TheReportsMenuMakesTheMainOneCorrectsByHandAndRemoves) {
  // A copy of the first report with an id of its own. The id matters: the main report and the one
  // corrected below are both recognised by it, not by their position or their name.
  auto secondo = r.rapporti->front();
  secondo.id = fondamenta::Uuid::casuale();
  secondo.nomeModello = "Vendite";
  secondo.testo = "# Vendite\n\n- In crescita\n";
  r.rapporti->push_back(secondo);
  // Tall enough for the hand editor and its buttons.
  b.crea(r);
  ASSERT_TRUE(b.mostra(r.id, 820, 1000));
  EXPECT_TRUE(b.testo("rapporti.0").startsWith("★ Riunione · ")) << b.testo("rapporti.0").toStdString();
  EXPECT_TRUE(b.testo("rapporti.1").startsWith("Vendite · ")) << b.testo("rapporti.1").toStdString();
  b.clic("rapporto.altro");
  EXPECT_TRUE(Banco::mostrato(b.trova("rapporto.menu.correggi")));
  EXPECT_FALSE(attivo("rapporto.menu.principale")) << "the main report is shown";
  QTest::keyClick(b.finestra.get(), Qt::Key_Escape);
  b.disegna();

  // Another report made the main one stays shown, now with the star.
  b.clic("rapporti.1");
  b.clic("rapporto.altro");
  ASSERT_TRUE(attivo("rapporto.menu.principale"));
  b.clic("rapporto.menu.principale");
  // Making a report the main one changes only which id the meeting points to. The list keeps its
  // order, so the star moves to "rapporti.1" and the entry does not move to the top.
  ASSERT_TRUE(attendi([&] { return salvata().rapportoPrincipale == secondo.id; }));
  ASSERT_TRUE(attendi([&] { return b.testo("rapporti.1").startsWith("★ Vendite · "); }));
  EXPECT_TRUE(b.testo("rapporto.testo").contains("In crescita"));

  // Corrected by hand: the stored Markdown in the editor, saved trimmed and marked.
  b.clic("rapporto.altro");
  b.clic("rapporto.menu.correggi");
  ASSERT_TRUE(Banco::mostrato(b.trova("rapporto.editor")));
  EXPECT_FALSE(Banco::mostrato(b.trova("rapporto.testo")));
  // The editor gets the stored text as it is, with its marks and final newline, and not the
  // formatted version the page displays.
  EXPECT_EQ(b.testo("rapporto.editor"), QString::fromStdString(secondo.testo));
  b.trova("rapporto.editor")->setProperty("text", "  ## Vendite\n- Corrette a mano  \n");
  b.foto("rapporto-correggi");
  b.clic("rapporto.editor.salva");
  EXPECT_FALSE(Banco::mostrato(b.trova("rapporto.editor")));
  ASSERT_TRUE(attendi([&] {
    for (const auto& x : salvata().elencoRapporti())
      if (x.id == secondo.id) return x.testo == "## Vendite\n- Corrette a mano" && x.modificatoAMano.value_or(false);
    return false;
  }));

  // Removed after the confirmation: into the trash, and the page falls back to the main report.
  b.clic("rapporto.altro");
  b.clic("rapporto.menu.togli");
  EXPECT_EQ(titolo("rapporto.conferma"), "Togliere questo report?");
  b.foto("rapporto-togli");
  b.clic("rapporto.conferma.togli");
  ASSERT_TRUE(attendi([&] { return salvata().elencoRapporti().size() == 1; }));
  EXPECT_EQ(b.rapportiNelCestino, std::vector<std::string>{"Bilancio: terzo trimestre · Vendite"});
  // The report removed was the main one. The remaining report takes its place, in the page and
  // with the star, so the meeting is not left without a main report.
  ASSERT_TRUE(attendi([&] { return b.testo("rapporto.testo").contains("Bilancio del trimestre"); }));
  EXPECT_TRUE(b.testo("rapporti.0").startsWith("★ Riunione · "));
}

TEST_F(PaginaAzioni, TheTranscriptShowsTheChosenTranslationOpensTheColumnsAndRemovesANote) {
  // The language chosen is remembered in the settings, so one left from before would already be
  // selected and "Nessuna" would not be what the list shows. The test removes it again at the end.
  QSettings().remove("linguaTrascrizione");
  r.traduzione = cervello::ImpostazioniTraduzione{{"en", "de"}, "it", false};
  // Only the second line has an English text, so one choice of language shows both outcomes: a
  // translation under this line and none under the first.
  r.segmenti[1].traduzioni = std::map<std::string, std::string>{{"en", "Revenue grew by ten percent."}};
  const cervello::Appunto appunto{fondamenta::Uuid::casuale(), 4, "Chiamare Anna"};
  r.appunti = std::vector<cervello::Appunto>{appunto};
  ASSERT_TRUE(apri());
  b.clic("pagina.scheda.trascrizione");
  ASSERT_TRUE(Banco::mostrato(b.trova("trascrizione.barraTraduzione")));
  auto* lingua = b.trova("trascrizione.lingua");
  ASSERT_TRUE(lingua);
  EXPECT_EQ(lingua->property("displayText").toString(), "Nessuna");
  EXPECT_FALSE(Banco::mostrato(b.trova("riga.1.traduzione")));
  // English chosen: the line translated into it shows the translation, the other none.
  lingua->setProperty("currentIndex", 1);
  // Setting the index from code does not send the "activated" signal, which a combo box gives only
  // when the user picks an entry. It is sent by hand, because that is what applies the language
  // and saves it. Index 0 is "Nessuna" and 1 is English.
  QMetaObject::invokeMethod(lingua, "activated", Q_ARG(int, 1));
  ASSERT_TRUE(attendi([&] { return b.testo("riga.1.traduzione") == "Revenue grew by ten percent."; }));
  EXPECT_TRUE(Banco::mostrato(b.trova("riga.1.traduzione")));
  EXPECT_FALSE(Banco::mostrato(b.trova("riga.0.traduzione")));
  EXPECT_EQ(QSettings().value("linguaTrascrizione").toString(), "en");
  b.foto("trascrizione-traduzione");
  b.clic("trascrizione.colonne");
  EXPECT_EQ(b.colonneAperte, std::vector<fondamenta::Uuid>{r.id});

  // The note, between the second and third line, goes to the trash from its menu.
  menuDi("appunto.2");
  b.clic("trascrizione.menuAppunto.togli");
  // This was the meeting's only note. With it gone the list is left without a value, rather than
  // as an empty list.
  ASSERT_TRUE(attendi([&] { return !salvata().appunti; }));
  EXPECT_EQ(b.appuntiNelCestino, std::vector<std::string>{"Chiamare Anna"});
  QSettings().remove("linguaTrascrizione");
}

TEST_F(PaginaAzioni, ALineCorrectedWhileRecordingIsPinnedAndCancellingUndoesThePin) {
  // While a meeting is being recorded its lines can still be rewritten by the transcriber, so
  // opening the editor fills originale at once, before a letter is typed. In a finished meeting it
  // is filled only when a changed text is saved.
  r.stato = Riunione::Stato::registrazione;
  r.rapporti.reset();
  r.rapportoPrincipale.reset();
  ASSERT_TRUE(apri());
  b.clic("pagina.scheda.trascrizione");
  menuDi("riga.0");
  b.clic("trascrizione.menu.correggi");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b.trova("riga.0.campo")); }));
  // Checked without a wait of its own: by the time the field is on screen the pin has been stored.
  EXPECT_EQ(salvata().segmenti[0].originale, "Buongiorno a tutti, iniziamo con il bilancio.") << "pinned";
  b.clic("riga.0.annulla");
  // Cancelling has to clear originale again. Left in place, it would make an untouched line look
  // like one corrected by hand.
  ASSERT_TRUE(attendi([&] { return !salvata().segmenti[0].originale; })) << "the pin undone";

  // Saved, the pinned line keeps the correction.
  menuDi("riga.0");
  b.clic("trascrizione.menu.correggi");
  ASSERT_TRUE(attendi([&] { return Banco::mostrato(b.trova("riga.0.campo")); }));
  b.trova("riga.0.campo")->setProperty("text", "Buongiorno, iniziamo dal bilancio.");
  b.clic("riga.0.salva");
  ASSERT_TRUE(attendi([&] { return salvata().segmenti[0].testo == "Buongiorno, iniziamo dal bilancio."; }));
  // The pin already holds the first text, and saving keeps that copy, so the outcome is the same
  // as for a line corrected after the meeting.
  EXPECT_EQ(salvata().segmenti[0].originale, "Buongiorno a tutti, iniziamo con il bilancio.");
}

}  // namespace

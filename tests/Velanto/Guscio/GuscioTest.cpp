// The tray icon and menu, and the window in their place, offscreen: the lines
// for a few models, the status line and icon per status, the one-line preview,
// and the commands reached from the menu and from the window.
#include <QImage>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <set>

#include "Velanto/App/Guscio.hpp"
#include "Velanto/App/IconaVassoio.hpp"
#include "Velanto/App/MenuVista.hpp"
#include "Velanto/Guscio/BancoGuscio.hpp"
#include "FinestraAssestata.hpp"

using namespace banco_guscio;
using velanto::ModelloMenu;
using velanto::PermessoMicrofono;
using velanto::StatoDettatura;
using Caso = StatoDettatura::Caso;
using Righe = std::vector<std::string>;

namespace {

// The application must exist before icons and menus are built. The callbacks from
// registro.azioni() point back into `registro`, which outlives the icons local to a test body
// because the fixture is destroyed after the body returns.
struct Menu : ::testing::Test {
  void SetUp() override { applicazione("offscreen"); }
  Registro registro;
};

// Runs of line breaks become one space and the ends are trimmed, no-break space included, while
// spaces and tabs inside a line stay as they are. Text with nothing but blanks gives an empty
// string.
TEST(Anteprima, OneLineOfAtMostFiftyCharacters) {
  // Forty-nine is the longest part kept before an ellipsis: with one more character the text is 50
  // long and stays whole, with two more it is 51 and is cut to 49 plus "…". The flag is two code
  // points but counts as one character, so 48 letters, "é" and the flag make 50 and are not cut.
  const std::string quarantanove(49, 'a');
  const struct {
    std::string testo, atteso;
  } casi[] = {
      {"Ciao a tutti", "Ciao a tutti"},
      {"Prima riga\n\nseconda riga", "Prima riga seconda riga"},
      {"uno\r\ndue\rtre\vquattro\fcinque", "uno due tre quattro cinque"},
      {"uno\u0085due\u2028tre\u2029quattro", "uno due tre quattro"},
      {" \t spazi ai lati \u00a0\t", "spazi ai lati"},
      {"\n\n  \n", ""},
      {"dentro  due\tspazi", "dentro  due\tspazi"},
      {quarantanove + "b", quarantanove + "b"},                      // 50: whole
      {quarantanove + "bc", quarantanove + "…"},                     // 51: 49 and the ellipsis
      {std::string(48, 'a') + "é🇮🇹x", std::string(48, 'a') + "é…"},  // characters, not bytes
      {std::string(48, 'a') + "é🇮🇹", std::string(48, 'a') + "é🇮🇹"},
  };
  for (const auto& c : casi) EXPECT_EQ(velanto::anteprima(c.testo), c.atteso) << c.testo;
}

// For missing permissions the line follows the two permission fields: one missing is named alone,
// two are named together, and if neither is missing the text stays generic. A microphone still to
// be asked for counts as missing, just like a denied one.
TEST(RigaStato, EveryStatusAndEveryMissingPermission) {
  auto m = modelloPronto();
  const struct {
    StatoDettatura stato;
    PermessoMicrofono microfono;
    bool accessibilita;
    const char* atteso;
  } casi[] = {
      {StatoDettatura::registra(false), PermessoMicrofono::concesso, true, "Ti ascolto…"},
      {StatoDettatura::registra(true), PermessoMicrofono::concesso, true,
       "Ti ascolto a mani libere: Ctrl destro da solo per finire"},
      {StatoDettatura::errore("Il tasto non risponde"), PermessoMicrofono::concesso, true,
       "Errore: Il tasto non risponde"},
      {StatoDettatura::di(Caso::avvio), PermessoMicrofono::concesso, true, "Velanto si sta avviando…"},
      {StatoDettatura::di(Caso::pronta), PermessoMicrofono::concesso, true,
       "Pronta: tieni premuto Ctrl destro da solo"},
      {StatoDettatura::di(Caso::elabora), PermessoMicrofono::concesso, true, "Scrivo…"},
      {StatoDettatura::di(Caso::sospesa), PermessoMicrofono::concesso, true, "Sospesa"},
      {StatoDettatura::di(Caso::mancanoPermessi), PermessoMicrofono::negato, true, "Manca il permesso del Microfono"},
      {StatoDettatura::di(Caso::mancanoPermessi), PermessoMicrofono::daChiedere, false,
       "Mancano Microfono e Accessibilità"},
      {StatoDettatura::di(Caso::mancanoPermessi), PermessoMicrofono::concesso, false,
       "Manca il permesso di Accessibilità"},
      {StatoDettatura::di(Caso::mancanoPermessi), PermessoMicrofono::concesso, true, "Mancano dei permessi"},
  };
  for (const auto& c : casi) {
    // The three fields are overwritten for each row. The rest of the model stays as
    // modelloPronto() made it, and its `descrizioneTasto` supplies the "Ctrl destro da solo" in
    // the expected lines.
    m.stato = c.stato;
    m.permessoMicrofono = c.microfono;
    m.accessibilita = c.accessibilita;
    EXPECT_EQ(velanto::rigaStato(m), c.atteso);
  }
}

// No orchestrator means no line, even with a formatter listed. The state of the keys counts only
// while the list is empty; otherwise the first entry is the engine and the second its reserve, and
// a third is not mentioned.
TEST(RigaFormattazione, ByOrchestratorKeysAndEngines) {
  const struct {
    bool orchestratore, chiaviInLettura;
    std::vector<std::string> formattatori;
    std::optional<std::string> atteso;
  } casi[] = {
      {false, true, {}, std::nullopt},
      {false, false, {"Groq"}, std::nullopt},
      {true, true, {}, "Formattazione: leggo le chiavi dal portachiavi del desktop (intanto solo regole)"},
      {true, false, {}, "Formattazione: solo regole (nessuna chiave)"},
      {true, true, {"Groq"}, "Formattazione: Groq"},
      {true, false, {"Groq", "Anthropic"}, "Formattazione: Groq, riserva Anthropic"},
      {true, false, {"Groq", "Anthropic", "OpenAI"}, "Formattazione: Groq, riserva Anthropic"},
  };
  for (const auto& c : casi) {
    // A new model per row, so that only these three fields differ from the defaults.
    ModelloMenu m;
    m.esisteOrchestratore = c.orchestratore;
    m.chiaviInLettura = c.chiaviInLettura;
    m.formattatori = c.formattatori;
    EXPECT_EQ(velanto::rigaFormattazione(m), c.atteso);
  }
}

// This overload sees the dictation status alone, so neither a meeting nor an update can alter the
// symbol or the plain "Velanto" label.
TEST(AspettoIcona, SymbolPerStatus) {
  const struct {
    StatoDettatura stato;
    const char* simbolo;
  } casi[] = {
      {StatoDettatura::di(Caso::pronta), "waveform"},
      {StatoDettatura::di(Caso::avvio), "waveform"},
      {StatoDettatura::registra(false), "waveform.circle.fill"},
      {StatoDettatura::registra(true), "waveform.circle.fill"},
      {StatoDettatura::errore("Il tasto non risponde"), "exclamationmark.triangle"},
      {StatoDettatura::di(Caso::mancanoPermessi), "exclamationmark.triangle"},
      {StatoDettatura::di(Caso::elabora), "ellipsis.circle"},
      {StatoDettatura::di(Caso::sospesa), "pause.circle"},
  };
  for (const auto& c : casi) EXPECT_EQ(velanto::aspettoIcona(c.stato), (velanto::AspettoIcona{c.simbolo, "Velanto"}));
}

// The whole icon: a meeting recording while dictation rests shows its symbol and
// time; a dictation during it takes the icon back; an update ready adds the dot
// and its label, but not over a meeting's time.
TEST(AspettoIcona, MeetingTimeAndUpdateDot) {
  const struct {
    StatoDettatura stato;
    // Three states in one value: empty for no meeting, false for one being recorded, true for one
    // in pause.
    std::optional<bool> inPausa;
    // Goes into the label exactly as given, whether "01:15" or "1:02:05".
    const char* tempo;
    bool aggiornamento;
    velanto::AspettoIcona atteso;
  } casi[] = {
      {StatoDettatura::di(Caso::pronta), std::nullopt, "", false, {"waveform", "Velanto", false}},
      {StatoDettatura::di(Caso::pronta), false, "01:15", false,
       {"record.circle", "Velanto: registrazione della riunione, 01:15", false}},
      {StatoDettatura::di(Caso::pronta), true, "1:02:05", false,
       {"pause.circle", "Velanto: registrazione della riunione, 1:02:05", false}},
      {StatoDettatura::registra(false), false, "01:15", false, {"waveform.circle.fill", "Velanto", false}},
      {StatoDettatura::di(Caso::mancanoPermessi), false, "01:15", false,
       {"exclamationmark.triangle", "Velanto", false}},
      {StatoDettatura::di(Caso::pronta), std::nullopt, "", true, {"waveform", "Velanto: aggiornamento pronto", true}},
      {StatoDettatura::di(Caso::sospesa), std::nullopt, "", true,
       {"pause.circle", "Velanto: aggiornamento pronto", true}},
      {StatoDettatura::di(Caso::pronta), false, "01:15", true,
       {"record.circle", "Velanto: registrazione della riunione, 01:15", false}},
  };
  for (const auto& c : casi) {
    ModelloMenu m;
    m.stato = c.stato;
    // Set in every row, so that `inPausa` alone tells whether a meeting is under way.
    m.riunioni = true;
    m.riunioneInPausa = c.inPausa;
    m.tempoRiunione = c.tempo;
    // The version only marks that an update is ready: the expected label is "Velanto:
    // aggiornamento pronto", without the number.
    if (c.aggiornamento) m.aggiornamentoPronto = "0.2.0";
    EXPECT_EQ(velanto::aspettoIcona(m), c.atteso) << c.atteso.etichetta;
  }
}

TEST_F(Menu, EveryStatusSymbolIsDrawnAndTheyDiffer) {
  // Holds the raw pixels of each symbol. Equal drawings would collapse into one entry, so six
  // entries at the end mean six different pictures.
  std::set<QByteArray> viste;
  for (const char* s :
       {"waveform", "waveform.circle.fill", "exclamationmark.triangle", "ellipsis.circle", "pause.circle",
        "record.circle"}) {
    const QIcon icona = velanto::iconaSimbolo(s, Qt::black);
    ASSERT_FALSE(icona.isNull()) << s;
    // One fixed format makes the bytes comparable and gives each pixel an alpha value to count.
    const QImage img = icona.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts pixels more than half opaque. For a 22 by 22 image the upper limit below is 363 of
    // 484, so a solid block fails, and so does a drawing of ten pixels or fewer.
    int pieni = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) pieni += qAlpha(img.pixel(x, y)) > 128;
    // Something is drawn, and it is not a filled square.
    EXPECT_GT(pieni, 10) << s;
    EXPECT_LT(pieni, 22 * 22 * 3 / 4) << s;
    // This QByteArray constructor copies the bytes, so the entry stays valid after `img` is gone.
    viste.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), static_cast<int>(img.sizeInBytes())));
  }
  EXPECT_EQ(viste.size(), 6u);
  // An unknown name yields a null icon and no substitute drawing, so a mistyped symbol can be
  // noticed by the caller.
  EXPECT_TRUE(velanto::iconaSimbolo("nome.inesistente", Qt::black).isNull());
  // The update's dot: drawn in the top-right corner, with a clear ring cut around it.
  const QImage senza = velanto::iconaSimbolo("waveform", Qt::black).pixmap(22, 22).toImage();
  const QImage con = velanto::iconaSimbolo("waveform", Qt::black, true).pixmap(22, 22).toImage();
  // Column 19 of 22 and row 3 lie near the top-right corner, where the dot has to be almost
  // opaque.
  EXPECT_GT(qAlpha(con.pixel(19, 3)), 200);
  EXPECT_NE(senza, con);
}

// The menu is built by aggiorna() even though offscreen there is no tray area to show it, so it
// can be read directly. The model has no chosen microphone, which puts the check on "Automatico",
// followed by the name of the device in use.
TEST_F(Menu, ReadyWithDevicesAndNoDictations) {
  velanto::IconaVassoio icona(registro.azioni());
  icona.aggiorna(modelloPronto());
  EXPECT_EQ(descrivi(icona.menu()), (Righe{
                                        "(Pronta: tieni premuto Ctrl destro da solo)",
                                        "(Formattazione: Groq)",
                                        "-",
                                        "> Ultime dettature",
                                        "  (Ancora nessuna)",
                                        "  -",
                                        "  Apri lo storico…",
                                        "> Microfono",
                                        "  [x] Automatico (Microfono interno)",
                                        "  -",
                                        "  [ ] Microfono interno",
                                        "  [ ] Cuffie USB",
                                        "-",
                                        "[ ] Sospendi Velanto",
                                        "-",
                                        "Impostazioni…\tCtrl+,",
                                        "-",
                                        "Esci da Velanto\tCtrl+Q",
                                    }));
  EXPECT_EQ(icona.aspetto().simbolo, "waveform");
  // The tooltip carries the label of the icon's aspect, which for a ready dictation is the bare
  // name.
  EXPECT_EQ(icona.icona().toolTip(), "Velanto");
  EXPECT_FALSE(icona.icona().icon().isNull());
}

// Nearly every optional line at once, to fix their order: status, voice, problems, permissions.
// The second half updates the same icon to show which lines go when the permissions arrive.
TEST_F(Menu, MissingAccessibilityWithProblemsHelperAndRecentDictations) {
  auto m = modelloPronto();
  m.stato = StatoDettatura::di(Caso::mancanoPermessi);
  m.accessibilita = false;
  // Takes the "Formattazione" line out, so the voice line comes right after the status.
  m.esisteOrchestratore = false;
  m.rigaVoce = "Voce di Velanto: da preparare";
  m.voceDaPreparare = true;
  m.problemaTasto = "Il tasto non risponde";
  m.problemi = {"Glossario locale illeggibile", "Snippet illeggibili"};
  // Three entries for three rules: line breaks joined, a tab turned into a space, and 60 letters
  // cut to 49 plus the ellipsis. anteprima() alone keeps an inner tab, but in a menu's text a tab
  // would start the shortcut column.
  m.ultime = {"Prima riga\n\nseconda riga", "Ricerca & sviluppo\tQ3", std::string(60, 'x')};
  // This identifier is not among the model's `microfoni`, so the menu adds a line of its own for
  // it, checked and marked "(non collegato)".
  m.microfonoScelto = "alsa_input.rode";
  m.nomeMicrofonoScelto = "Rode NT";
  // With no automatic device known, the entry reads just "Automatico", without parentheses.
  m.microfonoAutomatico.reset();
  auto azioni = registro.azioni();
  azioni.apriStorico = nullptr;  // no history window yet: no item
  velanto::IconaVassoio icona(azioni);
  icona.aggiorna(m);
  // The key's health is not shown while permissions are missing.
  EXPECT_EQ(descrivi(icona.menu()), (Righe{
                                        "(Manca il permesso di Accessibilità)",
                                        "(Voce di Velanto: da preparare)",
                                        "Prepara la voce…",
                                        "(⚠︎ Glossario locale illeggibile)",
                                        "(⚠︎ Snippet illeggibili)",
                                        "Concedi i permessi…",
                                        "-",
                                        "> Ultime dettature",
                                        "  (Un clic la copia)",
                                        "  Prima riga seconda riga",
                                        "  Ricerca & sviluppo Q3",
                                        "  " + std::string(49, 'x') + "…",
                                        "> Microfono",
                                        "  [ ] Automatico",
                                        "  -",
                                        "  [ ] Microfono interno",
                                        "  [ ] Cuffie USB",
                                        "  [x] Rode NT (non collegato)",
                                        "-",
                                        "[ ] Sospendi Velanto",
                                        "-",
                                        "Impostazioni…\tCtrl+,",
                                        "-",
                                        "Esci da Velanto\tCtrl+Q",
                                    }));
  // Shown literally: "&" is no mnemonic.
  EXPECT_EQ(azione(icona.menu(), "ultime.1")->text(), "Ricerca && sviluppo Q3");
  // The triangle stands both for missing permissions and for an error, so it is the status line
  // that tells the two apart.
  EXPECT_EQ(icona.aspetto().simbolo, "exclamationmark.triangle");
  // The missing device is chosen again by its identifier and stored name.
  azione(icona.menu(), "concediPermessi")->trigger();
  azione(icona.menu(), "microfono.nonCollegato")->trigger();
  // The calls are waited for and not read straight after trigger(), so the test also holds when
  // they arrive through the event loop.
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 2; }));
  EXPECT_EQ(registro.chiamate, (Righe{"permessi", "microfono alsa_input.rode Rode NT"}));

  // With the key's tap dead but permissions granted, its health is shown; without a
  // stored name the missing device reads by its identifier.
  m.stato = StatoDettatura::errore("Il tasto non risponde");
  // With the microphone already granted by modelloPronto(), this completes the permissions and
  // "Concedi i permessi…" must disappear.
  m.accessibilita = true;
  m.nomeMicrofonoScelto.reset();
  // Leaves the key's own problem as the only warning, so it must be the fourth line.
  m.problemi.clear();
  icona.aggiorna(m);
  const auto righe = descrivi(icona.menu());
  // Only the first four lines are compared here. The device line and the missing command are
  // searched for separately, since their position is not the point.
  EXPECT_EQ(Righe(righe.begin(), righe.begin() + 4),
            (Righe{"(Errore: Il tasto non risponde)", "(Voce di Velanto: da preparare)", "Prepara la voce…",
                   "(⚠︎ Il tasto non risponde)"}));
  EXPECT_NE(std::find(righe.begin(), righe.end(), "  [x] alsa_input.rode (non collegato)"), righe.end());
  EXPECT_EQ(std::find(righe.begin(), righe.end(), "Concedi i permessi…"), righe.end());
}

// Triggers items by identifier and checks both the order of the calls and their arguments.
TEST_F(Menu, CommandsReachTheCallbacks) {
  auto m = modelloPronto();
  // The blanks around the first entry show what gets copied: the text with its ends trimmed, "Ciao
  // a tutti.".
  m.ultime = {"  Ciao a tutti.\n", "Seconda"};
  // Starts from the second device, so that going to automatic and then to the first one are both
  // real changes.
  m.microfonoScelto = "alsa_input.usb";
  // Without this flag the "preparaVoce" item would not be in the menu and the lookup below would
  // fail.
  m.voceDaPreparare = true;
  velanto::IconaVassoio icona(registro.azioni());
  icona.aggiorna(m);
  for (const char* id : {"ultime.0", "ultime.1", "ultime.storico", "microfono.automatico", "microfono.0", "sospendi",
                         "preparaVoce", "impostazioni", "esci"}) {
    auto* a = azione(icona.menu(), id);
    ASSERT_NE(a, nullptr) << id;
    a->trigger();
  }
  // Text lines have no command.
  azione(icona.menu(), "stato")->trigger();
  // Nine identifiers were triggered, so nine calls are due. The status line, triggered too, must
  // not add a tenth.
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 9; }));
  // One more pass gives an unwanted extra call the chance to be recorded before the exact
  // comparison.
  QCoreApplication::processEvents();
  EXPECT_EQ(registro.chiamate, (Righe{"copia 0 [Ciao a tutti.]", "copia 1 [Seconda]", "storico", "microfono automatico",
                                      "microfono alsa_input.interno Microfono interno", "sospesa sì", "prepara voce",
                                      "impostazioni", "esci"}));
}

// Pause and discard are offered only while a meeting exists, whereas import and the panel item are
// there in all three states.
TEST_F(Menu, MeetingItemsByRecordingState) {
  // Hides the file's `Caso` alias inside this test, so the dictation status cannot be named by
  // that short form here.
  struct Caso {
    std::optional<bool> inPausa;
    // Chooses the wording of the last item: "Mostra" when the panel is closed, "Nascondi" when it
    // is not.
    bool riquadroChiuso;
    Righe attese;
  };
  const std::vector<Caso> casi{
      {std::nullopt, false,
       {"Registra una riunione\tCtrl+Alt+R", "Importa un audio…", "Nascondi il riquadro della registrazione"}},
      {false, false,
       {"Ferma la registrazione della riunione\tCtrl+Alt+R", "Metti in pausa la registrazione",
        "Ferma e scarta la registrazione…", "Importa un audio…", "Nascondi il riquadro della registrazione"}},
      {true, true,
       {"Ferma la registrazione della riunione\tCtrl+Alt+R", "Riprendi la registrazione",
        "Ferma e scarta la registrazione…", "Importa un audio…", "Mostra il riquadro della registrazione"}},
  };
  for (const auto& c : casi) {
    auto m = modelloPronto();
    m.riunioni = true;
    m.riunioneInPausa = c.inPausa;
    m.riquadroChiuso = c.riquadroChiuso;
    velanto::IconaVassoio icona(registro.azioni());
    icona.aggiorna(m);
    const auto righe = descrivi(icona.menu());
    // Between the status lines' separator and the recent dictations.
    const auto da = std::find(righe.begin(), righe.end(), "-") + 1;
    // Compares as many lines as the case expects, starting after the first separator: three
    // without a meeting, five with one. What follows them is not looked at.
    EXPECT_EQ(Righe(da, da + static_cast<std::ptrdiff_t>(c.attese.size())), c.attese);
  }
  // Without the meetings controller none of them is offered.
  velanto::IconaVassoio senza(registro.azioni());
  // modelloPronto() does not set `riunioni`, so this menu is the one without meetings.
  senza.aggiorna(modelloPronto());
  EXPECT_EQ(azione(senza.menu(), "riunione"), nullptr);

  auto m = modelloPronto();
  m.riunioni = true;
  // A recording in progress is needed here, because with no meeting the pause and discard items
  // are absent and azione() would return null.
  m.riunioneInPausa = false;
  velanto::IconaVassoio icona(registro.azioni());
  icona.aggiorna(m);
  for (const char* id : {"riunione", "riunione.pausa", "riunione.scarta", "riunione.importa", "riunione.riquadro"})
    azione(icona.menu(), id)->trigger();
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 5; }));
  // Pause is a single toggling command: the item's text changes with the state, but the callback
  // is the same.
  EXPECT_EQ(registro.chiamate, (Righe{"riunione", "pausa riunione", "scarta riunione", "importa", "riquadro"}));
}

// The shortcuts the menu shows answer in any window of the application, not only
// while the tray's menu is open; with the menu open they act once and close it.
// The Control+Alt chord is the desktop's, held elsewhere.
TEST_F(Menu, TheShortcutsTheMenuShowsActInEveryWindowOnce) {
  // The meeting item brings a third shortcut into the menu, one that must be shown but not held.
  auto m = modelloPronto();
  m.riunioni = true;
  velanto::IconaVassoio icona(registro.azioni());
  icona.aggiorna(m);
  const auto righe = descrivi(icona.menu());
  ASSERT_NE(std::find(righe.begin(), righe.end(), "Registra una riunione\tCtrl+Alt+R"), righe.end());
  // The list of held keys leaves out Ctrl+Alt+R, although the line checked just above displays it.
  EXPECT_EQ(icona.scorciatoie().tenute().join(' ').toStdString(), "Ctrl+, Ctrl+Q");

  // A bare window that knows nothing of the icon: if the key works here, it works without any help
  // from the window that has the focus.
  QQuickWindow finestra;
  finestra.resize(200, 100);
  finestra.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&finestra));
  QTest::keyClick(&finestra, Qt::Key_Comma, Qt::ControlModifier);
  // The first command is awaited before the next key is sent, so the order of the two records is
  // certain.
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 1; }));
  QTest::keyClick(&finestra, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 2; }));
  EXPECT_EQ(registro.chiamate, (Righe{"impostazioni", "esci"}));

  // The tray's menu open: the key reaches the same command once, and the menu closes.
  icona.menu().popup(QPoint(10, 10));
  // popup() returns at once, unlike exec(), so the test goes on and must wait for the menu to
  // show.
  ASSERT_TRUE(attendi([&] { return icona.menu().isVisible(); }));
  QTest::keyClick(&icona.menu(), Qt::Key_Comma, Qt::ControlModifier);
  // Both conditions matter: the command has arrived and the menu has closed by itself.
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 3 && !icona.menu().isVisible(); }));
  // A second delivery of the same key could come a little later; these passes would let it into
  // the record, and the exact comparison would then fail.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(registro.chiamate, (Righe{"impostazioni", "esci", "impostazioni"}));

  // A rebuilt menu keeps the keys, with the new commands.
  auto altro = registro.azioni();
  // Differs from the recorded commands only in the text it writes, which tells whether the old or
  // the new callback ran.
  altro.apriImpostazioni = [this] { registro.chiamate.push_back("impostazioni nuove"); };
  velanto::ScorciatoieMenu scorciatoie;
  // Updated twice with the same keys but different commands: the keys must not be listed twice,
  // and the later commands must win.
  scorciatoie.aggiorna(velanto::vociMenu(m, registro.azioni()));
  scorciatoie.aggiorna(velanto::vociMenu(m, altro));
  EXPECT_EQ(scorciatoie.tenute().join(' ').toStdString(), "Ctrl+, Ctrl+Q");
  // Runs the command held for that key text directly, without a window or a key event.
  scorciatoie.agisci("Ctrl+,");
  // Three calls are already in the record from the earlier steps, so the fourth is the one
  // expected now.
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 4; }));
  EXPECT_EQ(registro.chiamate.back(), "impostazioni nuove");
}

TEST_F(Menu, TheMainWindowItemStandsBeforeTheSettings) {
  auto azioni = registro.azioni();
  // Registro leaves this callback empty, which is why the other menus in these tests have no "Apri
  // Velanto…" line.
  azioni.apriHub = [this] { registro.chiamate.push_back("hub"); };
  velanto::IconaVassoio icona(azioni);
  icona.aggiorna(modelloPronto());
  const auto righe = descrivi(icona.menu());
  const auto it = std::find(righe.begin(), righe.end(), "Apri Velanto…");
  ASSERT_NE(it, righe.end());
  // Guards the next line, which reads the element after the one found.
  ASSERT_NE(it + 1, righe.end());
  EXPECT_EQ(*(it + 1), "Impostazioni…\tCtrl+,");
  // Looking one step back is valid because the status line always opens the menu. A separator
  // there means the item starts its own group, with the settings right after it.
  EXPECT_EQ(*(it - 1), "-");
  azione(icona.menu(), "hub")->trigger();
  ASSERT_TRUE(attendi([&] { return !registro.chiamate.empty(); }));
  EXPECT_EQ(registro.chiamate, (Righe{"hub"}));
}

// Checks two things: an equal model leaves the existing actions alone, and a command may replace
// the very menu it was called from.
TEST_F(Menu, RebuiltOnlyWhenTheModelChangesEvenFromItsOwnCommand) {
  auto m = modelloPronto();
  // The callback has to reach an icon that can only be built once the callbacks exist, so it goes
  // through this pointer, filled in before anything is triggered.
  velanto::IconaVassoio* icona = nullptr;
  velanto::AzioniMenu azioni;
  // The command updates the model at once, as the app state does: the action that
  // called goes away while its menu may still be handling it.
  azioni.impostaSospesa = [&](bool s) {
    // `s` is the state being asked for, so it goes into the model as it is.
    m.sospesa = s;
    m.stato = StatoDettatura::di(s ? Caso::sospesa : Caso::pronta);
    icona->aggiorna(m);
  };
  velanto::IconaVassoio vassoio(azioni);
  icona = &vassoio;
  vassoio.aggiorna(m);
  // A QPointer turns null when its object is destroyed, so it tells a rebuilt menu from one that
  // was kept.
  QPointer<QAction> prima = azione(vassoio.menu(), "sospendi");
  vassoio.aggiorna(m);
  ASSERT_FALSE(prima.isNull());  // same value: nothing rebuilt
  prima->trigger();
  // The old action is still on the call stack while its command rebuilds the menu, so its deletion
  // may come later; the test waits for it and does not expect it at once.
  ASSERT_TRUE(attendi([&] { return prima.isNull(); }));
  EXPECT_EQ(descrivi(vassoio.menu()).front(), "(Sospesa)");
  // The item is looked up again because the earlier pointer is null by now. The check mark comes
  // from the new model.
  EXPECT_TRUE(azione(vassoio.menu(), "sospendi")->isChecked());
  EXPECT_EQ(vassoio.aspetto().simbolo, "pause.circle");
}

// The window that stands in for the tray: offscreen there is no tray area.
struct Finestra : Menu {
  std::unique_ptr<velanto::Guscio> guscio;
  // Borrowed from `guscio` and not deleted here; it must not be used after TearDown() resets
  // `guscio`.
  QQuickWindow* w = nullptr;
  void SetUp() override {
    Menu::SetUp();
    // These tests only make sense without a tray area, since it is its absence that brings up the
    // window.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    guscio = std::make_unique<velanto::Guscio>(registro.azioni());
    auto m = modelloPronto();
    m.ultime = {"Ciao & arrivederci\n"};
    // The model is given before the window is asked for, so the first scene the tests see already
    // has its rows.
    guscio->aggiorna(m);
    w = guscio->finestra();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(prova_qt::esposta(w));
  }
  // Resets the shell while `registro`, which its callbacks write to, still exists.
  void TearDown() override {
    guscio.reset();
    // The scene's textures go with deferred deletes, which no event loop runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // By objectName through the visual tree (a repeater's rows are its layout's children).
  QQuickItem* trova(const char* nome) { return cerca(w->contentItem(), QLatin1String(nome)); }
  // Depth first, the item itself before its children, and null when nothing matches. Invisible
  // items are found as well, which is why clic() checks visibility separately.
  static QQuickItem* cerca(QQuickItem* i, QLatin1String nome) {
    if (i->objectName() == nome) return i;
    for (auto* c : i->childItems())
      if (auto* r = cerca(c, nome)) return r;
    return nullptr;
  }
  // The ASSERT macros return from this function only; a failed click is reported, but the calling
  // test carries on.
  void clic(const char* nome) {
    auto* i = trova(nome);
    ASSERT_NE(i, nullptr) << nome;
    ASSERT_TRUE(i->isVisible()) << nome;
    // Scrolled into view first, as a user would.
    for (auto* p = i->parentItem(); p; p = p->parentItem()) {
      // Only the nearest scrolling ancestor is moved; the loop stops after it, and an item without
      // one is clicked where it stands.
      if (!p->inherits("QQuickFlickable")) continue;
      auto* contenuto = p->property("contentItem").value<QQuickItem*>();
      // The furthest the content can scroll. With 600 of content in a height of 400 it is 200;
      // content that fits gives 0, which also keeps the bounds of clamp() in order.
      const double massimo = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
      // Leaves 40 pixels above the item where possible. With a limit of 200, an item at 150
      // scrolls to 110, one at 20 stays at 0 and one at 500 stops at 200.
      p->setProperty("contentY", std::clamp(i->mapToItem(contenuto, QPointF(0, 0)).y() - 40, 0.0, massimo));
      QCoreApplication::processEvents();
      break;
    }
    // Worked out after the scrolling, because the item's place in the scene has just changed.
    const auto c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c);
    QCoreApplication::processEvents();
  }
};

TEST_F(Finestra, ShowsStatusLinesAndCommands) {
  EXPECT_FALSE(guscio->vassoioDisponibile());
  // The icon waits for a tray area that may come later, with the same menu.
  EXPECT_EQ(descrivi(guscio->vassoio().menu()).front(), "(Pronta: tieni premuto Ctrl destro da solo)");
  EXPECT_EQ(w->title(), "Velanto");
  EXPECT_EQ(trova("guscio.stato")->property("text").toString(), "Pronta: tieni premuto Ctrl destro da solo");
  EXPECT_EQ(
      trova("guscio.nota")->property("text").toString(),
      "Il desktop non ha un'area per le icone di stato, quindi Velanto vive in questa finestra. Chiuderla non ferma la "
      "dettatura; per uscire scegli «Esci da Velanto».");
  EXPECT_EQ(trova("guscio.formattazione")->property("text").toString(), "Formattazione: Groq");
  EXPECT_EQ(trova("guscio.ultime")->property("text").toString(), "Ultime dettature");
  // The final line break is trimmed and "&" is doubled, so that the button shows it literally and
  // does not take it as a mnemonic.
  EXPECT_EQ(trova("guscio.ultime.0")->property("text").toString(), "Ciao && arrivederci");
  EXPECT_TRUE(trova("guscio.microfono.automatico")->property("checked").toBool());
  EXPECT_FALSE(trova("guscio.sospendi")->property("checked").toBool());

  // Four kinds of command in a row: a toggle, a recent dictation, a device and a plain one. The
  // index in "microfono.1" counts from zero, so it is the second device.
  clic("guscio.sospendi");
  clic("guscio.ultime.0");
  clic("guscio.microfono.1");
  clic("guscio.impostazioni");
  ASSERT_TRUE(attendi([&] { return registro.chiamate.size() >= 4; }));
  // The copied text has a single "&": the doubling belongs to the button's label and does not
  // reach the command.
  EXPECT_EQ(registro.chiamate, (Righe{"sospesa sì", "copia 0 [Ciao & arrivederci]",
                                      "microfono alsa_input.usb Cuffie USB", "impostazioni"}));

  // A new model without recent dictations, so the update must also replace the row of the old one
  // with the "Ancora nessuna" line.
  auto m = modelloPronto();
  m.sospesa = true;
  m.stato = StatoDettatura::di(Caso::sospesa);
  guscio->aggiorna(m);
  // Items are looked up by name again after the update and no earlier pointer is reused, so it
  // does not matter whether the rows were rebuilt.
  EXPECT_EQ(trova("guscio.stato")->property("text").toString(), "Sospesa");
  EXPECT_TRUE(trova("guscio.sospendi")->property("checked").toBool());
  EXPECT_EQ(trova("guscio.ultime.vuota")->property("text").toString(), "Ancora nessuna");
}

// Closing only hides the window: the same `w` is shown again later, so it must survive the close.
TEST_F(Finestra, ClosingHidesItAndQuitIsTheCommand) {
  w->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
  // Closing sends no command at all, so "esci" can only come from the button pressed below.
  EXPECT_TRUE(registro.chiamate.empty());
  guscio->mostraFinestra();
  // The window has to be exposed again before a mouse click can be aimed at it.
  ASSERT_TRUE(prova_qt::esposta(w));
  clic("guscio.esci");
  ASSERT_TRUE(attendi([&] { return !registro.chiamate.empty(); }));
  EXPECT_EQ(registro.chiamate, Righe{"esci"});
}

}  // namespace

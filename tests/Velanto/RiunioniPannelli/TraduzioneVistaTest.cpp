// The live-translation window offscreen over a recording model: its life and
// frame, the unavailable states, the header bar per state, text size and pin,
// the language columns and what each cell of the list shows.
#include "Banco.hpp"
#include "Velanto/Riunioni/FinestraTraduzione.hpp"

using namespace banco_riunioni;
using velanto::FinestraTraduzione;

namespace {

// Drives one FinestraTraduzione over a model that holds the meetings and records the calls made to
// it. Tests edit the fixture's own riunione, pass it on with cambia(), then read the result back
// from the drawn items by name or from the controller's properties. Since the model only records
// commands, a button press does not alter the meeting; a test that needs the new state sets it
// itself. A test that needs a state at first drawing prepares the model before apri().
struct VistaTraduzione : ::testing::Test {
  void SetUp() override {
    motore();
    avvisi().clear();
    riunione = riunioneProva();
    modello->elenco = {riunione};
  }
  // The window goes first and the pending events are run, so that warnings raised while it is
  // being torn down are also counted by the check.
  void TearDown() override {
    finestra.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(avvisi().empty()) << avvisi().front();
  }
  // Asked again at each use instead of being kept, because closing the window makes it null and
  // reopening it makes another.
  QQuickWindow* w() { return finestra->finestra(); }
  QQuickItem* voce(const char* nome) { return trova(w(), QString::fromUtf8(nome)); }
  // The return type must stay void: ASSERT_TRUE leaves the function with a plain return.
  void apri() {
    finestra->apri(riunione.id);
    ASSERT_TRUE(w());
    disegna(w());
  }
  // The model's list holds a copy, so edits to riunione reach the window only through here. The
  // whole list is replaced, which drops any other meeting a test has added.
  void cambia() {
    modello->elenco = {riunione};
    modello->cambia();
    disegna(w());
  }

  cervello::Riunione riunione;
  std::shared_ptr<ModelloProva> modello = std::make_shared<ModelloProva>();
  fondamenta::DifettiMemoria difetti;
  // Declared last because it is built from modello and difetti; it is also destroyed before them.
  std::unique_ptr<FinestraTraduzione> finestra = std::make_unique<FinestraTraduzione>(motore(), modello, difetti);
};

}  // namespace

TEST_F(VistaTraduzione, OneWindowOfItsSizeReusedForAnotherMeeting) {
  apri();
  EXPECT_EQ(w()->title(), "Velanto · Traduzione dal vivo");
  EXPECT_EQ(w()->size(), QSize(1040, 640));
  EXPECT_EQ(w()->minimumSize(), QSize(520, 360));
  auto* prima = w();
  auto altra = riunioneProva();
  altra.titolo = "Seconda";
  modello->elenco.push_back(altra);
  // The second meeting was added without announcing a change, so apri() itself has to look it up.
  finestra->apri(altra.id);
  EXPECT_EQ(w(), prima) << "no second window";
  EXPECT_EQ(finestra->titolo(), "Seconda");
}

TEST_F(VistaTraduzione, ClosingAndReopeningRestoresTheFrameSizeAndPin) {
  apri();
  w()->setGeometry(100, 120, 800, 500);
  finestra->piuGrande();
  finestra->impostaSempreSopra(true);
  w()->close();
  // Closing leaves the deletion to a deferred event; delivering just that kind makes w() null here
  // without running the rest of the queue.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w());
  apri();
  EXPECT_EQ(w()->geometry(), QRect(100, 120, 800, 500));
  // One step up from the starting size of 17, kept although the window was destroyed in between.
  EXPECT_EQ(finestra->dimensione(), 19);
  EXPECT_TRUE(w()->flags().testFlag(Qt::WindowStaysOnTopHint)) << "floating from its first appearance";
}

TEST_F(VistaTraduzione, WithoutAMeetingSettingsOrTranslatorItSaysSo) {
  // Each row takes away exactly one condition. A missing meeting and missing settings share a
  // text, while a missing translator has its own, so the description tells which check answered.
  struct Caso {
    const char* nome;
    bool traduttore;
    bool inElenco;
    bool conImpostazioni;
    const char* descrizione;
  } casi[] = {
      {"a meeting no longer listed", true, false, true, "Accendi la traduzione dal riquadro della registrazione."},
      {"no translation settings", true, true, false, "Accendi la traduzione dal riquadro della registrazione."},
      {"no translator", false, true, true, "Per tradurre serve una chiave AI (Impostazioni › Formattazione)."},
  };
  for (const auto& c : casi) {
    modello->traduttore = c.traduttore;
    auto r = riunioneProva();
    if (!c.conImpostazioni) r.traduzione.reset();
    modello->elenco.clear();
    if (c.inElenco) modello->elenco = {r};
    finestra->apri(r.id);
    disegna(w());
    EXPECT_TRUE(mostrato(voce("traduzione.vuota"))) << c.nome;
    EXPECT_EQ(testo(voce("traduzione.vuota.titolo")), "Nessuna traduzione") << c.nome;
    EXPECT_EQ(testo(voce("traduzione.vuota.descrizione")).toStdString(), c.descrizione) << c.nome;
    EXPECT_FALSE(mostrato(voce("traduzione.elenco"))) << c.nome;
  }
}

TEST_F(VistaTraduzione, TheBarPerState) {
  // The first row has an error and translation switched on but no recording, to show that both
  // stay hidden unless the meeting is live. When live, the link takes the place of the share
  // button, so exactly one of the two is visible.
  struct Caso {
    const char* nome;
    bool dalVivo;
    bool accesa;
    bool link;
    std::optional<std::string> errore;
  } casi[] = {{"not recorded", false, true, false, "guasto"},
              {"live and on", true, true, false, std::nullopt},
              {"live and off", true, false, false, std::nullopt},
              {"live with a link and an error", true, true, true, "La traduzione non risponde: riprovo fra poco."}};
  apri();
  for (const auto& c : casi) {
    riunione.traduzione->accesa = c.accesa;
    modello->inCorso = c.dalVivo ? std::optional(riunione.id) : std::nullopt;
    modello->link.clear();
    if (c.link) modello->link[riunione.id] = "https://esempio.invalid/l/1";
    modello->erroreT = c.errore;
    cambia();
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(mostrato(voce("traduzione.titolo")), !c.dalVivo);
    if (!c.dalVivo) {
      EXPECT_EQ(testo(voce("traduzione.titolo")), "Revisione del budget");
    }
    EXPECT_EQ(mostrato(voce("traduzione.dalVivo")), c.dalVivo);
    EXPECT_EQ(mostrato(voce("traduzione.accendi")), c.dalVivo);
    EXPECT_EQ(mostrato(voce("traduzione.condividi")), c.dalVivo && !c.link);
    EXPECT_EQ(mostrato(voce("traduzione.link")), c.dalVivo && c.link);
    EXPECT_EQ(mostrato(voce("traduzione.errore")), c.dalVivo && c.errore.has_value());
    // Language, size and pin are always there.
    for (const char* sempre :
         {"traduzione.lingua", "traduzione.piuPiccolo", "traduzione.piuGrande", "traduzione.sopra"})
      EXPECT_TRUE(mostrato(voce(sempre))) << sempre;
    if (c.dalVivo) {
      EXPECT_EQ(testo(voce("traduzione.stato")), c.accesa ? "Dal vivo" : "Traduzione ferma");
      EXPECT_EQ(testo(voce("traduzione.accendi")), c.accesa ? "Ferma la traduzione" : "Riprendi la traduzione");
      // Compared with c.accesa, this checks both directions: the dot has this colour when
      // translation is on and must not have it when off.
      EXPECT_EQ(voce("traduzione.punto")->property("color").value<QColor>() == QColor(255, 107, 74), c.accesa);
    }
    if (c.link) {
      EXPECT_EQ(testo(voce("traduzione.link")), "Link · 0 guardano");
    }
    if (c.errore && c.dalVivo) {
      EXPECT_EQ(testo(voce("traduzione.errore.testo")).toStdString(), *c.errore);
    }
  }
  // Relies on the last row of the table, which leaves the meeting live and with a link; otherwise
  // the link item would not be shown.
  modello->visti[riunione.id] = 3;
  cambia();
  EXPECT_EQ(testo(voce("traduzione.link")), "Link · 3 guardano");
}

TEST_F(VistaTraduzione, BarButtonsCallTheController) {
  // Set before opening, because the share and on/off buttons are shown only for the meeting being
  // recorded.
  modello->inCorso = riunione.id;
  apri();
  struct Caso {
    const char* bottone;
    const char* chiamata;
  } casi[] = {{"traduzione.condividi", "creaLinkDalVivo"}, {"traduzione.accendi", "spegniTraduzione"}};
  for (const auto& c : casi) {
    // Cleared before each click so that the comparison covers that click alone; comparing the
    // whole list also catches an extra call.
    modello->chiamate.clear();
    clic(w(), c.bottone);
    EXPECT_EQ(modello->chiamate, std::vector<std::string>{c.chiamata}) << c.bottone;
  }
  // The earlier click was only recorded, so the off state is set by hand. The same button must now
  // ask for the opposite action.
  riunione.traduzione->accesa = false;
  cambia();
  modello->chiamate.clear();
  clic(w(), "traduzione.accendi");
  EXPECT_EQ(modello->chiamate, std::vector<std::string>{"apriTraduzione"});
  modello->chiamate.clear();
  finestra->impostaLinguaAltri("de");
  finestra->impostaLinguaAltri("");
  EXPECT_EQ(modello->chiamate, (std::vector<std::string>{"impostaLinguaCanale de", "impostaLinguaCanale -"}));
}

// The label goes through three stages: "…" with nothing known, then the detected language, then
// the fixed one, which hides the detected English although it is still set. Only the last counts
// as linguaFissata().
TEST_F(VistaTraduzione, OthersLanguageLabel) {
  apri();
  EXPECT_EQ(testo(voce("traduzione.lingua")), "Gli altri parlano: …");
  EXPECT_FALSE(finestra->linguaFissata());
  riunione.lingueCanali = std::map<std::string, cervello::LinguaCanale>{{"altri", {}}};
  (*riunione.lingueCanali)["altri"].lingua = "en";
  cambia();
  EXPECT_EQ(testo(voce("traduzione.lingua")), "Gli altri parlano: Inglese");
  (*riunione.lingueCanali)["altri"].fissata = "de";
  cambia();
  EXPECT_EQ(testo(voce("traduzione.lingua")), "Gli altri parlano: Tedesco");
  EXPECT_TRUE(finestra->linguaFissata());
  EXPECT_EQ(finestra->lingue().size(), 52);
}

TEST_F(VistaTraduzione, TextSizeButtonsStepWithinTheirLimits) {
  apri();
  // From 17 the presses give 15 and 13, then 12 instead of 11, and the fourth press has no further
  // effect.
  for (int atteso : {15, 13, 12, 12}) {
    clic(w(), "traduzione.piuPiccolo");
    EXPECT_EQ(finestra->dimensione(), atteso);
  }
  // The key's default is 0, so reading 12 proves that a value was really written and not just the
  // default returned.
  EXPECT_EQ(difetti.valore(fondamenta::Chiave<double>{"testoTraduzione", 0}), 12) << "stored at once";
  EXPECT_EQ(voce("cella.0.0")->property("font").value<QFont>().pixelSize(), 12);
  clic(w(), "traduzione.sopra");
  EXPECT_TRUE(finestra->sempreSopra());
  EXPECT_TRUE(w()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(VistaTraduzione, ColumnsOfferOnlyCodesNotShownAndChangeThroughTheController) {
  apri();
  EXPECT_TRUE(mostrato(voce("colonna.aggiungi")));
  EXPECT_EQ(testo(voce("colonna.nativo.0")), "Italiano");
  // The list for a column leaves out what the other column shows, so the same language cannot be
  // picked twice.
  const auto offerti = finestra->codiciPer(0);
  EXPECT_EQ(offerti.size(), 50);
  for (const auto& o : offerti) EXPECT_NE(o.toMap()["codice"].toString(), "en");
  // Every call passes on the complete new list of columns. The three results each start from "it
  // en" because the recording model never applies them: adding "fr" gives "it en fr", not "it de
  // fr".
  finestra->cambiaColonna(1, "de");
  finestra->aggiungiColonna("fr");
  finestra->togliColonna(0);
  EXPECT_EQ(modello->chiamate, (std::vector<std::string>{"impostaTraduzione it de", "impostaTraduzione it en fr",
                                                         "impostaTraduzione en"}));
  // Four columns: no add menu; one column: nothing to take away.
  riunione.traduzione->colonne = {"it", "en", "de", "fr"};
  cambia();
  EXPECT_FALSE(mostrato(voce("colonna.aggiungi")));
  riunione.traduzione->colonne = {"it"};
  cambia();
  modello->chiamate.clear();
  // The last remaining column cannot be removed, so the request must end without any call to the
  // model.
  finestra->togliColonna(0);
  EXPECT_TRUE(modello->chiamate.empty());
}

TEST_F(VistaTraduzione, TheListShowsCellsPausesAndPhrasesStillBeingSaid) {
  // A phrase still being said, in a language that is neither column, so its text has to fall back
  // to the first one.
  modello->grigie = {{cervello::Canale::altri, 40, "and the second", "fr"}};
  apri();
  const auto righe = finestra->righe();
  // Three lines, the pause and the phrase; the note takes no row.
  ASSERT_EQ(righe.size(), 5);
  // Reads one cell from the snapshot in righe. It suits only rows that have "celle"; the pause row
  // is read through its own "testo".
  auto cella = [&](int riga, int colonna) { return righe[riga].toMap()["celle"].toList()[colonna].toMap(); };
  EXPECT_EQ(cella(0, 0)["testo"].toString(), "Cominciamo dal budget.");
  EXPECT_EQ(cella(0, 0)["tono"].toString(), "primario");
  EXPECT_EQ(cella(0, 1)["testo"].toString(), "Let us start with the budget.");
  // "detta" marks the column of the language actually spoken: the first line was said in English,
  // so the Italian cell is the translation.
  EXPECT_TRUE(cella(0, 1)["detta"].toBool());
  EXPECT_FALSE(cella(0, 0)["detta"].toBool());
  EXPECT_EQ(cella(1, 1)["testo"].toString(), "…");
  EXPECT_EQ(righe[1].toMap()["orario"].toString(), "0:10");
  EXPECT_TRUE(righe[1].toMap()["io"].toBool());
  EXPECT_EQ(righe[3].toMap()["testo"].toString(), "— pausa (1:15) —");
  EXPECT_EQ(righe[4].toMap()["tipo"].toString(), "provvisoria");
  EXPECT_EQ(cella(4, 0)["testo"].toString(), "and the second") << "a language not a column shows in the first";
  EXPECT_EQ(cella(4, 1)["testo"].toString(), "…");
  EXPECT_FALSE(mostrato(voce("traduzione.suggerimento")));
  EXPECT_EQ(testo(voce("cella.0.0")), "Cominciamo dal budget.");
}

TEST_F(VistaTraduzione, AMeetingWithoutRowsShowsTheHintAndThePhrases) {
  // Segments, notes and pauses are all removed, leaving only the phrase in progress. That phrase
  // takes row 0, yet the hint must still be shown beside it.
  riunione.segmenti.clear();
  riunione.appunti.reset();
  riunione.pause.reset();
  modello->elenco = {riunione};
  modello->grigie = {{cervello::Canale::io, 3, "sto parlando", "it"}};
  apri();
  EXPECT_TRUE(prova_app::attendi([&] { return mostrato(voce("traduzione.suggerimento")); }));
  EXPECT_EQ(testo(voce("traduzione.suggerimento")),
            "Le frasi compaiono qui un paio di secondi dopo che sono state dette.");
  EXPECT_EQ(testo(voce("cella.0.0")), "sto parlando");
}

TEST_F(VistaTraduzione, ARightToLeftColumnLaysItsTextOutFromTheRight) {
  riunione.traduzione->colonne = {"it", "ar"};
  riunione.segmenti[0].traduzioni = std::map<std::string, std::string>{{"ar", "لنبدأ"}};
  modello->elenco = {riunione};
  apri();
  // Alignment belongs to the column's language, so both cells of the same row are checked: Arabic
  // to the right, Italian to the left.
  EXPECT_EQ(voce("cella.0.1")->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
  EXPECT_EQ(voce("cella.0.0")->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
}

TEST_F(VistaTraduzione, TheListFollowsTheNewestRowUntilTheReaderScrollsUp) {
  // Builds line i, alternating the two channels, ten seconds apart and two seconds long, so that
  // later calls append in time order.
  auto riga = [](int i) {
    cervello::SegmentoRiunione s;
    s.canale = i % 2 ? cervello::Canale::io : cervello::Canale::altri;
    s.da = 100 + 10 * i;
    s.a = s.da + 2;
    s.testo = "Frase numero " + std::to_string(i);
    s.lingua = "it";
    return s;
  };
  // Enough rows to overflow the window; without that there would be nothing to scroll and the end
  // would always be in view.
  for (int i = 0; i < 30; ++i) riunione.segmenti.push_back(riga(i));
  modello->elenco = {riunione};
  apri();
  auto* elenco = voce("traduzione.elenco");
  ASSERT_TRUE(elenco);
  auto reale = [&](const char* p) { return elenco->property(p).toReal(); };
  // originY is included because a ListView may move the start of its content as it estimates row
  // heights; the 1 absorbs rounding.
  auto allaFine = [&] { return reale("contentY") + elenco->height() >= reale("originY") + reale("contentHeight") - 1; };
  ASSERT_TRUE(prova_app::attendi(allaFine)) << "a new window starts at the newest row";
  riunione.segmenti.push_back(riga(30));
  cambia();
  EXPECT_TRUE(prova_app::attendi(allaFine)) << "a new row is followed";
  // The reader goes back more than 60 points: new rows leave the list where it is.
  elenco->setProperty("contentY", reale("originY"));
  disegna(w());
  EXPECT_FALSE(elenco->property("seguendo").toBool());
  // Finds the row at the top edge of the view, -1 if there is none. The index is compared, not
  // contentY, since the latter can shift while the same row stays in place.
  auto inCima = [&] {
    int i = -1;
    QMetaObject::invokeMethod(elenco, "indexAt", Q_RETURN_ARG(int, i), Q_ARG(qreal, 0),
                              Q_ARG(qreal, reale("contentY") + 1));
    return i;
  };
  const int letta = inCima();
  riunione.segmenti.push_back(riga(31));
  cambia();
  // The condition is never true, so this just runs events for 100 ms, giving the list time to jump
  // if it were still following.
  prova_app::attendi([] { return false; }, 100);
  EXPECT_EQ(inCima(), letta);
  EXPECT_FALSE(allaFine());
  // Back at the end, it follows again.
  QMetaObject::invokeMethod(elenco, "positionViewAtEnd");
  // Drawing lets the list notice its new position before seguendo is read and the next row
  // arrives.
  disegna(w());
  EXPECT_TRUE(elenco->property("seguendo").toBool());
  riunione.segmenti.push_back(riga(32));
  cambia();
  EXPECT_TRUE(prova_app::attendi(allaFine));
}

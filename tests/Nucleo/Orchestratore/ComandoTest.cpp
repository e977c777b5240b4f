// The command on the selection: the shortcut records an instruction, the text
// selected when it was pressed is rewritten and pasted over the selection.
#include "Banco.hpp"

#include "sostituti/Nucleo/RiscrittoreProva.hpp"

namespace nucleo::prova {
namespace {

const std::string serveChiave = "Serve una chiave AI (Impostazioni › Formattazione)";

// Adds the two providers a command needs, a rewriter and a reader of the selection. The default
// selection has blanks around it, so the tests also see that the rewriter gets it trimmed.
struct Comandi : Banco {
  std::shared_ptr<RiscrittoreProva> riscrittore = std::make_shared<RiscrittoreProva>();
  bool conRiscrittore = true;
  std::optional<std::string> selezionato = "  la riunione è spostata a giovedì\n";
  std::vector<Durata> lettureSelezione;  // when the selection was read, from the test's start
  // Banco's members are built before this one, so the virtual loop already exists when the clock
  // is read.
  fondamenta::Istante t0 = fondamenta::orologio().adesso();

  // The lambdas go on orc, so crea() comes first. They read conRiscrittore and selezionato at call
  // time, so a test can change either one between two presses.
  void prepara() {
    crea();
    orc->fornitori.riscrittore = [this]() -> std::shared_ptr<Riscrittore> {
      return conRiscrittore ? riscrittore : nullptr;
    };
    orc->fornitori.leggiSelezione = [this]() -> fondamenta::Compito<std::optional<std::string>> {
      lettureSelezione.push_back(fondamenta::orologio().adesso() - t0);
      co_return selezionato;
    };
  }
  // The same call starts a command and, while one is recording, ends it.
  void scorciatoia() {
    orc->alternaComando();
    amb.eseguiFinoAQuiete();
  }
  // Shortcut, 2 s of instruction, shortcut again, then time for the rewrite.
  void comanda(const std::string& istruzione = "rendilo più formale") {
    motore->testo = istruzione;
    scorciatoia();
    amb.avanza(2s);
    scorciatoia();
    amb.avanza(5s);
  }
  // Searches the whole run of pill states, because a three-second message is already gone after
  // the five seconds that comanda() lets pass.
  bool mostrato(const StatoPillola& s) const {
    return std::find(pillola->stati.begin(), pillola->stati.end(), s) != pillola->stati.end();
  }
};

TEST_F(Comandi, TheSelectionReadAtTheShortcutIsRewrittenAndPastedOverIt) {
  prepara();
  motore->testo = "rendilo più formale";
  // Moves the clock off zero, so the expected reading at 1 s can be told from one at start-up or
  // one at the second press, at 3 s.
  amb.avanza(1s);
  scorciatoia();
  EXPECT_EQ(lettureSelezione, std::vector<Durata>{1s});  // read at once, not after speaking
  EXPECT_TRUE(fase(registra(true)));
  amb.avanza(2s);
  // Were the selection read again at the end of the instruction, this text would reach the
  // rewriter and the request below would not match.
  selezionato = "cambiata mentre parlavo";
  scorciatoia();
  EXPECT_TRUE(fase(elabora()));
  amb.avanza(5s);
  ASSERT_EQ(riscrittore->richieste.size(), 1u);
  EXPECT_EQ(riscrittore->richieste[0],
            std::make_pair(std::string("la riunione è spostata a giovedì"), std::string("rendilo più formale")));
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->incollati[0],
            (cervello::DaIncollare{"RISCRITTO: la riunione è spostata a giovedì", std::nullopt, false}));
  // Not a dictation: nothing counted, stored or announced.
  EXPECT_TRUE(storico->conteggi.empty());
  EXPECT_TRUE(storico->voci.empty());
  EXPECT_FALSE(orc->ultima().has_value());
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  EXPECT_TRUE(fase(pronta()));
}

TEST_F(Comandi, TheDictationKeyAlsoEndsTheCommandAndTheShortcutLeavesADictationAlone) {
  prepara();
  motore->testo = "traducilo";
  scorciatoia();
  amb.avanza(2s);
  // The command records hands-free, so the press itself ends it, and the release further down must
  // start or stop nothing.
  premi(E::giu());  // hands-free: the next press stops it
  amb.avanza(5s);
  EXPECT_EQ(riscrittore->richieste.size(), 1u);
  premi(E::su());

  premi(E::giu());
  scorciatoia();  // during an ordinary dictation: nothing
  EXPECT_TRUE(fase(registra(false)));
  amb.avanza(1s);
  premi(E::su());
  amb.avanza(5s);
  EXPECT_EQ(lettureSelezione.size(), 1u);
  EXPECT_EQ(riscrittore->richieste.size(), 1u);
  // The second text is the same "traducilo", pasted literally this time: the ordinary dictation
  // did not turn into a command although the shortcut was pressed during it.
  EXPECT_EQ(incollati(), (std::vector<std::string>{"RISCRITTO: la riunione è spostata a giovedì", "traducilo"}));
}

TEST_F(Comandi, WhileSuspendedTheShortcutDoesNothing) {
  prepara();
  orc->impostaSospesa(true);
  scorciatoia();
  EXPECT_TRUE(fase(pronta()));
  EXPECT_TRUE(lettureSelezione.empty());
}

// Without an AI client the shortcut says so at once: no recording the user
// would speak into for nothing, no selection read.
TEST_F(Comandi, WithoutAnAIClientTheShortcutSaysSoBeforeRecording) {
  conRiscrittore = false;
  prepara();
  scorciatoia();
  EXPECT_EQ(pillola->attuale(), SP(SP::Errore{serveChiave}));
  EXPECT_FALSE(fase(registra(true)));
  EXPECT_TRUE(lettureSelezione.empty());
  amb.avanza(3s);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  EXPECT_TRUE(fase(pronta()));
  // The provider is asked again at the next shortcut, so a client that appears later works without
  // building the orchestrator anew.
  conRiscrittore = true;
  scorciatoia();
  EXPECT_TRUE(fase(registra(true)));
  EXPECT_EQ(lettureSelezione.size(), 1u);
}

// Repeats a whole string because std::string's fill constructor repeats a single char, and "è"
// takes two bytes in UTF-8.
std::string ripeti(const std::string& s, int volte) {
  std::string r;
  for (int i = 0; i < volte; ++i) r += s;
  return r;
}

// The defaults describe a command that succeeds, so a row names only what differs. Designated
// initialisers must follow the declaration order, so moving a field here means reordering the
// rows.
struct CasoComando {
  const char* nome;
  std::optional<std::string> selezionato = "  la riunione è spostata a giovedì\n";
  bool riscrittore = true;
  bool rifiuta = false;
  std::optional<std::string> erroreIncolla;
  EsitoIncolla esito = EsitoIncolla::incollato;
  // Expected:
  bool riscrive = true;
  bool incolla = true;
  std::optional<StatoPillola> messaggio;
};
struct EsitiComando : Comandi, ::testing::WithParamInterface<CasoComando> {};

TEST_P(EsitiComando, EachOutcomeHasItsMessageForThreeSeconds) {
  const auto& c = GetParam();
  selezionato = c.selezionato;
  conRiscrittore = c.riscrittore;
  riscrittore->fallisce = c.rifiuta;
  inseritore->errore = c.erroreIncolla;
  inseritore->esito = c.esito;
  prepara();
  motore->testo = "rendilo più formale";
  scorciatoia();
  amb.avanza(2s);
  scorciatoia();
  // With a one-second rewrite, this looks half a second into the message. A row refused at the
  // first press, such as senzaChiave, is refused again at the second, which renews a message that
  // would otherwise have expired by now.
  amb.avanza(1s + 500ms);  // the rewrite takes 1 s
  EXPECT_EQ(riscrittore->richieste.size(), c.riscrive ? 1u : 0u) << c.nome;
  EXPECT_EQ(inseritore->incollati.size(), c.incolla ? 1u : 0u) << c.nome;
  EXPECT_EQ(pillola->attuale(), c.messaggio) << c.nome;
  if (!c.messaggio) return;
  // An error also becomes the orchestrator's phase, with the same text; for a notice only the pill
  // is checked here.
  if (c.messaggio->e<StatoPillola::Errore>()) {
    EXPECT_TRUE(fase(errore(c.messaggio->come<StatoPillola::Errore>()->testo))) << c.nome;
  }
  amb.avanza(3s);
  EXPECT_EQ(pillola->attuale(), std::nullopt) << c.nome;
  EXPECT_TRUE(fase(pronta())) << c.nome;
}

// The length limit is tested on both sides: 20000 two-byte characters, 40000 bytes plus blanks,
// are accepted, while 20001 single-byte ones are refused. In incollaFallito the paste is still
// expected in incollati, because the substitute records the attempt even when it reports an error.
INSTANTIATE_TEST_SUITE_P(
    Comando, EsitiComando,
    ::testing::Values(CasoComando{.nome = "incollato"},
                      // 20000 characters of two bytes each, blanks around: counted as characters, once trimmed.
                      CasoComando{.nome = "limite20000", .selezionato = " " + ripeti("è", 20000) + "\n"},
                      CasoComando{.nome = "nienteSelezionato",
                                  .selezionato = std::nullopt,
                                  .riscrive = false,
                                  .incolla = false,
                                  .messaggio = SP(SP::Avviso{"Seleziona prima un testo"})},
                      CasoComando{.nome = "soloSpazi",
                                  .selezionato = " \n\t ",
                                  .riscrive = false,
                                  .incolla = false,
                                  .messaggio = SP(SP::Avviso{"Seleziona prima un testo"})},
                      CasoComando{.nome = "oltre20000",
                                  .selezionato = std::string(20001, 'a'),
                                  .riscrive = false,
                                  .incolla = false,
                                  .messaggio = SP(SP::Errore{"Selezione troppo lunga"})},
                      CasoComando{.nome = "senzaChiave",
                                  .riscrittore = false,
                                  .riscrive = false,
                                  .incolla = false,
                                  .messaggio = SP(SP::Errore{serveChiave})},
                      CasoComando{.nome = "riscritturaRifiutata",
                                  .rifiuta = true,
                                  .incolla = false,
                                  .messaggio = SP(SP::Errore{"Comando non riuscito"})},
                      CasoComando{.nome = "incollaFallito",
                                  .erroreIncolla = "tastiera sintetica assente",
                                  .messaggio = SP(SP::Errore{"Comando non riuscito"})},
                      CasoComando{.nome = "soloCopiato",
                                  .esito = EsitoIncolla::soloCopiato,
                                  .messaggio = SP(SP::Avviso{"Copiato — premi Ctrl+V"})}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Comandi, AnInstructionNotHeardLeavesTheSelectionAlone) {
  prepara();
  comanda("   ");
  EXPECT_TRUE(riscrittore->richieste.empty());
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_TRUE(mostrato(SP(SP::Avviso{"Non ho sentito niente"})));
}

TEST_F(Comandi, CancellingDuringTheRewritePastesNothingAndSaysNothing) {
  riscrittore->ritardo = 3s;
  prepara();
  // Both ends of a cancelled rewrite are tried, one that would have succeeded and one that would
  // have failed. With a 3 s rewrite cancelled after 1 s, the 5 s that follow go well past the
  // moment either result would have come.
  for (bool fallisce : {false, true}) {
    riscrittore->fallisce = fallisce;
    pillola->stati.clear();
    motore->testo = "accorcialo";
    scorciatoia();
    amb.avanza(2s);
    scorciatoia();
    amb.avanza(1s);
    premi(E::annulla());  // nothing records: all processing is cancelled
    amb.avanza(5s);
    EXPECT_TRUE(inseritore->incollati.empty()) << fallisce;
    EXPECT_FALSE(mostrato(SP(SP::Errore{"Comando non riuscito"}))) << fallisce;
    EXPECT_TRUE(fase(pronta())) << fallisce;
  }
}

TEST_F(Comandi, ThePasteWaitsForTheReleaseOfANewHeldDictation) {
  prepara();
  // Transcripts are handed out in order: the first is the instruction, the second belongs to the
  // dictation held later.
  motore->testi = {"rendilo più formale", "e poi"};
  scorciatoia();
  amb.avanza(2s);
  scorciatoia();
  amb.avanza(500ms);
  premi(E::giu());  // a new dictation held while the rewrite runs
  // The rewrite is ready 1 s after the second shortcut, half a second into the hold, so the text
  // has been waiting 2.5 s when nothing has been pasted yet. Pasting with the key down would mix
  // it with the user's held key.
  amb.avanza(3s);
  EXPECT_TRUE(inseritore->incollati.empty());
  premi(E::su());
  amb.avanza(10ms);  // the wait looks again every 10 ms; the new dictation follows
  EXPECT_EQ(incollati(), (std::vector<std::string>{"RISCRITTO: la riunione è spostata a giovedì", "e poi"}));
}

}  // namespace
}  // namespace nucleo::prova

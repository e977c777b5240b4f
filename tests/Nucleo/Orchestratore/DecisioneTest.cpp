// What the words become: an ordinary dictation, a prompt, a prompt on the
// selection or on a proposal, or nothing with an error.
#include "Banco.hpp"

#include "sostituti/Nucleo/CampoPropostaProva.hpp"
#include "sostituti/Nucleo/LettoreSelezioneProva.hpp"

namespace nucleo::prova {
namespace {

using M = cervello::ModoDettatura;
using L = cervello::LunghezzaPrompt;

// The word "dettagliato" carries the length: tests that speak this phrase expect `L::esteso`, or
// "esteso" in the note and in the skill command.
const std::string creami = "creami un prompt dettagliato per aggiungere al gestionale l'esportazione in PDF";
// No length is spoken here, so the prompt comes out as "adatta", as the note on the selection
// prompt shows.
const std::string trasforma = "trasformalo in un prompt";
const std::string serveChiaveDecisione = "Serve una chiave AI (Impostazioni › Formattazione)";
const std::string nessunaSelezione = "Nessun testo selezionato: ho scritto la frase";

// Anything set through `orc` has to come after `prepara()`, which calls `crea()` before using it.
// Context, reader and writer values can be set earlier, because those doubles already exist in the
// fixture.
struct Decisioni : Banco {
  std::shared_ptr<LettoreSelezioneProva> lettore = std::make_shared<LettoreSelezioneProva>();

  void prepara() {
    crea();
    collegaScrittore();
    // The pointer is shared, so a test can change `lettore` in the middle of a dictation and the
    // orchestrator sees the new value at its next question.
    orc->fornitori.lettoreSelezione = lettore;
  }
  // Held 1 s, then `dopo` for the processing.
  void dettaInModo(const std::string& testo, M modo = M::normale, Durata dopo = 10s) {
    // The recognised words are set before the key goes down. The mode event is sent only for modes
    // other than normal, and while the key is still held. A short `dopo` leaves the processing
    // halfway, so a test can look at the pill or cancel.
    motore->testo = testo;
    premi(E::giu());
    if (modo != M::normale) premi(E::modo(modo));
    amb.avanza(1s);
    premi(E::su());
    amb.avanza(dopo);
  }
};

// Both triggers are present, the prompt mode and the spoken request, and the protected field still
// wins: the words are pasted verbatim and the writer is never called.
TEST_F(Decisioni, AProtectedFieldAlwaysGetsAnOrdinaryDictation) {
  contesto->foto.dettatura.campoProtetto = true;
  prepara();
  dettaInModo(creami, M::prompt);
  EXPECT_EQ(incollati(), std::vector<std::string>{creami});
  EXPECT_TRUE(scrittore->richieste.empty());
}

TEST_F(Decisioni, ThePromptModeWritesAnAdaptedPromptWhateverTheWords) {
  scrittore->ritardo = 2s;
  prepara();
  // The writer takes 2 s and only 1 s passes after release, so the pill is caught while the prompt
  // is being written. The 5 s advanced below let it finish.
  dettaInModo("ciao a tutti", M::prompt, 1s);
  EXPECT_EQ(pillola->attuale(), SP(SP::ScrivePrompt{}));
  amb.avanza(5s);
  ASSERT_EQ(scrittore->richieste.size(), 1u);
  EXPECT_EQ(scrittore->richieste[0].lunghezza, L::adatta);
  EXPECT_EQ(scrittore->richieste[0].origine, ScritturaPrompt::Origine::dettato);
  EXPECT_EQ(scrittore->sorgenti[0], "ciao a tutti");
  EXPECT_EQ(incollati(), std::vector<std::string>{"Scrivi una mail al cliente."});
  const auto& voce = *orc->ultima();
  EXPECT_EQ(voce.modo, M::prompt);
  EXPECT_EQ(voce.motoreFormattazione, "prova-llm");
  EXPECT_EQ(pillola->attuale(), std::nullopt);  // no «creami» notice in prompt mode
}

TEST_F(Decisioni, TheSpokenRequestWritesItsLengthAndExplainsItselfThreeTimes) {
  prepara();
  // Rounds 0, 1 and 2 show the explanation, round 3 does not. The prompt itself is written in all
  // four.
  for (int i = 0; i < 4; ++i) {
    dettaInModo(creami);
    EXPECT_EQ(scrittore->richieste.back().lunghezza, L::esteso);
    // `stati` keeps growing across the rounds, so only its last two entries are searched.
    // Searching the whole list would find the notice of an earlier round and make round 3 fail.
    bool spiegato = std::find(pillola->stati.end() - 2, pillola->stati.end(),
                              SP(SP::Avviso{"Prompt scritto perché hai detto \"creami un prompt…\" · si spegne nelle "
                                            "Impostazioni"})) != pillola->stati.end();
    EXPECT_EQ(spiegato, i < 3) << i;
  }
  // The counter stops at 3 after four requests: it counts the notices shown, not the prompts
  // written.
  EXPECT_EQ(orc->difetti->valore(fondamenta::Chiave<std::int64_t>{"avvisiCreamiPrompt", 0}), 3);
}

TEST_F(Decisioni, APromptWithoutWriterOrThatFailsIsWrittenAsADictation) {
  conScrittore = false;
  prepara();
  dettaInModo("scrivi al cliente", M::prompt);
  EXPECT_EQ(incollati(), std::vector<std::string>{"scrivi al cliente"});
  EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(),
                        SP(SP::Avviso{"Serve una chiave AI per il prompt: ho scritto il dettato"})) !=
              pillola->stati.end());
  // A copy, not a reference, because the variable is assigned again after the second dictation.
  // The entry keeps the prompt mode even though plain dictation was pasted.
  auto voce = *orc->ultima();
  EXPECT_EQ(voce.modo, M::prompt);
  EXPECT_EQ(voce.ripieghi, std::vector<std::string>{"prompt: senza chiave AI"});

  // Switched on after `prepara()`, and the next dictation does reach the writer: its availability
  // is looked up again for each dictation, not fixed when the orchestrator is built.
  conScrittore = true;
  scrittore->nessunPrompt = std::vector<std::string>{"anthropic: 429", "groq: quota finita"};
  catena->ripieghi = {"prova: valida"};
  dettaInModo("scrivi al fornitore", M::prompt);
  EXPECT_EQ(incollati().back(), "scrivi al fornitore");
  voce = *orc->ultima();
  // The order matters: first the writer's reasons, each prefixed with "prompt: ", then the
  // fallbacks of the formatting chain unchanged. The chain runs here because the failed prompt is
  // replaced by an ordinary dictation.
  EXPECT_EQ(voce.ripieghi,
            (std::vector<std::string>{"prompt: anthropic: 429", "prompt: groq: quota finita", "prova: valida"}));
  EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(),
                        SP(SP::Avviso{"Prompt non riuscito: ho scritto il dettato"})) != pillola->stati.end());
}

// The same words ask for a prompt in normal mode. Here neither the writer nor the selection point
// is consulted, and there is one paste.
TEST_F(Decisioni, InThePunctuationModeNoSpokenCommandIsRecognised) {
  prepara();
  dettaInModo(creami, M::punteggiatura);
  EXPECT_TRUE(scrittore->richieste.empty());
  EXPECT_EQ(lettore->punti, 0);
  EXPECT_EQ(incollati().size(), 1u);
}

// The spoken command on the selection, case by case.
struct CasoSelezione {
  // Used both as the generated test's name and in failure messages, so it must be unique in the
  // table and made of characters GoogleTest accepts in names.
  const char* nome;
  std::optional<std::string> app = "org.gnome.TextEditor";
  // Compared with the pid 42 that the test puts in the context; another value means the focus
  // belongs to a different process.
  std::optional<std::int32_t> pidPunto = 42;
  // Length of the selection when the dictation began. Empty means unknown, which is different from
  // a known 0: unknown still requires a read, 0 settles the matter without one.
  std::optional<std::int64_t> lunghezzaInizio;
  LetturaSelezione lettura{LetturaSelezione::Vuota{}};
  bool comandiPrompt = true;
  bool scrittore = true;
  // Expected:
  int punti = 1;  // the point is asked by the decision, and again before pasting a prompt
  // True when exactly one read of the selection is expected, false when none may happen.
  bool legge = false;
  // When empty, nothing is asserted about messages; it does not claim that the pill stayed silent.
  std::optional<StatoPillola> messaggio;  // error or notice shown
  bool incollato = true;
};
struct Selezioni : Decisioni, ::testing::WithParamInterface<CasoSelezione> {};

TEST_P(Selezioni, TheSelectionIsReadOnlyWhenTheCommandAndThePlaceAgree) {
  const auto& c = GetParam();
  contesto->foto.dettatura.bundleID = c.app;
  contesto->foto.dettatura.lunghezzaSelezione = c.lunghezzaInizio;
  contesto->foto.pid = 42;
  // The point repeats the app of the context, so within this table only the pid can make the two
  // disagree.
  lettore->puntoAttuale = PuntoSelezione{c.app, c.pidPunto, std::nullopt};
  lettore->lettura = c.lettura;
  conScrittore = c.scrittore;
  prepara();
  // Has to follow `prepara()`, since the settings belong to the orchestrator.
  orc->impostazioni.comandiPrompt = c.comandiPrompt;
  dettaInModo(trasforma);
  EXPECT_EQ(lettore->punti, c.punti) << c.nome;
  EXPECT_EQ(lettore->letture.size(), c.legge ? 1u : 0u) << c.nome;
  if (c.legge) {
    auto [app, lunghezza, riga] = lettore->letture[0];
    EXPECT_EQ(app, c.app) << c.nome;
    // The third argument of the read is true only when the initial length was unknown. For example
    // "vuota" has no length and expects true, while "illeggibileConLunghezza" has 5 and expects
    // false.
    EXPECT_EQ(riga, !c.lunghezzaInizio.has_value()) << c.nome;
  }
  if (c.messaggio) {
    EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(), c.messaggio) != pillola->stati.end()) << c.nome;
  }
  EXPECT_EQ(incollati().size(), c.incollato ? 1u : 0u) << c.nome;
}

// Sets only the name; all other members keep their defaults: a text editor, matching pid, unknown
// length, empty reading, commands on, writer available, one question about the point, no read and
// one paste. Each row then states just its differences, so changing a default changes many rows.
CasoSelezione caso(const char* nome) { return CasoSelezione{nome}; }

INSTANTIATE_TEST_SUITE_P(Comando, Selezioni,
                         ::testing::Values(
                             [] {
                               auto c = caso("vuotaAllInizio");
                               // A known length of 0 is enough to answer "nothing selected": the
                               // point is asked once, the text is not read, and the phrase is
                               // pasted.
                               c.lunghezzaInizio = 0;
                               c.scrittore = false;  // no AI key needed
                               c.messaggio = SP(SP::Avviso{nessunaSelezione});
                               return c;
                             }(),
                             [] {
                               auto c = caso("vuota");
                               c.legge = true;
                               c.messaggio = SP(SP::Avviso{nessunaSelezione});
                               return c;
                             }(),
                             [] {
                               auto c = caso("illeggibileSenzaLunghezza");
                               // With no initial length there is no evidence that anything was
                               // selected, so an unreadable selection is treated like an empty one
                               // and the phrase is written.
                               c.lettura = {LetturaSelezione::Illeggibile{}};
                               c.legge = true;
                               c.messaggio = SP(SP::Avviso{nessunaSelezione});
                               return c;
                             }(),
                             [] {
                               auto c = caso("illeggibileConLunghezza");
                               // The only difference from the previous row that matters: 5
                               // characters were known to be selected. Failing to read them is now
                               // an error, and nothing is pasted, because a paste would replace
                               // the user's selection with the spoken command.
                               c.lunghezzaInizio = 5;
                               c.lettura = {LetturaSelezione::Illeggibile{}};
                               c.legge = true;
                               c.messaggio = SP(SP::Errore{"Non riesco a leggere la selezione"});
                               c.incollato = false;
                               return c;
                             }(),
                             [] {
                               auto c = caso("troppoLunga");
                               // Again a selection certainly exists, so the outcome is an error
                               // without a paste rather than a fallback to dictation.
                               c.lettura = {LetturaSelezione::TroppoLunga{20001}};
                               c.legge = true;
                               c.messaggio = SP(SP::Errore{"Selezione troppo lunga"});
                               c.incollato = false;
                               return c;
                             }(),
                             [] {
                               auto c = caso("letta");
                               c.lettura = {LetturaSelezione::Testo{"Il testo scelto"}};
                               c.legge = true;
                               c.punti = 2;  // the prompt is pasted over the selection, which is checked first
                               return c;
                             }(),
                             [] {
                               auto c = caso("senzaChiave");
                               // The missing key stops the command before the read, so `legge`
                               // stays false. In "vuotaAllInizio" the key is missing too, yet the
                               // notice about the empty selection wins: emptiness is decided
                               // first.
                               c.scrittore = false;
                               c.messaggio = SP(SP::Errore{serveChiaveDecisione});
                               c.incollato = false;
                               return c;
                             }(),
                             [] {
                               auto c = caso("altroProcesso");
                               // 7 against the context's 42: the point is asked once, the mismatch
                               // rules out the selection, and the phrase is pasted without a read.
                               c.pidPunto = 7;
                               return c;
                             }(),
                             [] {
                               auto c = caso("terminale");
                               c.app = "alacritty";
                               // Zero questions, not one: a terminal is excluded by its app alone,
                               // before the reader is involved. The password manager below behaves
                               // the same way.
                               c.punti = 0;
                               return c;
                             }(),
                             [] {
                               auto c = caso("gestorePassword");
                               c.app = "keepassxc";
                               c.punti = 0;
                               return c;
                             }(),
                             [] {
                               auto c = caso("comandiSpenti");
                               c.comandiPrompt = false;
                               // With the commands off the phrase is plain dictation, so the
                               // reader is not even asked for the point.
                               c.punti = 0;
                               return c;
                             }()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Decisioni, APromptOnTheSelectionIsWrittenInItsLanguageAndPastedOverIt) {
  contesto->foto.pid = 42;
  lettore->puntoAttuale = PuntoSelezione{"org.gnome.TextEditor", 42, std::nullopt};
  lettore->lettura = {LetturaSelezione::Testo{"the cat is on the mat"}};
  scrittore->ritardo = 3s;
  prepara();
  motore->testo = trasforma;
  premi(E::giu());
  amb.avanza(1s);
  premi(E::su());
  amb.avanza(1s);
  EXPECT_EQ(pillola->attuale(), SP(SP::ScrivePrompt{}));
  amb.avanza(5s);
  ASSERT_EQ(scrittore->richieste.size(), 1u);
  EXPECT_EQ(scrittore->sorgenti[0], "the cat is on the mat");
  EXPECT_EQ(scrittore->richieste[0].origine, ScritturaPrompt::Origine::testo);
  // The language follows the selected English text, not the Italian command that was spoken.
  EXPECT_EQ(scrittore->richieste[0].lingua, cervello::LinguaDettatura::en);
  EXPECT_EQ(incollati(), std::vector<std::string>{"Scrivi una mail al cliente."});
  const auto& voce = *orc->ultima();
  // The count is that of the source text: "the cat is on the mat" has 21 characters, spaces
  // included.
  EXPECT_EQ(voce.note, std::vector<std::string>{"prompt dal comando sulla selezione (adatta): 21 caratteri"});
  EXPECT_EQ(voce.modo, M::prompt);

  // The selection moved while the prompt was written: copied, not pasted.
  motore->testo = trasforma;
  premi(E::giu());
  amb.avanza(1s);
  premi(E::su());
  amb.avanza(1s);
  // The timing is essential. The writer needs 3 s and 1 s has passed, so the decision already
  // accepted pid 42; only the second check, just before pasting, meets 43. Changed before the key
  // press, it would test the refusal of the command instead.
  lettore->puntoAttuale.pid = 43;
  amb.avanza(5s);
  EXPECT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->copiati, std::vector<std::string>{"Scrivi una mail al cliente."});
  EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(), SP(SP::Avviso{"Prompt copiato — premi Ctrl+V"})) !=
              pillola->stati.end());
  EXPECT_EQ(orc->ultima()->esito, EsitoIncolla::soloCopiato);

  scrittore->nessunPrompt = std::vector<std::string>{"anthropic: 500"};
  // Restored so that the command is accepted again and reaches the failing writer.
  lettore->puntoAttuale.pid = 42;
  dettaInModo(trasforma);
  EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(),
                        SP(SP::Errore{"Prompt non riuscito: la selezione è rimasta"})) != pillola->stati.end());
  // Still the single paste of the first round. Unlike a failed prompt on dictated words, a failure
  // here does not write the spoken phrase, which would overwrite the selection.
  EXPECT_EQ(inseritore->incollati.size(), 1u);
}

TEST_F(Decisioni, AProposalAnsweredByVoiceIsWrittenAndPastedWhileStillSelected) {
  prepara();
  auto campo = std::make_shared<CampoPropostaProva>();
  auto proponi = std::make_shared<ProponiProva>();
  orc->impostaProponiPrompt(proponi);
  // The range {0, 5} matches the five characters of "testo", the same 5 that the note reports. The
  // assertion makes sure the proposal was accepted; otherwise "esteso" would be an ordinary
  // dictation.
  ASSERT_TRUE(proponi->allaProposta(PropostaAttiva{campo, {0, 5}, "testo", {}}));
  dettaInModo("esteso");
  ASSERT_EQ(scrittore->richieste.size(), 1u);
  EXPECT_EQ(scrittore->richieste[0].lunghezza, L::esteso);
  EXPECT_EQ(scrittore->sorgenti[0], "testo");
  EXPECT_EQ(incollati(), std::vector<std::string>{"Scrivi una mail al cliente."});
  EXPECT_EQ(orc->ultima()->note, std::vector<std::string>{"prompt dalla proposta (esteso, Fn): 5 caratteri"});

  // "altro" is as long as "testo", so the change can be noticed only by comparing the text, not
  // its length.
  campo->testo = "altro";  // the selection changed: only copied
  // A new proposal is needed because the first answer used up the previous one.
  ASSERT_TRUE(proponi->allaProposta(PropostaAttiva{campo, {0, 5}, "testo", {}}));
  dettaInModo("esteso");
  // Totals over both answers: the paste belongs to the first, the copy to the second.
  EXPECT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->copiati.size(), 1u);
}

TEST_F(Decisioni, TheAnswerToAProposalIsRecognisedEvenWithCommandsOff) {
  conScrittore = false;
  prepara();
  orc->impostazioni.comandiPrompt = false;
  auto proponi = std::make_shared<ProponiProva>();
  orc->impostaProponiPrompt(proponi);
  // The field can be null because, without a writer, the answer ends in an error before there is a
  // prompt to paste.
  ASSERT_TRUE(proponi->allaProposta(PropostaAttiva{nullptr, {0, 5}, "testo", {}}));
  dettaInModo("esteso");
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(), SP(SP::Errore{serveChiaveDecisione})) !=
              pillola->stati.end());
  dettaInModo("esteso");  // no proposal any more: an ordinary dictation
  EXPECT_EQ(incollati(), std::vector<std::string>{"esteso"});
  EXPECT_EQ(proponi->incollati, std::vector<std::string>{"esteso"});  // the proposer follows pasted dictations
}

// The coding assistant's route: the skill command instead of a written prompt.
struct PerClaudeCode : Decisioni {
  // What the field read returns. It is copied when the read completes, so a test may adjust it up
  // to that moment.
  ClaudeCode::Campo campo;
  int campiLetti = 0;
  Durata attesaCampo{};

  // The same window is described twice, in the dictation context and in `campo`, and both must
  // agree for the assistant's route to be taken. The empty texts around the caret and the 0
  // characters stand for an empty input.
  PerClaudeCode() {
    contesto->foto.dettatura.bundleID = "code";
    contesto->foto.dettatura.titoloFinestra = "main.cpp — velanto — Visual Studio Code";
    contesto->foto.dettatura.testoPrima = "";
    contesto->foto.dettatura.testoDopo = "";
    campo.bundleID = "code";
    campo.titoloFinestra = "main.cpp — velanto — Visual Studio Code";
    campo.ruolo = "AXTextArea";
    campo.descrizione = "Message input";
    campo.indirizzi = {"vscode-webview://1abc/index.html?extensionId=anthropic.claude-code"};
    campo.caratteri = 0;
  }
  void preparaConCampo() {
    prepara();
    orc->impostazioni.promptConClaudeCode = true;
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so
    // replacing this function while a read is suspended could leave `this` dangling.
    orc->fornitori.leggiCampo = [this]() -> fondamenta::Compito<ClaudeCode::Campo> {
      // Counted before the wait, so a read that is cancelled halfway still counts as one.
      ++campiLetti;
      if (attesaCampo > Durata::zero()) (void)co_await fondamenta::dormi(attesaCampo);
      co_return campo;
    };
  }
};

TEST_F(PerClaudeCode, ThePromptModeInTheAssistantsEmptyInputPastesTheSkillCommand) {
  preparaConCampo();
  dettaInModo("aggiungi i test\ndel parser", M::prompt);
  EXPECT_TRUE(scrittore->richieste.empty());
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  // The whole value is compared. The command is the skill name, the length and the words, and the
  // line break between "test" and "del" has become a space, keeping it on one line.
  EXPECT_EQ(inseritore->incollati[0],
            (cervello::DaIncollare{"/velanto-prompt adatta aggiungi i test del parser", std::nullopt, false}));
  const auto& voce = *orc->ultima();
  EXPECT_EQ(voce.motoreFormattazione, "claude-code");
  EXPECT_EQ(voce.modo, M::prompt);
  EXPECT_EQ(voce.note, std::vector<std::string>{"prompt a Claude Code (adatta)"});
  EXPECT_TRUE(voce.ripieghi.empty());
  EXPECT_EQ(voce.tempi.formattazione, 0);
  EXPECT_EQ(storico->conteggi.size(), 1u);  // counted, not watched
  // No proposer was set in this test, and pasting the command must not bring one into being.
  EXPECT_TRUE(orc->proponiPrompt() == nullptr);
}

TEST_F(PerClaudeCode, TheSpokenRequestSaysSoInTheNoteAndNeedsNoExplaining) {
  preparaConCampo();
  dettaInModo(creami);
  // An assertion rather than an expectation, because the next line indexes the first element.
  ASSERT_EQ(incollati().size(), 1u);
  EXPECT_TRUE(incollati()[0].starts_with("/velanto-prompt esteso ")) << incollati()[0];
  EXPECT_EQ(orc->ultima()->note, std::vector<std::string>{"prompt a Claude Code (esteso), da «creami un prompt…»"});
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  // The counter of explanations stays at 0: prompts handed to the assistant do not use up the
  // three notices reserved for the written ones.
  EXPECT_EQ(orc->difetti->valore(fondamenta::Chiave<std::int64_t>{"avvisiCreamiPrompt", 0}), 0);
}

struct CasoRotta {
  const char* nome;
  // A plain function pointer, so the lambdas cannot capture and receive the fixture instead. Each
  // must call `preparaConCampo()` itself, because the test body does not, and can therefore act
  // before or after it.
  void (*cambia)(PerClaudeCode&);
  // Tells where the route is refused: 0 means before the field is read, 1 means after looking at
  // it.
  int campiLetti;
};
struct Rotte : PerClaudeCode, ::testing::WithParamInterface<CasoRotta> {};

TEST_P(Rotte, ElsewhereThePromptWriterWritesThePrompt) {
  const auto& c = GetParam();
  c.cambia(*this);
  dettaInModo("aggiungi i test", M::prompt);
  EXPECT_EQ(campiLetti, c.campiLetti) << c.nome;
  EXPECT_EQ(scrittore->richieste.size(), 1u) << c.nome;
  EXPECT_EQ(incollati(), std::vector<std::string>{"Scrivi una mail al cliente."}) << c.nome;
  EXPECT_TRUE(orc->ultima()->note.empty()) << c.nome;
}

INSTANTIATE_TEST_SUITE_P(Claude, Rotte,
                         ::testing::Values(CasoRotta{"opzioneSpenta",
                                                     [](PerClaudeCode& t) {
                                                       t.preparaConCampo();
                                                       // Must come after `preparaConCampo()`, which
                                                       // switches the option on.
                                                       t.orc->impostazioni.promptConClaudeCode = false;
                                                     },
                                                     0},
                                           CasoRotta{"campoConTesto",
                                                     [](PerClaudeCode& t) {
                                                       // Only the context changes, while `campo` still
                                                       // reports 0 characters: text before the caret is
                                                       // enough to refuse the route.
                                                       t.contesto->foto.dettatura.testoPrima = "già scritto ";
                                                       t.preparaConCampo();
                                                     },
                                                     1},
                                           CasoRotta{"terminaleConShell",
                                                     [](PerClaudeCode& t) {
                                                       t.contesto->foto.dettatura.bundleID = "alacritty";
                                                       t.contesto->foto.dettatura.titoloFinestra = "zsh — velanto";
                                                       // Changed together with the context so that the two
                                                       // descriptions still agree. The field is read, and
                                                       // the shell in the title then sends the prompt to
                                                       // the writer.
                                                       t.campo.bundleID = "alacritty";
                                                       t.campo.titoloFinestra = "zsh — velanto";
                                                       t.preparaConCampo();
                                                     },
                                                     1},
                                           CasoRotta{"nonUnAgente",
                                                     [](PerClaudeCode& t) {
                                                       // `campo` keeps describing the editor, which has no
                                                       // effect: this app is refused before any read.
                                                       t.contesto->foto.dettatura.bundleID = "org.gnome.TextEditor";
                                                       t.preparaConCampo();
                                                     },
                                                     0}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(PerClaudeCode, CancellingWhileTheFieldIsReadEndsTheDictation) {
  // The cancel arrives 1 s into this 2 s wait. The 5 s that follow go well past its end, so a late
  // paste or a late call to the writer would show up.
  attesaCampo = 2s;
  preparaConCampo();
  dettaInModo("aggiungi i test", M::prompt, 1s);
  premi(E::annulla());
  amb.avanza(5s);
  EXPECT_EQ(campiLetti, 1);
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_TRUE(scrittore->richieste.empty());
  EXPECT_TRUE(fase(pronta()));
}

TEST_F(Decisioni, APromptWrittenForTheSpokenRequestLeavesItsNote) {
  prepara();
  dettaInModo(creami);
  // The spoken request leaves a note, whereas the prompt mode going through the same writer leaves
  // none, as the route cases check.
  EXPECT_EQ(orc->ultima()->note, std::vector<std::string>{"prompt da «creami un prompt…» (esteso)"});
  EXPECT_EQ(orc->ultima()->motoreFormattazione, "prova-llm");
}

TEST_F(Decisioni, AWriterThatBreaksDownStillPastesTheDictationAndTheHistorySaysWhy) {
  // A breakdown, distinct from the writer giving up with a list of reasons. The history adds
  // "errore dello scrittore: " after "prompt: ", while the user sees the same notice.
  scrittore->errore = "risposta illeggibile";
  prepara();
  dettaInModo("scrivi al cliente", M::prompt);
  EXPECT_EQ(incollati(), std::vector<std::string>{"scrivi al cliente"});
  const auto& voce = *orc->ultima();
  EXPECT_EQ(voce.modo, M::prompt);
  EXPECT_EQ(voce.ripieghi, std::vector<std::string>{"prompt: errore dello scrittore: risposta illeggibile"});
  EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(),
                        SP(SP::Avviso{"Prompt non riuscito: ho scritto il dettato"})) != pillola->stati.end());
}

TEST_F(Decisioni, CancellingWhileThePromptIsWrittenLeavesNothingOnScreen) {
  scrittore->ritardo = 5s;
  prepara();
  // The second round makes the writer end without a prompt. That path normally falls back to
  // pasting the dictation, so cancelling has to stop the fallback as well as the prompt.
  for (bool rinuncia : {false, true}) {
    if (rinuncia) scrittore->nessunPrompt = std::vector<std::string>{"anthropic: 500"};
    dettaInModo("scrivi al cliente", M::prompt, 1s);
    EXPECT_EQ(pillola->attuale(), SP(SP::ScrivePrompt{}));
    premi(E::annulla());
    // Beyond the writer's 5 s delay, so a result that survived the cancel would have time to
    // appear. The list of pastes spans both rounds and must stay empty.
    amb.avanza(10s);
    EXPECT_TRUE(inseritore->incollati.empty()) << rinuncia;
    EXPECT_EQ(pillola->attuale(), std::nullopt) << rinuncia;
    EXPECT_TRUE(fase(pronta())) << rinuncia;
  }
}

}  // namespace
}  // namespace nucleo::prova

// The prompt proposal in the pill: when it may appear, how it goes away, and the
// prompt written when the user picks a length.
#include "Banco.hpp"

#include "sostituti/Nucleo/CampoPropostaProva.hpp"

namespace nucleo::prova {
namespace {

using L = cervello::LunghezzaPrompt;
using M = cervello::ModoDettatura;

// Adds a proposer and a text field to the common fixture. Tests set the doubles' delays and
// failures first, then call prepara(), proponi_() and accetta() in that order.
struct Proposte : Banco {
  std::shared_ptr<ProponiProva> proponi = std::make_shared<ProponiProva>();
  std::shared_ptr<CampoPropostaProva> campo = std::make_shared<CampoPropostaProva>();

  // The writer and the proposer are attached to the orchestrator, so it has to be created first.
  void prepara() {
    crea();
    collegaScrittore();
    orc->impostaProponiPrompt(proponi);
  }
  PropostaAttiva proposta() const {
    cervello::ContestoDettatura c;
    c.bundleID = "com.openai.chat";
    c.lingua = cervello::LinguaDettatura::en;
    // The range 0 to 5 covers the five characters of "testo", the figure that comes back in the
    // history note. The application set above is what makes ChatGPT the prompt's destination.
    return PropostaAttiva{campo, {0, 5}, "testo", c};
  }
  // Plays the proposer's part: calls the callback wired by the orchestrator and returns its
  // answer, after letting the pill catch up.
  bool proponi_() {
    bool mostrata = proponi->allaProposta(proposta());
    amb.eseguiFinoAQuiete();
    return mostrata;
  }
  void accetta(L lunghezza) {
    orc->accettaProposta(lunghezza);
    amb.eseguiFinoAQuiete();
  }
  // Looks through all the states the pill was given, so it also finds an offer that appeared only
  // for a moment.
  bool mostrato(const StatoPillola& s) const {
    return std::find(pillola->stati.begin(), pillola->stati.end(), s) != pillola->stati.end();
  }
};

TEST_F(Proposte, ACompactPromptIsWrittenPastedOverTheSelectionAndStoredButNotCounted) {
  scrittore->ritardo = 2s;
  prepara();
  ASSERT_TRUE(proponi_());
  accetta(L::compatto);
  EXPECT_EQ(pillola->attuale(), SP(SP::ScrivePrompt{}));
  EXPECT_TRUE(fase(elabora()));
  // Exactly the writer's delay, which is then stored as the formatting time, 2.0 s. The audio time
  // is 0 because nothing was recorded.
  amb.avanza(2s);
  ASSERT_EQ(scrittore->richieste.size(), 1u);
  EXPECT_EQ(scrittore->sorgenti[0], "testo");
  EXPECT_EQ(scrittore->richieste[0].lunghezza, L::compatto);
  EXPECT_EQ(scrittore->richieste[0].origine, ScritturaPrompt::Origine::testo);
  EXPECT_EQ(scrittore->richieste[0].destinazione, DestinazionePrompt::Tipo::chatgpt);
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->incollati[0], (cervello::DaIncollare{"Scrivi una mail al cliente.", std::nullopt, false}));
  ASSERT_EQ(storico->voci.size(), 1u);
  const auto& voce = storico->voci[0];
  // The history holds the label of the chosen length in place of a transcript, and the note gives
  // only the number of characters. The selected text is not in either.
  EXPECT_EQ(voce.grezzo, "Fanne un prompt: Compatto");
  EXPECT_EQ(voce.finale, "Scrivi una mail al cliente.");
  EXPECT_EQ(voce.note, std::vector<std::string>{"prompt dalla proposta (compatto, clic): 5 caratteri"});
  EXPECT_EQ(voce.modo, M::prompt);
  EXPECT_EQ(voce.motoreFormattazione, "prova-llm");
  EXPECT_EQ(voce.app, std::optional<std::string>("com.openai.chat"));
  EXPECT_EQ(voce.esito, EsitoIncolla::incollato);
  EXPECT_DOUBLE_EQ(voce.tempi.formattazione, 2.0);
  EXPECT_DOUBLE_EQ(voce.tempi.audio, 0.0);
  // The entry is stored but no words are counted, since the user did not dictate them.
  EXPECT_TRUE(storico->conteggi.empty());
  EXPECT_TRUE(proponi->incollati.empty());  // a prompt never restarts the proposer
  EXPECT_TRUE(fase(pronta()));
}

TEST_F(Proposte, ASelectionThatChangedGetsThePromptOnTheClipboard) {
  prepara();
  ASSERT_TRUE(proponi_());
  // The same length as "testo", so the range is still valid and only the comparison of the text
  // can reveal the change. The prompt is then copied, so that it does not overwrite something
  // else.
  campo->testo = "altro";
  accetta(L::esteso);
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_EQ(inseritore->copiati, std::vector<std::string>{"Scrivi una mail al cliente."});
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Prompt copiato — premi Ctrl+V"}));
  ASSERT_EQ(storico->voci.size(), 1u);
  EXPECT_EQ(storico->voci[0].grezzo, "Fanne un prompt: Esteso");
  EXPECT_EQ(storico->voci[0].esito, EsitoIncolla::soloCopiato);
}

// One way for the prompt to fail. scrittore says whether a writer is attached at all;
// nessunPrompt, when set, makes the attached writer return no prompt.
struct CasoRifiuto {
  const char* nome;
  bool scrittore;
  std::optional<std::vector<std::string>> nessunPrompt;
  std::string errore;
};
struct Rifiuti : Proposte, ::testing::WithParamInterface<CasoRifiuto> {};

TEST_P(Rifiuti, AFailureLeavesTheSelectionAloneAndSaysSoFor3Seconds) {
  const auto& c = GetParam();
  // Set before prepara(), which is where the writer is attached.
  conScrittore = c.scrittore;
  scrittore->nessunPrompt = c.nessunPrompt;
  prepara();
  ASSERT_TRUE(proponi_());
  accetta(L::compatto);
  EXPECT_EQ(pillola->attuale(), SP(SP::Errore{c.errore})) << c.nome;
  EXPECT_TRUE(inseritore->incollati.empty() && inseritore->copiati.empty()) << c.nome;
  EXPECT_TRUE(storico->voci.empty()) << c.nome;
  // Without a writer no request is made; with one there is a single request, so a failure is not
  // tried again.
  EXPECT_EQ(scrittore->richieste.size(), c.scrittore ? 1u : 0u) << c.nome;
  amb.avanza(3s);
  EXPECT_EQ(pillola->attuale(), std::nullopt) << c.nome;
}

INSTANTIATE_TEST_SUITE_P(Proposta, Rifiuti,
                         ::testing::Values(CasoRifiuto{"senzaScrittore", false, std::nullopt,
                                                       "Serve una chiave AI (Impostazioni › Formattazione)"},
                                           CasoRifiuto{"nessunFornitore", true,
                                                       std::vector<std::string>{"anthropic: 529", "groq: 429"},
                                                       "Prompt non riuscito: la selezione è rimasta"}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Proposte, CancellingWhileThePromptIsWrittenShowsAndPastesNothing) {
  scrittore->ritardo = 5s;
  prepara();
  ASSERT_TRUE(proponi_());
  accetta(L::esteso);
  amb.avanza(1s);
  // Falls 1 s into the 5 s of writing. The 10 s that follow go past the writer's answer, which
  // must be dropped.
  premi(E::annulla());
  amb.avanza(10s);
  EXPECT_TRUE(inseritore->incollati.empty() && inseritore->copiati.empty());
  EXPECT_TRUE(storico->voci.empty());
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  EXPECT_TRUE(fase(pronta()));
}

TEST_F(Proposte, ADictationMadeWhileThePromptIsWrittenWaitsForIt) {
  scrittore->ritardo = 3s;
  prepara();
  ASSERT_TRUE(proponi_());
  accetta(L::adatta);
  detta();  // 1 s, while the prompt is being written
  // 2 s after the choice the dictation has been released for 1 s and has no delay of its own, yet
  // it waits: the prompt needs 3 s and shares the same queue. At 3 s both come out, the prompt
  // first.
  amb.avanza(1s);
  EXPECT_TRUE(inseritore->incollati.empty());
  amb.avanza(1s);
  EXPECT_EQ(incollati(), (std::vector<std::string>{"Scrivi una mail al cliente.", "ciao mondo"}));
  ASSERT_EQ(storico->voci.size(), 2u);
  EXPECT_EQ(storico->voci[0].grezzo, "Fanne un prompt: adatta");
  EXPECT_EQ(storico->voci[0].note, std::vector<std::string>{"prompt dalla proposta (adatta, clic): 5 caratteri"});
  EXPECT_EQ(storico->conteggi.size(), 1u);  // the dictation's only
}

struct CasoMostra {
  const char* nome;
  // A plain function pointer is enough because the lambdas in the table capture nothing. It brings
  // the orchestrator into the state that must refuse the offer.
  void (*prima)(Proposte&);
};
struct Mostra : Proposte, ::testing::WithParamInterface<CasoMostra> {};

TEST_P(Mostra, AnOfferIsRefusedWhileSomethingElseIsGoingOn) {
  // Matters to the row that is processing: 1 s after its release the chain is still busy. The
  // other rows do not depend on it.
  catena->ritardo = 5s;
  prepara();
  GetParam().prima(*this);
  EXPECT_FALSE(proponi_()) << GetParam().nome;
  EXPECT_FALSE(mostrato(SP(SP::Proposta{}))) << GetParam().nome;
  // A refused offer must leave nothing behind. If it had been kept, this call would send a request
  // to the writer within the next 10 s.
  orc->accettaProposta(L::compatto);  // nothing stored: nothing to accept
  amb.avanza(10s);
  EXPECT_TRUE(scrittore->richieste.empty()) << GetParam().nome;
}

INSTANTIATE_TEST_SUITE_P(Proposta, Mostra,
                         ::testing::Values(CasoMostra{"sospesa", [](Proposte& t) { t.orc->impostaSospesa(true); }},
                                           CasoMostra{"registra", [](Proposte& t) { t.premi(E::giu()); }},
                                           CasoMostra{"elabora",
                                                      [](Proposte& t) {
                                                        t.detta();
                                                        t.amb.avanza(1s);
                                                      }},
                                           CasoMostra{"messaggio", [](Proposte& t) { t.orc->avvisa("Fatto"); }}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Proposte, NotNowOrAChangedSelectionRemovesTheOfferAndASecondOneRestartsTheClock) {
  prepara();
  orc->rifiutaProposta();  // "Non ora" stops the watch even with nothing on screen
  EXPECT_EQ(proponi->fermate, 1);

  ASSERT_TRUE(proponi_());
  proponi->aSchermo = true;
  orc->rifiutaProposta();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  EXPECT_GE(proponi->fermate, 2);

  ASSERT_TRUE(proponi_());
  // The proposer reports that the selection is no longer the one offered, and the offer goes
  // without the user doing anything.
  proponi->allaSelezioneCambiata();
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->attuale(), std::nullopt);

  ASSERT_TRUE(proponi_());
  amb.avanza(5s);
  // On the first offer's clock the pill would empty 3 s from here. It must last 8 s, so the second
  // offer also replaces the running countdown.
  ASSERT_TRUE(proponi_());  // replaces the first: 8 s again from here
  amb.avanza(7999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Proposta{}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  orc->accettaProposta(L::compatto);  // expired: nothing to accept
  amb.avanza(5s);
  EXPECT_TRUE(scrittore->richieste.empty());
}

// Needs no fixture: the functions under test are static and depend only on their arguments.
TEST(NotaProposta, CharactersNotBytesAndTheLengthWordNeverTranslated) {
  PropostaAttiva p;
  // 40 times three accented letters make 120 characters, but 240 bytes in UTF-8. The note must say
  // 120.
  for (int i = 0; i < 40; ++i) p.testo += "àèì";
  EXPECT_EQ(Orchestratore::notaProposta(L::adatta, p, false), "prompt dalla proposta (adatta, Fn): 120 caratteri");
  // The last argument picks how the choice was made: true is written as "clic", false as "Fn".
  EXPECT_EQ(Orchestratore::notaProposta(L::compatto, p, true), "prompt dalla proposta (compatto, clic): 120 caratteri");
  p.testo = "";
  EXPECT_EQ(Orchestratore::notaProposta(L::esteso, p, true), "prompt dalla proposta (esteso, clic): 0 caratteri");
  EXPECT_EQ(Orchestratore::etichettaLunghezza(L::adatta), "adatta");
  // The label has a capital letter here, while the note above writes the same length in lower
  // case. Stored entries contain both forms, so they are not interchangeable.
  EXPECT_EQ(Orchestratore::etichettaLunghezza(L::compatto), "Compatto");
  EXPECT_EQ(Orchestratore::etichettaLunghezza(L::esteso), "Esteso");
}

}  // namespace
}  // namespace nucleo::prova

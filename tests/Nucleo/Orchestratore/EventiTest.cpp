// Key events, recording sessions, the recorder queue, the processing order,
// suspension and the wait at shutdown.
#include "Banco.hpp"

namespace nucleo::prova {
namespace {

using M = cervello::ModoDettatura;

TEST_F(Banco, HeldDictationIsFedTranscribedPastedAndThePillFollows) {
  // Two pieces of 1600 and 3200 samples: 4800 in all, or 0.3 s at 16000 a second. The checks below
  // use all three figures.
  registratore->pezzi = {std::vector<float>(1600, 0.1f), std::vector<float>(3200, 0.2f)};
  crea();
  premi(E::giu());
  EXPECT_TRUE(fase(registra(false)));
  EXPECT_EQ(pillola->attuale(), SP(SP::Ascolto{false, M::normale}));
  EXPECT_TRUE(pillola->conLivelli.back());
  amb.avanza(2s);
  premi(E::su());
  amb.avanza(5s);

  EXPECT_EQ(incollati(), std::vector<std::string>{"ciao mondo"});
  ASSERT_EQ(motore->sessioni.size(), 1u);
  EXPECT_EQ(motore->sessioni[0]->pezzi(), 2);
  EXPECT_EQ(motore->sessioni[0]->campioni(), 4800u);
  // The pieces went through the streaming session as they came, so the whole clip was not
  // transcribed a second time.
  EXPECT_EQ(motore->clipIntere, 0);
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "ferma"}));
  EXPECT_EQ(catena->riscaldamenti, 1);
  // The busy flag is told once when recording starts and once when the work ends.
  EXPECT_EQ(tasto->segnalazioni, (std::vector<bool>{true, false}));
  // At least three calls: listening, processing, then empty. The next line reads index 1, so this
  // check must be fatal.
  ASSERT_GE(pillola->stati.size(), 3u);
  EXPECT_EQ(pillola->stati[1], SP(SP::Elabora{}));
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  EXPECT_TRUE(fase(pronta()));
  ASSERT_TRUE(orc->ultima());
  EXPECT_EQ(orc->ultima()->esito, EsitoIncolla::incollato);
  EXPECT_DOUBLE_EQ(orc->ultima()->tempi.audio, 0.3);
}

// With the default thresholds the orchestrator tells taps, holds and double taps apart.
struct CasoTocco {
  // How long the first press is held. Below 200 ms it is a tap.
  Durata primaTenuta;
  // Time from the first release to the second press, compared with the double tap window.
  Durata pausa;
  // Whether the second press is expected to open a hands-free recording; otherwise it opens a held
  // one.
  bool maniLibere;
};
struct Tocchi : Banco, ::testing::WithParamInterface<CasoTocco> {};

TEST_P(Tocchi, ATapThenAPressWithinTheWindowOpensHandsFree) {
  auto caso = GetParam();
  crea();
  detta(caso.primaTenuta);  // shorter than 0.2 s: a tap, discarded
  // A tap has already started the recorder by the time it is known to be a tap, so the recording
  // is cancelled and not stopped: nothing is transcribed.
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "annulla"}));
  EXPECT_TRUE(fase(pronta()));
  amb.avanza(caso.pausa);
  premi(E::giu());
  EXPECT_TRUE(fase(registra(caso.maniLibere)));
  amb.avanza(1s);
  premi(E::su());  // ends a held session only
  // One expression covers both outcomes. Hands-free, the release is ignored and nothing is pasted
  // yet; held, the release ends the session and the text is already there, as no double has a
  // delay.
  EXPECT_EQ(inseritore->incollati.empty(), caso.maniLibere);
  EXPECT_EQ(orc->fase().e<Orchestratore::Fase::Registra>(), caso.maniLibere);
}

// The first two rows sit on both sides of the window, 500 ms and 501 ms. The third takes the
// longest tap, 1 ms under the 200 ms threshold.
INSTANTIATE_TEST_SUITE_P(Soglie, Tocchi,
                         ::testing::Values(CasoTocco{100ms, 500ms, true},   // a tie counts as a double tap
                                           CasoTocco{100ms, 501ms, false},  // too late: a held session
                                           CasoTocco{199ms, 10ms, true}));

// The other side of the tap threshold: a press of exactly 0.2 s is a dictation.
TEST_F(Banco, APressOfTheTapThresholdIsADictation) {
  crea();
  detta(200ms);
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "ferma"}));
  amb.avanza(5s);
  EXPECT_EQ(incollati(), std::vector<std::string>{"ciao mondo"});
}

TEST_F(Banco, WithTheApplicationsZeroThresholdsEveryReleaseStops) {
  // Both thresholds are set before crea() builds the orchestrator.
  reg.sogliaTocco = 0s;
  reg.finestraDoppioTocco = 0s;
  crea();
  // 10 ms would be a tap under the default 200 ms. With a threshold of zero no hold is shorter, so
  // this is a full dictation, and with the one below two texts are expected.
  detta(10ms);
  amb.avanza(1ms);
  premi(E::giu());
  EXPECT_TRUE(fase(registra(false)));  // never hands-free by itself
  amb.avanza(10ms);
  premi(E::su());
  amb.avanza(5s);
  EXPECT_EQ(incollati().size(), 2u);
}

TEST_F(Banco, BloccoTurnsHandsFreeThenTheNextPressStops) {
  crea();
  premi(E::giu());
  premi(E::blocco());
  EXPECT_EQ(pillola->attuale(), SP(SP::Ascolto{true, M::normale}));
  // After the lock the release of the same press must not stop the recording. It is the next press
  // that does, further down.
  premi(E::su());
  amb.avanza(3s);
  EXPECT_TRUE(fase(registra(true)));
  premi(E::modo(M::prompt));
  EXPECT_EQ(pillola->attuale(), SP(SP::Ascolto{true, M::prompt}));
  premi(E::giu());
  amb.avanza(5s);
  // The prompt mode without a prompt writer: written as a dictation, stored as a prompt.
  EXPECT_EQ(incollati(), std::vector<std::string>{"ciao mondo"});
  EXPECT_EQ(orc->ultima()->modo, M::prompt);
}

TEST_F(Banco, EventsWithoutASessionAreIgnoredExceptCancelOfProcessing) {
  crea();
  premi(E::su());
  premi(E::blocco());
  premi(E::scarta());
  premi(E::modo(M::prompt));
  EXPECT_TRUE(registratore->operazioni.empty());
  EXPECT_TRUE(pillola->stati.empty());

  // Slows the chain so that the processing is still under way when the cancel arrives: 1 s into a
  // delay of 2 s.
  catena->ritardo = 2s;
  detta();
  amb.avanza(1s);
  EXPECT_TRUE(fase(elabora()));
  premi(E::annulla());  // no session: cancels the processing
  EXPECT_TRUE(fase(pronta()));
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  // Runs past the moment when the chain would have answered, to show that its late result is
  // dropped.
  amb.avanza(5s);
  EXPECT_TRUE(inseritore->incollati.empty());
  EXPECT_EQ(tasto->segnalazioni.back(), false);
}

TEST_F(Banco, CancelWithASessionDiscardsItAndLeavesProcessingAlone) {
  catena->ritardo = 2s;
  crea();
  detta();
  premi(E::giu());
  // A session is open, so the cancel goes to it alone. The first dictation, still in its 2 s
  // chain, is delivered.
  premi(E::annulla());
  amb.avanza(5s);
  EXPECT_EQ(incollati().size(), 1u);
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "ferma", "avvia", "annulla"}));
  ASSERT_EQ(motore->sessioni.size(), 2u);
  EXPECT_TRUE(motore->sessioni[1]->annullata());
}

TEST_F(Banco, SuspensionDiscardsResetsAndIgnoresUntilLifted) {
  crea();
  premi(E::giu());
  orc->impostaSospesa(true);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(tasto->azzeramenti, 1);
  EXPECT_EQ(registratore->operazioni.back(), "annulla");
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  orc->impostaSospesa(true);  // again: nothing more
  EXPECT_EQ(tasto->azzeramenti, 1);
  // Neither the press nor the click is remembered while suspended: after the lift the phase is
  // still ready, and only a new press records.
  premi(E::giu());
  orc->alternaManiLibere();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(fase(pronta()));
  orc->impostaSospesa(false);
  EXPECT_TRUE(fase(pronta()));  // nothing resumes by itself
  detta();
  amb.avanza(5s);
  EXPECT_EQ(incollati().size(), 1u);
}

TEST_F(Banco, ARecordingStillRunningAfter600SecondsIsStoppedAndProcessed) {
  crea();
  premi(E::giu());
  amb.avanza(599s);
  EXPECT_TRUE(fase(registra(false)));
  amb.avanza(1s);
  EXPECT_EQ(tasto->azzeramenti, 1);
  // Stopped, not cancelled: the audio recorded up to the limit is kept and pasted like any other
  // dictation.
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "ferma"}));
  amb.avanza(5s);
  EXPECT_EQ(incollati().size(), 1u);
  premi(E::su());  // the key source was reset: a late release does nothing
  EXPECT_EQ(registratore->operazioni.size(), 2u);
}

TEST_F(Banco, ANewRecordingStartsOnlyAfterThePreviousStopFinished) {
  registratore->ritardoFerma = 1s;
  crea();
  detta();
  // Pressed while the recorder is still busy with the 1 s stop. The start is queued: absent at 900
  // ms, present at 1000 ms, and the recorder double must never see two operations overlap.
  premi(E::giu());
  amb.avanza(900ms);
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "ferma"}));
  amb.avanza(100ms);
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "ferma", "avvia"}));
  EXPECT_TRUE(registratore->registra);
  EXPECT_FALSE(registratore->sovrapposte);
}

TEST_F(Banco, DictationsAreProcessedOneAtATimeInStopOrder) {
  motore->testi = {"primo", "secondo"};
  motore->ritardo = 1s;
  registratore->pezzi = {std::vector<float>(16000, 0.1f)};
  crea();
  detta(3s);
  // 300 ms is above the tap threshold, so it counts as a dictation.
  detta(300ms);  // shorter, stopped later
  // 800 ms after the first release. The first transcript takes 1 s, so the second must not have
  // reached the engine yet.
  amb.avanza(500ms);
  EXPECT_EQ(motore->ordine, std::vector<std::string>{"primo"});  // the second waits its turn
  amb.avanza(5s);
  EXPECT_EQ(incollati(), (std::vector<std::string>{"primo", "secondo"}));
  // The flag stays true across both dictations. A false between them would tell the key source
  // that the work is over while one is still queued.
  EXPECT_EQ(tasto->segnalazioni, (std::vector<bool>{true, false}));
}

TEST_F(Banco, AttendiElaborazioniReturnsAfterEveryDeliveryAndTheRecorderQueue) {
  crea();
  auto subito = fondamenta::avvia(fondamenta::principale(),
                                  [o = orc]() -> fondamenta::Compito<> { co_await o->attendiElaborazioni(); });
  // No time passes here: with nothing pending, the wait must end at once.
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(subito.finito());

  catena->ritardo = 1s;
  registratore->ritardoFerma = 200ms;
  detta();
  detta();
  auto attesa = fondamenta::avvia(fondamenta::principale(),
                                  [o = orc]() -> fondamenta::Compito<> { co_await o->attendiElaborazioni(); });
  // The clock moves only until the wait ends. Both texts must be there at that moment, with no
  // extra time added before the checks.
  amb.attendiFine(attesa);
  EXPECT_EQ(incollati().size(), 2u);
  EXPECT_EQ(registratore->operazioni.back(), "ferma");
}

TEST_F(Banco, StartingTwiceRunsOneLoopAndAReleasedOrchestratorIgnoresEvents) {
  crea();
  orc->avvia();
  premi(E::giu());
  // One press, one recorder operation. A second event loop would show up here as a repeated start.
  EXPECT_EQ(registratore->operazioni.size(), 1u);
  premi(E::scarta());
  // Lets the tasks left by the discarded session finish before the pointer is released.
  amb.avanza(1s);
  std::weak_ptr<Orchestratore> debole = orc;
  orc.reset();
  // The test held the last strong reference, so the event loop and finished tasks must not own the
  // orchestrator. The press that follows leaves the count at 2.
  EXPECT_TRUE(debole.expired());
  premi(E::giu());
  EXPECT_EQ(registratore->operazioni.size(), 2u);
}

TEST_F(Banco, AssigningAProposerUnwiresThePreviousOne) {
  crea();
  auto primo = std::make_shared<ProponiProva>();
  auto secondo = std::make_shared<ProponiProva>();
  orc->impostaProponiPrompt(primo);
  ASSERT_TRUE(primo->allaProposta && primo->allaSelezioneCambiata);
  orc->impostaProponiPrompt(primo);  // the same one: only re-wired
  EXPECT_EQ(primo->fermate, 0);
  orc->impostaProponiPrompt(secondo);
  EXPECT_EQ(primo->fermate, 1);
  // The replaced proposer loses both callbacks, so it can no longer reach the orchestrator.
  // Assigning null does the same for the last one.
  EXPECT_FALSE(primo->allaProposta || primo->allaSelezioneCambiata);
  orc->impostaProponiPrompt(nullptr);
  EXPECT_FALSE(secondo->allaProposta || secondo->allaSelezioneCambiata);
}

TEST_F(Banco, AProposalOnThePillIsTakenOverByTheNextSessionAndExpiresAfter8Seconds) {
  crea();
  auto proponi = std::make_shared<ProponiProva>();
  orc->impostaProponiPrompt(proponi);
  PropostaAttiva p;
  p.testo = "testo scelto";
  // The callback's answer tells the proposer whether the offer was taken. Here the pill is idle,
  // so it is.
  EXPECT_TRUE(proponi->allaProposta(p));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->attuale(), SP(SP::Proposta{}));
  amb.avanza(7999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Proposta{}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), std::nullopt);

  EXPECT_TRUE(proponi->allaProposta(p));
  amb.eseguiFinoAQuiete();
  premi(E::giu());
  EXPECT_EQ(pillola->attuale(), SP(SP::Ascolto{false, M::normale}));
  premi(E::su());
  amb.avanza(5s);
  EXPECT_EQ(pillola->attuale(), std::nullopt);  // not offered again
}

TEST_F(Banco, AttendiRilascioHoldsTheDeliveryUntilTheNextHeldKeyIsReleased) {
  catena->ritardo = 500ms;
  crea();
  detta();
  premi(E::giu());  // the next dictation, held while the first is ready
  // The chain needs 500 ms, so the first text has long been ready. It is held back only because a
  // key is down.
  amb.avanza(2s);
  EXPECT_TRUE(inseritore->incollati.empty());
  premi(E::su());
  // 10 ms are enough for the text that was waiting, but not for the second dictation, whose chain
  // takes 500 ms. Hence exactly one paste.
  amb.avanza(10ms);
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  amb.avanza(5s);
  EXPECT_EQ(incollati().size(), 2u);
  ASSERT_TRUE(orc->ultima());
}

}  // namespace
}  // namespace nucleo::prova

namespace nucleo::prova {
namespace {

TEST_F(Banco, TheClickOnTheIdlePillTogglesHandsFreeOnly) {
  crea();
  orc->alternaManiLibere();
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(fase(registra(true)));
  amb.avanza(2s);
  // A second click ends a hands-free recording and processes it, as the paste shows.
  orc->alternaManiLibere();
  amb.avanza(1s);
  EXPECT_EQ(incollati().size(), 1u);
  premi(E::giu());
  orc->alternaManiLibere();  // a held session: nothing
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(fase(registra(false)));
}

}  // namespace
}  // namespace nucleo::prova

namespace nucleo::prova {
namespace {

TEST_F(Banco, ObserversHearEachRealChangeOfPhaseOnce) {
  catena->ritardo = 1s;
  crea();
  std::vector<Orchestratore::Fase> fasi;
  // The observer is not called on registration: the list starts with the recording phase, not with
  // the ready phase in force now.
  auto s = orc->osservaFase([&](const Orchestratore::Fase& f) { fasi.push_back(f); });
  int sospensioni = 0;
  auto t = orc->osservaSospesa([&](const bool&) { ++sospensioni; });
  detta();
  // No session is open, so this event changes nothing and must not reach the observer.
  premi(E::modo(cervello::ModoDettatura::normale));
  amb.avanza(2s);
  EXPECT_EQ(fasi, (std::vector<Orchestratore::Fase>{registra(false), elabora(), pronta()}));
  orc->impostaSospesa(false);
  orc->impostaSospesa(true);
  // Of the three calls only the middle one changes the value: it was false already, becomes true,
  // and is then set to true again.
  orc->impostaSospesa(true);
  EXPECT_EQ(sospensioni, 1);
}

}  // namespace
}  // namespace nucleo::prova

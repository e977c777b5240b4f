// The pill's state, the message slot and its countdowns, waiting and tappable notices.
#include "Banco.hpp"

namespace nucleo::prova {
namespace {

TEST_F(Banco, ANoticeGivenDuringARecordingWaitsForAnIdleMomentAndLasts3Seconds) {
  catena->ritardo = 1s;
  crea();
  premi(E::giu());
  // The notice waits through recording and processing. Its 3 s start when it is shown, 1 s after
  // the release, and not when it was asked for.
  orc->avvisa("Musica in pausa");
  EXPECT_EQ(pillola->attuale(), SP(SP::Ascolto{}));
  amb.avanza(1s);
  premi(E::su());
  amb.avanza(500ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Elabora{}));
  amb.avanza(500ms);  // delivered: now idle
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Musica in pausa"}));
  EXPECT_TRUE(fase(pronta()));
  amb.avanza(2999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Musica in pausa"}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

// A notice too long for one line (more than 50 characters) is given twice the
// time, whether it waited for its turn or was shown at once.
TEST_F(Banco, ALongNoticeStaysTwiceAsLongAsAShortOne) {
  const std::string lungo =
      "Detti in inglese: l'italiano non lo trascrive nessun motore installato (Impostazioni › Generale)";
  // Parentheses are needed: with braces the string would hold two characters, 50 taken as a
  // character code and 'a', instead of fifty letters.
  const std::string cinquanta(50, 'a');
  struct Caso {
    std::string testo;
    std::chrono::milliseconds durata;
  };
  crea();
  // 50 characters still count as short, 51 as long. Each round ends with an empty pill, so the
  // next one starts from idle.
  for (const auto& c : {Caso{cinquanta, 3s}, Caso{cinquanta + "b", 6s}, Caso{lungo, 6s}}) {
    for (bool inCoda : {false, true}) {
      if (inCoda) orc->avvisaDopo(c.testo);
      else orc->avvisa(c.testo);
      amb.eseguiFinoAQuiete();
      EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{c.testo})) << c.testo;
      amb.avanza(c.durata - 1ms);
      EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{c.testo})) << c.testo << " in coda " << inCoda;
      amb.avanza(1ms);
      EXPECT_EQ(pillola->attuale(), std::nullopt) << c.testo << " in coda " << inCoda;
    }
  }
}

TEST_F(Banco, OnlyTheLastWaitingNoticeIsShownAndItsActionRunsOnceAfterClearingThePill) {
  crea();
  premi(E::giu());
  int primo = 0, secondo = 0;
  // Replaced by the next notice before it is shown. Its action goes with it, so primo must stay at
  // 0.
  orc->avvisa("primo", [&] { ++primo; });
  orc->avvisa("secondo");
  premi(E::scarta());
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"secondo"}));
  orc->toccoPillola();  // not tappable
  amb.avanza(3s);

  std::optional<StatoPillola> alTocco;
  orc->avvisa("aggiornamento", [&] {
    ++secondo;
    alTocco = pillola->attuale();
  });
  EXPECT_EQ(pillola->attuale(), SP(SP::DaToccare{"aggiornamento"}));
  // A notice with an action stays for 6 s, so a tap 1 ms before the end still counts. The second
  // tap finds the slot empty.
  amb.avanza(5999ms);
  orc->toccoPillola();
  orc->toccoPillola();
  EXPECT_EQ(primo, 0);
  // Proves that the action ran, and once. alTocco starts empty, so its own check says nothing
  // without this one.
  EXPECT_EQ(secondo, 1);
  EXPECT_EQ(alTocco, std::nullopt);  // the pill was cleared before the action ran

  orc->avvisa("scade", [&] { ++secondo; });
  amb.avanza(6s);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  // Expiry drops the action too: a late tap leaves the count unchanged.
  orc->toccoPillola();
  EXPECT_EQ(secondo, 1);
}

TEST_F(Banco, ALearntCorrectionGoesFirstFor6SecondsThenThePlainNotice) {
  crea();
  premi(E::giu());
  orc->avvisa("nota");
  // Asked for after the plain notice but shown before it. The two wait in separate places, so
  // neither replaces the other.
  orc->annunciaImparato("Velanto");
  premi(E::scarta());
  EXPECT_EQ(pillola->attuale(), SP(SP::Imparato{"Velanto", 6s}));
  amb.avanza(5999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Imparato{"Velanto", 6s}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"nota"}));
}

TEST_F(Banco, UndoingALearntCorrectionOnThePillShowsTheTextFor3Seconds) {
  crea();
  orc->annunciaImparato("Velanto");
  amb.avanza(2s);
  orc->toltaImparata("Correzione annullata");
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Correzione annullata"}));
  amb.avanza(2999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Correzione annullata"}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), std::nullopt);

  premi(E::giu());
  orc->annunciaImparato("Altro");
  auto prima = pillola->stati.size();
  // Nothing is on the pill to be replaced, so the waiting correction goes and the given text is
  // not shown either, even after the session ends.
  orc->toltaImparata("niente");  // still waiting: only dropped
  EXPECT_EQ(pillola->stati.size(), prima);
  premi(E::scarta());
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

TEST_F(Banco, TheRecoveryNoticePausesResumesCopiesAndCloses) {
  inseritore->esito = EsitoIncolla::soloCopiato;
  crea();
  detta();
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(pillola->attuale(), SP(SP::Recupero{"ciao mondo", 8s}));
  amb.avanza(3s);
  // 3 s of the 8 are used, so 5 s remain. The pause must freeze them: the 20 s that follow do not
  // count, and a second pause must not alter what is left.
  orc->pausaRecupero(true);
  orc->pausaRecupero(true);  // twice: nothing more
  amb.avanza(20s);
  EXPECT_EQ(pillola->attuale(), SP(SP::Recupero{"ciao mondo", 8s}));
  orc->pausaRecupero(false);
  // 1 ms before the remaining 5 s run out the notice is still up, so it can still be copied.
  amb.avanza(4999ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Recupero{"ciao mondo", 8s}));
  orc->pausaRecupero(false);  // resuming without a pause changes nothing
  orc->copiaRecupero();
  EXPECT_EQ(inseritore->copiati, std::vector<std::string>{"ciao mondo"});
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{"Copiato: premi Ctrl+V dove vuoi"}));
  orc->copiaRecupero();  // not a recovery notice any more
  EXPECT_EQ(inseritore->copiati.size(), 1u);
  amb.avanza(3s);
  EXPECT_EQ(pillola->attuale(), std::nullopt);

  detta();
  amb.eseguiFinoAQuiete();
  orc->chiudiRecupero();
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

TEST_F(Banco, AnErrorSetsThePhaseUntilItExpires) {
  registratore->erroreFerma = "Solo silenzio";
  crea();
  detta();
  // An error on the pill is also the orchestrator's phase. Both end after 3 s, and only then is
  // the phase ready again.
  EXPECT_TRUE(fase(errore("Il microfono non ha registrato")));
  amb.avanza(2999ms);
  EXPECT_TRUE(fase(errore("Il microfono non ha registrato")));
  amb.avanza(1ms);
  EXPECT_TRUE(fase(pronta()));
}

// The pill lets a notice go after its own time, which may come before the
// notice's: asked again meanwhile, the same notice is shown again, for its
// whole time from then.
TEST_F(Banco, TheSameNoticeAskedAgainWhileShownIsShownAgainFromItsStart) {
  const std::string lungo = "Quello che hai copiato è più lungo di quanto accoglie questo campo (32 MB): non l'ho incollato.";
  crea();
  orc->avvisa(lungo);
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(pillola->attuale(), SP(SP::Avviso{lungo}));
  const auto chiamate = pillola->stati.size();
  amb.avanza(4s);
  // The text is longer than 50 characters and lasts 6 s. Asked again at 4 s, it must stay until 10
  // s; without a restart it would go at 6 s.
  orc->avvisa(lungo);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(pillola->stati.size(), chiamate + 1) << "the pill was not asked to show it again";
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{lungo}));
  amb.avanza(6s - 1ms);
  EXPECT_EQ(pillola->attuale(), SP(SP::Avviso{lungo}));
  amb.avanza(1ms);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

TEST_F(Banco, RefreshesWithoutChangeDoNotCallThePillAgain) {
  crea();
  orc->pausaRecupero(true);
  orc->chiudiRecupero();
  orc->toccoPillola();
  EXPECT_TRUE(pillola->stati.empty());  // nothing to nothing: never called
  premi(E::giu());
  // The session is already in the normal mode, so the computed state is equal to the last one and
  // the pill is not called a second time.
  premi(E::modo(cervello::ModoDettatura::normale));  // the same state
  EXPECT_EQ(pillola->stati.size(), 1u);
}

TEST_F(Banco, StartingASessionEmptiesTheMessageSlot) {
  crea();
  orc->annunciaImparato("Velanto");
  amb.avanza(1s);
  // The correction had 5 of its 6 s left. It is dropped, not put back to wait, so discarding the
  // session leaves the pill empty.
  premi(E::giu());  // a new session empties the slot
  premi(E::scarta());
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

}  // namespace
}  // namespace nucleo::prova

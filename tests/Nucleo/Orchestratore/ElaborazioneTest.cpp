// The processing of a stopped recording: the waits for recording, context and
// transcript, and what each failure shows.
#include "Banco.hpp"

namespace nucleo::prova {
namespace {

TEST_F(Banco, TheRecordingContextAndTranscriptTimingsAreMeasuredOnTheClock) {
  registratore->ritardoAvvio = 100ms;
  registratore->ritardoFerma = 50ms;
  contesto->ritardo = 300ms;
  motore->ritardo = 700ms;
  // 8000 samples are expected as 0.5 s below, so a second holds 16000 samples. The key is held for
  // 2 s, which shows that the audio length comes from the samples and not from the hold.
  registratore->pezzi = {std::vector<float>(8000, 0.1f)};
  crea();
  detta(2s);
  // The clock is simulated. These 5 s leave room for the 50 ms stop and the 700 ms transcript, so
  // the result is stored before it is read.
  amb.avanza(5s);
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(orc->ultima());
  const auto& t = orc->ultima()->tempi;
  EXPECT_DOUBLE_EQ(t.audio, 0.5);
  EXPECT_DOUBLE_EQ(t.avvioAudio, 0.1);
  EXPECT_DOUBLE_EQ(t.contesto, 0.3);
  EXPECT_DOUBLE_EQ(t.fermaAudio, 0.05);
  // Only the engine's own 700 ms. The 50 ms spent stopping the recorder are timed apart and must
  // not leak into this figure.
  EXPECT_DOUBLE_EQ(t.trascrizione, 0.7);
  // The engine got the captured context with the orchestrator's language.
  ASSERT_EQ(motore->contesti.size(), 1u);
  EXPECT_EQ(motore->contesti[0]->bundleID, "org.gnome.TextEditor");
}

TEST_F(Banco, TheContextCarriesTheLanguageAtTheStartAndTheModeOfTheSession) {
  crea();
  orc->impostazioni.lingua = cervello::LinguaDettatura::en;
  premi(E::giu());
  // Changed after the press and before the release. The chain must still get en, so the language
  // is fixed when the session starts, while the mode sent next is picked up during the session.
  orc->impostazioni.lingua = cervello::LinguaDettatura::it;
  premi(E::modo(cervello::ModoDettatura::punteggiatura));
  amb.avanza(1s);
  premi(E::su());
  amb.avanza(1s);
  ASSERT_EQ(catena->contesti.size(), 1u);
  EXPECT_EQ(catena->contesti[0].lingua, cervello::LinguaDettatura::en);
  EXPECT_EQ(catena->contesti[0].modo, cervello::ModoDettatura::punteggiatura);
}

TEST_F(Banco, EnrichmentIsSkippedForAProtectedField) {
  crea();
  int arricchiti = 0;
  // The context is taken by value, so the coroutine owns a copy it can change and return. The
  // counter is captured by reference and must outlive the processing, which the clock steps below
  // run to the end.
  orc->fornitori.arricchisci = [&](cervello::ContestoDettatura c) -> fondamenta::Compito<cervello::ContestoDettatura> {
    ++arricchiti;
    c.terminiProgetto = {"Velanto"};
    co_return c;
  };
  detta();
  amb.avanza(1s);
  // Set between the two dictations, so only the second capture reports a protected field. The
  // counter stays at 1, yet two contexts reach the chain: the dictation itself still goes on, only
  // the enrichment is left out.
  contesto->foto.dettatura.campoProtetto = true;
  detta();
  amb.avanza(1s);
  EXPECT_EQ(arricchiti, 1);
  ASSERT_EQ(catena->contesti.size(), 2u);
  EXPECT_EQ(catena->contesti[0].terminiProgetto, std::vector<std::string>{"Velanto"});
}

TEST_F(Banco, WithoutAStreamingSessionTheWholeClipIsTranscribedSilently) {
  motore->apriFallisce = true;
  crea();
  detta();
  amb.avanza(1s);
  EXPECT_EQ(motore->clipIntere, 1);
  EXPECT_EQ(incollati(), std::vector<std::string>{"ciao mondo"});
  // Checked after 1 s on purpose: an error stays on the pill for 3 s, so one raised by the failed
  // opening would still be visible here.
  EXPECT_EQ(pillola->attuale(), std::nullopt);
}

// One row of the fault table. The rows are built when the tests are registered, before a fixture
// exists, so each carries a function that is applied to the fixture later.
struct CasoFallimento {
  const char* nome;
  std::function<void(Banco&)> guasta;
  // Empty when the row asks for no particular message, as with a context that throws: the
  // dictation then goes on without it.
  std::optional<StatoPillola> messaggio;
};

struct Fallimenti : Banco, ::testing::WithParamInterface<CasoFallimento> {};

// One scenario per collaborator fault: the user gets the message, the key source is
// told the work ended, and the next dictation works.
TEST_P(Fallimenti, TheUserIsToldTheKeySourceFreedAndTheNextDictationWorks) {
  const auto& caso = GetParam();
  // The fault is in place before crea(), so the orchestrator meets it from its first use of the
  // collaborator.
  caso.guasta(*this);
  crea();
  detta();
  // Long enough for the slowest row: a hanging chain is given up after 3.85 s, and an error
  // message then holds the phase for 3 s more.
  amb.avanza(20s);
  if (caso.messaggio) {
    // The whole history is searched, not the current state, because the message has already
    // expired after 20 s.
    EXPECT_TRUE(std::find(pillola->stati.begin(), pillola->stati.end(), caso.messaggio) != pillola->stati.end())
        << caso.nome;
  }
  EXPECT_TRUE(fase(pronta())) << caso.nome;
  EXPECT_EQ(tasto->segnalazioni.back(), false) << caso.nome;

  // Everything works again.
  *registratore = RegistratoreProva();
  *motore = MotoreProva();
  *catena = CatenaProva();
  *contesto = ContestoProva();
  *inseritore = InseritoreProva();
  // The doubles were reset in place, through the pointers, and crea() is not called again. So the
  // same orchestrator that went through the fault must handle this dictation, and the paste list
  // holds only its text.
  detta();
  amb.avanza(5s);
  // A fresh capture sees no text after the cursor, so a space follows the text.
  EXPECT_EQ(incollati(), std::vector<std::string>{"ciao mondo "}) << caso.nome;
}

// To add a fault, add a row here with a name that stays unique after the generator below has
// replaced its special characters.
INSTANTIATE_TEST_SUITE_P(
    Collaboratori, Fallimenti,
    ::testing::Values(
        CasoFallimento{"il registratore non parte", [](Banco& b) { b.registratore->erroreAvvio = "Nessun microfono"; },
                       SP(SP::Errore{"Il microfono non parte"})},
        CasoFallimento{"il registratore non consegna", [](Banco& b) { b.registratore->erroreFerma = "Solo silenzio"; },
                       SP(SP::Errore{"Il microfono non ha registrato"})},
        CasoFallimento{"il registratore non dà niente",
                       [](Banco& b) {
                         // Both ends are emptied: the recorder delivers no samples and the engine
                         // no words. The outcome is a notice, not an error.
                         b.registratore->pezzi.clear();
                         b.motore->testo = "";
                       },
                       SP(SP::Avviso{"Non ho sentito niente"})},
        CasoFallimento{"il contesto lancia", [](Banco& b) { b.contesto->errore = "AT-SPI assente"; }, std::nullopt},
        CasoFallimento{"la trascrizione fallisce", [](Banco& b) { b.motore->errore = "Servizio voce caduto"; },
                       SP(SP::Errore{"Trascrizione non riuscita"})},
        CasoFallimento{"la trascrizione è vuota", [](Banco& b) { b.motore->testo = " \n "; },
                       SP(SP::Avviso{"Non ho sentito niente"})},
        CasoFallimento{"la catena lancia", [](Banco& b) { b.catena->errore = "rotta"; }, std::nullopt},
        CasoFallimento{"la catena resta appesa", [](Banco& b) { b.catena->restaAppesa = true; }, std::nullopt},
        CasoFallimento{"la catena non dà niente",
                       [](Banco& b) { b.catena->trasforma = [](const std::string&) { return "  "; }; },
                       SP(SP::Avviso{"Non ho sentito niente"})},
        CasoFallimento{"l'inseritore lancia", [](Banco& b) { b.inseritore->errore = "X11 assente"; },
                       SP(SP::Errore{"Incolla non riuscito: il testo è nelle ultime dettature"})},
        CasoFallimento{"l'inseritore non incolla", [](Banco& b) { b.inseritore->esito = EsitoIncolla::nonIncollato; },
                       SP(SP::Errore{"Incolla non riuscito: il testo è nelle ultime dettature"})}),
    [](const auto& info) {
      std::string n;
      // Test names cannot hold spaces or accents, so each such byte becomes an underscore. In
      // UTF-8 "dà niente" gives "d___niente": two for the accented letter and one for the space.
      // The cast is needed because isalnum is undefined for negative char values, which such bytes
      // can have.
      for (char c : std::string(info.param.nome)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST_F(Banco, AChainThatHangsOrThrowsIsReplacedByTheRules) {
  catena->restaAppesa = true;
  crea();
  detta();
  // Budget 2.85 s and a grace of 1 s: given up then, not later.
  amb.avanza(3849ms);
  // 1 ms before the limit of 2850 + 1000 = 3850 ms nothing may be pasted. The next step of 1 ms
  // crosses it.
  EXPECT_TRUE(inseritore->incollati.empty());
  amb.avanza(1ms);
  // The capital letter shows that the rules wrote this text; the chain double hands back "ciao
  // mondo" unchanged.
  EXPECT_EQ(incollati(), std::vector<std::string>{"Ciao mondo"});
  EXPECT_EQ(orc->ultima()->motoreFormattazione, "regole");
  EXPECT_EQ(orc->ultima()->ripieghi, std::vector<std::string>{"catena: tempo scaduto"});

  catena->restaAppesa = false;
  catena->errore = "rotta";
  detta();
  // A chain that throws is replaced at once. 1 s is far below the 3.85 s limit, so a fallback that
  // waited for the timeout would fail here.
  amb.avanza(1s);
  EXPECT_EQ(incollati().back(), "Ciao mondo");
  EXPECT_EQ(orc->ultima()->ripieghi, std::vector<std::string>{"catena: non riuscita"});
}

TEST_F(Banco, TheMicrophoneFailingWhileHeldEndsTheSessionAndTheReleaseDoesNothing) {
  registratore->erroreAvvio = "Nessun microfono";
  crea();
  int fini = 0;
  // Hooked after crea(), since the callbacks belong to the orchestrator, and before the press,
  // since the recorder fails during it.
  orc->richiami.allaFineRegistrazione = [&] { ++fini; };
  premi(E::giu());
  EXPECT_EQ(pillola->attuale(), SP(SP::Errore{"Il microfono non parte"}));
  EXPECT_EQ(tasto->azzeramenti, 1);
  EXPECT_EQ(fini, 1);
  // A failed start is still followed by a cancel. The later release must add no "ferma", hence the
  // size of 2 checked again below.
  EXPECT_EQ(registratore->operazioni, (std::vector<std::string>{"avvia", "annulla"}));
  premi(E::su());
  amb.avanza(1s);
  EXPECT_EQ(registratore->operazioni.size(), 2u);
  EXPECT_TRUE(motore->ordine.empty());
}

TEST_F(Banco, ACancelledProcessingStillWaitsItsTurnThenEndsSilently) {
  motore->ritardo = 1s;
  catena->ritardo = 1s;
  crea();
  detta();
  detta();
  amb.avanza(500ms);
  // With holds of 1 s, the first dictation is transcribed from 1 s to 2 s and is in the chain
  // until 3 s. The cancel falls at 2.5 s, while the second still waits, and no session is open, so
  // it reaches both.
  premi(E::annulla());
  amb.avanza(10s);
  EXPECT_TRUE(inseritore->incollati.empty());
  ASSERT_EQ(motore->sessioni.size(), 2u);
  EXPECT_TRUE(motore->sessioni[1]->annullata());
  // The second transcript was cancelled and never brought to its end, even after its turn came.
  EXPECT_FALSE(motore->sessioni[1]->conclusa);
  EXPECT_EQ(pillola->attuale(), std::nullopt);
  detta();
  amb.avanza(5s);
  // One paste, from the third dictation. The cancelled ones must free their places in the queue,
  // or this one would wait for ever.
  EXPECT_EQ(incollati().size(), 1u);
}

}  // namespace
}  // namespace nucleo::prova

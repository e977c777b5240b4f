// The silence filter: no voice is answered at once, voice is trimmed and the
// inner text cleaned, with notes saying what was done.
#include "Banco.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Nucleo/Motori/MotoreFiltrato.hpp"
#include "Nucleo/Motori/MotoreNessuno.hpp"
#include "Nucleo/Motori/SessioneIntera.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"

namespace nucleo::prova {
namespace {

using Note = std::vector<std::string>;

// Voice between quiet ends: a steady level throughout would count as noise.
const auto parlato = audio(2, {{0.5, 1.5}});

// Puts the real filter, with trimming on, over a fake inner engine. The fake is shared with the
// tests, which set its text, score and delay and then read which audio got through. It must be
// declared before the filter that is built from it.
struct MotoreFiltratoTest : BancoMotori {
  std::shared_ptr<MotoreProva> interno = std::make_shared<MotoreProva>();
  std::shared_ptr<MotoreFiltrato> filtro = std::make_shared<MotoreFiltrato>(interno, true);
};

TEST_F(MotoreFiltratoTest, NoVoiceIsAnsweredAtOnceWithoutTheInnerEngine) {
  // If the inner engine were asked, the answer would take 2 s instead of the expected 0.
  interno->ritardo = 2s;
  auto senzaTaglio = std::make_shared<MotoreFiltrato>(interno, false);
  for (auto m : {filtro, senzaTaglio}) {
    // Three seconds of silence and a clip with no samples at all must give the same answer.
    for (const auto& c : {audio(3), audio(0)}) {
      auto t = clip(m, c);
      EXPECT_EQ(t, (Trascrizione{"", 0, {"niente voce (soglia 0.0050)"}}));
    }
  }
  EXPECT_EQ(interno->clipIntere, 0);
}

TEST_F(MotoreFiltratoTest, LeadingSilenceIsTrimmedAndTheTextCleaned) {
  interno->ritardo = 500ms;
  interno->testo = "sì sì sì sì sì sì sì sì";
  interno->note = {"nota interna"};
  // Moves the clock off its starting point, so that a time measured from there instead of from the
  // call would show up as 1.5 s.
  amb.avanza(1s);
  auto t = clip(filtro, audio(4, {{3, 4}}));
  // Voice starts at 3 s and 0.25 s before it is kept, so 2.75 s are cut. Notes come in a fixed
  // order: inner engine, text cleaning, trimming.
  EXPECT_EQ(t, (Trascrizione{"sì", 0.5, {"nota interna", "loop: «sì» ×8", "silenzio tagliato: 2.75 s"}}));
  ASSERT_EQ(interno->clip.size(), 1u);
  // 1.25 s at 16000 samples per second. The first 4000 are the quiet margin, so the voice begins
  // at index 4000.
  EXPECT_EQ(interno->clip[0].size(), 20000u);  // from 2.75 s to the end
  EXPECT_EQ(interno->clip[0][0], 0.0f);
  EXPECT_NE(interno->clip[0][4000], 0.0f);

  // Trimming off: the whole clip, no trimming note.
  auto intero = clip(std::make_shared<MotoreFiltrato>(interno, false), audio(4, {{3, 4}}));
  EXPECT_EQ(intero.note, (Note{"nota interna", "loop: «sì» ×8"}));
  EXPECT_EQ(interno->clip[1].size(), 64000u);
}

// A text that is only the recogniser's note, or that it scored as guessed, is
// no text: the dictation then says it heard no words, and writes nothing.
TEST_F(MotoreFiltratoTest, NotesAndGuessedTextAreNoText) {
  // With trimming off, the expected notes hold nothing but what the text cleaning adds.
  const auto filtroSenzaTaglio = std::make_shared<MotoreFiltrato>(interno, false);
  struct Caso {
    const char* testo;
    // Empty when the recogniser gave no score; such text is not judged by the threshold.
    std::optional<double> punteggio;
    Trascrizione attesa;
  };
  // The score threshold lies at -0.78: -0.92 falls below it and loses its text, -0.7 is kept. At
  // -0.55 the text goes because it is wholly a note, while a note after real words is cut off
  // alone. The score is passed on even when the text is dropped.
  const Caso casi[] = {
      {"(Speaking in foreign language)",
       -0.55,
       {"", 0, {"nota del modello tolta: (Speaking in foreign language)"}, -0.55}},
      {"[BLANK_AUDIO]", std::nullopt, {"", 0, {"nota del modello tolta: [BLANK_AUDIO]"}}},
      {"goodbye, see you immediately.",
       -0.92,
       {"", 0, {"lingua non riconosciuta: punteggio -0.92 sotto -0.78, testo non scritto"}, -0.92}},
      {"Call me back. (applause)", -0.3, {"Call me back.", 0, {"nota del modello tolta: (applause)"}, -0.3}},
      {"Call me back.", -0.7, {"Call me back.", 0, {}, -0.7}},
      {"Call me back.", std::nullopt, {"Call me back.", 0, {}}},
  };
  for (const auto& c : casi) {
    interno->testo = c.testo;
    interno->punteggio = c.punteggio;
    EXPECT_EQ(clip(filtroSenzaTaglio, parlato), c.attesa) << c.testo;
  }
}

TEST_F(MotoreFiltratoTest, VoiceWithinTheMarginsIsNotTrimmed) {
  // Only 0.2 s of quiet comes before the voice, less than the 0.25 s margin, so there is nothing
  // to cut and all 2 s arrive.
  auto t = clip(filtro, audio(2, {{0.2, 1.6}}));
  EXPECT_EQ(t.note, Note{});
  EXPECT_EQ(interno->clip.at(0).size(), 32000u);
}

TEST_F(MotoreFiltratoTest, InnerErrorPassesThrough) {
  interno->errore = "Servizio voce non installato";
  // The clip must contain voice, because silence would be answered before the inner engine could
  // fail.
  auto m = avviaClip(filtro, parlato);
  amb.attendiFine(m);
  EXPECT_EQ(errore(m), "Servizio voce non installato");
}

TEST_F(MotoreFiltratoTest, WholeBufferInnerSessionsBecomeWholeBufferSessionsOverTheFilter) {
  interno->sessioniIntere = true;
  auto s = apri(filtro);
  const auto& aperta = *s;
  // typeid through a reference to a polymorphic object gives its dynamic type, and demands exactly
  // this class, where a cast would also accept derived ones.
  ASSERT_EQ(typeid(aperta), typeid(SessioneIntera));
  s->aggiungi(audio(3));
  // The silence and the voice come in separate chunks, yet the cut is the same 2.75 s as on a
  // single clip: the filter sees the joined audio.
  s->aggiungi(audio(1, {{0, 1}}));
  auto t = concludi(s);
  EXPECT_EQ(t.note, Note{"silenzio tagliato: 2.75 s"});
  EXPECT_EQ(interno->clip.at(0).size(), 20000u);

  auto muta = apri(filtro);
  EXPECT_EQ(concludi(muta).note, Note{"niente voce (soglia 0.0050)"});
  // Still the one call from the first session; the silent one did not reach the inner engine.
  EXPECT_EQ(interno->clipIntere, 1);
}

TEST_F(MotoreFiltratoTest, StreamingSessionIsCleanedButNotTrimmed) {
  interno->testo = "Ecco. Sottotitoli a cura di QTSS";
  interno->ritardo = 300ms;
  auto s = apri(filtro);
  ASSERT_NE(std::dynamic_pointer_cast<SessioneFiltrata>(s), nullptr);
  s->aggiungi(audio(3));
  s->aggiungi(audio(1, {{0, 1}}));
  auto t = concludi(s);
  EXPECT_EQ(t, (Trascrizione{"Ecco.", 0.3, {"allucinazione: 1 frase/i da sottotitoli tolta/e"}}));
  // All 4 s were passed on as they came, the leading silence included, so no trimming note
  // appears.
  EXPECT_EQ(interno->sessioni.at(0)->campioni(), 64000u);
  EXPECT_TRUE(interno->sessioni[0]->conclusa);
}

TEST_F(MotoreFiltratoTest, SilentStreamingSessionAbandonsTheInnerOne) {
  auto s = apri(filtro);
  s->aggiungi(audio(2));
  EXPECT_EQ(concludi(s), (Trascrizione{"", 0, {"niente voce (soglia 0.0050)"}}));
  // Silence is known only at the end, when the inner session is already open. It has to be
  // cancelled, not concluded, or it would be transcribed for nothing.
  EXPECT_TRUE(interno->sessioni.at(0)->annullata());
  EXPECT_FALSE(interno->sessioni[0]->conclusa);
}

TEST_F(MotoreFiltratoTest, ChunksAfterAbandoningOrConcludingNeverReachTheInnerSession) {
  auto s = apri(filtro);
  s->aggiungi(parlato);
  s->annulla();
  s->aggiungi(parlato);
  EXPECT_EQ(interno->sessioni.at(0)->pezzi(), 1);
  EXPECT_TRUE(interno->sessioni[0]->annullata());

  // Keeps the conclusion pending for a second, leaving a window in which a late chunk can arrive.
  interno->ritardo = 1s;
  auto c = apri(filtro);
  c->aggiungi(parlato);
  auto fine = avviaConcludi(c);
  // Runs the conclusion up to its wait. Without this step the next chunk would be fed before
  // concluding had begun.
  amb.eseguiFinoAQuiete();
  c->aggiungi(parlato);
  amb.completa(fine);
  EXPECT_EQ(interno->sessioni.at(1)->pezzi(), 1);
}

TEST_F(MotoreFiltratoTest, TheStandByEngineAnswersSilenceAndFailsOnVoice) {
  auto nessuno = std::make_shared<MotoreFiltrato>(std::make_shared<MotoreNessuno>());
  EXPECT_EQ(nessuno->nome(), "nessuno");
  auto muta = apri(nessuno);
  const auto& apertaMuta = *muta;
  // The stand-by engine's sessions are whole-buffer ones too, so the filter can judge the audio
  // before the engine is asked and fails.
  ASSERT_EQ(typeid(apertaMuta), typeid(SessioneIntera));
  muta->aggiungi(audio(1));
  EXPECT_EQ(concludi(muta), (Trascrizione{"", 0, {"niente voce (soglia 0.0050)"}}));

  // Taken from the error itself, so that a change of wording does not break the test.
  const auto nonInstallato = ErroreHelper::nonInstallato().descrizione();
  auto parlata = apri(nessuno);
  parlata->aggiungi(parlato);
  auto fine = avviaConcludi(parlata);
  amb.attendiFine(fine);
  EXPECT_EQ(errore(fine), nonInstallato);
  auto p = avvia<void>([nessuno] { return nessuno->prepara(); });
  amb.attendiFine(p);
  EXPECT_EQ(errore(p), nonInstallato);
}

}  // namespace
}  // namespace nucleo::prova

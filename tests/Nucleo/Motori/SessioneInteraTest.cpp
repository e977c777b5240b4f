// The default session of an engine: the audio is collected and transcribed once,
// whole, when the session is concluded.
#include <gtest/gtest.h>

#include "Nucleo/Motori/SessioneIntera.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"
#include "Banco.hpp"

namespace nucleo::prova {
namespace {

// Tests open their session on one shared engine double set to whole sessions, so its recorded
// clips show what the session handed over and when.
struct SessioneInteraTest : BancoMotori {
  std::shared_ptr<MotoreProva> motore = [] {
    auto m = std::make_shared<MotoreProva>();
    m->sessioniIntere = true;
    return m;
  }();
  std::shared_ptr<SessioneTrascrizione> apri() { return BancoMotori::apri(motore); }
};

TEST_F(SessioneInteraTest, TranscribesAllTheAudioOnceAtTheEnd) {
  auto s = apri();
  ASSERT_NE(std::dynamic_pointer_cast<SessioneIntera>(s), nullptr);
  s->aggiungi({0.1f, 0.2f});
  // An empty chunk between two others leaves no trace: the final clip is exactly 0.1, 0.2, 0.3.
  s->aggiungi({});
  s->aggiungi({0.3f});
  EXPECT_EQ(motore->clipIntere, 0);
  // Set after the chunks and still found in the result, because the engine runs only at concludi.
  motore->note = {"nota del motore"};
  auto t = concludi(s);
  EXPECT_EQ(t, (Trascrizione{"ciao mondo", 0, {"nota del motore"}}));
  ASSERT_EQ(motore->clip.size(), 1u);
  EXPECT_EQ(motore->clip[0], (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST_F(SessioneInteraTest, ConcludedWithoutAudioTranscribesAnEmptyClip) {
  auto t = concludi(apri());
  EXPECT_EQ(t.testo, "ciao mondo");
  ASSERT_EQ(motore->clip.size(), 1u);
  EXPECT_TRUE(motore->clip[0].empty());
}

TEST_F(SessioneInteraTest, ChunksAfterTheEndOrAfterAbandoningAreDropped) {
  // The delay keeps concludi waiting on the engine, so 0.7 arrives when the clip has already been
  // handed over.
  motore->ritardo = 1s;
  auto s = apri();
  s->aggiungi({0.5f});
  auto fine = avviaConcludi(s);
  amb.eseguiFinoAQuiete();
  s->aggiungi({0.7f});  // during concludi
  amb.completa(fine);
  s->annulla();  // after the end: harmless
  EXPECT_EQ(motore->clip.at(0), (std::vector<float>{0.5f}));

  auto abbandonata = apri();
  abbandonata->aggiungi({0.9f});
  abbandonata->annulla();
  abbandonata->aggiungi({0.4f});
  concludi(abbandonata);
  // Abandoning also discards what was collected before it: neither 0.9 nor 0.4 arrives, yet
  // concluding still sends an empty clip.
  EXPECT_TRUE(motore->clip.at(1).empty());
}

TEST_F(SessioneInteraTest, EngineErrorIsTheSessionsError) {
  motore->errore = "Servizio voce non installato";
  auto s = apri();
  EXPECT_THROW(concludi(s), fondamenta::Errore);
}

}  // namespace
}  // namespace nucleo::prova

// The fallback engine: the primary within its cap, the fallback started early
// enough to answer soon after it, and the note that tells the history.
#include "Banco.hpp"
#include "Nucleo/Motori/MotoreConRiserva.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"

namespace nucleo::prova {
namespace {

using fondamenta::Durata;
using Note = std::vector<std::string>;

// Runs the real fallback engine over two fake engines whose texts and notes differ, so the
// transcript shows which of them answered. The fakes also record sessions, clips and start times,
// and the tests read these back to see what was started, fed or cancelled on the virtual clock.
struct MotoreConRiservaTest : BancoMotori {
  std::shared_ptr<MotoreProva> principale = [] {
    auto m = std::make_shared<MotoreProva>();
    m->testo = "dal servizio";
    m->note = {"nota del servizio"};
    return m;
  }();
  std::shared_ptr<MotoreProva> riserva = [] {
    auto m = std::make_shared<MotoreProva>();
    m->testo = "dal sistema";
    m->note = {"nota del sistema"};
    return m;
  }();
  // Must stay declared after principale and riserva: members are initialised in declaration order,
  // and this initialiser reads both pointers.
  std::shared_ptr<MotoreConRiserva> motore = std::make_shared<MotoreConRiserva>(principale, riserva);
  fondamenta::Istante t0 = amb.adesso();

  // Opens a session, feeds it and concludes it; the primary session answers after `ritardo`.
  fondamenta::Maniglia<Trascrizione> sessione(Durata ritardo) {
    // The delay is written on the shared fake and stays there for later calls in the same test
    // until it is set again.
    principale->ritardo = ritardo;
    auto s = apri(motore);
    s->aggiungi({0.1f, 0.2f});
    // Taken after the audio is fed and just before concluding, so offsets count from the moment
    // the user stops, not from the opening. Each call renews it.
    t0 = amb.adesso();
    return avviaConcludi(s);
  }
  // Index i counts fallback runs, not sessions. If the fallback did not run that often, at()
  // throws and the test fails.
  Durata dalPrincipio(std::size_t i) const { return riserva->inizi.at(i) - t0; }
  // The handle keeps its failure as an exception, which has to be rethrown to learn its type.
  // Success and other kinds of error both give false.
  static bool annullata(const fondamenta::ManigliaQualsiasi& m) {
    try {
      if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    } catch (const fondamenta::Annullato&) {
      return true;
    } catch (...) {}
    return false;
  }
};

TEST_F(MotoreConRiservaTest, NameAndCapsOfTheApplication) {
  EXPECT_EQ(motore->nome(), "prova");
  EXPECT_EQ(MotoreConRiserva::tettoPredefinito, 1500ms);
  EXPECT_EQ(motore->tetto(), 1500ms);
  // With the 1500 ms cap this puts the fallback's start at 1500 - 300 = 1200 ms after concluding.
  EXPECT_EQ(motore->anticipoRiserva(), 300ms);
}

TEST_F(MotoreConRiservaTest, APrimaryWithinTheCapWinsUnchangedAndTheFallbackNeverRuns) {
  principale->ritardo = 200ms;
  auto s = sessione(200ms);
  // The session's answer comes with no notes even though the fake has one set; on whole clips the
  // primary's note does appear, see WholeClipRace.
  EXPECT_EQ(amb.completa(s), (Trascrizione{"dal servizio", 0.2, {}}));
  EXPECT_EQ(riserva->clipIntere, 0);
  EXPECT_EQ(principale->sessioni.at(0)->campioni(), 2u);
  EXPECT_FALSE(principale->sessioni[0]->annullata());
}

TEST_F(MotoreConRiservaTest, TheFallbackStartsAtTheHeadStartAndOnlyAfterIt) {
  // Done at 1.199 s: the fallback is still asleep and is never called.
  EXPECT_EQ(amb.completa(sessione(1199ms)).testo, "dal servizio");
  EXPECT_EQ(riserva->clipIntere, 0);
  // Done at 1.3 s: the fallback started at 1.2 s is dropped.
  EXPECT_EQ(amb.completa(sessione(1300ms)).testo, "dal servizio");
  // The count covers both sessions above, so 1 also proves that the first one did not wake the
  // fallback.
  ASSERT_EQ(riserva->clipIntere, 1);
  EXPECT_EQ(dalPrincipio(0), 1200ms);
}

TEST_F(MotoreConRiservaTest, TheCapIsOneAndAHalfSeconds) {
  // Started at 1.2 s, the fallback is ready at 1.3 s, before either primary answer. Its result
  // must be held back until the primary answers or the cap passes.
  riserva->ritardo = 100ms;
  EXPECT_EQ(amb.completa(sessione(1499ms)).testo, "dal servizio");
  auto t = amb.completa(sessione(1501ms));
  // The fallback finished at 1.3 s and is used at the cap.
  EXPECT_EQ(t,
            (Trascrizione{
                "dal sistema", 1.5, {"riserva prova al posto di prova: tempo scaduto (1500 ms)", "nota del sistema"}}));
  EXPECT_TRUE(principale->sessioni.at(1)->annullata());
  // Index 1, because the 1499 ms session had already run the fallback once. The fallback gets the
  // same two samples that were streamed to the primary.
  EXPECT_EQ(riserva->clip.at(1), (std::vector<float>{0.1f, 0.2f}));
}

TEST_F(MotoreConRiservaTest, ASlowFallbackIsAwaitedAfterTheCap) {
  // 1.2 s of waiting plus 0.7 s of work ends at 1.9 s, 0.4 s past the cap. The reported time
  // counts from concluding, not from the fallback's own start.
  riserva->ritardo = 700ms;
  auto t = amb.completa(sessione(10s));
  EXPECT_EQ(t.testo, "dal sistema");
  EXPECT_DOUBLE_EQ(t.secondiElaborazione, 1.9);
}

TEST_F(MotoreConRiservaTest, APrimaryErrorRunsTheFallbackAtOnce) {
  principale->errore = "Il servizio voce non risponde";
  riserva->ritardo = 400ms;
  auto t = amb.completa(sessione(0ms));
  EXPECT_EQ(t, (Trascrizione{
                   "dal sistema",
                   0.4,
                   {"riserva prova al posto di prova: errore: Il servizio voce non risponde", "nota del sistema"}}));
  ASSERT_EQ(riserva->clipIntere, 1);
  // The failure cuts the 1.2 s wait short, which is why the total above is 0.4 s and not 1.6 s.
  EXPECT_EQ(dalPrincipio(0), 0ms);
}

TEST_F(MotoreConRiservaTest, APrimaryThatCannotOpenLeavesTheAudioToTheFallback) {
  principale->apriFallisce = true;
  riserva->ritardo = 300ms;
  // Opening must succeed although the primary's own opening fails: the reason is kept for the
  // note, and the session goes on collecting audio.
  auto s = apri(motore);
  s->aggiungi({0.5f});
  s->aggiungi({0.25f});
  auto t = concludi(s);
  EXPECT_EQ(t, (Trascrizione{"dal sistema",
                             0.3,
                             {"riserva prova al posto di prova: non pronto (Servizio voce non installato)",
                              "nota del sistema"}}));
  // Both chunks arrive joined in the order they were fed, as one whole clip.
  EXPECT_EQ(riserva->clip.at(0), (std::vector<float>{0.5f, 0.25f}));
}

TEST_F(MotoreConRiservaTest, BothFailingGivesTheFallbacksError) {
  principale->errore = "Il servizio voce non risponde";
  riserva->errore = "Riconoscimento non disponibile";
  auto s = sessione(0ms);
  amb.attendiFine(s);
  EXPECT_EQ(errore(s), "Riconoscimento non disponibile");

  // The same rule on the whole-clip path, which does not go through a session.
  auto c = avviaClip(motore, {0.1f});
  amb.attendiFine(c);
  EXPECT_EQ(errore(c), "Riconoscimento non disponibile");
}

TEST_F(MotoreConRiservaTest, ACapShorterThanTheHeadStartStartsTheFallbackAtOnce) {
  // 200 ms minus the 300 ms head start would be negative, so the start is held at zero. The note
  // prints the cap in use, not the default one.
  motore = std::make_shared<MotoreConRiserva>(principale, riserva, 200ms);
  auto t = amb.completa(sessione(10s));
  EXPECT_EQ(t.note.at(0), "riserva prova al posto di prova: tempo scaduto (200 ms)");
  EXPECT_EQ(dalPrincipio(0), 0ms);
}

TEST_F(MotoreConRiservaTest, CancellationIsNeverAFallbackResult) {
  // Long enough that a fallback started at 1.2 s would end at 2.2 s, so cancelling at 1.6 s
  // catches it at work.
  riserva->ritardo = 1s;
  for (Durata quando : {Durata(500ms), Durata(1600ms)}) {  // fallback asleep; fallback running past the cap
    auto s = sessione(10s);
    amb.avanza(quando);
    s.annulla();
    amb.attendiFine(s);
    EXPECT_TRUE(annullata(s));
    EXPECT_TRUE(principale->sessioni.back()->annullata());
  }
  EXPECT_EQ(riserva->clipIntere, 1);  // only the second one reached the fallback

  principale->ritardo = 10s;
  // On a whole clip the fallback starts at 0 and would end at 3 s, so at 1.6 s the cap has passed
  // and it is still running.
  riserva->ritardo = 3s;
  auto c = avviaClip(motore, {0.1f});
  amb.avanza(1600ms);
  c.annulla();
  amb.attendiFine(c);
  EXPECT_TRUE(annullata(c));
}

TEST_F(MotoreConRiservaTest, WholeClipRace) {
  struct Caso {
    Durata principale, riserva;
    // Empty means the primary succeeds. It is assigned for each case, so an error cannot leak into
    // the next one.
    std::optional<std::string> errorePrincipale;
    Trascrizione atteso;
  };
  // In the last case the primary fails at 0.2 s, but the fallback has been running since 0 and
  // ends at 0.5 s; starting it after the error would give 0.7 s.
  const Caso casi[] = {
      // A fallback that finishes first is held; the primary within the cap wins.
      {1400ms, 100ms, std::nullopt, {"dal servizio", 1.4, {"nota del servizio"}}},
      {1600ms,
       100ms,
       std::nullopt,
       {"dal sistema", 1.5, {"riserva prova al posto di prova: tempo scaduto (1500 ms)", "nota del sistema"}}},
      {1600ms,
       2s,
       std::nullopt,
       {"dal sistema", 2.0, {"riserva prova al posto di prova: tempo scaduto (1500 ms)", "nota del sistema"}}},
      {200ms,
       500ms,
       "Modello inutilizzabile",
       {"dal sistema", 0.5, {"riserva prova al posto di prova: errore: Modello inutilizzabile", "nota del sistema"}}},
  };
  for (const auto& c : casi) {
    principale->ritardo = c.principale;
    riserva->ritardo = c.riserva;
    principale->errore = c.errorePrincipale;
    // The clock is not reset between cases, so the start is read again for each.
    const auto inizio = amb.adesso();
    EXPECT_EQ(clip(motore, {0.3f}), c.atteso);
    EXPECT_EQ(riserva->inizi.back(), inizio);  // no head start on whole clips
  }
}

TEST_F(MotoreConRiservaTest, PrepareGivesThePrimarysErrorAndIgnoresTheFallbacks) {
  riserva->errorePrepara = "Riconoscimento non disponibile";
  // Finishing without an exception is the check here: the fallback was prepared and failed, and
  // its error was swallowed.
  amb.completa(avvia<void>([m = motore] { return m->prepara(); }));
  EXPECT_EQ(riserva->preparazioni, 1);

  principale->errorePrepara = "Servizio voce non installato";
  auto p = avvia<void>([m = motore] { return m->prepara(); });
  amb.attendiFine(p);
  EXPECT_EQ(errore(p), "Servizio voce non installato");
  // Still 1 from the first call: when the primary's preparation fails, the fallback's is not
  // attempted.
  EXPECT_EQ(riserva->preparazioni, 1);
}

TEST_F(MotoreConRiservaTest, AbandonedSessionFeedsNothingMore) {
  auto s = apri(motore);
  s->aggiungi({0.1f});
  s->annulla();
  s->aggiungi({0.2f});
  // The chunk fed after cancelling is dropped by the wrapper, so the inner session has seen just
  // the first.
  EXPECT_EQ(principale->sessioni.at(0)->pezzi(), 1);
  EXPECT_TRUE(principale->sessioni[0]->annullata());
}

}  // namespace
}  // namespace nucleo::prova

// The import queue: one entry at work at a time, progress that never goes back,
// what cancelling means in each phase; and the phase an imported meeting shows.
#include <gtest/gtest.h>

#include <cmath>

#include "Nucleo/Registrazione/CodaImportazioni.hpp"

using nucleo::CodaImportazioni;
using nucleo::FaseImportata;
using Voce = CodaImportazioni::Voce;
using Uuid = fondamenta::Uuid;

namespace {

// Checks the import queue as a plain value: no file is opened, and the paths serve only as names.
// Files enter through aggiungi() and already imported meetings through accoda(); avvia() then puts
// the first waiting entry to work, letta() moves a file from reading to transcription, and togli()
// removes an entry and so frees the queue for the next. The last test covers the separate
// calculation that turns a meeting and three flags into the phase to show.
cervello::Riunione importata(double durata = 10) {
  return cervello::Riunione::importataDa(Uuid::casuale(), "Titolo", std::chrono::system_clock::time_point{},
                                         std::string("file.m4a"), durata, cervello::LinguaDettatura::it, false,
                                         std::nullopt, std::nullopt);
}

}  // namespace

TEST(CodaImportazioni, StartsOneEntryAtATime) {
  CodaImportazioni q;
  EXPECT_FALSE(q.avvia());
  auto a = q.aggiungi("/tmp/a.m4a", std::nullopt, Uuid::casuale());
  auto b = q.aggiungi("/tmp/b.mp3", std::nullopt, Uuid::casuale());
  auto r = importata();
  // Unlike aggiungi(), this can refuse, so the id comes back as an optional that has to be
  // checked.
  auto c = q.accoda(r, Uuid::casuale());
  ASSERT_TRUE(c);
  EXPECT_EQ(q.voceConId(a)->nome, "a.m4a");
  auto primo = q.avvia();
  ASSERT_TRUE(primo);
  EXPECT_EQ(primo->id, a);
  EXPECT_EQ(primo->fase, Voce::Fase(Voce::Lettura{0}));
  EXPECT_FALSE(q.avvia());  // one reading, two waiting
  q.togli(a);
  // The first entry had to be removed before this call could return another: avvia() gives nothing
  // while one is at work.
  EXPECT_EQ(q.avvia()->id, b);
  q.togli(b);
  auto terzo = q.avvia();
  EXPECT_EQ(terzo->fase, Voce::Fase(Voce::Trascrizione{}));  // a meeting needs no reading
  EXPECT_EQ(terzo->riunione, r.id);
  EXPECT_EQ(q.inCorso()->id, *c);
}

TEST(CodaImportazioni, ProgressNeverGoesBackNorPastOne) {
  CodaImportazioni q;
  auto a = q.aggiungi("/tmp/a.m4a", std::nullopt, Uuid::casuale());
  q.avanza(a, 0.3);
  EXPECT_EQ(q.voceConId(a)->fase, Voce::Fase(Voce::InCoda{}));  // not reading yet
  q.avvia();
  q.avanza(a, 0.5);
  // Lower than the 0.5 already reached, so it is ignored.
  q.avanza(a, 0.3);
  EXPECT_EQ(q.voceConId(a)->fase, Voce::Fase(Voce::Lettura{0.5}));
  q.avanza(a, NAN);
  // Infinity is dropped like NaN, not clamped: the value stays at 0.5, whereas the finite 1.7
  // further down becomes 1.
  q.avanza(a, INFINITY);
  EXPECT_EQ(q.voceConId(a)->fase, Voce::Fase(Voce::Lettura{0.5}));
  q.avanza(a, 0.999);
  // 99.9 is rounded down, so 100 appears only when reading is complete.
  EXPECT_EQ(q.voceConId(a)->percentuale(), 99);
  q.avanza(a, 1.7);
  EXPECT_EQ(q.voceConId(a)->fase, Voce::Fase(Voce::Lettura{1.0}));
  EXPECT_EQ(q.voceConId(a)->percentuale(), 100);
  auto m = Uuid::casuale();
  // Ties the entry to its meeting: from here voce() finds it by the meeting's id, while
  // voceConId() goes on using the entry's own.
  q.letta(a, m);
  EXPECT_EQ(q.voceConId(a)->fase, Voce::Fase(Voce::Trascrizione{}));
  EXPECT_FALSE(q.voceConId(a)->percentuale());
  EXPECT_EQ(q.voce(m)->id, a);
  // A late progress report from the reading must not pull the entry back out of transcription.
  q.avanza(a, 0.9);
  EXPECT_EQ(q.voceConId(a)->fase, Voce::Fase(Voce::Trascrizione{}));
}

TEST(CodaImportazioni, ReadOnAWaitingEntryChangesNothing) {
  CodaImportazioni q;
  auto a = q.aggiungi("/tmp/a.m4a", std::nullopt, Uuid::casuale());
  // A copy of the whole queue, so the comparison would reveal a change to any part that equality
  // covers.
  auto prima = q;
  q.letta(a, Uuid::casuale());
  EXPECT_EQ(q, prima);
  EXPECT_FALSE(q.voceConId(a)->percentuale());
}

TEST(CodaImportazioni, CancellingDependsOnThePhase) {
  CodaImportazioni q;
  auto corre = q.aggiungi("/tmp/a.m4a", std::nullopt, Uuid::casuale());
  auto file = q.aggiungi("/tmp/b.m4a", std::nullopt, Uuid::casuale());
  auto r = importata();
  auto riunione = *q.accoda(r, Uuid::casuale());
  q.avvia();
  using A = CodaImportazioni::Annullamento;
  EXPECT_EQ(q.annulla(corre), (A{A::Caso::daFermare, std::nullopt}));
  // Cancelling the entry at work only reports that it must be stopped; it stays in the queue.
  // Waiting entries are removed at once.
  EXPECT_TRUE(q.voceConId(corre));
  EXPECT_EQ(q.annulla(file), (A{A::Caso::tolta, std::nullopt}));
  // The meeting's id comes back too, because this entry already had one; the waiting file had none
  // to return.
  EXPECT_EQ(q.annulla(riunione), (A{A::Caso::tolta, r.id}));
  EXPECT_EQ(q.annulla(Uuid::casuale()), (A{A::Caso::nessuna, std::nullopt}));
  EXPECT_EQ(q.voci.size(), 1u);
}

TEST(CodaImportazioni, QueuesOnlyImportedMeetingsInTranscriptionOnce) {
  CodaImportazioni q;
  auto r = importata();
  EXPECT_TRUE(q.accoda(r, Uuid::casuale()));
  // Duplicates are recognised by the meeting, so a fresh entry id makes no difference.
  EXPECT_FALSE(q.accoda(r, Uuid::casuale()));  // already there
  auto riassunto = importata();
  riassunto.stato = cervello::Riunione::Stato::riassunto;
  EXPECT_FALSE(q.accoda(riassunto, Uuid::casuale()));
  auto registrata = cervello::Riunione::registrata(Uuid::casuale(), "R", {}, cervello::LinguaDettatura::it,
                                                   std::nullopt, {}, false, cervello::Riunione::Condivisione::privata,
                                                   false, false);
  // Given the accepted state, so that only its being a recorded meeting can explain the refusal.
  registrata.stato = cervello::Riunione::Stato::trascrizione;
  EXPECT_FALSE(q.accoda(registrata, Uuid::casuale()));
  EXPECT_EQ(q.voci.size(), 1u);
  EXPECT_EQ(q.voci[0].nome, "file.m4a");
  r.fileOrigine.reset();
  // Without a new id the queue would refuse the meeting as a duplicate, and the fallback from file
  // name to title would go untested.
  r.id = Uuid::casuale();
  q.accoda(r, Uuid::casuale());
  EXPECT_EQ(q.voci[1].nome, "Titolo");
}

TEST(FaseImportata, FollowsTheMeetingAndTheControllersFlags) {
  using C = FaseImportata::Caso;
  auto r = importata(0);
  // All three flags are set and the queue wins; with the second one off, the third gives the
  // waiting phase instead.
  EXPECT_EQ(FaseImportata::calcola(r, true, true, true), (FaseImportata{C::inCoda}));
  EXPECT_EQ(FaseImportata::calcola(r, false, false, false), std::nullopt);
  EXPECT_EQ(FaseImportata::calcola(r, true, false, true), (FaseImportata{C::attesa}));
  // A duration of 0 gives 0 percent, so the missing length is never used as a divisor.
  EXPECT_EQ(FaseImportata::calcola(r, true, false, false), (FaseImportata{C::trascrizione, 0}));
  r = importata(10);
  // 160 000 samples over 10 s are 16 000 per second: the whole recording is transcribed, and the
  // phase moves on to the voices.
  r.trascrittoFino["io"] = 160000;
  EXPECT_EQ(FaseImportata::calcola(r, true, false, false), (FaseImportata{C::voci}));
  r.trascrittoFino["io"] = 159984;  // 0.9999
  // 159 984 / 160 000 is 0.9999, rounded down to 99.
  EXPECT_EQ(FaseImportata::calcola(r, true, false, false), (FaseImportata{C::trascrizione, 99}));
  r.stato = cervello::Riunione::Stato::riassunto;
  EXPECT_EQ(FaseImportata::calcola(r, true, false, false), (FaseImportata{C::report}));
  // The summary phase also needs the first flag: the same meeting shows nothing without it.
  EXPECT_EQ(FaseImportata::calcola(r, false, false, false), std::nullopt);
  auto registrata = cervello::Riunione::registrata(Uuid::casuale(), "R", {}, cervello::LinguaDettatura::it,
                                                   std::nullopt, {}, false, cervello::Riunione::Condivisione::privata,
                                                   false, false);
  EXPECT_EQ(FaseImportata::calcola(registrata, true, true, false), std::nullopt);
}

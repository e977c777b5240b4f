// The punctuation commit layer: its table of transcripts and commands, and the
// debounce timer on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Sonetrakit/Unified/PunctuationCommitLayer.hpp"

using namespace sonetrakit;
using namespace std::chrono_literals;

namespace {

// One step of a table case: the operation to run and the state expected right after it. `testo` is
// read only by `trascrizione`. `confermato` is the whole committed text so far, not what the step
// added.
struct Passo {
  enum Tipo { trascrizione, commit, fine, azzera } tipo;
  std::string testo;
  std::string confermato, fantasma;
  std::optional<CommitReason> motivo;
};

class CommitPunteggiatura : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;
  // Makes a fresh layer with a delay of `attesa` seconds. Every layer made here appends to the
  // same `ricevuti`, so a test clears it before counting anew.
  std::shared_ptr<PunctuationCommitLayer> strato(double attesa = 0.5, bool scade = true) {
    auto s = PunctuationCommitLayer::make(fondamenta::principale(), attesa, {".", "?", "!"}, scade);
    s->setUpdateCallback([this](const CommitLayerUpdate& u) { ricevuti.push_back(u); });
    return s;
  }
  std::vector<CommitLayerUpdate> ricevuti;
};

}  // namespace

TEST_F(CommitPunteggiatura, TabellaDeiCasi) {
  using P = Passo;
  const auto punto = CommitReason::punctuation(".");
  // A new transcript replaces the ghost text: after "abc" is committed, "def" and then "x." leave
  // "abcx. ", with no trace of "def". A commit runs up to the last mark and takes the spaces after
  // it, adding one if there are none, so "3.14" splits into "3. " and "14". A manual commit puts a
  // space before the ghost when the committed text lacks one: "Ciao. a" and "b" become "Ciao. a
  // b".
  const std::vector<std::pair<const char*, std::vector<Passo>>> casi{
      {"vuoto", {{P::trascrizione, "", "", "", std::nullopt}}},
      {"fine frase", {{P::trascrizione, "Hello.", "Hello. ", "", punto}}},
      {"spazi dopo il segno", {{P::trascrizione, "Hi.   there", "Hi.   ", "there", punto}}},
      {"lettera dopo il segno", {{P::trascrizione, "a.b", "a. ", "b", punto}}},
      {"solo l'ultimo segno", {{P::trascrizione, "One. Two. Three", "One. Two. ", "Three", punto}}},
      {"numero", {{P::trascrizione, "3.14", "3. ", "14", punto}}},
      {"domanda", {{P::trascrizione, "Why? Because", "Why? ", "Because", CommitReason::punctuation("?")}}},
      {"poi senza segni",
       {{P::trascrizione, "Hi. x", "Hi. ", "x", punto}, {P::trascrizione, "next", "Hi. ", "next", std::nullopt}}},
      {"commit e seguito senza separatore",
       {{P::trascrizione, "abc", "", "abc", std::nullopt},
        {P::commit, "", "abc", "", CommitReason::manualCommit()},
        {P::trascrizione, "def", "abc", "def", std::nullopt},
        {P::trascrizione, "x.", "abcx. ", "", punto}}},
      {"spazio aggiunto prima del fantasma",
       {{P::trascrizione, "Ciao. a", "Ciao. ", "a", punto},
        {P::fine, "", "Ciao. a", "", CommitReason::endOfUtterance()},
        {P::trascrizione, "b", "Ciao. a", "b", std::nullopt},
        {P::commit, "", "Ciao. a b", "", CommitReason::manualCommit()}}},
      {"commit a vuoto", {{P::commit, "", "", "", CommitReason::manualCommit()}}},
      {"azzera",
       {{P::trascrizione, "Uno. due", "Uno. ", "due", punto}, {P::azzera, "", "", "", std::nullopt}}},
  };
  for (const auto& [nome, passi] : casi) {
    SCOPED_TRACE(nome);
    ricevuti.clear();
    auto s = strato();
    for (std::size_t i = 0; i < passi.size(); ++i) {
      const auto& p = passi[i];
      switch (p.tipo) {
        case P::trascrizione: s->processTranscript(p.testo); break;
        case P::commit: s->commit(); break;
        case P::fine: s->endUtterance(); break;
        case P::azzera: s->reset(); break;
      }
      // Every operation hands exactly one update to the callback.
      ASSERT_EQ(ricevuti.size(), i + 1);
      // The size check above ends the test on a mismatch, so there is an update to read here.
      const auto& u = ricevuti.back();
      EXPECT_EQ(u.committedText, p.confermato) << i;
      EXPECT_EQ(u.ghostText, p.fantasma) << i;
      // The total is a plain join: committed "abc" with ghost "def" reads "abcdef", even where a
      // manual commit would insert a space.
      EXPECT_EQ(u.totalText, p.confermato + p.fantasma) << i;
      // The reason belongs to this update alone: "next" after "Hi. x" commits nothing and reports
      // none, while a manual commit of nothing still reports itself.
      EXPECT_EQ(u.lastCommitReason, p.motivo) << i;
      EXPECT_EQ(u.timestamp, amb.adessoParete());
    }
  }
  // Marks compare as characters, canonically: a decomposed accent commits a composed one.
  auto accento = PunctuationCommitLayer::make(fondamenta::principale(), 1, {"e\u0301"}, true);
  // The update is also returned, so this layer needs no callback.
  auto u = accento->processTranscript("caf\u00e9 poi");
  EXPECT_EQ(u.committedText, "caf\u00e9 ");
  EXPECT_EQ(u.lastCommitReason, CommitReason::punctuation("e\u0301"));
  EXPECT_FALSE(CommitReason::punctuation(".") == CommitReason::punctuation("?"));
  EXPECT_THROW(PunctuationCommitLayer::make(fondamenta::principale(), -1, {}, true), std::invalid_argument);
  // NaN needs its own case because a plain `< 0` test is false for it.
  EXPECT_THROW(PunctuationCommitLayer::make(fondamenta::principale(), NAN, {}, true), std::invalid_argument);
}

TEST_F(CommitPunteggiatura, IlTimerRipartePerOgniTrascrizione) {
  auto s = strato(0.5);
  s->processTranscript("uno");
  amb.avanza(400ms);
  s->processTranscript("uno due");
  amb.avanza(400ms);
  // At 800 ms the first transcript's timer would already have fired at 500; the second moved the
  // deadline to 900.
  EXPECT_EQ(s->committedText(), "");
  ASSERT_EQ(ricevuti.size(), 2u);
  amb.avanza(100ms);
  EXPECT_EQ(s->committedText(), "uno due");
  EXPECT_EQ(s->ghostText(), "");
  ASSERT_EQ(ricevuti.size(), 3u);
  EXPECT_EQ(ricevuti.back().lastCommitReason, CommitReason::debounceTimeout());
  EXPECT_EQ(ricevuti.back().totalText, "uno due");

  // A punctuation commit starts no timer; a manual commit cancels the pending one.
  s->processTranscript("Tre. quattro");
  s->processTranscript("cinque");
  s->commit();
  // Counted after the manual commit, so any later update could come only from a timer.
  const auto n = ricevuti.size();
  amb.avanza(2s);
  EXPECT_EQ(ricevuti.size(), n);
  // A punctuation commit is appended as it is, with no separator before it.
  EXPECT_EQ(s->committedText(), "uno dueTre. cinque");
  EXPECT_EQ(amb.timerPendenti(), 0u);

  // Without commits on timeout the timer runs but commits nothing.
  ricevuti.clear();
  auto muto = strato(0.5, false);
  muto->processTranscript("sei");
  amb.avanza(1s);
  EXPECT_EQ(muto->ghostText(), "sei");
  // The one update is the transcript's own; the expired timer sends none.
  EXPECT_EQ(ricevuti.size(), 1u);

  // A layer released before its timer fires: the timer does nothing.
  auto breve = strato(0.5);
  breve->processTranscript("sette");
  // Drops the update that the transcript itself sent, leaving only what a timer might add.
  ricevuti.clear();
  // This resets the shared pointer and so releases the layer; it is not the layer's own `reset()`,
  // which would send an update.
  breve.reset();
  amb.avanza(1s);
  EXPECT_TRUE(ricevuti.empty());
}

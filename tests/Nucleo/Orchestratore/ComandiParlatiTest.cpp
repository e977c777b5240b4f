// The text module's spoken commands at work in a whole dictation.
#include "Banco.hpp"

namespace nucleo::prova {
namespace {

TEST_F(Banco, ADictationEndingWithTheSendCommandIsPastedWithoutItAndFollowedByReturn) {
  crea();
  // Replaces the test recognisers that crea() installed, so the module's real wording is what gets
  // matched.
  orc->riconoscitori = passaggi::Riconoscitori::delModulo();
  orc->impostazioni.comandoInvio = true;
  // The second text ends in the letters "invia" but inside the word "reinvia", so nothing may be
  // cut and Return may not follow.
  motore->testi = {"Va bene, ci vediamo domani. Premi invio!", "Il server reinvia"};
  detta();
  amb.avanza(1s);
  detta();
  amb.avanza(1s);
  ASSERT_EQ(inseritore->incollati.size(), 2u);
  EXPECT_EQ(inseritore->incollati[0].testo, "Va bene, ci vediamo domani.");
  EXPECT_TRUE(inseritore->incollati[0].poiInvio);
  // The history keeps the transcript as heard, command included; only the pasted text loses it.
  EXPECT_EQ(storico->voci[0].grezzo, "Va bene, ci vediamo domani. Premi invio!");
  EXPECT_EQ(inseritore->incollati[1].testo, "Il server reinvia");
  EXPECT_FALSE(inseritore->incollati[1].poiInvio);
}

TEST_F(Banco, WithTheSendCommandOffThePhraseIsPastedAsDictated) {
  crea();
  orc->riconoscitori = passaggi::Riconoscitori::delModulo();
  // The recognisers are in place here too and comandoInvio is left untouched, so the setting alone
  // decides.
  motore->testi = {"Ci vediamo domani, premi invio"};
  detta();
  amb.avanza(1s);
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->incollati[0].testo, "Ci vediamo domani, premi invio");
  EXPECT_FALSE(inseritore->incollati[0].poiInvio);
}

}  // namespace
}  // namespace nucleo::prova

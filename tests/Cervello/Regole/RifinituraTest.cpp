/*
 * Checks the finishing touches on a text: spacing, doubled signs, Italian accents and apostrophes,
 * capitals and the final dot. Each function is tried alone on a table of inputs and results. Those
 * that decide on the final dot also take the raw dictation, since a dot that was already there has
 * to be respected.
 */
#include "Cervello/Formattazione/Rifinitura.hpp"

#include <gtest/gtest.h>

namespace cervello::Regole {
namespace {

struct CasoRifinitura {
  std::string_view ingresso;
  std::string_view atteso;
};

TEST(Rifinisci, SpaziEPunteggiatura) {
  // Repeated signs fold into one, and in ",." the dot wins. Accents are corrected on whole words
  // only, so "perchèe" stays. ".net" keeps the space before it because its dot opens a word. Four
  // line breaks become two, and the indent of an inner line survives while the spaces at both ends
  // of the text go.
  const CasoRifinitura casi[] = {
      {"ciao  a   tutti", "ciao a tutti"},
      {"ciao , come va ?", "ciao, come va?"},
      {"( ciao )", "(ciao)"},
      {"[ x ]", "[x]"},
      {"sì,, certo;;", "sì, certo;"},
      {"bene,.", "bene."},
      {"l\u2019 amica", "l\u2019amica"},
      {"l' amico e dell' acqua", "l'amico e dell'acqua"},
      {"Perchè no", "Perché no"},
      {"PERCHÈ", "Perché"},
      {"qual'è il punto", "qual è il punto"},
      {"un pò", "un po'"},
      {"nè io nè te", "né io né te"},
      {"perchèe", "perchèe"},
      {"ciao .net", "ciao .net"},
      {"a\u00A0\u00A0b", "a b"},
      {"  primo\n    secondo  \nterzo", "primo\n    secondo\nterzo"},
      {"uno\n\n\n\ndue", "uno\n\ndue"},
      {"fine \u00BB e ok .", "fine \u00BB e ok."},
      {"un\u2019 amica e UN' altra", "un\u2019amica e UN'altra"},
  };
  for (const CasoRifinitura& c : casi) EXPECT_EQ(rifinisci(c.ingresso), c.atteso) << c.ingresso;
}

TEST(Rifinisci, IndirizziECodiceIntatti) {
  // Inside an address or code nothing changes, doubled commas included, but the spaces around it
  // are still tidied.
  const CasoRifinitura casi[] = {
      {"vedi https://x.it/a,,b  ok", "vedi https://x.it/a,,b ok"},
      {"scrivi a  mario.rossi@esempio.it , grazie", "scrivi a mario.rossi@esempio.it, grazie"},
      {"usa `a  ,, b` qui", "usa `a  ,, b` qui"},
      {"```\nx  ( y )\n```", "```\nx  ( y )\n```"},
  };
  for (const CasoRifinitura& c : casi) EXPECT_EQ(rifinisci(c.ingresso), c.atteso) << c.ingresso;
}

TEST(TogliPuntoFinale, Tabella) {
  struct C {
    std::string_view testo, grezzo, atteso;
  };
  // The first and fourth rows both have five words: the one ending in "con" loses its dot, the one
  // ending in "cinque" keeps it. A dot in the raw text counts even with a space after it.
  // Ellipses, other marks and list items are left alone.
  const C casi[] = {
      {"Poi vado al mare con.", "poi vado al mare con", "Poi vado al mare con"},
      {"Ok grazie.", "ok grazie", "Ok grazie"},
      {"Ok grazie.", "ok grazie. ", "Ok grazie."},
      {"Ci vediamo domani alle cinque.", "ci vediamo domani alle cinque", "Ci vediamo domani alle cinque."},
      {"Aspetta...", "aspetta", "Aspetta..."},
      {"Elenco:\n- punto uno.", "elenco punto uno", "Elenco:\n- punto uno."},
      {"Vado, cioè.", "vado cioè", "Vado, cioè"},
      {"Ciao!", "ciao", "Ciao!"},
      {"", "", ""},
  };
  for (const C& c : casi) EXPECT_EQ(togliPuntoFinale(c.testo, c.grezzo), c.atteso) << c.testo;
}

TEST(Maiuscole, Tabella) {
  // A sentence starts after a mark and a single white space: "ciao.come" and "ok.  due" with two
  // spaces get no second capital. The dot of "1." does not start one, opening quotes are skipped
  // to reach the letter, and a word such as iPhone keeps its own form.
  const CasoRifinitura casi[] = {
      {"ciao. come va? bene", "Ciao. Come va? Bene"},
      {"ciao.come", "Ciao.come"},
      {"iPhone nuovo", "iPhone nuovo"},
      {"3 mele", "3 mele"},
      {"\u00ABciao\u00BB", "\u00ABCiao\u00BB"},
      {"uno\ndue", "Uno\nDue"},
      {"ok.  due", "Ok.  due"},
      {"x) ecco. a", "X) ecco. A"},
      {"\u00E8 vero", "\u00C8 vero"},
      {"...", "..."},
      {"a. b. c! d? e", "A. B. C! D? E"},
      {"x.\ny \u201Cok\u201D. z (s). t", "X.\nY \u201Cok\u201D. Z (s). T"},
      {"1. b, 2. c", "1. b, 2. c"},
  };
  for (const CasoRifinitura& c : casi) EXPECT_EQ(maiuscole(c.ingresso), c.atteso) << c.ingresso;
  EXPECT_TRUE(haMaiuscolaInterna("eBay", 0));
  EXPECT_TRUE(haMaiuscolaInterna("USA", 0));
  // Only the word at the given offset is examined, so the capital of the next word does not count.
  EXPECT_FALSE(haMaiuscolaInterna("ciao Mondo", 0));
}

TEST(PuntoFinale, Tabella) {
  struct C {
    std::string_view testo, grezzo, atteso;
  };
  // A question word at the start brings a question mark, and a long enough statement a dot, also
  // after a bracket or a percent sign. A last word such as "con", a dash or a list item prevents
  // it. "Ok grazie." shows that the function can also remove a dot.
  const C casi[] = {
      {"", "", ""},
      {"Quanto costa il biglietto", "", "Quanto costa il biglietto?"},
      {"Ciao a tutti", "", "Ciao a tutti"},
      {"Domani mattina passo a prendere il pacco in ufficio", "",
       "Domani mattina passo a prendere il pacco in ufficio."},
      {"Domani mattina passo a prendere il pacco in ufficio con", "",
       "Domani mattina passo a prendere il pacco in ufficio con"},
      {"Domani mattina passo a prendere il pacco in ufficio (forse)", "",
       "Domani mattina passo a prendere il pacco in ufficio (forse)."},
      {"Il costo del progetto per il prossimo anno sale al 20%", "",
       "Il costo del progetto per il prossimo anno sale al 20%."},
      {"Domani mattina passo a prendere il pacco in ufficio -", "",
       "Domani mattina passo a prendere il pacco in ufficio -"},
      {"Ok grazie.", "ok grazie", "Ok grazie"},
      {"Spesa:\n- latte", "", "Spesa:\n- latte"},
  };
  for (const C& c : casi) EXPECT_EQ(puntoFinale(c.testo, c.grezzo), c.atteso) << c.testo;
}

}  // namespace
}  // namespace cervello::Regole

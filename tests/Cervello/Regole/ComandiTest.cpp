/*
 * Checks how spoken commands inside a dictated text turn into signs, line breaks and spaces. Most
 * rows go through eseguiComandi with one of three tables: the Italian commands, or the dictated
 * punctuation in Italian or English. Other tests read the record of signs returned beside the
 * text, or call directly the two decisions behind the replacements: whether a phrase is only being
 * mentioned, and whether a dot belongs inside a name or number.
 */
#include "Cervello/Formattazione/Comandi.hpp"

#include <gtest/gtest.h>

namespace cervello::Regole {
namespace {

struct Caso {
  std::string_view ingresso;
  std::string_view atteso;
};

// Compares the text alone; the recorded signs have their own test below.
void verifica(const Tabella& tabella, std::initializer_list<Caso> casi) {
  for (const Caso& c : casi) EXPECT_EQ(eseguiComandi(c.ingresso, tabella).testo, c.atteso) << c.ingresso;
}

// A sign takes the commas around its command with it, and a question mark or line break gives the
// next word a capital, while a semicolon does not. Opening quotes need their closing phrase later
// in the text, otherwise the words stay. "uno" before "nuovo paragrafo" also keeps the words.
TEST(Comandi, TabellaItaliana) {
  verifica(comandi(), {
                          {"ciao punto interrogativo come stai", "ciao? Come stai"},
                          {"ciao, punto interrogativo, come stai", "ciao? Come stai"},
                          {"va bene punto interrogativo", "va bene?"},
                          {"PUNTO INTERROGATIVO", "?"},
                          {"punto a capo grazie", "\nGrazie"},
                          {"davvero punto interrogativo punto a capo ok", "davvero?.\nOk"},
                          {"vedi apri parentesi sotto chiudi parentesi poi", "vedi (sotto) poi"},
                          {"vedi,apri parentesi", "vedi, ("},
                          {"tra virgolette ciao chiudi virgolette", "\"ciao\""},
                          {"detto tra virgolette e basta", "detto tra virgolette e basta"},
                          {"fine nuovo paragrafo due", "fine\n\nDue"},
                          {"uno nuovo paragrafo due", "uno nuovo paragrafo due"},
                          {"aspetta puntini di sospensione", "aspetta..."},
                          {"ciao punto e virgola, poi", "ciao; poi"},
                      });
}

// A phrase after "il tasto" or "metti un", or before "che", is talked about and not carried out.
// Commands must also be whole words, and one joined to an article by an apostrophe does not count.
TEST(Comandi, MenzioniRestanoParole) {
  verifica(comandi(), {
                          {"il tasto punto e virgola", "il tasto punto e virgola"},
                          {"metti un punto esclamativo", "metti un punto esclamativo"},
                          {"punto e virgola che serve", "punto e virgola che serve"},
                          {"metti apri parentesi", "metti ("},
                          {"l'apri parentesi", "l'apri parentesi"},
                          {"puntointerrogativo xpunto interrogativo", "puntointerrogativo xpunto interrogativo"},
                      });
  // The phrase starts at offset 6 and is 17 characters long. The last argument decides whether
  // "metti" in front makes it a mention.
  EXPECT_TRUE(sembraMenzione("metti punto esclamativo", 6, 17, true));
  EXPECT_FALSE(sembraMenzione("metti punto esclamativo", 6, 17, false));
}

// This table is more eager than comandi(): "il tasto punto e virgola" becomes a semicolon here. A
// dictated question mark absorbs the dot that follows it, but a question mark already written
// gives way to the dictated dot. "punto" joins its neighbours before an extension or between
// digits, as in nota.md and 2.5, and otherwise ends the sentence.
TEST(Comandi, PunteggiaturaDettataItaliana) {
  verifica(punteggiaturaIT(), {
                                  {"davvero punto interrogativo punto a capo ok", "davvero?\nOk"},
                                  {"davvero? punto a capo", "davvero.\n"},
                                  {"nota punto md", "nota.md"},
                                  {"sito punto fine", "sito. Fine"},
                                  {"2 punto 5", "2.5"},
                                  {"punto ciao", ". Ciao"},
                                  {"a capo trattino primo", "\n- Primo"},
                                  {"e trattino mail", "e-mail"},
                                  {"sì virgola e punto", "sì,."},
                                  {"e virgola", "e,"},
                                  {"ciao  spazio   mondo", "ciao mondo"},
                                  {"uno barra due", "uno/due"},
                                  {"due punti elenco", ": elenco"},
                                  {"il tasto punto e virgola", "il tasto;"},
                              });
}

TEST(Comandi, SegniRegistrati) {
  auto r = eseguiComandi("trattino primo punto", punteggiaturaIT());
  EXPECT_EQ(r.testo, "- primo.");
  // Signs are recorded in the order they were spoken.
  EXPECT_EQ(r.segni.segni, (std::vector<std::string>{"-", "."}));
  EXPECT_TRUE(r.segni.puntoFinale);
  EXPECT_EQ(r.segni.aCapoFinale, std::nullopt);

  r = eseguiComandi("ciao a capo", punteggiaturaIT());
  EXPECT_EQ(r.testo, "ciao\n");
  EXPECT_FALSE(r.segni.puntoFinale);
  EXPECT_EQ(r.segni.aCapoFinale, "\n");

  // All three line breaks stay in the text, but the record of the final ones stops at two.
  r = eseguiComandi("ciao a capo a capo a capo", punteggiaturaIT());
  EXPECT_EQ(r.testo, "ciao\n\n\n");
  EXPECT_EQ(r.segni.aCapoFinale, "\n\n");

  // A dictated dot counts as final only when no words follow it.
  r = eseguiComandi("ciao punto poi", punteggiaturaIT());
  EXPECT_FALSE(r.segni.puntoFinale);

  // With no command found the text comes back untouched, outer spaces included.
  r = eseguiComandi("  nessun comando qui ", punteggiaturaIT());
  EXPECT_EQ(r.testo, "  nessun comando qui ");
  EXPECT_EQ(r.segni, SegniDettati::nessuno());

  // The sign is written but not recorded with this table.
  r = eseguiComandi("ciao punto interrogativo", comandi());
  EXPECT_EQ(r.testo, "ciao?");
  EXPECT_EQ(r.segni, SegniDettati::nessuno());
}

// "and" stays after a word, as in "yes and.", but disappears between two signs, as in "yes,.".
TEST(Comandi, PunteggiaturaDettataInglese) {
  verifica(punteggiaturaEN(), {
                                  {"hello comma how are you question mark", "hello, how are you?"},
                                  {"first new line second", "first\nSecond"},
                                  {"see open paren below close paren", "see (below)"},
                                  {"file period txt", "file.txt"},
                                  {"yes and period", "yes and."},
                                  {"yes comma and period", "yes,."},
                                  {"semicolon", ";"},
                                  {"newline", "\n"},
                              });
}

TEST(Comandi, PuntoInterno) {
  // The arguments are the character before the dot, the text after it and the known extensions. A
  // digit before needs a digit after; a letter needs an extension. A comma, or nothing at all, in
  // front rules the dot out.
  const auto& est = punteggiaturaIT().estensioni;
  EXPECT_TRUE(puntoInterno("e", " pdf dopo", est));
  EXPECT_TRUE(puntoInterno("2", " 1", est));
  EXPECT_FALSE(puntoInterno("2", " fine", est));
  EXPECT_FALSE(puntoInterno(",", " pdf", est));
  EXPECT_FALSE(puntoInterno(std::nullopt, " pdf", est));
  EXPECT_FALSE(puntoInterno("e", " ", est));
  // Extensions match in either case. The English table does not list "it", so the same words give
  // false there.
  EXPECT_TRUE(puntoInterno("o", " IT", est));
  EXPECT_FALSE(puntoInterno("o", " it", punteggiaturaEN().estensioni));
}

}  // namespace
}  // namespace cervello::Regole

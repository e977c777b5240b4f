// Numbers a written prompt brings in that the request never said.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/ScritturaPrompt.hpp"

namespace cervello::ScritturaPrompt {
namespace {

using Numeri = std::vector<std::string>;

// One row: the numbers in atteso are those found in prompt that richiesta does not account for.
// They are strings, so a number keeps the form it has in the prompt: "5" for digits, "twenty five"
// for words. An empty atteso means that nothing new came in.
struct Caso {
  std::string_view prompt, richiesta;
  Numeri atteso;
};

// Glossary and screen context are empty here, so only the request can justify a number. A list
// marker is ignored only as part of a run: "**1.**" followed by "**2.**" gives nothing, while a
// lone "**1.**" is reported as "1". A request may state the same value in another form, as "una
// ventina" does for 20.
TEST(NumeriPrompt, PromptItaliani) {
  const Caso casi[] = {
      // List numbering is no number.
      {"**1.** Leggi il file\n**2.** Riassumi", "leggi e riassumi", {}},
      {"Fai così: 1) leggi, 2) riassumi", "leggi e riassumi", {}},
      {"1. Leggi\n2. Riassumi\n3. Correggi", "leggi riassumi correggi", {}},
      {"**1.** Leggi il file", "leggi il file", {"1"}},
      // «i due punti» is the colon, unless a noun makes it two points.
      {"Usa i due punti dopo il titolo.", "usa la punteggiatura", {}},
      {"Elenca i due punti chiave.", "elenca i punti chiave", {"due"}},
      {"Elenca i due punti chiave.", "elenca 2 punti chiave", {}},
      // «sei» is a verb, «da zero» a phrase.
      {"Sei un esperto di database.", "aiutami col database", {}},
      {"Costruisci il sistema da zero.", "costruisci il sistema", {}},
      // Abbreviations with digits, as whole words only.
      {"Supporta mp3, i18n e wi-fi 6.", "supporta i formati", {}},
      {"Esporta in 3D e 4K.", "esporta il video", {}},
      {"Esporta in 3DS.", "esporta il video", {"3"}},
      // New numbers, and numbers the request states in words or as a quantity.
      {"Scrivi 5 test.", "scrivi dei test", {"5"}},
      {"Scrivi 20 test.", "scrivi una ventina di test", {}},
      {"Usa 3 esempi.", "usa tre esempi", {}},
      {"Scrivi 12 test.", "scrivi una dozzina di test", {}},
      {"Nessun numero qui.", "", {}},
      {"", "", {}},
  };
  // EXPECT_EQ does not stop the loop, so one run shows every failing row, each labelled with its
  // prompt.
  for (const auto& c : casi)
    EXPECT_EQ(numeriNuovi(c.prompt, c.richiesta, LinguaDettatura::it, {}, {}), c.atteso) << c.prompt;
}

// An English number word is reported after "top" or a verb, but not inside "two-step" or "three
// factor", nor after "the" or "all", and "one" is not reported. Adjacent words form one phrase
// with one value: "twenty five" comes back whole and is justified by 25. Found digits precede
// found words whatever their place in the text, so "seven tests in 4 files" gives "4", then
// "seven".
TEST(NumeriPrompt, PromptInglesi) {
  const Caso casi[] = {
      {"Write a two-step plan.", "write a plan", {}},
      {"Use a three factor login.", "use a login", {}},
      {"List the top five issues.", "list the top issues", {"five"}},
      {"List the top five issues.", "list the top 5 issues", {}},
      {"List the top five issues.", "list five issues", {}},
      {"Open the three files and all three tabs.", "open the files", {}},
      {"Add twenty five tests.", "add tests", {"twenty five"}},
      {"Add twenty five tests.", "add 25 tests", {}},
      {"Add two hundred rows.", "add rows", {"two hundred"}},
      {"Add two hundred rows.", "add 200 rows", {}},
      {"Use one file.", "use a file", {}},
      // The guard's Italian number words do not count in English.
      {"Scrivi due test.", "scrivi test", {}},
      {"Write 3 tests.", "write tests", {"3"}},
      {"Write 5 tests.", "write five tests", {}},
      {"Write 300 tests and three hundred rows.", "write three hundred tests", {}},
      {"Write 12 tests.", "write a dozen tests", {}},
      // Digits first, then the English phrases.
      {"Write seven tests in 4 files.", "write tests", {"4", "seven"}},
  };
  for (const auto& c : casi)
    EXPECT_EQ(numeriNuovi(c.prompt, c.richiesta, LinguaDettatura::en, {}, {}), c.atteso) << c.prompt;
}

// Each accepted prompt rests on a different source: twelve on the screen words "Sprint 12", forty
// on the window title, three on the glossary term and seven on its variant "pitone 7". The request
// itself states no number.
TEST(NumeriPrompt, GlossarioESchermoGiustificano) {
  ContestoDettatura contesto;
  contesto.paroleSchermo = {"Sprint 12"};
  contesto.titoloFinestra = "Piano 40 - Editor";
  const std::vector<VoceGlossario> glossario{VoceGlossario{.termine = "Python 3", .varianti = {"pitone 7"}}};
  for (std::string_view prompt : {"Use twelve items.", "Use forty items.", "Use three items.", "Use seven items."})
    EXPECT_EQ(numeriNuovi(prompt, "use items", LinguaDettatura::en, glossario, contesto), Numeri{}) << prompt;
  // The control case: 8 is in none of the sources, so it is still reported. Without it, a context
  // that silenced every number would pass.
  EXPECT_EQ(numeriNuovi("Use eight items.", "use items", LinguaDettatura::en, glossario, contesto), Numeri{"eight"});
}

// Markers turn into "#" only in a run that starts at 1, rises by one and has at least two entries.
// In 1, 2, 4 the first two change and "4." stays; 9, 10 and 2, 3 stay whole because they do not
// start at 1. A new 1 after a run opens another run.
TEST(NumeriPrompt, NumeriDegliElenchiNumerati) {
  struct Elenco {
    std::string_view testo, atteso;
  };
  // A marker may stand in mid-line, as in "1) leggi, 2) riassumi", but not glued to a letter
  // ("v1.") or followed by a digit ("1.5").
  const Elenco casi[] = {
      {"1. a\n2. b", "#. a\n#. b"},
      {"1. a\n2. b\n1. c\n2. d", "#. a\n#. b\n#. c\n#. d"},
      {"1. a\n2. b\n4. c", "#. a\n#. b\n4. c"},
      {"**1.** a\n**2.** b", "**#.** a\n**#.** b"},
      {"1) leggi, 2) riassumi", "#) leggi, #) riassumi"},
      {"9. a\n10. b", "9. a\n10. b"},
      {"1. a", "1. a"},
      {"2. a\n3. b", "2. a\n3. b"},
      {"1. a\n3. b", "1. a\n3. b"},
      {"v1. a v2. b", "v1. a v2. b"},
      {"1.5 kg e 2.5 kg", "1.5 kg e 2.5 kg"},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(senzaNumeriElenco(c.testo), c.atteso) << c.testo;
}

// The single values come first, then the value they make together: "twenty five" adds 20 + 5 = 25,
// "forty thousand" multiplies 40 by 1000. "twenty twenty" makes no joint value, so only its two
// parts remain. The Italian "una ventina" is understood here too.
TEST(NumeriPrompt, NumeriInglesiDiUnTesto) {
  struct Parole {
    std::string_view testo;
    Numeri atteso;
  };
  const Parole casi[] = {
      {"twenty five", {"20", "5", "25"}},
      {"Twenty-One", {"20", "1", "21"}},
      {"three hundred", {"3", "100", "300"}},
      {"five thousand", {"5", "1000", "5000"}},
      {"forty thousand", {"40", "1000", "40000"}},
      {"a dozen", {"12"}},
      {"una ventina di test", {"20"}},
      {"twenty twenty", {"20", "20"}},
      {"nessun numero", {}},
      {"", {}},
  };
  for (const auto& c : casi) EXPECT_EQ(numeriInglesi(c.testo), c.atteso) << c.testo;
}

// A list item needs optional blanks at the start of a line, then "-" or one or two digits with a
// period, then a blank. This is narrower than senzaNumeriElenco, which also takes "1)" and markers
// in mid-line.
TEST(NumeriPrompt, HaElenco) {
  struct Righe {
    std::string_view testo;
    bool atteso;
  };
  const Righe casi[] = {
      {"  - voce", true}, {"12. voce", true}, {"testo\n- voce", true}, {"\t3. voce", true},       {"123. voce", false},
      {"1) voce", false}, {"1.voce", false},  {"-voce", false},        {"testo e - voce", false}, {"", false},
  };
  for (const auto& c : casi) EXPECT_EQ(haElenco(c.testo), c.atteso) << c.testo;
}

// Input and output are compared word by word, so the capital in "Manda" and the closing period are
// not additions.
TEST(NumeriPrompt, AggiunteDiUnUscita) {
  EXPECT_EQ(aggiunteUscita("manda il report al cliente", "Manda il report al cliente.", {}, {}), Numeri{});
  // New words come first and new numbers last: "5" follows "giorni" in the result although it
  // precedes it in the text.
  EXPECT_EQ(aggiunteUscita("manda il report al cliente", "Manda il report urgente al cliente entro 5 giorni.", {}, {}),
            (Numeri{"urgente", "entro", "giorni", "5"}));
}

}  // namespace
}  // namespace cervello::ScritturaPrompt

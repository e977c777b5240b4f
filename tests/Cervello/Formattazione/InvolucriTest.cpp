/*
 * Checks the cleaning of a formatter's answer through three functions. togliInvolucri gets the
 * answer and the raw dictation together, because the same label, quote or fence is stripped when
 * the speaker did not say it and kept when the raw text has it. sembraEtichetta judges the words
 * before a colon, and sistemaElenchi rewrites list marks line by line. Each test walks a table and
 * prints the failing input.
 */
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Involucri.hpp"

using namespace cervello;

TEST(Involucri, TogliInvolucri) {
  struct Caso {
    const char* uscita;
    const char* grezzo;
    const char* atteso;
  };
  // Order and pairing matter here. With <a1> in front no opening tag goes but three closing ones
  // do; without it three opening and four closing tags go, leaving "<text>Ciao". "Testo:" alone
  // stays, as nothing follows it. A closing note stays if the raw text merely contains similar
  // letters, as in "annotare" or "notebook". Quotes go only as one outer pair, so a lone quote
  // mark and two quoted words are left alone.
  const Caso casi[] = {
      {"<dettato>Ciao a tutti.</dettato>", "ciao a tutti", "Ciao a tutti."},
      {"<Testo>\nCiao\n</Testo>", "ciao", "Ciao"},
      {"Ciao</output>", "ciao", "Ciao"},
      {"<output><testo>Ciao</testo></output>", "ciao", "Ciao"},
      {"<a1><output><testo><risposta><text>Ciao</text></risposta></testo></output>", "",
       "<a1><output><testo><risposta><text>Ciao</text>"},
      {"<output><testo><risposta><text>Ciao</text></risposta></testo></output>", "ciao", "<text>Ciao"},
      {"<contesto app=\"x\">\nriga\nriga\n</contesto>\nCiao <glossario>a</glossario>fine", "ciao", "Ciao fine"},
      {"Ecco il testo corretto: Ciao Marco.", "ciao marco", "Ciao Marco."},
      {"Ecco il testo corretto: Ciao Marco.", "Ecco il testo corretto ciao marco",
       "Ecco il testo corretto: Ciao Marco."},
      {"Testo: domani alle 10", "testo domani alle 10", "Testo: domani alle 10"},
      {"Testo: domani alle 10", "domani alle 10", "domani alle 10"},
      {"Testo formattato:\n\nDomani.", "domani", "Domani."},
      {"Nota: porta il libro", "nota porta il libro", "Nota: porta il libro"},
      {"Nota: porta il libro", "porta il libro", "Nota: porta il libro"},
      {"Testo:", "", "Testo:"},
      {"Ciao.\n\nNota: ho corretto la punteggiatura.", "ciao", "Ciao."},
      {"Ciao.\n\n(N.B.: nulla)", "ciao", "Ciao."},
      {"Ciao.\n\nNota: ho corretto la punteggiatura.", "devo annotare", "Ciao.\n\nNota: ho corretto la punteggiatura."},
      {"Ciao.\n\nNota: ho corretto la punteggiatura.", "il notebook", "Ciao.\n\nNota: ho corretto la punteggiatura."},
      {"\u00abCiao\u00bb", "ciao", "Ciao"},
      {"\u00abCiao\u00bb", "\u00abciao\u00bb", "\u00abCiao\u00bb"},
      {"\u00abCiao\u00bb e \u00abaddio\u00bb", "", "\u00abCiao\u00bb e \u00abaddio\u00bb"},
      {"\"", "", "\""},
      {"\u201EJa\u201C", "", "Ja"},
      {"```\nciao\n```", "ciao", "ciao"},
      {"```ciao```", "ciao", "ciao"},
      {"```\nciao\n```", "scrivi ```", "```\nciao\n```"},
      {"```py\na\n```\n```", "", "```py\na\n```\n```"},
      {"  \n ", "", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Regole::togliInvolucri(c.uscita, c.grezzo), c.atteso) << c.uscita;
}

TEST(Involucri, SembraEtichetta) {
  for (const char* si : {"Testo formattato", "Risultato", "Ecco il testo corretto", "Here is the corrected text",
                         "Sure, here\u2019s the formatted version", "Va bene, ecco il testo"})
    EXPECT_TRUE(Regole::sembraEtichetta(si)) << si;
  // "Nota" must fail, or "Nota: porta il libro" would lose its first word. A label noun is not
  // enough either: five words after "Testo", or an unknown opening such as "Allora", are refused.
  for (const char* no : {"Nota", "Ciao Marco", "Ecco cosa penso", "", "Testo uno due tre quattro",
                         "Allora ecco il testo", "a b c d e f g h testo"})
    EXPECT_FALSE(Regole::sembraEtichetta(no)) << no;
}

TEST(Involucri, SistemaElenchi) {
  // A mark needs its context: "1.5" and "100)" are left as they are, while "4)(nota)" gains a
  // space. A lone bullet is dropped, but several become "- " without their indent; numbered items
  // keep theirs. One blank line between two items goes, two stay.
  const std::pair<const char*, const char*> casi[] = {
      {"\u2022 Primo punto", "Primo punto"},
      {"1) Primo", "1. Primo"},
      {"1.5 chili", "1.5 chili"},
      {"*importante*", "*importante*"},
      {"100) cento", "100) cento"},
      {"  \u2022 a\n  \u2022 b", "- a\n- b"},
      {"  1) a\n  2) b", "  1. a\n  2. b"},
      {"* a\n*b", "- a\n*b"},
      {"- a\n\n- b", "- a\n- b"},
      {"- a\n \t\n- b\n\n- c", "- a\n- b\n- c"},
      {"- a\n\nTesto", "- a\n\nTesto"},
      {"- a\n\n\n- b", "- a\n\n\n- b"},
      {"Ciao \u2022 mondo", "Ciao \u2022 mondo"},
      {"", ""},
      {"3) \u00abcitazione\u00bb\n4)(nota)", "3. \u00abcitazione\u00bb\n4. (nota)"},
  };
  for (auto [t, atteso] : casi) EXPECT_EQ(Regole::sistemaElenchi(t), atteso) << t;
}

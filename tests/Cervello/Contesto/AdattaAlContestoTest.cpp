/*
 * Checks how adatta fits a dictated text to the place where it goes: the spaces around it, the
 * case of its first letter and its final marks. The text around the cursor drives these choices,
 * unless a selection with words in it is replaced, which then serves as the model. Glossary and
 * screen words can hold a capital, and a chat application can drop the final full stop. The last
 * test calls the single steps directly, which helps to trace a failing table row to one of them.
 */
#include "Cervello/Contesto/AdattaAlContesto.hpp"

#include <gtest/gtest.h>

namespace cervello::AdattaAlContesto {
namespace {

using Opt = std::optional<std::string>;
const Opt no = std::nullopt;

TEST(AdattaAlContesto, AlCursore) {
  struct Caso {
    const char* testo;
    Opt prima, dopo;
    const char* atteso;
  };
  // With "Ho detto" before the cursor, "Ciao." becomes " ciao. ": a space parts the words, the
  // sentence goes on in lower case, and the stop stays because nothing follows. With " e poi"
  // after the cursor the stop goes, and no space is added since one is already there. A symbol
  // takes a space when it stands apart, so "a +" gives " b " and "a+" gives "b ".
  const Caso casi[] = {
      {" \n\t\u2028 ", "Ho detto", no, ""},
      {"Ciao.", "Ho detto", "", " ciao. "},
      {"Domani.", "Abbiamo detto: ", " e poi", "domani"},
      {"Nuova frase.", "Fine.", "", " Nuova frase. "},
      {"Ciao.", "Prima riga\n", "", "Ciao. "},
      {"Ciao.", "Prima riga\r\n", no, "Ciao. "},
      {"Ciao.", "Prima riga\u2028", no, "Ciao. "},
      {"Ciao.", no, no, "Ciao. "},
      {"Fatto.", no, ", e poi", "Fatto"},
      {"Fatto.", no, "(vedi sotto)", "Fatto"},
      {"Fatto.", no, "Poi", "Fatto. "},
      {"Fatto.", no, "\u00A0 e poi", "Fatto"},
      {"Fatto.", no, "- (e poi", "Fatto "},
      {"Fatto.", no, "3 volte", "Fatto. "},
      // Only the first line after the cursor counts; VT does not end it.
      {"Fatto.", no, "\ne poi", "Fatto. "},
      {"Fatto.", no, "\u2028e poi", "Fatto."},
      {"Davvero?!", no, " e poi", "Davvero"},
      {"Allora\u2026", no, " e poi", "Allora\u2026"},
      {"b", "a +", no, " b "},
      {"b", "a+", no, "b "},
      {"Testo", "-", no, " Testo "},
      {"Testo", no, "-x", "Testo"},
      {"Testo", no, "- x", "Testo "},
      {"Testo", "(", ")", "Testo"},
      {"Testo", "x)", "x", " testo "},
      {"A", "e", no, " A "},
      {"\u00C8 vero", "e", no, " \u00E8 vero "},
      {"Testo", "fine\u00A0", no, "testo "},
      {"Testo", "\u201Cfine", no, " testo "},
      {"Testo", "\u201C", no, "Testo "},
      {"Due righe\n- voce", "Prima", "dopo", "due righe\n- voce"},
  };
  for (const Caso& c : casi)
    EXPECT_EQ(adatta(c.testo, c.prima, c.dopo), c.atteso) << c.testo << " | " << c.prima.value_or("-");
}

TEST(AdattaAlContesto, CapitaleTenuta) {
  // The empty term must match nothing: taken as a prefix it would hold the capital of "Domani",
  // which is expected to fall. A term must also end where a word ends, so "Ufficio Acquistino" is
  // not held by "Ufficio Acquisti".
  const std::vector<VoceGlossario> glossario{
      {.termine = ""}, {.termine = "ufficio vendite"}, {.termine = "Ufficio Acquisti"}};
  const std::vector<std::string> schermo{"Riunione con Marco - Calendario"};
  struct Caso {
    const char* testo;
    bool tieni;
  };
  // Two capitals in the first word are enough, so "AB1" is held and "A1" is not. "I" needs a word
  // after it, and a leading quotation mark prevents the match even before "USA".
  const Caso casi[] = {
      {"USA oggi", true},
      {"PowerPoint", true},
      {"Ok, va bene", true},
      {"Okay", true},
      {"L'altro", true},
      {"L\u2019altro", true},
      {"C'era", true},
      {"I think", true},
      {"I", false},
      {"Ufficio Acquisti", true},
      {"Ufficio Acquisti, poi", true},
      {"Ufficio Acquistino", false},
      {"Ufficio tecnico", false},
      {"Marco dice", true},
      {"Calendario", true},
      {"Domani", false},
      {"A1 pronto", false},
      {"AB1", true},
      {"D'accordo", false},
      {"domani", false},
      {"", false},
      {"\u00ABUSA", false},
  };
  for (const Caso& c : casi) EXPECT_EQ(tieniMaiuscola(c.testo, glossario, schermo), c.tieni) << c.testo;
  EXPECT_EQ(adatta("PowerPoint aperto.", "Ho aperto", no), " PowerPoint aperto. ");
  EXPECT_EQ(adatta("Marco arriva.", Opt("Ho detto"), no, no, glossario, schermo, no, false, no), " Marco arriva. ");
  // The contrast with the line above: both texts follow "Ho detto" and end in a stop, but
  // "Ufficio" alone is no glossary term, so its capital falls.
  EXPECT_EQ(adatta("Ufficio tecnico.", Opt("Ho detto"), no, no, glossario, schermo, no, false, no),
            " ufficio tecnico. ");
}

TEST(AdattaAlContesto, Selezione) {
  struct Caso {
    const char* testo;
    Opt selezione;
    // True keeps the final mark: "Termine." over "parola" gives "termine." instead of "termine".
    bool punto;
    Opt aCapo;
    const char* atteso;
  };
  // The selection sets the form. " parola " gives " termine ", with its spaces, its lower case and
  // its missing stop, and "Parola" keeps the capital although "Ho detto" stands before it. A
  // selection of spaces alone says nothing about case or stop, so both stay as dictated.
  const Caso casi[] = {
      {"Termine.", " parola ", false, no, " termine "},
      {"Ok.", "Fine.", false, no, "Ok."},
      {"Termine.", "parola", false, "\n", "termine\n"},
      {"Termine.", " parola ", false, "\n", " termine\n"},
      {"Termine.", "parola", true, no, "termine."},
      {"Termine.", "Parola", false, no, "Termine"},
      {"Termine.", "   ", false, no, " Termine. "},
      // An empty selection is the cursor path.
      {"Termine.", "", false, no, " termine. "},
  };
  for (const Caso& c : casi)
    EXPECT_EQ(adatta(c.testo, Opt("Ho detto"), no, c.selezione, {}, {}, no, c.punto, c.aCapo), c.atteso)
        << c.testo << " | " << c.selezione.value_or("-");
}

TEST(AdattaAlContesto, SegniDettatiEMessaggi) {
  // The dictated final mark stays; the dictated line break replaces the space after.
  EXPECT_EQ(adatta("Fatto.", no, ", e poi", no, {}, {}, no, true, no), "Fatto.");
  // A blank dictation yields nothing at all; the dictated line break is not inserted on its own.
  EXPECT_EQ(adatta(" \n ", no, no, no, {}, {}, no, false, "\n"), "");
  EXPECT_EQ(adatta("Fatto.", "Ho", no, no, {}, {}, no, false, "\n\n"), " fatto.\n\n");
  // A text with list lines gets no space before it, although "Ho" would call for one. Its first
  // letter is still lowered and the line break still added.
  EXPECT_EQ(adatta("Righe\n1. uno", "Ho", "dopo", no, {}, {}, no, false, "\n"), "righe\n1. uno\n");

  const Opt chat = "net.whatsapp.WhatsApp";
  struct Caso {
    const char* testo;
    Opt prima, bundle;
    bool punto;
    const char* atteso;
  };
  // The stop dropped in a chat is a single final "."; "..." and "?" stay. It also stays when an
  // earlier full stop is present, in the dictation ("Ciao. Sì.") or before the cursor ("Ok. "),
  // whereas "Ciao!" does not hold it. The application identifier is compared with its case.
  const Caso casi[] = {
      {"Ci vediamo domani.", no, chat, false, "Ci vediamo domani "},
      {"Ciao! Ci vediamo domani.", no, chat, false, "Ciao! Ci vediamo domani "},
      {"Ciao. Sì. Ci vediamo domani.", no, chat, false, "Ciao. Sì. Ci vediamo domani. "},
      {"Ci vediamo domani...", no, chat, false, "Ci vediamo domani... "},
      {"Ci vediamo domani?", no, chat, false, "Ci vediamo domani? "},
      {"Ci vediamo domani.", "Ok. ", chat, false, "Ci vediamo domani. "},
      {"Ci vediamo domani.", no, chat, true, "Ci vediamo domani. "},
      {"Ci vediamo domani.", no, Opt("net.whatsapp.whatsapp"), false, "Ci vediamo domani. "},
      {"Ci vediamo domani.", no, Opt("slack"), false, "Ci vediamo domani "},
  };
  for (const Caso& c : casi)
    EXPECT_EQ(adatta(c.testo, c.prima, no, no, {}, {}, c.bundle, c.punto, no), c.atteso) << c.testo;

  ContestoDettatura contesto;
  contesto.bundleID = "slack";
  contesto.testoPrima = "Ho detto";
  contesto.paroleSchermo = {"Marco"};
  // The overload that takes a ContestoDettatura must use its three fields together: testoPrima
  // gives the leading space, paroleSchermo holds the capital of "Marco", and bundleID drops the
  // stop.
  EXPECT_EQ(adatta("Marco viene.", contesto, {}, false, std::nullopt), " Marco viene ");
}

TEST(AdattaAlContesto, Passi) {
  EXPECT_EQ(rigaPrima("a\nb\rc\vd"), "d");
  EXPECT_EQ(rigaPrima("a\u2029b"), "b");
  EXPECT_EQ(rigaPrima("abc"), "abc");
  // Vertical tab and U+2028 do not end the line after the cursor, while rigaPrima above does cut
  // at a vertical tab.
  EXPECT_EQ(rigaDopo("a\vb\u2028c\r\nd"), "a\vb\u2028c");
  EXPECT_EQ(togliSegniFinali("Ma?!.."), "Ma");
  EXPECT_EQ(togliSegniFinali("?!"), "");
  // A single line is not a list, even with a dash. Two digits before the dot make an item, three
  // do not.
  EXPECT_FALSE(eElenco("- a"));
  EXPECT_TRUE(eElenco("testo\n  12. voce"));
  EXPECT_FALSE(eElenco("testo\n123. voce"));
  EXPECT_FALSE(continuaFrase(" \u00A0 "));
  EXPECT_TRUE(continuaFrase("3"));
  EXPECT_FALSE(continuaFrase("fine."));
  EXPECT_FALSE(fraseProsegue(""));
  EXPECT_TRUE(fraseProsegue("% del totale"));
  // An accented capital starts a new sentence like a plain one, so the case test cannot be limited
  // to ASCII.
  EXPECT_FALSE(fraseProsegue("\u00C9 vero"));
  EXPECT_TRUE(spazioPrima("a%"));
  EXPECT_FALSE(spazioPrima("a "));
  EXPECT_TRUE(spazioDopo(""));
  EXPECT_FALSE(spazioDopo("."));
  EXPECT_FALSE(spazioDopo("-"));
  EXPECT_EQ(comeMessaggio("Va bene.", "", ""), "Va bene");
  EXPECT_EQ(comeMessaggio("Va bene", "", ""), "Va bene");
}

}  // namespace
}  // namespace cervello::AdattaAlContesto

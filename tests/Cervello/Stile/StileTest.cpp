/*
 * Checks how a text is adapted to a writing style, first through Stile::applica and then through
 * the steps it is made of. The formal style returns the text untouched, the informal one drops the
 * final period, and the very informal one also lower-cases the start of sentences. Names passed by
 * the caller and words with their own capitals escape the lower-casing, and a flag keeps the final
 * period. The last test covers the names of styles and groups, which must survive the trip to JSON
 * and back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Stile.hpp"

using namespace cervello;

namespace {

// tieniPunto is passed straight to applica: when true, the final period stays even in the informal
// styles.
struct Caso {
  const char* testo;
  Stile stile;
  bool tieniPunto;
  const char* atteso;
};

// Empty on purpose: it only carries the parameter, so that each row runs and fails as a test of
// its own.
class Applica : public testing::TestWithParam<Caso> {};

// "Marco" is the one protected name for all rows, which is why "Marco arriva" keeps its capital
// while "Poi" loses it.
TEST_P(Applica, TestoNelloStile) {
  const Caso& c = GetParam();
  EXPECT_EQ(Stile::applica(c.testo, {"Marco"}, c.tieniPunto, c.stile), c.atteso);
}

// Trailing line feeds are set aside, other white space is cut, one period is removed and the line
// feeds return: "Fatto.  \n" gives "Fatto\n". Three periods or "…" are left alone, but two lose
// one. White space at the end goes even where no period follows it, as in "Arrivo. Ok  \t".
INSTANTIATE_TEST_SUITE_P(
    Casi, Applica,
    testing::Values(
        // formale: exactly the text, blanks and line feeds included.
        Caso{"Ciao. Come stai?  \n\n", Stile::formale, false, "Ciao. Come stai?  \n\n"},
        Caso{"Fine.", Stile::formale, false, "Fine."},
        // informale: the final period goes, the trailing line feeds stay.
        Caso{"Ci vediamo domani.\n\n", Stile::informale, false, "Ci vediamo domani\n\n"},
        Caso{"Ci vediamo domani.", Stile::informale, true, "Ci vediamo domani."},
        Caso{"Aspetta...", Stile::informale, false, "Aspetta..."},
        Caso{"Aspetta…", Stile::informale, false, "Aspetta…"}, Caso{"Aspetta..", Stile::informale, false, "Aspetta."},
        Caso{"Arrivo. Ok  \t", Stile::informale, false, "Arrivo. Ok"},
        Caso{"Fatto.  \n", Stile::informale, false, "Fatto\n"},
        // A CR LF pair is not set aside: it goes as white space, then the period.
        Caso{"Fatto.\r\n", Stile::informale, false, "Fatto"}, Caso{"Fatto.\r\n\n", Stile::informale, false, "Fatto\n"},
        Caso{"Ciao. Come stai? Bene", Stile::informale, false, "Ciao. Come stai? Bene"},
        // moltoInformale: sentence starts lower-cased, except names and capitalised words.
        Caso{"Ciao. Come stai? Bene.", Stile::moltoInformale, false, "ciao. come stai? bene"},
        Caso{"Ciao. Come stai? Bene", Stile::moltoInformale, false, "ciao. come stai? bene"},
        Caso{"Marco arriva. Poi Marco va.", Stile::moltoInformale, false, "Marco arriva. poi Marco va"},
        Caso{"Ciao.\n", Stile::moltoInformale, true, "ciao.\n"}, Caso{"", Stile::moltoInformale, false, ""},
        Caso{"\n\n", Stile::informale, false, "\n\n"}, Caso{".", Stile::informale, false, ""}));

// A sentence starts at the beginning and after a period, "!", "?" or a line feed, but not after
// "…", ":", ";" or a CR LF pair. Blanks and opening quotes are skipped to reach the first letter,
// while a digit uses up the start: "3 Volte" stays. A word ends at an apostrophe or hyphen, so
// "L'Italia" becomes "l'Italia".
TEST(Stile, InizioFrase) {
  struct {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {"PDF pronto", "PDF pronto"},
      {"I think so", "I think so"},
      {"iPhone nuovo. McLaren vince", "iPhone nuovo. McLaren vince"},
      {"ok. Oggi no", "ok. oggi no"},
      {"ok… Oggi no", "ok… Oggi no"},
      {"Nota: Domani; Sempre", "nota: Domani; Sempre"},
      {"Sì!  «Certo»", "sì!  «certo»"},
      {"Uno\nDue\r\nTre", "uno\ndue\r\nTre"},
      {"L'Italia vince", "l'Italia vince"},
      {"Marco-Polo parte", "marco-Polo parte"},
      {"Été. Über alles", "été. über alles"},
      {"Ärger", "ärger"},
      {"2Giorni fa. 3 Volte", "2Giorni fa. 3 Volte"},
      {"Γειά σου. Ίσως", "γειά σου. ίσως"},
      {"... Poi", "... poi"},
      // Split literals: "\xffC" would read as one hex escape.
      {"\xff"
       "Ciao. \xc3 Bene",
       "\xff"
       "ciao. \xc3 bene"},
  };
  for (const auto& c : casi) EXPECT_EQ(Stile::minuscoleInizioFrase(c.testo, {}), c.atteso) << c.testo;
  // Names match exactly, the whole word and its case.
  EXPECT_EQ(Stile::minuscoleInizioFrase("Marco e Marcolino. Marcolino", {"Marco"}), "Marco e Marcolino. marcolino");
  // The name list does not match here because the case differs; the word keeps its capitals
  // because it has more than the first one.
  EXPECT_EQ(Stile::minuscoleInizioFrase("MARCO", {"Marco"}), "MARCO");
  EXPECT_EQ(Stile::minuscoleInizioFrase("Marcone", {"Marco"}), "marcone");
}

// A word holds its capitals if it is "I" or has a capital after its first letter, accented ones
// included. A lone "A" or "É" is just an ordinary start.
TEST(Stile, ParoleCheTengonoLaMaiuscola) {
  for (const char* p : {"I", "iPhone", "PDF", "McLaren", "eBay", "aÉ"}) EXPECT_TRUE(Stile::tieneMaiuscola(p)) << p;
  for (const char* p : {"", "Io", "Marco", "i", "A", "É", "a1", "ü"}) EXPECT_FALSE(Stile::tieneMaiuscola(p)) << p;
}

// White space is cut before the last character is examined, no-break space and line separator
// included, and it is cut even when the period is kept. Line feeds go as well here, whereas
// applica restores them.
TEST(Stile, SenzaPuntoFinale) {
  EXPECT_EQ(Stile::senzaPuntoFinale("Fine. \u00a0\u2028", false), "Fine");
  EXPECT_EQ(Stile::senzaPuntoFinale("Fine. \n", true), "Fine.");
  EXPECT_EQ(Stile::senzaPuntoFinale("Fine!", false), "Fine!");
  // A period carrying a combining mark is not a plain period.
  EXPECT_EQ(Stile::senzaPuntoFinale(".\u0301", false), ".\u0301");
  EXPECT_EQ(Stile::senzaPuntoFinale("   ", false), "");
}

// Both the order of the lists and the exact spelling of the names are fixed here: the spelling is
// what da reads back.
TEST(Stile, OrdineEValoriGrezzi) {
  std::vector<std::string> stili, gruppi;
  for (Stile s : Stile::tutti) stili.emplace_back(nome(s));
  for (Stile::Gruppo g : Stile::tuttiGruppi) gruppi.emplace_back(nome(g));
  EXPECT_EQ(stili, (std::vector<std::string>{"formale", "informale", "moltoInformale"}));
  EXPECT_EQ(gruppi, (std::vector<std::string>{"messaggi", "lavoro", "email", "altro"}));

  // Styles pass through json and groups through ordered_json, so the conversion is tried with both
  // kinds of JSON object.
  for (Stile s : Stile::tutti) {
    nlohmann::json j = s;
    EXPECT_EQ(j.get<Stile>(), s);
    EXPECT_EQ(da<Stile>(nome(s)), s);
  }
  for (Stile::Gruppo g : Stile::tuttiGruppi) {
    nlohmann::ordered_json j = g;
    EXPECT_EQ(j.get<Stile::Gruppo>(), g);
  }
  // An unknown name gives an empty result from da, and case matters. The same mistake in JSON
  // throws instead, as does a value that is not a string.
  EXPECT_FALSE(da<Stile>("Formale"));
  EXPECT_FALSE(da<Stile::Gruppo>("prompt"));
  EXPECT_THROW(nlohmann::json("molto").get<Stile>(), ErroreDecodifica);
  EXPECT_THROW(nlohmann::json(3).get<Stile::Gruppo>(), ErroreDecodifica);
}

}  // namespace

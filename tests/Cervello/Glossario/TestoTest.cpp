/*
 * Pins the text rules that glossary matching rests on, then the JSON form and equality of a
 * glossary entry. One group reduces text to a comparison key and to word sequences. The other
 * works on arrays of characters, where a letter with its combining mark is one element, and covers
 * spelling distance, phonetic form, acronyms and whether a range is glued to its neighbours.
 * Ranges are half-open and count those characters, not bytes. The checks share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

using namespace cervello;

TEST(TestoChiave, Casi) {
  // A key is lowercase, without accents, and has each run of blanks or punctuation turned into one
  // space and trimmed at the ends. The apostrophe is the exception: the curly one becomes straight
  // and stays, so "l'uomo" keeps its form.
  const std::pair<const char*, const char*> casi[] = {
      {"Dell\u2019Acqua", "dell'acqua"},
      {"dell'acqua", "dell'acqua"},
      {"e-mail", "e mail"},
      {"e.mail", "e mail"},
      {"E mail", "e mail"},
      {"e,  mail", "e mail"},
      {"Perch\u00e9?!", "perche"},
      {"", ""},
      {"  ... ", ""},
      {"a\nb", "a b"},
      {"a\t\u00A0 b", "a b"},
      {"gpt4 l'uomo", "gpt4 l'uomo"},
      {"Citt\u00e0", "citta"},
  };
  for (auto [testo, atteso] : casi) EXPECT_EQ(Testo::chiave(testo), atteso) << testo;
}

TEST(TestoChiave, Tokens) {
  // Unlike the key, the token list splits at the apostrophe: l, uomo, é, qui. The text of a token
  // is left as written, with its combining accent, yet that accent adds nothing to the length, so
  // the third token spans one position.
  auto ts = Testo::tokens("l'uomo e\u0301 qui");
  ASSERT_EQ(ts.size(), 4u);
  EXPECT_EQ(ts[1], (Testo::Token{2, 6, "uomo"}));
  EXPECT_EQ(ts[2].testo, "e\u0301");
  EXPECT_EQ(ts[2].fine - ts[2].inizio, 1u);
}

TEST(TestoChiave, Sequenze) {
  using S = std::unordered_set<std::string>;
  // The comma ends a run, so no sequence joins "file" and "poi", although the limit of three words
  // would allow it.
  EXPECT_EQ(Testo::chiaviSequenze("Apri il file, poi salva", 3),
            (S{"apri", "apri il", "apri il file", "il", "il file", "file", "poi", "poi salva", "salva"}));
  // A limit of 0 still yields the single words, as 1 would.
  EXPECT_EQ(Testo::chiaviSequenze("a b", 0), (S{"a", "b"}));
  // A line break also ends a run here, while the key of the same text reads "a b".
  EXPECT_EQ(Testo::chiaviSequenze("a\nb", 2), (S{"a", "b"}));
  EXPECT_TRUE(Testo::chiaviSequenze("...", 3).empty());
}

TEST(VoceGlossario, JsonEUguaglianza) {
  VoceGlossario v{"GitHub", {"git hub"}, "personale", "manuale", true, std::nullopt};
  EXPECT_EQ(
      codificaJson(v),
      R"({"termine":"GitHub","varianti":["git hub"],"categoria":"personale","fonte":"manuale","nelPrompt":true})");
  EXPECT_EQ(decodificaJson<VoceGlossario>(codificaJson(v)), v);
  EXPECT_EQ(
      decodificaJson<VoceGlossario>(
          R"({"termine":"GitHub","varianti":["git hub"],"categoria":"personale","fonte":"manuale","nelPrompt":true,"variantiConMaiuscola":null})"),
      v);
  // The missing nelPrompt is enough to refuse the entry; only variantiConMaiuscola is optional.
  EXPECT_THROW(decodificaJson<VoceGlossario>(R"({"termine":"a","varianti":[],"categoria":"c","fonte":"f"})"),
               ErroreDecodifica);
  // An empty list and an absent one are different values.
  auto w = v;
  w.variantiConMaiuscola = std::vector<std::string>{};
  EXPECT_NE(v, w);
  // Equality goes by canonical equivalence, so the hash has to agree for both spellings or hashed
  // containers would hold the same entry twice.
  VoceGlossario nfd{"Perche\u0301", {}, "c", "f", false, {}};
  VoceGlossario nfc{"Perch\u00e9", {}, "c", "f", false, {}};
  EXPECT_EQ(nfd, nfc);
  EXPECT_EQ(std::hash<VoceGlossario>{}(nfd), std::hash<VoceGlossario>{}(nfc));
}

namespace {
std::string unisci(const Testo::Chiave& k) {
  std::string s;
  for (const auto& c : k) s += c;
  return s;
}
}  // namespace

TEST(TestoChiave, Fonetica) {
  // Runs of one sound collapse ("bbbb" gives "b"), a word can end up empty ("hhh"), and x expands
  // to ks, so the result may be longer than the word: "xerox" has 5 letters, "kseroks" 7.
  const std::pair<const char*, const char*> casi[] = {
      {"github", "jitub"}, {"chatgpt", "katgpt"}, {"gnocchi", "noki"},  {"ghiaccio", "giakcio"}, {"match", "mac"},
      {"photo", "foto"},   {"zoom", "sum"},       {"xerox", "kseroks"}, {"whatsapp", "uatsap"},  {"openai", "open"},
      {"gente", "jent"},   {"free", "fri"},       {"tre", "tre"},       {"aeiou", "aeu"},        {"", ""},
      {"hhh", ""},         {"bbbb", "b"},         {"quota", "kota"},    {"tzatziki", "sasiki"},
  };
  for (auto [parola, atteso] : casi) EXPECT_EQ(unisci(Testo::fonetica(Testo::lettere(parola))), atteso) << parola;
}

TEST(TestoChiave, LettereDistanzaSigleIncollati) {
  EXPECT_EQ(unisci(Testo::lettere("Open AI")), "openai");
  EXPECT_EQ(Testo::lettere("open-ai"), Testo::lettere("Open AI"));
  EXPECT_EQ(Testo::lettere("Città").size(), 5u);

  EXPECT_EQ(Testo::distanza(Testo::lettere(""), Testo::lettere("")), 0u);
  // Drop the f and append an n: two edits.
  EXPECT_EQ(Testo::distanza(Testo::lettere("flaw"), Testo::lettere("lawn")), 2u);
  EXPECT_EQ(Testo::distanza(Testo::lettere("abc"), Testo::Chiave{}), 3u);
  // Characters compare by canonical equivalence: precomposed and combining forms are one character.
  struct Caso {
    const char* a;
    const char* b;
    std::size_t attesa;
  };
  for (auto c : {Caso{"cafe\u0301", "caf\u00e9", 0},             // e + acute vs é
                 Caso{"caf\u00e9", "cafe", 1},                    // a different letter still counts
                 Caso{"A\u030angstr\u00f6m", "\u00c5ngstro\u0308m", 0},  // two marks, both sides mixed
                 Caso{"n\u0303o", "\u00f1a", 1},                  // ñ equal, o/a differ
                 Caso{"e\u0301\u0301", "\u00e9", 1}}) {          // a second mark is another character
    EXPECT_EQ(Testo::distanza(Testo::caratteri(c.a), Testo::caratteri(c.b)), c.attesa) << c.a << " / " << c.b;
    EXPECT_EQ(Testo::distanza(Testo::caratteri(c.b), Testo::caratteri(c.a)), c.attesa) << c.b << " / " << c.a;
  }

  // An acronym needs at least two letters, all of them capitals. Digits and punctuation are passed
  // over, which is why "NASA-2" counts and "42" does not.
  for (auto [t, sigla] : {std::pair{"API", true},
                          {"U.S.A.", true},
                          {"NASA-2", true},
                          {"OK", true},
                          {"Api", false},
                          {"A", false},
                          {"X", false},
                          {"42", false},
                          {"Ok", false}})
    EXPECT_EQ(Testo::eSigla(t), sigla) << t;

  const auto cs = Testo::caratteri("app.config.json e utente_2, a.b");
  // "config" is [4, 10): glued on both sides.
  EXPECT_TRUE(Testo::incollato(cs, 4, 10));
  // "utente" [23, 29): glued on its right through "_2".
  EXPECT_TRUE(Testo::incollato(cs, 23, 29));
  // "e" [21, 22): blanks around it.
  EXPECT_FALSE(Testo::incollato(cs, 21, 22));
  // Never glued on the left when it starts at 0 or 1; nor on the right without two characters after it.
  EXPECT_FALSE(Testo::incollato(Testo::caratteri(".ab"), 1, 3));
  EXPECT_FALSE(Testo::incollato(Testo::caratteri("ab."), 0, 2));
  EXPECT_TRUE(Testo::incollato(Testo::caratteri("ab.c"), 0, 2));

  // Positions: a 0, blanks 1 to 3, b 4, hyphen 5, c 6, hyphens 7 and 8, d 9, comma 10, space 11. A
  // run of blanks or one single hyphen qualifies; two hyphens, or a comma with its space, do not.
  const auto sp = Testo::caratteri("a \t\u00A0b-c--d, e");
  EXPECT_TRUE(Testo::spazioOTrattino(sp, 1, 4));
  EXPECT_TRUE(Testo::spazioOTrattino(sp, 5, 6));
  EXPECT_FALSE(Testo::spazioOTrattino(sp, 7, 9));
  EXPECT_FALSE(Testo::spazioOTrattino(sp, 10, 12));
}

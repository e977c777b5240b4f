/*
 * Pins down the language tables and the text-based language detection. The functions are called on
 * plain codes and strings and keep no state between calls, so the cases can be read in isolation.
 * Codes are matched exactly as written, in lower case, and detection prefers to give no answer
 * over a weak one.
 */
#include <gtest/gtest.h>

#include "Cervello/Riunioni/Lingue.hpp"

namespace Lingue = cervello::Lingue;

TEST(LingueTest, CodesAndNames) {
  const auto& c = Lingue::codici();
  // Size and positions are fixed on purpose: adding a language or reordering the list breaks these
  // expectations.
  ASSERT_EQ(c.size(), 52u);
  EXPECT_EQ(c.front(), "it");
  EXPECT_EQ(c[6], "ar");
  EXPECT_EQ(c.back(), "yue");
  struct Caso {
    const char *codice, *italiano, *inglese, *nativo;
  };
  // An unknown code comes back in capitals as its own name. "IT" falls into the same case, because
  // the lookup does not fold case.
  const Caso casi[] = {{"it", "Italiano", "Italian", "Italiano"},     {"en", "Inglese", "English", "English"},
                       {"uk", "Ucraino", "Ukrainian", "Українська"}, {"yue", "Cantonese", "Cantonese", "粵語"},
                       {"uz", "Uzbeko", "Uzbek", "Oʻzbek"},           {"xx", "XX", "XX", "XX"},
                       {"IT", "IT", "IT", "IT"}};
  for (const auto& k : casi) {
    EXPECT_EQ(Lingue::nome(k.codice, false), k.italiano) << k.codice;
    EXPECT_EQ(Lingue::nome(k.codice, true), k.inglese) << k.codice;
    EXPECT_EQ(Lingue::nomeNativo(k.codice), k.nativo) << k.codice;
  }
}

TEST(LingueTest, RightToLeftAndScripts) {
  for (const char* c : {"ar", "he", "fa", "ur", "ps", "sd", "yi", "ug"}) EXPECT_TRUE(Lingue::destraASinistra(std::string(c))) << c;
  for (const char* c : {"it", "AR", "el", ""}) EXPECT_FALSE(Lingue::destraASinistra(std::string(c))) << c;
  EXPECT_FALSE(Lingue::destraASinistra(std::nullopt));
  // Languages are grouped by script family, so Japanese and Cantonese share one. Unknown codes,
  // including the capitalised "RU", fall back to Latin.
  const std::pair<const char*, const char*> casi[] = {
      {"mk", "cirillico"}, {"fr", "latino"}, {"ps", "arabo"}, {"yi", "ebraico"}, {"el", "greco"}, {"ja", "han"},
      {"yue", "han"},      {"ko", "hangul"}, {"th", "thai"},  {"ne", "devanagari"}, {"xx", "latino"}, {"RU", "latino"}};
  for (auto [codice, famiglia] : casi) EXPECT_EQ(Lingue::scrittura(codice), famiglia) << codice;
}

TEST(LingueTest, Detection) {
  // Five Latin and five Cyrillic letters tie, so no language is named. Han characters alone mean
  // Chinese, while one hiragana sign among them means Japanese. Repeated words count: "the the is
  // is" is enough with just two distinct words. Two English and two Italian words cancel out.
  const std::pair<const char*, std::optional<std::string>> casi[] = {
      {"ciao", std::nullopt},
      {"Ciao a tutti, grazie per essere qui", "it"},
      {"abcdeабвгд", std::nullopt},
      {"Привіт, як справи у вас", "uk"},
      {"ПРИВІТ ЯК СПРАВИ", "ru"},
      {"東京都庁舎会議", "zh"},
      {"東京都の会議", "ja"},
      {"the the is is", "en"},
      {"the is", std::nullopt},
      {"c’est pour nous", "fr"},  // "est", "pour", "nous"
      {"c'est pour nous", "fr"},
      {"Der Hund und die Katze", "de"},
      {"안녕하세요 여러분", "ko"},
      {"Γεια σας φίλοι", "el"},
      {"שלום לכולם", "he"},
      {"مرحبا بالجميع", "ar"},
      {"สวัสดีครับทุกคน", "th"},
      {"नमस्ते सब लोग", "hi"},
      {"the and che per", std::nullopt},
      {"12345 !!!", std::nullopt},
  };
  for (const auto& [testo, atteso] : casi) EXPECT_EQ(Lingue::rileva(testo), atteso) << testo;
}

TEST(LingueTest, LatinWordsRankedByCountThenCode) {
  EXPECT_EQ(Lingue::linguaLatina("het een en dat"), "nl");
  EXPECT_EQ(Lingue::linguaLatina("Het Een Xyz"), "nl") << "lower-cased first";
  EXPECT_FALSE(Lingue::linguaLatina("uno due tre"));
  // Words are lower-cased, digits are dropped and the straight apostrophe stays inside a word.
  EXPECT_EQ(Lingue::parole("C'est l’été, 3 fois"), (std::vector<std::string>{"c'est", "l", "été", "fois"}));
  EXPECT_EQ(Lingue::parole("c’est"), (std::vector<std::string>{"c", "est"})) << "the typographic apostrophe separates";
}

TEST(LingueTest, ScriptsWithoutSpaces) {
  // One character of such a script is enough, as in "ok了". The escaped characters probe the edges
  // of the accepted ranges: U+0E7F is in and U+0E80 is out. Korean is written with spaces and so
  // does not qualify.
  const std::pair<const char*, bool> casi[] = {
      {"ok了", true},  {"๕", true},  {"안녕", false}, {"hello", false}, {"", false},
      {"\u30FF", true}, {"\u4DBF", true}, {"\u9FFF", true}, {"\u0E7F", true},
      {"\u3100", false}, {"\u4DC0", false}, {"\uA000", false}, {"\u0E80", false}, {"\u3040", true}, {"\u0E00", true}};
  for (auto [testo, atteso] : casi) EXPECT_EQ(Lingue::senzaSpazi(testo), atteso) << testo;
}

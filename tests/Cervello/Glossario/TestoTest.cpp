#include <gtest/gtest.h>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

using namespace cervello;

TEST(TestoChiave, Casi) {
  const std::pair<const char*, const char*> casi[] = {
      {"Dell\u2019Acqua", "dell'acqua"}, {"dell'acqua", "dell'acqua"}, {"e-mail", "e mail"},
      {"e.mail", "e mail"},             {"E mail", "e mail"},         {"e,  mail", "e mail"},
      {"Perch\u00e9?!", "perche"},       {"", ""},                     {"  ... ", ""},
      {"a\nb", "a b"},                   {"a\t\u00A0 b", "a b"},       {"gpt4 l'uomo", "gpt4 l'uomo"},
      {"Citt\u00e0", "citta"},
  };
  for (auto [testo, atteso] : casi) EXPECT_EQ(Testo::chiave(testo), atteso) << testo;
}

TEST(TestoChiave, Tokens) {
  auto ts = Testo::tokens("l'uomo e\u0301 qui");
  ASSERT_EQ(ts.size(), 4u);
  EXPECT_EQ(ts[1], (Testo::Token{2, 6, "uomo"}));
  EXPECT_EQ(ts[2].testo, "e\u0301");
  EXPECT_EQ(ts[2].fine - ts[2].inizio, 1u);
}

TEST(TestoChiave, Sequenze) {
  using S = std::unordered_set<std::string>;
  EXPECT_EQ(Testo::chiaviSequenze("Apri il file, poi salva", 3),
            (S{"apri", "apri il", "apri il file", "il", "il file", "file", "poi", "poi salva", "salva"}));
  EXPECT_EQ(Testo::chiaviSequenze("a b", 0), (S{"a", "b"}));
  EXPECT_EQ(Testo::chiaviSequenze("a\nb", 2), (S{"a", "b"}));
  EXPECT_TRUE(Testo::chiaviSequenze("...", 3).empty());
}

TEST(VoceGlossario, JsonEUguaglianza) {
  VoceGlossario v{"GitHub", {"git hub"}, "personale", "manuale", true, std::nullopt};
  EXPECT_EQ(codificaJson(v),
            R"({"termine":"GitHub","varianti":["git hub"],"categoria":"personale","fonte":"manuale","nelPrompt":true})");
  EXPECT_EQ(decodificaJson<VoceGlossario>(codificaJson(v)), v);
  EXPECT_EQ(decodificaJson<VoceGlossario>(
                R"({"termine":"GitHub","varianti":["git hub"],"categoria":"personale","fonte":"manuale","nelPrompt":true,"variantiConMaiuscola":null})"),
            v);
  EXPECT_THROW(decodificaJson<VoceGlossario>(R"({"termine":"a","varianti":[],"categoria":"c","fonte":"f"})"),
               ErroreDecodifica);
  auto w = v;
  w.variantiConMaiuscola = std::vector<std::string>{};
  EXPECT_NE(v, w);
  VoceGlossario nfd{"Perche\u0301", {}, "c", "f", false, {}};
  VoceGlossario nfc{"Perch\u00e9", {}, "c", "f", false, {}};
  EXPECT_EQ(nfd, nfc);
  EXPECT_EQ(std::hash<VoceGlossario>{}(nfd), std::hash<VoceGlossario>{}(nfc));
}

// Transform records, the built-ins and the rewriter's request and clean-up.
#include <gtest/gtest.h>

#include "Cervello/Prompt/Trasformazioni.hpp"

namespace cervello {
namespace {

TEST(Trasformazioni, PromptDiSerie) {
  for (bool inglese : {false, true}) {
    auto t = Trasformazioni::predefinite(inglese)[1];
    EXPECT_TRUE(t.promptDiSerie());
    t.istruzioni = " \n" + t.istruzioni + "\n ";
    EXPECT_TRUE(t.promptDiSerie());
    t.istruzioni.back() = 'x';
    t.istruzioni = Trasformazioni::predefinite(inglese)[1].istruzioni + ".";
    EXPECT_FALSE(t.promptDiSerie());
    t = Trasformazioni::predefinite(inglese)[1];
    t.id = "mio";
    EXPECT_FALSE(t.promptDiSerie());
  }
  EXPECT_FALSE(Trasformazioni::predefinite(false)[0].promptDiSerie());
  EXPECT_EQ(Trasformazioni::predefinite(true)[0].descrizione, "Clearer and more concise");
  EXPECT_EQ(Trasformazioni::predefinite(false)[1].scorciatoia, 2);
}

TEST(Trasformazioni, CodificaEDecodifica) {
  std::vector<Trasformazione> elenco{{"a/b", "Mia", "d", "usa src/main.cpp", std::nullopt},
                                     {"c", "Tua", "e", "f", 3}};
  auto dati = Trasformazioni::codifica(elenco);
  EXPECT_EQ(dati.find("scorciatoia"), dati.rfind("scorciatoia"));  // only the second writes it
  EXPECT_NE(dati.find("\"usa src/main.cpp\""), std::string::npos);
  EXPECT_LT(dati.find("\"descrizione\""), dati.find("\"id\""));
  EXPECT_LT(dati.find("\"istruzioni\""), dati.find("\"nome\""));
  EXPECT_EQ(Trasformazioni::decodifica(dati), elenco);
  EXPECT_EQ(Trasformazioni::decodifica(std::nullopt), std::nullopt);
  EXPECT_EQ(Trasformazioni::decodifica("[]"), std::vector<Trasformazione>{});
  EXPECT_EQ(Trasformazioni::decodifica(R"([{"id":"a","nome":"n","descrizione":"d","istruzioni":"i"},
                                          {"id":"b","nome":"n","istruzioni":"i"}])"),
            std::nullopt);
  EXPECT_EQ(Trasformazioni::decodifica("{non json"), std::nullopt);
}

TEST(Riscrittura, Richiesta) {
  EXPECT_THROW(Riscrittura::richiesta(" \n\t", "x"), Riscrittura::Errore);
  auto r = Riscrittura::richiesta("  ciao mondo \n", "");
  EXPECT_EQ(r.utente, "<istruzione>\n\n</istruzione>\n<testo>\nciao mondo\n</testo>");
  EXPECT_EQ(r.sistema, Riscrittura::sistema);
  EXPECT_FALSE(r.ragiona);
  EXPECT_FALSE(r.inCache);
  EXPECT_EQ(Riscrittura::richiesta("0123456789", "x").tokenMassimi, 405);
  EXPECT_EQ(Riscrittura::richiesta(std::string(15200, 'a'), "x").tokenMassimi, 8000);
  EXPECT_EQ(Riscrittura::richiesta(std::string(15198, 'a'), "x").tokenMassimi, 7999);
  EXPECT_EQ(Riscrittura::richiesta(std::string(20000, 'a'), "x").tokenMassimi, 8000);
}

TEST(Riscrittura, Pulizia) {
  struct Caso {
    std::string_view risposta, atteso;
  };
  const Caso casi[] = {
      {"Ecco il testo riscritto: \u00ABUna frase.\u00BB", "Una frase."},
      {"Ecco: Here is the rewritten text: testo", "testo"},
      {"\"parola\"", "parola"},
      {"\"\"", "\"\""},
      {"\u00BBrovescia\u00AB", "\u00BBrovescia\u00AB"},
      {"<testo>\nparola\n</testo>", "parola"},
  };
  for (const auto& c : casi) EXPECT_EQ(Riscrittura::pulisci(c.risposta, "ingresso"), c.atteso) << c.risposta;
  EXPECT_THROW(Riscrittura::pulisci("Ecco:", "ingresso"), Riscrittura::Errore);
  const std::string ingresso(100, 'i');
  EXPECT_EQ(Riscrittura::pulisci(std::string(1900, 'a'), ingresso).size(), 1900u);
  try {
    Riscrittura::pulisci(std::string(1901, 'a'), ingresso);
    FAIL();
  } catch (const Riscrittura::Errore& e) {
    EXPECT_EQ(e.caso, Riscrittura::Errore::Caso::uscitaSospetta);
  }
}

}  // namespace
}  // namespace cervello

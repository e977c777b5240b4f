#include "Fondamenta/Localizzazione.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "CartellaProvvisoria.hpp"
#include "Fondamenta/Errore.hpp"

using namespace fondamenta;

TEST(Localizzazione, IdentitaSenzaCatalogoETraduzioneQuandoCaricato) {
  prova_basi::CartellaProvvisoria c;
  auto& l = Localizzazione::condivisa();
  l.azzera();
  EXPECT_EQ(tr("Registrazione in corso"), "Registrazione in corso");

  std::ofstream(c / "traduzioni.json") << R"({"en": {"Registrazione in corso": "Recording", "Vuoto": ""}})";
  l.carica(c / "traduzioni.json", "en");
  EXPECT_EQ(tr("Registrazione in corso"), "Recording");
  EXPECT_EQ(tr("Vuoto"), "Vuoto");
  EXPECT_EQ(tr("Altro"), "Altro");

  std::ofstream(c / "rotto.json") << "{";
  EXPECT_THROW(l.carica(c / "rotto.json", "en"), Errore);
  EXPECT_EQ(tr("Registrazione in corso"), "Recording");

  l.carica(c / "traduzioni.json", "de");
  EXPECT_EQ(tr("Registrazione in corso"), "Registrazione in corso");
}

TEST(Localizzazione, LinguaDallAmbiente) {
  struct Caso {
    const char* language;
    const char* lang;
    const char* attesa;
  };
  const Caso casi[] = {{"", "en_US.UTF-8", "en"},
                       {"de:fr", "en_US.UTF-8", "de"},
                       {"", "C", "it"},
                       {"", "", "it"},
                       {"", "fr@euro", "fr"}};
  for (const auto& c : casi) {
    ::setenv("LANGUAGE", c.language, 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(Localizzazione::linguaDiSistema(), c.attesa) << c.language << " " << c.lang;
  }
}

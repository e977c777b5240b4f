// The Gemini, Groq and OpenAI formatters built from the keychain, and the chain
// built from the stored keys alone, over the in-memory keychain.
#include <gtest/gtest.h>

#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"

using namespace nucleo;

namespace {

struct FormattatoriChiave : ::testing::Test {
  std::shared_ptr<piattaforma::PortachiaviMemoria> pc = std::make_shared<piattaforma::PortachiaviMemoria>();
  void SetUp() override { piattaforma::installaPortachiavi(pc); }
  void TearDown() override { piattaforma::installaPortachiavi(nullptr); }
};

TEST_F(FormattatoriChiave, GeminiModelsAreTheThreeKnownNames) {
  using M = FormattatoreGemini::Modello;
  EXPECT_EQ(FormattatoreGemini::nome(M::flashLite25), "gemini-2.5-flash-lite");
  EXPECT_EQ(FormattatoreGemini::nome(M::flashLite31), "gemini-3.1-flash-lite");
  EXPECT_EQ(FormattatoreGemini::nome(M::flashLite35), "gemini-3.5-flash-lite");
  EXPECT_EQ(FormattatoreGemini::modelli, (std::array{M::flashLite25, M::flashLite31, M::flashLite35}));
  EXPECT_EQ(FormattatoreGemini::modelloDa("gemini-3.1-flash-lite"), M::flashLite31);
  for (auto t : {"gemini-3.5-flash", "Gemini-3.5-flash-lite", " gemini-2.5-flash-lite", ""})
    EXPECT_EQ(FormattatoreGemini::modelloDa(t), std::nullopt) << t;
}

TEST_F(FormattatoriChiave, DefaultsAndEngineNames) {
  EXPECT_EQ(FormattatoreGroq::modelloPredefinito(), "openai/gpt-oss-20b");
  EXPECT_EQ(FormattatoreOpenAI::modelloPredefinito(), "gpt-5-mini");
  FormattatoreGemini g(FormattatoreGemini::Modello::flashLite35, "k", nullptr, "http://x");
  EXPECT_EQ(g.motore(), "gemini-3.5-flash-lite");
  EXPECT_EQ(g.temperatura(), 0);
  FormattatoreGroq q(FormattatoreGroq::modelloPredefinito(), "k", nullptr, "http://x");
  EXPECT_EQ(q.motore(), "openai/gpt-oss-20b");
  EXPECT_EQ(q.temperatura(), 0);
  EXPECT_EQ(FormattatoreOpenAI("gpt-4.1-mini", "k", nullptr, "http://x").motore(), "gpt-4.1-mini");
  EXPECT_EQ(FormattatoreGemini::indirizzo().predefinito, "https://generativelanguage.googleapis.com");
  EXPECT_EQ(FormattatoreGroq::indirizzo().predefinito, "https://api.groq.com");
  EXPECT_EQ(FormattatoreOpenAI::indirizzo().predefinito, "https://api.openai.com");
}

TEST_F(FormattatoriChiave, WithoutAStoredKeyNothingIsBuilt) {
  for (bool interattivo : {false, true}) {
    EXPECT_EQ(FormattatoreGemini::dalPortachiavi(FormattatoreGemini::Modello::flashLite35, interattivo), nullptr);
    EXPECT_EQ(FormattatoreGroq::dalPortachiavi("openai/gpt-oss-20b", interattivo), nullptr);
  }
  pc->salva("velanto-gemini", "velanto", "g-1");
  auto g = FormattatoreGemini::dalPortachiavi(FormattatoreGemini::Modello::flashLite25, false);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->motore(), "gemini-2.5-flash-lite");
  EXPECT_EQ(FormattatoreGroq::dalPortachiavi("openai/gpt-oss-20b", true), nullptr);
}

TEST_F(FormattatoriChiave, TheKeyDrivenChainTakesGeminiThenGroq) {
  struct Caso {
    std::vector<std::string> chiavi;
    std::string formattatore, riserva;
  };
  for (const auto& c : std::vector<Caso>{
           {{}, "", ""},
           {{"velanto-gemini", "velanto-groq"}, "gemini-3.5-flash-lite", "openai/gpt-oss-20b"},
           {{"velanto-groq"}, "openai/gpt-oss-20b", ""},
           {{"velanto-gemini", "velanto-anthropic", "velanto-openai"}, "gemini-3.5-flash-lite", ""},
       }) {
    pc = std::make_shared<piattaforma::PortachiaviMemoria>();
    piattaforma::installaPortachiavi(pc);
    for (const auto& s : c.chiavi) pc->salva(s, "velanto", "chiave-" + s);
    auto k = Catena::predefinita({}, {{"firma", "Anna"}}, false);
    EXPECT_EQ(k.formattatore ? k.formattatore->motore() : "", c.formattatore);
    EXPECT_EQ(k.riserva ? k.riserva->motore() : "", c.riserva);
    EXPECT_EQ(k.tetto, Catena::tettoPredefinito);
    EXPECT_EQ(k.attesaRiserva, Catena::attesaRiservaPredefinita);
    EXPECT_EQ(k.snippet, (std::map<std::string, std::string>{{"firma", "Anna"}}));
  }
}

}  // namespace

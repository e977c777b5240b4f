// Provider keys over the in-memory keychain; a chain built from no key formats by rules.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"

using namespace nucleo;
using piattaforma::ErroreSegreto;
using S = Chiavi::Servizio;

namespace {

struct ChiaviT : ::testing::Test {
  std::shared_ptr<piattaforma::PortachiaviMemoria> pc = std::make_shared<piattaforma::PortachiaviMemoria>();
  void SetUp() override { piattaforma::installaPortachiavi(pc); }
  void TearDown() override { piattaforma::installaPortachiavi(nullptr); }
};

TEST_F(ChiaviT, ServiceNamesAreExact) {
  EXPECT_EQ(Chiavi::nome(S::gemini), "velanto-gemini");
  EXPECT_EQ(Chiavi::nome(S::groq), "velanto-groq");
  EXPECT_EQ(Chiavi::nome(S::anthropic), "velanto-anthropic");
  EXPECT_EQ(Chiavi::nome(S::openai), "velanto-openai");
  EXPECT_EQ(Chiavi::da("velanto-groq"), S::groq);
  for (auto t : {"groq", "Velanto-Groq", "VELANTO-GROQ", " velanto-groq", ""})
    EXPECT_EQ(Chiavi::da(t), std::nullopt) << t;
  EXPECT_EQ(Chiavi::account, "velanto");
}

TEST_F(ChiaviT, KeysAreTrimmedStoredOnceAndRemovedQuietly) {
  Chiavi::salva("  sk-ant-123 \n", S::anthropic);
  EXPECT_EQ(pc->leggi("velanto-anthropic", "velanto", false), "sk-ant-123");
  Chiavi::salva("\u00A0sk-ant-456\r\n", S::anthropic);
  EXPECT_EQ(pc->quanti(), 1u);
  EXPECT_EQ(Chiavi::leggi(S::anthropic, false), "sk-ant-456");
  EXPECT_EQ(Chiavi::stato(S::anthropic), Chiavi::Stato::leggibile);
  Chiavi::cancella(S::anthropic);
  Chiavi::cancella(S::anthropic);
  EXPECT_EQ(Chiavi::stato(S::anthropic), Chiavi::Stato::manca);
  EXPECT_EQ(Chiavi::leggi(S::anthropic, true), std::nullopt);
}

TEST_F(ChiaviT, UnreadableKeysReadAsNone) {
  pc->salva("velanto-groq", "velanto", "   \n");
  EXPECT_EQ(Chiavi::leggi(S::groq, false), std::nullopt);
  EXPECT_EQ(Chiavi::stato(S::groq), Chiavi::Stato::serveIlPermesso);
  pc->salva("velanto-openai", "velanto", "sk-\xff\xfe");
  EXPECT_EQ(Chiavi::leggi(S::openai, false), std::nullopt);
  pc->salva("velanto-gemini", "velanto", "g-1");
  pc->blocca("velanto-gemini", "velanto");
  EXPECT_EQ(Chiavi::leggi(S::gemini, false), std::nullopt);
  EXPECT_EQ(Chiavi::leggi(S::gemini, true), "g-1");
  EXPECT_EQ(Chiavi::stato(S::gemini), Chiavi::Stato::serveIlPermesso);
  pc->guasta(ErroreSegreto(ErroreSegreto::kNonDisponibile, "servizio dei segreti non disponibile"));
  EXPECT_EQ(Chiavi::leggi(S::gemini, false), std::nullopt);
  EXPECT_EQ(Chiavi::stato(S::gemini), Chiavi::Stato::manca);
}

TEST_F(ChiaviT, FailedWritesCarryTheMessageAndTheCode) {
  pc->guasta(ErroreSegreto(ErroreSegreto::kNonDisponibile, "servizio dei segreti non disponibile"));
  try {
    Chiavi::salva("sk-segreta", S::anthropic);
    FAIL();
  } catch (const ErrorePortachiavi& e) {
    EXPECT_EQ(e.codice(), -25291);
    EXPECT_EQ(e.descrizione(), "Archivio dei segreti del desktop: servizio dei segreti non disponibile (-25291)");
    EXPECT_EQ(e.descrizione().find("sk-segreta"), std::string::npos);
  }
  pc->guasta(ErroreSegreto(-26276, ""));
  try {
    Chiavi::cancella(S::anthropic);
    FAIL();
  } catch (const ErrorePortachiavi& e) {
    EXPECT_EQ(e.descrizione(), "Archivio dei segreti del desktop: errore sconosciuto (-26276)");
  }
}

TEST_F(ChiaviT, WithoutAKeyTheChainHasNoFormatterAndUsesTheRules) {
  fondamenta::prova::Ambiente amb;
  for (bool interattivo : {false, true})
    EXPECT_EQ(FormattatoreAnthropic::dalPortachiavi("claude-haiku-4-5", interattivo), nullptr);
  Catena c(FormattatoreAnthropic::dalPortachiavi("claude-haiku-4-5", false), nullptr, {}, {});
  auto m = fondamenta::avvia(fondamenta::principale(), [c]() -> fondamenta::Compito<cervello::EsitoCatena> {
    auto e = c.esegui("allora ci vediamo domani mattina alle nove in ufficio", {});
    co_return co_await std::move(e);
  });
  auto e = amb.completa(m);
  EXPECT_EQ(e.motore, "regole");
  EXPECT_EQ(e.ripiego, cervello::Ripiego::senzaFormattatore());
  EXPECT_EQ(e.ripiego->descrizione(), "senza formattatore");
}

}  // namespace

// The keys' presence, reading and pages over an in-memory keychain (item names
// of the keychain layer; never the user's own keyring).
#include <gtest/gtest.h>

#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"

namespace {

namespace CF = velanto::ChiaviFornitori;
using S = CF::Servizio;

// Looks up keys through a keychain installed for the whole process, since the functions under test
// take none as an argument. Each test gets a new, empty one and keeps a shared pointer to it, to
// store items or make it fail midway.
struct ChiaviFornitori : ::testing::Test {
  void SetUp() override { piattaforma::installaPortachiavi(memoria); }
  // The installation outlives the fixture object, so without this a later test could meet this
  // one's items.
  void TearDown() override { piattaforma::installaPortachiavi(nullptr); }
  std::shared_ptr<piattaforma::PortachiaviMemoria> memoria = std::make_shared<piattaforma::PortachiaviMemoria>();
};

TEST_F(ChiaviFornitori, PresenceAndReading) {
  EXPECT_FALSE(CF::chiavePresente(S::groq));
  EXPECT_EQ(CF::leggiChiave(S::groq), std::nullopt);
  // The stored newline is trimmed on reading: "gsk-123\n" comes back as "gsk-123".
  memoria->salva("velanto-groq", "velanto", "gsk-123\n");
  EXPECT_TRUE(CF::chiavePresente(S::groq));
  EXPECT_EQ(CF::leggiChiave(S::groq), "gsk-123");
  // Presence tells only that the item exists: a blank one counts as present yet reads as nullopt,
  // so callers must still check the reading.
  memoria->salva("velanto-gemini", "velanto", " \n\t");
  EXPECT_TRUE(CF::chiavePresente(S::gemini));
  EXPECT_EQ(CF::leggiChiave(S::gemini), std::nullopt);
  EXPECT_FALSE(CF::chiavePresente(S::openai));
  // Groq's item was readable until here; a failing keychain must look like a missing key, with no
  // exception reaching the caller.
  memoria->guasta(piattaforma::ErroreSegreto(piattaforma::ErroreSegreto::kNonDisponibile, "nessun servizio"));
  EXPECT_FALSE(CF::chiavePresente(S::groq));
  EXPECT_EQ(CF::leggiChiave(S::groq), std::nullopt);
}

// Plain TEST, without the fixture: names and pages are asked for with no keychain set up.
TEST(ChiaviFornitoriTesti, NamesAndPages) {
  EXPECT_EQ(CF::nomeFornitore(S::gemini), "Gemini");
  EXPECT_EQ(CF::nomeFornitore(S::groq), "Groq");
  EXPECT_EQ(CF::nomeFornitore(S::anthropic), "Claude (Anthropic)");
  EXPECT_EQ(CF::nomeFornitore(S::openai), "ChatGPT (OpenAI)");
  EXPECT_EQ(CF::paginaChiavi(S::gemini), "https://aistudio.google.com/apikey");
  EXPECT_EQ(CF::paginaChiavi(S::groq), "https://console.groq.com/keys");
  EXPECT_EQ(CF::paginaChiavi(S::anthropic), "https://console.anthropic.com/settings/keys");
  EXPECT_EQ(CF::paginaChiavi(S::openai), "https://platform.openai.com/api-keys");
}

}  // namespace

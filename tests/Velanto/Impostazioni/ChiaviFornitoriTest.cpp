// The keys' presence, reading and pages over an in-memory keychain (item names
// of the keychain layer; never the user's own keyring).
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Piattaforma/Portachiavi/PortachiaviMemoria.hpp"
#include "Velanto/Impostazioni/ChiaviFornitori.hpp"

namespace {

namespace CF = velanto::ChiaviFornitori;
using S = CF::Servizio;

// GoogleTest builds a new fixture object for each test, so stored items and a failure set with
// guasta do not carry over to the next one. The keychain has to be installed before the first call
// into the functions under test, since they take no keychain argument; TearDown then puts nullptr
// in its place.
struct ChiaviFornitori : ::testing::Test {
  void SetUp() override { piattaforma::installaPortachiavi(memoria); }
  void TearDown() override { piattaforma::installaPortachiavi(nullptr); }
  std::shared_ptr<piattaforma::PortachiaviMemoria> memoria = std::make_shared<piattaforma::PortachiaviMemoria>();
};

TEST_F(ChiaviFornitori, PresenceAndReading) {
  EXPECT_FALSE(CF::chiavePresente(S::groq));
  EXPECT_EQ(CF::leggiChiave(S::groq), std::nullopt);
  // The item is saved with its line end and read without it: "gsk-123\n" comes back as "gsk-123".
  memoria->salva("velanto-groq", "velanto", "gsk-123\n");
  EXPECT_TRUE(CF::chiavePresente(S::groq));
  EXPECT_EQ(CF::leggiChiave(S::groq), "gsk-123");
  // Presence asks only whether the item exists, while reading trims it and gives nothing when no
  // text is left. A caller that saw chiavePresente return true must still handle nullopt from
  // leggiChiave.
  memoria->salva("velanto-gemini", "velanto", " \n\t");
  EXPECT_TRUE(CF::chiavePresente(S::gemini));
  EXPECT_EQ(CF::leggiChiave(S::gemini), std::nullopt);
  EXPECT_FALSE(CF::chiavePresente(S::openai));
  // The groq item is still saved at this point, so the two checks below show that a keychain error
  // is answered like a missing key and does not reach the caller as an exception.
  memoria->guasta(piattaforma::ErroreSegreto(piattaforma::ErroreSegreto::kNonDisponibile, "nessun servizio"));
  EXPECT_FALSE(CF::chiavePresente(S::groq));
  EXPECT_EQ(CF::leggiChiave(S::groq), std::nullopt);
}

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

namespace {

// A provider that answers after a set time on the virtual clock and records what it got.
struct FornitoreLento : cervello::Formattatore {
  fondamenta::Durata attesa;
  std::vector<cervello::RichiestaFormattazione> ricevute;
  explicit FornitoreLento(fondamenta::Durata d) : attesa(d) {}
  std::string motore() const override { return "lento"; }
  fondamenta::Compito<std::string> formatta(cervello::RichiestaFormattazione r) override {
    // Recorded before the wait, so a request that later runs out of time is still counted: the
    // 10001 ms case also expects exactly one.
    ricevute.push_back(r);
    co_await fondamenta::dormi(attesa);
    co_return "Testo formattato.";
  }
};

TEST(MisuraProva, ReportsTheElapsedTimeOnlyAndTimesOutAtTenSeconds) {
  using namespace std::chrono_literals;
  fondamenta::prova::Ambiente amb;
  // The last two rows stand one millisecond either side of the ten-second limit: 9999 ms is
  // reported, 10001 ms gives no duration and an error. The first row, 842600 µs, has a fraction of
  // a millisecond and must come back unrounded.
  for (auto [attesa, durata, errore] :
       std::initializer_list<std::tuple<fondamenta::Durata, std::optional<fondamenta::Durata>, std::string>>{
           {842600us, 842600us, ""}, {9999ms, 9999ms, ""}, {10001ms, std::nullopt, "tempo scaduto"}}) {
    auto f = std::make_shared<FornitoreLento>(attesa);
    auto e = amb.completa(fondamenta::avvia(fondamenta::principale(), [f] { return CF::misura(f); }));
    EXPECT_EQ(e.durata, durata);
    // Searching for an empty string matches at position 0, so for the successful rows this line
    // passes with any error text; the next check is the one that requires theirs to be empty.
    EXPECT_NE(e.errore.find(errore), std::string::npos) << e.errore;
    EXPECT_EQ(e.errore.empty(), durata.has_value());
    ASSERT_EQ(f->ricevute.size(), 1u);
    EXPECT_EQ(f->ricevute[0].grezzo, "questa è una prova di velanto");
    EXPECT_EQ(f->ricevute[0].contesto, cervello::ContestoDettatura{});
    EXPECT_TRUE(f->ricevute[0].glossario.empty());
  }
}

}  // namespace

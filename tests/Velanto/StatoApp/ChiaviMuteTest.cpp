// The provider keys when the desktop's keyring does not answer at start-up: the
// dictation goes to the rules and the pill says why, once; the keys are read
// again when the keychain's spell of silence is over, and the chain then has the
// provider whose key the keyring held all along.
#include "BancoStato.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace prova_stato {
namespace {

using piattaforma::ErroreSegreto;

const std::string kAvvisoMuto =
    "Formattata con le sole regole: il portachiavi del desktop non ha dato la chiave dell'AI";

struct ChiaviMute : BancoStato {
  // The formatters' network session, kept for the whole run, is made here off
  // the virtual loop: made under it, its transfer loop would hold the loop. No
  // request goes out: the test ends when the chain has the provider.
  static void SetUpTestSuite() { nucleo::Rete::sessione(); }
  ChiaviMute() {
    chiavi->salva("velanto-groq", "velanto", "gsk-nel-portachiavi");
    motore->testo = "allora domani mandiamo il rapporto";
  }
  void silenzio() { chiavi->guasta(ErroreSegreto(ErroreSegreto::kNonRisponde, "il portachiavi non risponde")); }
};

TEST_F(ChiaviMute, ASilentKeyringIsSaidOnThePillOnceAndItsKeysAreReadAgainWhenItAnswers) {
  silenzio();
  auto& s = avvia();
  EXPECT_TRUE(s.formattatori().empty());
  detta();
  ASSERT_FALSE(s.ultime().empty());
  EXPECT_EQ(s.ultime().front().motoreFormattazione, "regole");
  detta();
  EXPECT_EQ(conta(avvisi(), kAvvisoMuto), 1) << "detto una volta per lettura";

  // Still silent at the end of the spell: asked again, and said again once.
  amb.avanza(velanto::StatoApp::kRiletturaChiavi);
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(s.formattatori().empty());
  detta();
  EXPECT_EQ(conta(avvisi(), kAvvisoMuto), 2);

  // The keyring answers: the next reading finds the key and the chain has Groq.
  chiavi->guasta(std::nullopt);
  amb.avanza(velanto::StatoApp::kRiletturaChiavi);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(s.formattatori(), (std::vector<std::string>{"Groq"}));
  EXPECT_FALSE(s.chiaviInLettura());
}

}  // namespace
}  // namespace prova_stato

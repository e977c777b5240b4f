// The provider keys from a slow desktop keyring at start-up: the formatter's key
// is read first, ahead of the other providers' keys and of the key rows' checks
// already waiting on the keychain's queue, and the chain formats with it while
// the others are read; a dictation that goes to the rules meanwhile says why.
#include "BancoStato.hpp"
#include "Nucleo/LLM/FormattatoreGemini.hpp"
#include "Nucleo/LLM/FormattatoriChat.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Velanto/Impostazioni/VistaChiave.hpp"

namespace prova_stato {
namespace {

// The keychain's calls as the keyring gets them, each with the formatters the
// chain had then; `primaDi` runs inside the call to the service named, before it
// answers, as the rest of the app runs while the keychain's thread waits.
struct PortachiaviLento : piattaforma::PortachiaviMemoria {
  std::optional<std::string> leggi(const std::string& s, const std::string& a, bool i) override {
    nota("leggi " + s);
    if (auto f = std::exchange(primaDi[s], nullptr)) f();
    return PortachiaviMemoria::leggi(s, a, i);
  }
  bool esiste(const std::string& s, const std::string& a) override {
    nota("esiste " + s);
    return PortachiaviMemoria::esiste(s, a);
  }
  void nota(std::string chiamata) {
    std::string nomi;
    if (stato)
      for (const auto& n : stato->formattatori()) nomi += (nomi.empty() ? "" : ", ") + n;
    chiamate.push_back(chiamata + " [" + nomi + "]");
  }
  std::vector<std::string> chiamate;
  std::map<std::string, std::function<void()>> primaDi;
  velanto::StatoApp* stato = nullptr;
};

struct ChiaviLente : BancoStato {
  // The formatters' network session, kept for the whole run, is made here off
  // the virtual loop: made under it, its transfer loop would hold the loop. No
  // request goes out.
  static void SetUpTestSuite() { nucleo::Rete::sessione(); }
  std::shared_ptr<PortachiaviLento> lento = std::make_shared<PortachiaviLento>();
  ChiaviLente() {
    piattaforma::installaPortachiavi(lento);
    lento->salva("velanto-gemini", "velanto", "AIza-nel-portachiavi");
    lento->salva("velanto-groq", "velanto", "gsk-nel-portachiavi");
    difetti.imposta(fondamenta::Chiave<std::string>{"fornitorePrincipale", ""}, std::string("velanto-groq"));
    motore->testo = "allora domani mandiamo il rapporto";
  }
  ~ChiaviLente() override { lento->stato = nullptr; }
  // Starts the app state; `intanto` runs once its start is under way.
  velanto::StatoApp& avviaSeguito(const std::function<void()>& intanto = {}) {
    stato = velanto::StatoApp::crea(componenti(), difetti, {dati}, desktop());
    lento->stato = stato.get();
    if (intanto) intanto();
    amb.eseguiFinoAQuiete();
    return *stato;
  }
};

// At a first start the first-launch window's key rows ask whether each key is
// there while the app state starts: their checks wait on the keychain's queue
// when the keys are read. The formatter's key (Groq, chosen in the settings) goes
// ahead of them, and the chain has it when the other keys are read.
TEST_F(ChiaviLente, TheFormattersKeyIsReadFirstAndTheChainHasItWhileTheOthersAreRead) {
  std::vector<std::unique_ptr<velanto::VistaChiave>> righe;
  auto& s = avviaSeguito([&] {
    for (auto servizio : nucleo::Chiavi::tutti) {
      righe.push_back(std::make_unique<velanto::VistaChiave>(servizio, velanto::VistaChiave::Collaboratori{}));
      righe.back()->appari();
    }
  });
  EXPECT_EQ(lento->chiamate, (std::vector<std::string>{
                                 "leggi velanto-groq []",
                                 "esiste velanto-gemini []",
                                 "esiste velanto-groq []",
                                 "esiste velanto-anthropic []",
                                 "esiste velanto-openai []",
                                 "leggi velanto-gemini [Groq]",
                                 "leggi velanto-anthropic [Groq]",
                                 "leggi velanto-openai [Groq]",
                             }));
  EXPECT_EQ(s.formattatori(), (std::vector<std::string>{"Groq", "Gemini"}));
  EXPECT_FALSE(s.chiaviInLettura());
  EXPECT_EQ(righe[1]->testoPresenza(), "Nel portachiavi del desktop");
}

// Dictations made while the keyring has not yet given the formatter's key go to
// the rules, and the pill says why, once for the reading.
TEST_F(ChiaviLente, ADictationByTheRulesWhileTheKeyIsStillBeingReadSaysSoOnThePill) {
  const std::string avviso =
      "Formattata con le sole regole: leggo ancora la chiave dell'AI dal portachiavi del desktop";
  lento->primaDi["velanto-groq"] = [&] {
    detta();
    detta();
  };
  auto& s = avviaSeguito();
  ASSERT_EQ(s.ultime().size(), 2u);
  EXPECT_EQ(s.ultime().front().motoreFormattazione, "regole");
  EXPECT_EQ(conta(avvisi(), avviso), 1) << ::testing::PrintToString(avvisi());
  EXPECT_EQ(s.formattatori(), (std::vector<std::string>{"Groq", "Gemini"}));
}

// A dictation begun while the formatter's key was still being read, whose key
// came while the key was held: it is formatted with that key, so when that
// formatter then fails and the rules write it, no key was missing and the pill
// does not say one was being read.
TEST_F(ChiaviLente, ADictationWhoseKeyCameWhileItWasHeldIsNotToldTheKeyWasBeingRead) {
  const std::string avviso =
      "Formattata con le sole regole: leggo ancora la chiave dell'AI dal portachiavi del desktop";
  // Plain HTTP to a remote host, for both formatters: the session refuses each
  // request before it goes out, so they fail on this loop, at once.
  difetti.imposta(nucleo::FormattatoreGroq::indirizzo(), std::string("http://esempio.invalid"));
  difetti.imposta(nucleo::FormattatoreGemini::indirizzo(), std::string("http://esempio.invalid"));
  lento->primaDi["velanto-groq"] = [&] { premi(); };
  auto& s = avviaSeguito();
  ASSERT_EQ(s.formattatori(), (std::vector<std::string>{"Groq", "Gemini"}));
  amb.avanza(1s);
  rilascia();
  amb.avanza(10s);
  ASSERT_EQ(s.ultime().size(), 1u) << "la dettatura non è finita";
  EXPECT_EQ(s.ultime().front().motoreFormattazione, "regole");
  EXPECT_EQ(conta(avvisi(), avviso), 0) << ::testing::PrintToString(avvisi());
}

}  // namespace
}  // namespace prova_stato

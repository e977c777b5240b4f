// A corrected line of a meeting is translated again by the live translator the
// services are wired to, only while the meeting's translation is on; over a real
// archive on the virtual-time loop and a language model that echoes what it got.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/Traduzione.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Nucleo/Riunioni/TraduttoreRiunione.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/RiunioniDalVivo/ProvaDalVivo.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::Riunione;
using nucleo::RiunioniApp;

namespace {

// Answers each sentence it is sent with "EN " and the sentence's text.
struct InterpreteRitraduci : cervello::ClienteLLM {
  // The sentences in the order they arrived, so a test can tell exactly what was sent to be
  // translated.
  std::vector<std::string> mandati;
  std::string motore() const override { return "finto"; }
  Compito<std::string> completa(cervello::RichiestaLLM r) override {
    // The answer comes a virtual second later, so a translation is not there yet when the request
    // starts; tests have to wait for the translator's jobs.
    co_await dormi(1s);
    nlohmann::json t = nlohmann::json::array();
    std::istringstream righe(r.utente);
    for (std::string riga; std::getline(righe, riga);) {
      // The request holds one JSON object to a line. Parsing without exceptions gives a discarded
      // value for any other line, which is not an object and is skipped.
      auto j = nlohmann::json::parse(riga, nullptr, false);
      if (!j.is_object() || !j.contains("text")) continue;
      mandati.push_back(j["text"].get<std::string>());
      // The number arrives as a string and goes back as an integer.
      t.push_back({{"n", std::stoi(j["n"].get<std::string>())}, {"lang", "it"}, {"en", "EN " + mandati.back()}});
    }
    co_return nlohmann::json{{"t", t}}.dump();
  }
};

struct Ritraduci : ::testing::Test {
  prova::Ambiente env;
  prova_basi::CartellaProvvisoria cartella;
  std::shared_ptr<nucleo::ArchivioRiunioni> archivio = nucleo::ArchivioRiunioni::apri(*cartella / "riunioni");
  std::shared_ptr<InterpreteRitraduci> interprete = std::make_shared<InterpreteRitraduci>();
  std::shared_ptr<RiunioniApp> app;
  // Lives only in memory until correggi stores it, so a test sets its translation before that
  // call.
  Riunione r = prova_dal_vivo::riunione(3);

  void SetUp() override {
    RiunioniApp::Servizi s;
    s.archivio = archivio;
    s.regolazioni = [] { return RiunioniApp::Regolazioni{}; };
    s.clienteAI = [this]() -> std::shared_ptr<cervello::ClienteLLM> { return interprete; };
    // Fills in the services' translator, so it has to run before they are moved into the
    // controller.
    RiunioniApp::collegaTraduttore(s);
    app = RiunioniApp::crea(std::move(s));
    r.stato = Riunione::Stato::pronta;
    for (auto& x : r.segmenti) {
      x.lingua = "it";
      // The lines start out translated just as the interpreter would do it, so a sentence in
      // mandati can only come from the correction.
      x.traduzioni = std::map<std::string, std::string>{{"en", "EN " + x.testo}};
    }
  }
  template <class F>
  void esegui(F f) {
    env.completa(avvia(env.principale(), std::move(f)), 1h);
  }
  Riunione leggi() {
    std::optional<Riunione> x;
    // Writes through a reference to x, which is fine because esegui returns only after the task
    // has ended. The meeting must be in the archive.
    esegui([&]() -> Compito<void> { x = co_await archivio->riunione(r.id); });
    return *x;
  }
  // Corrects the second line and lets the translator's jobs end.
  void correggi() {
    // A line is named by the positions of its segments; this one has a single segment, at position
    // 1.
    const std::vector<int> seconda{1};
    const std::string corretta = "Frase corretta a mano.";
    esegui([&]() -> Compito<void> {
      co_await archivio->crea(r);
      co_await app->correggiRiga(r.id, seconda, corretta);
      // The correction does not promise a finished translation; waiting here lets the
      // interpreter's delayed answer reach the archive before the test reads it.
      co_await app->traduttore()->attendiLavori();
    });
  }
};

}  // namespace

TEST_F(Ritraduci, ACorrectedLineIsTranslatedAgainWhileTranslationIsOn) {
  r.traduzione = cervello::ImpostazioniTraduzione{{"en"}, "it", true};
  correggi();
  EXPECT_EQ(interprete->mandati, std::vector<std::string>{"Frase corretta a mano."})
      << "only the corrected sentence goes to the interpreter";
  const auto letta = leggi();
  ASSERT_EQ(letta.segmenti.size(), 3u);
  EXPECT_EQ(letta.segmenti[1].traduzioneIn("en"), "EN Frase corretta a mano.");
  // Still the text given in SetUp: the neighbours of the corrected line are left alone.
  EXPECT_EQ(letta.segmenti[0].traduzioneIn("en"), "EN Frase numero 0.");
}

TEST_F(Ritraduci, WithTranslationOffOrNeverOnTheCorrectionStaysUntranslated) {
  for (bool maiAccesa : {false, true}) {
    // Each round stores a meeting in the same archive, so it needs an id of its own. The first
    // round has settings that are switched off, the second has none.
    r.id = Uuid::casuale();
    r.traduzione = maiAccesa ? std::nullopt : std::optional(cervello::ImpostazioniTraduzione{{"en"}, "it", false});
    correggi();
    EXPECT_TRUE(interprete->mandati.empty()) << maiAccesa;
    EXPECT_EQ(leggi().segmenti[1].testo, "Frase corretta a mano.") << maiAccesa;
    // The old English text is gone: it belonged to the sentence before the correction and would no
    // longer match it.
    EXPECT_EQ(leggi().segmenti[1].traduzioneIn("en"), std::nullopt) << maiAccesa;
  }
}

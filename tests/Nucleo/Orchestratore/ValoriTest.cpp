// The values that cross the orchestrator's protocols and the history fields.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Orchestratore/EsitoIncolla.hpp"
#include "Nucleo/Orchestratore/PreparazioneVoce.hpp"
#include "Nucleo/Orchestratore/SorgenteTasto.hpp"
#include "Nucleo/Orchestratore/StatoPillola.hpp"
#include "Nucleo/Prompt/DestinazionePrompt.hpp"
#include "Nucleo/Prompt/ScriviPrompt.hpp"
#include "Nucleo/Storico/CategoriaApp.hpp"
#include "Nucleo/Storico/PerStorico.hpp"
#include "Nucleo/Storico/TempiDettatura.hpp"
#include "Nucleo/Tasto/SceltaTasto.hpp"
#include "sostituti/Nucleo/ContestoProva.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using M = cervello::ModoDettatura;

TEST(Valori, EqualityOfKeyEventsPillStatesAndProgress) {
  // Both events are of the same kind, so only the mode they carry can make them differ.
  EXPECT_NE(EventoTasto::modo(M::prompt), EventoTasto::modo(M::normale));
  EXPECT_EQ(EventoTasto::giu(), EventoTasto::giu());
  EXPECT_NE(EventoTasto::giu(), EventoTasto::su());
  // The text is the same and only the duration differs: a pill that compared text alone would take
  // the second state for the first.
  EXPECT_NE(StatoPillola(StatoPillola::Recupero{"a", 8s}), StatoPillola(StatoPillola::Recupero{"a", 7s}));
  // The same text under two kinds is two states, so equality looks at the kind before the content.
  EXPECT_NE(StatoPillola(StatoPillola::Avviso{"a"}), StatoPillola(StatoPillola::Errore{"a"}));
  EXPECT_EQ(StatoPillola(StatoPillola::Ascolto{true, M::prompt}), StatoPillola(StatoPillola::Ascolto{true, M::prompt}));
  // Progress that is not known is not progress of zero: an empty optional never equals one that
  // holds 0.0.
  EXPECT_NE((AvanzamentoVoce{"scarico", std::nullopt}), (AvanzamentoVoce{"scarico", 0.0}));
}

TEST(Valori, PasteOutcomesUseTheirPersistedRawValues) {
  // The strings are written out and not derived from the enumerators, so renaming a value in the
  // code cannot quietly change what stored entries mean.
  EXPECT_EQ(nlohmann::json("soloCopiato").get<EsitoIncolla>(), EsitoIncolla::soloCopiato);
  EXPECT_EQ(nlohmann::json(EsitoIncolla::nonIncollato), nlohmann::json("nonIncollato"));
  // An unknown word has two results: reading it from JSON throws the project's own error, while
  // the plain lookup below returns an empty optional and leaves the choice to the caller.
  EXPECT_THROW(nlohmann::json("copiato").get<EsitoIncolla>(), fondamenta::Errore);
  EXPECT_EQ(esitoIncollaDa("copiato"), std::nullopt);
}

TEST(Valori, TheFnKeyIsNeverTranslated) {
  // The descriptions name other keys than the enumerators do: `fn` reads as the right Ctrl and
  // `comandoDestro` as Alt Gr. The enumerator's name is therefore no guide to the text shown.
  EXPECT_EQ(descrizione(SceltaTasto::fn), "Ctrl destro da solo");
  EXPECT_EQ(descrizione(SceltaTasto::comandoDestro), "Alt Gr da solo");
  EXPECT_EQ(sceltaTastoDa("controlloOpzione"), SceltaTasto::controlloOpzione);
}

// Overrides `cattura` alone, so calling `fotografa` on it runs the implementation inherited from
// the base, which is what the next test checks.
struct SoloCattura : CatturaContesto {
  fondamenta::Compito<cervello::ContestoDettatura> cattura() override {
    cervello::ContestoDettatura c;
    c.bundleID = "org.gnome.gedit";
    c.titoloFinestra = "Bozza";
    c.testoPrima = "Caro Marco,";
    c.modo = M::prompt;
    co_return c;
  }
};

// What the orchestrator reads of a snapshot: the whole captured context, and no
// process to return to.
TEST(Valori, TheDefaultSnapshotWrapsTheCapturedContext) {
  fondamenta::prova::Ambiente amb;
  auto cattura = std::make_shared<SoloCattura>();
  // The lambda holds its own shared pointer, so the capturer outlives the task whatever happens to
  // the local one. `completa` drives the environment until the task has ended and hands back its
  // result.
  auto foto = amb.completa(fondamenta::avvia(fondamenta::principale(), [cattura]() { return cattura->fotografa(); }));
  cervello::ContestoDettatura atteso;
  atteso.bundleID = "org.gnome.gedit";
  atteso.titoloFinestra = "Bozza";
  atteso.testoPrima = "Caro Marco,";
  atteso.modo = M::prompt;
  // Whole contexts are compared, so a compared field left unset in both must also come through
  // with its default.
  EXPECT_EQ(foto.dettatura, atteso);
  EXPECT_EQ(foto.pid, std::nullopt);
}

TEST(Valori, TimingsRoundTripWithAllTenKeys) {
  // Ten different numbers, so a field read back from another field's key shows up as a wrong value
  // instead of passing by coincidence.
  TempiDettatura t{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  nlohmann::json j = t;
  EXPECT_EQ(j.size(), 10u);
  EXPECT_EQ(j.get<TempiDettatura>(), t);
  // A missing key is an error, not a zero: with `totale` gone, nine keys remain and reading
  // throws.
  j.erase("totale");
  EXPECT_THROW(j.get<TempiDettatura>(), nlohmann::json::exception);
  EXPECT_EQ(TempiDettatura{}, (TempiDettatura{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// One call of `PerStorico::campi` with its expected result; the engine passed in is "mlx" in every
// row.
struct CasoCampi {
  std::vector<std::string> note;
  bool alRilascio;
  std::vector<std::string> ripieghi;
  PerStorico::Campi atteso;
};

TEST(Valori, HistoryFieldsSeparateFallbackNotesFromOthers) {
  using V = std::vector<std::string>;
  const std::string riserva = "riserva apple-it al posto di mlx: tetto";
  // In the third row the first note starts with "riserva " and its next word, "apple-it", replaces
  // "mlx" as the engine. That note gets the prefix "trascrizione: " and goes ahead of the
  // "formattazione: x" passed in, while "silenzio tagliato" lands among the other notes. A release
  // paste adds a note of its own there, as the second row shows. The match is case-sensitive:
  // "Riserva apple-it" stays an ordinary note and the engine stays "mlx".
  const std::vector<CasoCampi> casi{
      {{}, false, {}, {"mlx", {}, {}}},
      {{}, true, {}, {"mlx", {}, V{"incolla al rilascio della dettatura seguente"}}},
      {{riserva, "silenzio tagliato"},
       false,
       V{"formattazione: x"},
       {"apple-it", V{"trascrizione: " + riserva, "formattazione: x"}, V{"silenzio tagliato"}}},
      // Only the first fallback note names the engine, even when it names none.
      {{"riserva   ", riserva}, false, {}, {"mlx", V{"trascrizione: riserva   ", "trascrizione: " + riserva}, {}}},
      {{"Riserva apple-it"}, false, {}, {"mlx", {}, V{"Riserva apple-it"}}},
  };
  for (const auto& c : casi) EXPECT_EQ(PerStorico::campi("mlx", c.note, c.alRilascio, c.ripieghi), c.atteso);
}

struct CasoDestinazione {
  std::optional<std::string> app;
  std::optional<std::string> titolo;
  DestinazionePrompt atteso;
};

TEST(Valori, PromptDestinationsFromTheReceivingApplication) {
  using T = DestinazionePrompt::Tipo;
  // The application decides first, and the title counts only for browsers: Mail with "Claude" in
  // its title stays universal, and the Claude application stays Claude under a "ChatGPT" title.
  // When a browser title names both, Claude wins. Executable names match in any case, as CMD.EXE
  // does, but bundle identifiers must match exactly. The flag is true for the terminals and false
  // for the code editors, though both are agents. An empty name, or a bare ".exe", counts as no
  // application.
  const std::vector<CasoDestinazione> casi{
      {std::nullopt, std::nullopt, {T::universale, false}},
      {"", std::nullopt, {T::universale, false}},
      {".exe", std::nullopt, {T::universale, false}},
      {"com.apple.Terminal", std::nullopt, {T::agente, true}},
      {"com.apple.terminal", std::nullopt, {T::universale, false}},
      {"WindowsTerminal.exe", std::nullopt, {T::agente, true}},
      {"CMD.EXE", std::nullopt, {T::agente, true}},
      {"Code.exe", std::nullopt, {T::agente, false}},
      {"com.jetbrains.rider", std::nullopt, {T::agente, false}},
      {"COM.JETBRAINS.RIDER", std::nullopt, {T::universale, false}},
      {"com.anthropic.claudefordesktop", "ChatGPT", {T::claude, false}},
      {"com.google.Chrome", "Nuova chat - ChatGPT", {T::chatgpt, false}},
      {"com.google.Chrome", "Claude e ChatGPT", {T::claude, false}},
      {"firefox", "Google AI Studio", {T::gemini, false}},
      {"com.google.Chrome", std::nullopt, {T::universale, false}},
      {"com.apple.mail", "Claude", {T::universale, false}},
  };
  for (const auto& c : casi) EXPECT_EQ(DestinazionePrompt::perApp(c.app, c.titolo), c.atteso) << c.app.value_or("-");
  EXPECT_TRUE(DestinazionePrompt::appDiCodice("Sublime_Text.exe"));
  EXPECT_TRUE(DestinazionePrompt::appDiCodice("com.apple.dt.Xcode"));
  EXPECT_FALSE(DestinazionePrompt::appDiCodice("com.google.Chrome"));
}

TEST(Valori, ThePromptLanguageComesFromFunctionWords) {
  using L = cervello::LinguaDettatura;
  // The second argument is the answer when the words do not decide: "ok" gives no evidence, so
  // Italian is kept. The next two calls pass the opposite language, so a function that merely
  // returned it would fail.
  EXPECT_EQ(ScritturaPrompt::rilevaLingua("ok", L::it), L::it);
  EXPECT_EQ(ScritturaPrompt::rilevaLingua("the cat is on the mat", L::it), L::en);
  EXPECT_EQ(ScritturaPrompt::rilevaLingua("Perché il gatto è già sulla sedia", L::en), L::it);
  // Three Italian and three English words make 50 % each, so the fallback, English, is returned.
  EXPECT_EQ(ScritturaPrompt::rilevaLingua("il la di the of and", L::en), L::en);  // neither reaches 60 %
  // The English words come after 2000 other characters and do not sway the result, which stays the
  // Italian fallback.
  EXPECT_EQ(ScritturaPrompt::rilevaLingua(std::string(2000, 'x') + " the of and", L::it), L::it);
}

struct CasoCategoria {
  std::optional<std::string> app;
  std::optional<std::string> titolo;
  CategoriaApp attesa;
};

TEST(Valori, TheTargetApplicationsCategory) {
  // Without an application the title is ignored, so "Gmail" alone gives `altro`. The same holds
  // for an application that is known but is no browser, such as the text editor. In a browser the
  // title decides, and without one the result is `altro`.
  const std::vector<CasoCategoria> casi{
      {std::nullopt, "Gmail", CategoriaApp::altro},
      {"", std::nullopt, CategoriaApp::altro},
      {"cursor", std::nullopt, CategoriaApp::prompt},
      {"slack", std::nullopt, CategoriaApp::lavoro},  // in both chat sets: work first
      {"telegram", std::nullopt, CategoriaApp::messaggi},
      {"olk", std::nullopt, CategoriaApp::email},
      {"notepad", std::nullopt, CategoriaApp::documenti},
      {"org.gnome.TextEditor", "Gmail", CategoriaApp::altro},
      {"firefox", "Posta in arrivo - Gmail", CategoriaApp::email},
      {"firefox", "Posta in arrivo - mario@esempio.it - Libero Mail", CategoriaApp::email},  // the mail-window test
      {"chrome", "Nuova chat - ChatGPT", CategoriaApp::prompt},
      {"brave", "WhatsApp Web", CategoriaApp::messaggi},
      {"msedge", "Canale generale | Slack", CategoriaApp::lavoro},
      {"chrome", "Verbale - Google Docs", CategoriaApp::documenti},
      {"chrome", std::nullopt, CategoriaApp::altro},
  };
  // Several rows share a browser, so the title is printed along with the application to tell which
  // one failed.
  for (const auto& c : casi)
    EXPECT_EQ(classifica(c.app, c.titolo), c.attesa) << c.app.value_or("-") << " " << c.titolo.value_or("-");
}

}  // namespace
}  // namespace nucleo

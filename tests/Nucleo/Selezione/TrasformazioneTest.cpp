// A transform on the selection: one run at a time, its messages and what is pasted.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Prompt/Riscrittore.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "sostituti/Nucleo/InseritoreProva.hpp"
#include "sostituti/Nucleo/PillolaProva.hpp"
#include "sostituti/Nucleo/RiscrittoreProva.hpp"
#include "sostituti/Nucleo/ScriviPromptProva.hpp"

namespace nucleo::prova {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using SP = StatoPillola;

struct Trasforma : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  std::shared_ptr<PillolaProva> pillola = std::make_shared<PillolaProva>();
  std::shared_ptr<InseritoreProva> inseritore = std::make_shared<InseritoreProva>();
  std::shared_ptr<RiscrittoreProva> riscrittore = std::make_shared<RiscrittoreProva>();
  std::shared_ptr<ScriviPromptProva> scrittore = std::make_shared<ScriviPromptProva>();
  std::shared_ptr<EseguiTrasformazione> esegui = std::make_shared<EseguiTrasformazione>(
      pillola, inseritore, [](const Trasformazione& t) { return t.nome == "Prompt Engineer"; });
  std::optional<std::string> selezionato = "un testo da sistemare";
  std::vector<std::string> ordine;

  Trasformazione polish{.nome = "Polish", .istruzioni = "Rendilo chiaro", .scorciatoia = 1};
  Trasformazione prompt{.nome = "Prompt Engineer", .istruzioni = "Scrivi un prompt", .scorciatoia = 2};

  void avvia(const Trasformazione& t, bool conRiscrittore = true, bool conScrittore = true) {
    amb.principale().accoda([=, this] {
      esegui->esegui(
          t, conRiscrittore ? riscrittore : nullptr, conScrittore ? scrittore : nullptr, {},
          cervello::LinguaDettatura::it,
          [this]() -> Compito<std::optional<std::string>> {
            ordine.push_back("selezione");
            co_return selezionato;
          },
          [this]() -> Compito<cervello::ContestoDettatura> {
            ordine.push_back("contesto");
            cervello::ContestoDettatura c;
            c.bundleID = "com.openai.chat";
            c.titoloFinestra = "ChatGPT";
            c.testoPrima = "non deve passare";
            co_return c;
          });
    });
  }
  std::optional<SP> ultimo() const { return pillola->attuale(); }
};

TEST_F(Trasforma, TheRewriterReplacesTheSelectionAndThePillRestsAtOnce) {
  avvia(polish);
  amb.avanza(500ms);
  EXPECT_EQ(ultimo(), SP(SP::Elabora{}));
  amb.avanza(600ms);
  ASSERT_EQ(riscrittore->richieste.size(), 1u);
  EXPECT_EQ(riscrittore->richieste[0].first, "un testo da sistemare");
  EXPECT_EQ(riscrittore->richieste[0].second, "Rendilo chiaro");
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->incollati[0], (cervello::DaIncollare{"RISCRITTO: un testo da sistemare", std::nullopt, false}));
  EXPECT_EQ(ultimo(), std::nullopt);
  EXPECT_FALSE(esegui->inCorso());
  EXPECT_EQ(ordine, std::vector<std::string>{"selezione"});
}

TEST_F(Trasforma, ASecondRequestWhileOneRunsIsDroppedSilently) {
  avvia(polish);
  amb.avanza(100ms);
  avvia(polish);
  amb.avanza(3s);
  EXPECT_EQ(riscrittore->richieste.size(), 1u);
  EXPECT_EQ(pillola->stati.size(), 2u);  // elabora, then rest
  avvia(polish);                         // idle again: accepted
  amb.avanza(3s);
  EXPECT_EQ(riscrittore->richieste.size(), 2u);
}

TEST_F(Trasforma, WithoutAnyWriterTheErrorShowsAndNothingIsRead) {
  avvia(polish, false, false);
  amb.avanza(10ms);
  EXPECT_EQ(ultimo(), SP(SP::Errore{"Serve una chiave AI (Impostazioni › Formattazione)"}));
  EXPECT_TRUE(ordine.empty());
}

TEST_F(Trasforma, NothingSelectedIsANoticeThatRestsAfterThreeSeconds) {
  for (std::optional<std::string> s : {std::optional<std::string>(), std::optional<std::string>(" \n ")}) {
    selezionato = s;
    pillola->stati.clear();
    avvia(polish);
    amb.avanza(2999ms);
    EXPECT_EQ(ultimo(), SP(SP::Avviso{"Seleziona prima un testo"}));
    amb.avanza(1ms);
    EXPECT_EQ(ultimo(), std::nullopt);
  }
  EXPECT_TRUE(riscrittore->richieste.empty());
}

TEST_F(Trasforma, TwentyThousandCharactersAreTransformedAndOneMoreIsTooLong) {
  selezionato = std::string(20000, 'x');
  avvia(polish);
  amb.avanza(2s);
  EXPECT_EQ(riscrittore->richieste.size(), 1u);
  selezionato = std::string(20001, 'x');
  avvia(polish);
  amb.avanza(10ms);
  EXPECT_EQ(ultimo(), SP(SP::Errore{"Selezione troppo lunga"}));
  EXPECT_EQ(riscrittore->richieste.size(), 1u);
}

TEST_F(Trasforma, TheBuiltInPromptGoesToThePromptWriterWithTheContextReadFirst) {
  avvia(prompt);
  amb.avanza(10ms);
  EXPECT_EQ(pillola->stati.front(), SP(SP::ScrivePrompt{}));
  amb.avanza(1s);
  EXPECT_EQ(ordine, (std::vector<std::string>{"contesto", "selezione"}));
  ASSERT_EQ(scrittore->richieste.size(), 1u);
  const auto& r = scrittore->richieste[0];
  EXPECT_EQ(scrittore->sorgenti[0], "un testo da sistemare");
  EXPECT_EQ(r.origine, ScritturaPrompt::Origine::testo);
  EXPECT_EQ(r.lunghezza, cervello::LunghezzaPrompt::adatta);
  EXPECT_EQ(r.destinazione, DestinazionePrompt::Tipo::chatgpt);
  cervello::ContestoDettatura atteso;
  atteso.bundleID = "com.openai.chat";
  atteso.titoloFinestra = "ChatGPT";
  EXPECT_EQ(r.contesto, atteso);  // nothing of the text around the cursor
  ASSERT_EQ(inseritore->incollati.size(), 1u);
  EXPECT_EQ(inseritore->incollati[0].testo, scrittore->prompt);
  EXPECT_TRUE(riscrittore->richieste.empty());
}

TEST_F(Trasforma, AnEditedPromptTransformOrOneWithoutAWriterGoesToTheRewriter) {
  auto modificato = prompt;
  modificato.nome = "Prompt mio";
  avvia(modificato);
  amb.avanza(2s);
  avvia(prompt, true, false);
  amb.avanza(2s);
  EXPECT_EQ(riscrittore->richieste.size(), 2u);
  EXPECT_TRUE(scrittore->richieste.empty());
  EXPECT_EQ(pillola->stati.front(), SP(SP::Elabora{}));
}

TEST_F(Trasforma, FailuresNameTheTransformAndACopyOnlyPasteSaysSo) {
  riscrittore->fallisce = true;
  avvia(polish);
  amb.avanza(1s);
  EXPECT_EQ(ultimo(), SP(SP::Errore{"Polish non riuscita"}));
  EXPECT_TRUE(inseritore->incollati.empty());
  amb.avanza(3s);
  riscrittore->fallisce = false;
  inseritore->errore = "rotto";
  avvia(polish);
  amb.avanza(1s);
  EXPECT_EQ(ultimo(), SP(SP::Errore{"Polish non riuscita"}));
  amb.avanza(3s);
  inseritore->errore.reset();
  inseritore->esito = EsitoIncolla::soloCopiato;
  avvia(polish);
  amb.avanza(1s);
  EXPECT_EQ(ultimo(), SP(SP::Avviso{"Copiato — premi Ctrl+V"}));
}

TEST_F(Trasforma, AMessageRestsThePillThreeSecondsLaterEvenDuringANewRun) {
  selezionato.reset();
  avvia(polish);
  amb.avanza(2s);  // the notice is up
  selezionato = "testo";
  riscrittore->ritardo = 5s;
  avvia(polish);
  amb.avanza(500ms);
  EXPECT_EQ(ultimo(), SP(SP::Elabora{}));
  amb.avanza(500ms);  // 3 s after the notice
  EXPECT_EQ(ultimo(), std::nullopt);
}

}  // namespace
}  // namespace nucleo::prova

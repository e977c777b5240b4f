// Chains tried in order under one budget, on the virtual clock.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Orchestratore/CatenaConRiserva.hpp"
#include "tests/Nucleo/LLM/FormattatoreProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using prova_llm::FormattatoreProva;

namespace {

const std::string kDettato = "allora domani mattina ci vediamo alle nove davanti alla stazione centrale";
const std::string kBuona = "Allora domani mattina ci vediamo alle nove davanti alla stazione centrale.";

struct Riserva : ::testing::Test {
  prova::Ambiente amb;
  std::shared_ptr<FormattatoreProva> lento = std::make_shared<FormattatoreProva>("lento", 10s, kBuona);
  std::shared_ptr<FormattatoreProva> svelto = std::make_shared<FormattatoreProva>("svelto", 500ms, kBuona);

  nucleo::Catena catena(std::shared_ptr<cervello::Formattatore> f) {
    return nucleo::Catena(std::move(f), nullptr, {}, {}, 10s);
  }
  cervello::EsitoFormattazione formatta(nucleo::CatenaConRiserva c, Durata budget) {
    auto m = avvia(principale(), [c, budget]() mutable -> Compito<cervello::EsitoFormattazione> {
      auto lavoro = c.formatta(kDettato, {}, budget);
      co_return co_await std::move(lavoro);
    });
    return amb.completa(m);
  }
};

TEST_F(Riserva, NextChainGetsWhatIsLeftAndReasonsAddUp) {
  nucleo::CatenaConRiserva c;
  c.catene = {catena(lento), catena(svelto)};
  c.tettoPerCatena = 2s;
  c.restoMinimo = 1s;
  auto inizio = amb.adesso();
  auto e = formatta(c, 5s);
  EXPECT_EQ(e.motore, "svelto");
  EXPECT_EQ(e.testo, kBuona);
  ASSERT_FALSE(e.ripieghi.empty());
  EXPECT_NE(e.ripieghi.front().find("tempo scaduto"), std::string::npos) << e.ripieghi.front();
  EXPECT_DOUBLE_EQ(e.tempi.totale, 2.5);
  EXPECT_EQ(amb.adesso() - inizio, 2500ms);
  EXPECT_EQ(svelto->registro->chiamate, 1);
}

TEST_F(Riserva, TooLittleLeftOrNoBudgetKeepsTheFirstOutcome) {
  struct Caso {
    Durata budget, restoMinimo, durata;
  };
  for (auto k : {Caso{5s, 4s, 2s}, Caso{0s, 1s, 1ms}, Caso{-1s, 1ms, 1ms}}) {
    auto secondo = std::make_shared<FormattatoreProva>("secondo", 1ms, kBuona);
    nucleo::CatenaConRiserva c;
    c.catene = {catena(lento), catena(secondo)};
    c.tettoPerCatena = 2s;
    c.restoMinimo = k.restoMinimo;
    auto inizio = amb.adesso();
    auto e = formatta(c, k.budget);
    EXPECT_EQ(secondo->registro->chiamate, 0) << fondamenta::secondi(k.budget);
    EXPECT_EQ(amb.adesso() - inizio, k.durata);
    EXPECT_EQ(e.testo, kBuona);  // the rules' text of the timed-out first chain
    EXPECT_EQ(e.motore, "regole");
  }
}

TEST_F(Riserva, NoChainsRunsTheDefaultOneAndWarmsNothing) {
  nucleo::CatenaConRiserva vuota;
  auto inizio = amb.adesso();
  auto e = formatta(vuota, 10s);
  // The default chain has no formatter: the rules answer at once.
  EXPECT_EQ(amb.adesso(), inizio);
  EXPECT_EQ(e.motore, "regole");
  EXPECT_EQ(e.testo, kBuona);
  EXPECT_EQ(e.ripieghi, std::vector<std::string>{"regole: senza formattatore"});
  // Nothing to warm: the warm-up ends at once, with no formatter called.
  auto m = avvia(principale(), [vuota]() mutable -> Compito<> { co_await vuota.riscalda(); });
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(m.finito());
  EXPECT_EQ(amb.adesso(), inizio);
}

TEST_F(Riserva, WarmsTheFirstChainOnly) {
  std::vector<std::shared_ptr<prova_llm::FormattatoreRiscaldabile>> f;
  nucleo::CatenaConRiserva c;
  for (auto nome : {"a", "b", "c"}) {
    f.push_back(std::make_shared<prova_llm::FormattatoreRiscaldabile>(nome, 1s, kBuona));
    c.catene.push_back(catena(f.back()));
  }
  auto m = avvia(principale(), [c]() mutable -> Compito<> {
    auto lavoro = c.riscalda();
    co_await std::move(lavoro);
  });
  amb.completa(m);
  EXPECT_EQ(f[0]->registro->riscaldamenti, 1);
  EXPECT_EQ(f[1]->registro->riscaldamenti, 0);
  EXPECT_EQ(f[2]->registro->riscaldamenti, 0);
}

}  // namespace

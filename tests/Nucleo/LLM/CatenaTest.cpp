// The formatting chain and its race on the virtual clock, with scripted formatters.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/PassiCatena.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/EntroIlTetto.hpp"
#include "tests/Nucleo/LLM/FormattatoreProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::ErroreFormattatore;
using cervello::EsitoCatena;
using cervello::Ripiego;
using prova_llm::FormattatoreProva;

namespace {

const std::string kDettatoCatena = "allora domani mattina ci vediamo alle nove davanti alla stazione centrale";
const std::string kBuonaCatena = "Allora domani mattina ci vediamo alle nove davanti alla stazione centrale.";

std::shared_ptr<FormattatoreProva> finto(std::string nome, Durata d, std::optional<std::string> uscita,
                                         std::exception_ptr e = nullptr) {
  return std::make_shared<FormattatoreProva>(std::move(nome), d, std::move(uscita), e);
}
std::exception_ptr http500() { return std::make_exception_ptr(ErroreFormattatore::http(500, "guasto")); }

struct CatenaT : ::testing::Test {
  prova::Ambiente amb;
  EsitoCatena esegui(const nucleo::Catena& c, std::string grezzo = kDettatoCatena, cervello::ContestoDettatura ctx = {}) {
    auto m = avvia(principale(), [c, grezzo, ctx]() -> Compito<EsitoCatena> {
      auto e = c.esegui(grezzo, ctx);
      co_return co_await std::move(e);
    });
    return amb.completa(m);
  }
  nucleo::Catena catena(std::shared_ptr<cervello::Formattatore> f, std::shared_ptr<cervello::Formattatore> r) {
    return nucleo::Catena(std::move(f), std::move(r), {}, {{"firma", "Cordiali saluti,\nAnna"}});
  }
};

TEST_F(CatenaT, PathsThatNeedNoModelCallNone) {
  auto f = finto("principale", 100ms, kBuonaCatena);
  auto c = catena(f, nullptr);
  struct Caso {
    std::string grezzo, motore;
    bool saltaLLM;
  };
  for (const auto& k :
       std::vector<Caso>{{"", "vuoto", true}, {"  firma ", "snippet", true}, {"Va bene.", "breve", true}}) {
    auto e = esegui(c, k.grezzo);
    EXPECT_EQ(e.motore, k.motore) << k.grezzo;
    EXPECT_EQ(e.saltaLLM, k.saltaLLM);
    EXPECT_FALSE(e.ripiego);
    EXPECT_TRUE(e.tentativi.empty());
  }
  EXPECT_EQ(esegui(c, "  firma ").testo, "Cordiali saluti,\nAnna");
  EXPECT_EQ(f->registro->chiamate, 0);
}

TEST_F(CatenaT, SecureFieldAndMissingFormatterGoStraightToTheRules) {
  auto f = finto("principale", 100ms, kBuonaCatena);
  cervello::ContestoDettatura protetto;
  protetto.campoProtetto = true;
  auto c = catena(f, finto("riserva", 100ms, kBuonaCatena));
  auto e = esegui(c, kDettatoCatena, protetto);
  EXPECT_EQ(e.motore, "regole");
  EXPECT_EQ(e.ripiego, Ripiego::campoProtetto());
  EXPECT_TRUE(e.tentativi.empty());
  EXPECT_FALSE(c.usi->ultimo("principale"));
  EXPECT_EQ(f->registro->chiamate, 0);
  auto senza = esegui(catena(nullptr, nullptr));
  EXPECT_EQ(senza.motore, "regole");
  EXPECT_EQ(senza.ripiego, Ripiego::senzaFormattatore());
  EXPECT_FALSE(senza.testo.empty());
}

TEST_F(CatenaT, MainFormatterWinsBeforeTheFallbackStarts) {
  auto f = finto("principale", 500ms, kBuonaCatena);
  auto r = finto("riserva", 100ms, kBuonaCatena);
  auto c = catena(f, r);
  auto inizio = amb.adesso();
  auto e = esegui(c);
  EXPECT_EQ(amb.adesso() - inizio, 500ms);
  EXPECT_EQ(e.motore, "principale");
  EXPECT_EQ(e.testo, kBuonaCatena);
  EXPECT_EQ(e.uscitaFormattatore, kBuonaCatena);
  ASSERT_EQ(e.tentativi.size(), 1u);
  EXPECT_EQ(e.tentativi[0].esito, "valida");
  EXPECT_DOUBLE_EQ(e.tentativi[0].finito, 0.5);
  EXPECT_DOUBLE_EQ(e.tempi.formattatore, 0.5);
  EXPECT_EQ(r->registro->chiamate, 0);
  EXPECT_EQ(f->registro->ultima->grezzo, kDettatoCatena);  // the prepared text went out
  amb.avanza(5s);
  EXPECT_EQ(r->registro->chiamate, 0);
  EXPECT_EQ(amb.timerPendenti(), 0u);
  EXPECT_TRUE(c.usi->ultimo("principale"));
}

TEST_F(CatenaT, AFailureStartsTheFallbackAtOnce) {
  auto f = finto("principale", 200ms, std::nullopt, http500());
  auto r = finto("riserva", 300ms, kBuonaCatena);
  auto e = esegui(catena(f, r));
  EXPECT_EQ(e.motore, "riserva");
  ASSERT_EQ(e.tentativi.size(), 2u);
  EXPECT_EQ(e.tentativi[0].esito, "errore: HTTP 500: guasto");
  EXPECT_EQ(e.tentativi[1].esito, "valida");
  EXPECT_DOUBLE_EQ(e.tentativi[1].partito, e.tentativi[0].finito);
  EXPECT_DOUBLE_EQ(e.tentativi[1].finito, 0.5);
}

TEST_F(CatenaT, SlowMainIsOvertakenByTheFallbackStartedAfterItsDelay) {
  auto f = finto("principale", 2s, kBuonaCatena);
  auto r = finto("riserva", 200ms, kBuonaCatena);
  auto e = esegui(catena(f, r));
  EXPECT_EQ(e.motore, "riserva");
  ASSERT_EQ(e.tentativi.size(), 2u);
  EXPECT_DOUBLE_EQ(e.tentativi[1].partito, 1.2);
  EXPECT_EQ(e.tentativi[0].esito, "superato");
  EXPECT_DOUBLE_EQ(e.tentativi[0].finito, 1.4);
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(f->registro->annullate, 1) << "the loser's request is cancelled";
}

TEST_F(CatenaT, DeadlineEndsTheRaceAndTheRulesFormat) {
  struct Caso {
    Durata tetto;
    std::size_t tentativi;
  };
  for (auto k : {Caso{2500ms, 2}, Caso{1s, 1}}) {
    auto f = finto("principale", 3s, kBuonaCatena);
    auto r = finto("riserva", 3s, kBuonaCatena);
    nucleo::Catena c(f, r, {}, {}, k.tetto);
    auto inizio = amb.adesso();
    auto e = esegui(c);
    EXPECT_EQ(amb.adesso() - inizio, k.tetto);
    EXPECT_EQ(e.motore, "regole");
    EXPECT_EQ(e.ripiego, Ripiego::tempoScaduto());
    ASSERT_EQ(e.tentativi.size(), k.tentativi);
    for (const auto& t : e.tentativi) EXPECT_EQ(t.esito, "tempo scaduto");
    EXPECT_FALSE(e.testo.empty());
    amb.avanza(5s);  // late answers change nothing
  }
}

// Without a deadline of its own the chain gives its formatters 2.5 s: an answer
// 1 ms inside it wins, one 1 ms past it is cut at exactly 2.5 s.
TEST_F(CatenaT, TheDefaultDeadlineIsTwoAndAHalfSeconds) {
  struct Caso {
    Durata risposta;
    std::string motore;
    Durata durata;
  };
  for (const auto& k : {Caso{2499ms, "principale", 2499ms}, Caso{2501ms, "regole", 2500ms}}) {
    auto c = catena(finto("principale", k.risposta, kBuonaCatena), nullptr);
    auto inizio = amb.adesso();
    auto e = esegui(c);
    EXPECT_EQ(e.motore, k.motore) << k.risposta.count();
    EXPECT_EQ(amb.adesso() - inizio, k.durata) << k.risposta.count();
    amb.avanza(5s);
  }
}

TEST_F(CatenaT, ABudgetOfAFewMillisecondsEndsInTheRules) {
  auto c =
      std::make_shared<nucleo::Catena>(finto("principale", 500ms, kBuonaCatena), nullptr,
                                       std::vector<cervello::VoceGlossario>{}, std::map<std::string, std::string>{});
  auto m = avvia(principale(), [c]() -> Compito<cervello::EsitoFormattazione> {
    auto e = c->formatta(kDettatoCatena, {}, 0ms);
    co_return co_await std::move(e);
  });
  auto e = amb.completa(m);
  EXPECT_EQ(e.motore, "regole");
  EXPECT_EQ(e.ripieghi, std::vector<std::string>{"principale: tempo scaduto"});
  EXPECT_EQ(c->tetto, nucleo::Catena::tettoPredefinito) << "only the copy's deadline changes";
}

TEST_F(CatenaT, OnlyAFallbackStartsAtOnceAndARefusalClosesTheRace) {
  auto r =
      finto("riserva", 100ms, std::nullopt, std::make_exception_ptr(ErroreFormattatore::limite("HTTP 429: piano")));
  auto e = esegui(catena(nullptr, r));
  ASSERT_EQ(e.tentativi.size(), 1u);
  EXPECT_DOUBLE_EQ(e.tentativi[0].partito, 0);
  EXPECT_EQ(e.ripiego, Ripiego::limite("HTTP 429: piano"));
  EXPECT_EQ(e.motore, "regole");
}

TEST_F(CatenaT, GuardRefusalsGiveTheMainReasonAndItsRawOutput) {
  const std::string inventata =
      "Certo! Ecco una poesia sul mare, lunga e ricca di immagini, che parla di onde, "
      "gabbiani, tramonti rossi e barche lontane, scritta apposta per te oggi.";
  cervello::PassiCatena passi;
  auto v = passi.verdetto(inventata, kDettatoCatena, {}, {});
  ASSERT_EQ(v.caso, cervello::PassiCatena::Verdetto::Caso::scartata) << "the fixture must be refused by the guard";
  auto e = esegui(catena(finto("principale", 100ms, inventata), finto("riserva", 100ms, inventata + " Ciao.")));
  EXPECT_EQ(e.motore, "regole");
  ASSERT_TRUE(e.ripiego);
  EXPECT_EQ(e.ripiego->caso, Ripiego::Caso::guardia);
  EXPECT_EQ(e.uscitaFormattatore, inventata);
  ASSERT_EQ(e.tentativi.size(), 2u);
  EXPECT_TRUE(e.tentativi[0].esito.starts_with("guardia: "));
}

TEST_F(CatenaT, CancellingTheCallerEndsTheRaceWithTheRules) {
  auto f = finto("principale", 3s, kBuonaCatena);
  auto c = catena(f, nullptr);
  auto m = avvia(principale(), [c]() -> Compito<EsitoCatena> {
    auto e = c.esegui(kDettatoCatena, {});
    co_return co_await std::move(e);
  });
  amb.avanza(500ms);
  m.annulla();
  auto e = amb.completa(m);
  EXPECT_EQ(e.motore, "regole");
  EXPECT_EQ(e.ripiego, Ripiego::errore("annullata"));
  ASSERT_EQ(e.tentativi.size(), 1u);
  EXPECT_EQ(e.tentativi[0].esito, "annullato");
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(f->registro->annullate, 1);

  auto subito = avvia(principale(), [c]() -> Compito<EsitoCatena> {
    compitoCorrente()->annulla();
    auto e = c.esegui(kDettatoCatena, {});
    co_return co_await std::move(e);
  });
  auto e2 = amb.completa(subito);
  EXPECT_TRUE(e2.tentativi.empty());
  EXPECT_EQ(e2.ripiego, Ripiego::errore("annullata"));
  EXPECT_EQ(f->registro->chiamate, 1);
}

TEST_F(CatenaT, WarmUpsAreSuppressedForTwentySecondsAfterUseOrWarmUp) {
  auto f = std::make_shared<prova_llm::FormattatoreRiscaldabile>("principale", 100ms, kBuonaCatena);
  auto r = finto("riserva", 100ms, kBuonaCatena);  // not warmable: only stamped
  auto c = std::make_shared<nucleo::Catena>(f, r, std::vector<cervello::VoceGlossario>{},
                                            std::map<std::string, std::string>{});
  auto riscalda = [&] {
    auto m = avvia(principale(), [c]() -> Compito<> {
      auto w = c->riscalda();
      co_await std::move(w);
    });
    amb.completa(m);
  };
  riscalda();
  EXPECT_EQ(f->registro->riscaldamenti, 1);
  EXPECT_TRUE(c->usi->ultimo("riserva"));
  riscalda();
  EXPECT_EQ(f->registro->riscaldamenti, 1);
  amb.avanza(20s);
  esegui(*c);  // a run that used the engine stamps it too
  amb.avanza(19s);
  riscalda();
  EXPECT_EQ(f->registro->riscaldamenti, 1);
  amb.avanza(1s);
  riscalda();
  EXPECT_EQ(f->registro->riscaldamenti, 2);
}

TEST_F(CatenaT, EntroIlTettoFailsWithTheFormatterTimeOut) {
  auto m = avvia(principale(), []() -> Compito<std::string> {
    std::function<Compito<std::string>()> op = []() -> Compito<std::string> {
      co_await dormi(11s);
      co_return "tardi";
    };
    auto g = nucleo::entroIlTetto<std::string>(10s, op);
    co_return co_await std::move(g);
  });
  try {
    amb.completa(m);
    FAIL();
  } catch (const ErroreFormattatore& e) {
    EXPECT_EQ(e.caso(), ErroreFormattatore::Caso::tempoScaduto);
  }
}

}  // namespace

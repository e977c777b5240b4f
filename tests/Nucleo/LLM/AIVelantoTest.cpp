// The product AI client's suspension state and the engine choice, with a scripted proxy.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/LLM/AIVelanto.hpp"
#include "Nucleo/LLM/MotoreAI.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::ErroreFormattatore;
using nucleo::AIVelanto;

namespace {

struct AIVelantoT : ::testing::Test {
  prova::Ambiente amb;
  std::vector<cervello::RichiestaHTTP> inviate;
  std::deque<AIVelanto::Risposta> risposte;
  std::vector<AIVelanto::Sospensione> avvisi;
  AIVelanto::Data ora = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
  std::shared_ptr<AIVelanto> ai = std::make_shared<AIVelanto>(
      [this](cervello::RichiestaHTTP r) -> Compito<AIVelanto::Risposta> {
        inviate.push_back(r);
        auto risposta = risposte.front();
        risposte.pop_front();
        co_await dormi(100ms);  // the proxy's answer takes a while
        co_return risposta;
      },
      []() -> Compito<void> { co_return; }, [this] { return ora; },
      [this](const AIVelanto::Sospensione& s) { avvisi.push_back(s); });

  // The body, or the error thrown.
  std::variant<std::string, ErroreFormattatore> richiedi(std::optional<std::string> corpo = "{}") {
    auto a = ai;
    auto m = avvia(principale(), [a, corpo]() -> Compito<std::string> {
      auto c = a->richiedi({"POST", "https://api.example/v1/ai/messaggi", {}, corpo});
      co_return co_await std::move(c);
    });
    amb.attendiFine(m);
    try {
      return amb.completa(m);
    } catch (const ErroreFormattatore& e) {
      return e;
    }
  }
};

TEST_F(AIVelantoT, OutputBudgetIsCappedOnlyWhenAboveTheCap) {
  struct Caso {
    std::optional<std::string> corpo, atteso;
  };
  for (const auto& c : std::vector<Caso>{
           {R"({"model":"m","max_tokens":20000,"system":"a/b"})", R"({"max_tokens":16384,"model":"m","system":"a/b"})"},
           {R"({"max_tokens":16384,"z":1, "a":2})", R"({"max_tokens":16384,"z":1, "a":2})"},
           {R"({"max_tokens":16385})", R"({"max_tokens":16384})"},
           {R"({"max_tokens":16383})", R"({"max_tokens":16383})"},
           {R"({"model":"m"})", R"({"model":"m"})"},
           {R"([{"max_tokens":99999}])", R"([{"max_tokens":99999}])"},
           {R"({"max_tokens":"99999"})", R"({"max_tokens":"99999"})"},
           {std::nullopt, std::nullopt},
       }) {
    risposte.push_back({"{}", 200});
    richiedi(c.corpo);
    EXPECT_EQ(inviate.back().corpo, c.atteso);
  }
}

TEST_F(AIVelantoT, MonthlyCapSuspendsUntilItsDateWithoutSendingAndThenClearsSilently) {
  risposte.push_back({R"({"error":{"codice":"tetto_ai","fino":"2026-03-01T10:00:00.250Z"}})", 429});
  auto e = std::get<ErroreFormattatore>(richiedi());
  EXPECT_EQ(e.caso(), ErroreFormattatore::Caso::limite);
  EXPECT_EQ(e.messaggio(), "tetto_ai");
  auto fino = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 10h + 250ms;
  ASSERT_EQ(avvisi.size(), 1u);
  EXPECT_EQ(avvisi[0], AIVelanto::Sospensione::tetto(fino));
  EXPECT_FALSE(ai->disponibile());

  ora = fino - 1ms;
  auto rifiuto = std::get<ErroreFormattatore>(richiedi());
  EXPECT_EQ(rifiuto.caso(), ErroreFormattatore::Caso::nonDisponibile);
  EXPECT_EQ(rifiuto.messaggio(), "tetto del mese dell'AI di Velanto");
  EXPECT_EQ(inviate.size(), 1u);
  ai->riattiva();  // a dated cap is left to expire
  EXPECT_FALSE(ai->disponibile());

  ora = fino;
  risposte.push_back({"ok", 200});
  EXPECT_EQ(std::get<std::string>(richiedi()), "ok");
  EXPECT_EQ(inviate.size(), 2u);
  EXPECT_EQ(avvisi.size(), 1u);
}

TEST_F(AIVelantoT, CapDatesAreReadWithOrWithoutFractionsAndOtherwiseAbsent) {
  auto base = std::chrono::sys_days{std::chrono::year{2026} / 4 / 1} + 8h;
  struct Caso {
    std::string fino;
    std::optional<AIVelanto::Data> data;
  };
  for (const auto& c : std::vector<Caso>{{"2026-04-01T08:00:00Z", base},
                                         {"2026-04-01T08:00:00.000Z", base},
                                         {"2026-04-01T10:00:00+02:00", base},
                                         {"domani", std::nullopt},
                                         {"2026-04-01", std::nullopt}})
    EXPECT_EQ(AIVelanto::leggiData(c.fino), c.data) << c.fino;
  risposte.push_back({R"({"error":{"codice":"tetto_ai","fino":"presto"}})", 429});
  richiedi();
  EXPECT_EQ(ai->sospensione(), AIVelanto::Sospensione::tetto(std::nullopt));
  ora += std::chrono::hours(24 * 365);
  EXPECT_FALSE(ai->disponibile()) << "a cap without a date never expires by time";
  ai->riattiva();
  EXPECT_TRUE(ai->disponibile());
}

TEST_F(AIVelantoT, SwitchOffNotifiesOnceAndOtherRefusalsLeaveTheStateAlone) {
  // Two requests in flight both meet the switch-off: one notice.
  for (int i = 0; i < 2; ++i) risposte.push_back({R"({"error":{"codice":"ai_spenta"}})", 503});
  std::vector<Maniglia<std::string>> due;
  for (int i = 0; i < 2; ++i)
    due.push_back(avvia(principale(), [a = ai]() -> Compito<std::string> {
      auto c = a->richiedi({"POST", "u", {}, std::nullopt});
      co_return co_await std::move(c);
    }));
  for (auto& m : due) {
    try {
      amb.completa(m);
      FAIL();
    } catch (const ErroreFormattatore& e) {
      EXPECT_EQ(e.caso(), ErroreFormattatore::Caso::nonDisponibile);
      EXPECT_EQ(e.messaggio(), "ai_spenta");
    }
  }
  EXPECT_EQ(inviate.size(), 2u);
  EXPECT_EQ(avvisi, std::vector<AIVelanto::Sospensione>{AIVelanto::Sospensione::spenta()});
  EXPECT_EQ(std::get<ErroreFormattatore>(richiedi()).messaggio(), "AI di Velanto spenta sul server");
  ai->riattiva();

  struct Caso {
    AIVelanto::Risposta risposta;
    int codice;
    std::string messaggio;
  };
  for (const auto& c : std::vector<Caso>{{{R"({"error":{"codice":"altro"}})", 429}, 429, "altro"},
                                         {{"<html>502</html>", 500}, 500, "errore"},
                                         {{R"({"error":{"codice":"tetto_ai"}})", 503}, 503, "tetto_ai"},
                                         {{"", 401}, 401, "errore"}}) {
    risposte.push_back(c.risposta);
    auto x = std::get<ErroreFormattatore>(richiedi());
    EXPECT_EQ(x.caso(), ErroreFormattatore::Caso::http);
    EXPECT_EQ(x.codice(), c.codice);
    EXPECT_EQ(x.messaggio(), c.messaggio);
    EXPECT_TRUE(ai->disponibile());
  }
  EXPECT_EQ(avvisi.size(), 1u);
  EXPECT_EQ(AIVelanto::nomeMotore(), "claude-haiku-5-5 (AI di Velanto)");
}

TEST(MotoreAI, ChoiceOfPrincipalAndFallbackEngines) {
  using nucleo::MotoreAI;
  using S = nucleo::Chiavi::Servizio;
  struct Caso {
    bool ai;
    std::optional<S> p, r;
    std::optional<MotoreAI> attesoP, attesoR;
  };
  for (const auto& c : std::vector<Caso>{
           {true, S::gemini, S::groq, MotoreAI::aiVelanto(), MotoreAI::chiave(S::gemini)},
           {true, std::nullopt, S::groq, MotoreAI::aiVelanto(), std::nullopt},
           {false, std::nullopt, S::groq, std::nullopt, MotoreAI::chiave(S::groq)},
           {false, S::anthropic, S::openai, MotoreAI::chiave(S::anthropic), MotoreAI::chiave(S::openai)},
       }) {
    auto [p, r] = MotoreAI::scegli(c.ai, c.p, c.r);
    EXPECT_EQ(p, c.attesoP);
    EXPECT_EQ(r, c.attesoR);
  }
}

}  // namespace

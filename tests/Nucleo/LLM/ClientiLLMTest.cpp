// Long jobs through the product's AI with a fallback, and the choice of the
// application's long-job client, on the virtual clock with scripted clients.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/LLM/ClientiLLM.hpp"
#include "Nucleo/LLM/InvioProxy.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::ErroreFormattatore;
using cervello::RichiestaLLM;
using nucleo::AIVelanto;

namespace {

// Takes a while, then answers or throws; on cancellation it throws `alloStop`.
struct ClienteProva : cervello::ClienteLLM {
  ClienteProva(std::string nome, std::optional<std::string> uscita, std::exception_ptr errore = nullptr,
               std::exception_ptr alloStop = std::make_exception_ptr(Annullato{}))
      : nome(std::move(nome)), uscita(std::move(uscita)), errore(errore), alloStop(alloStop) {}
  std::string motore() const override { return nome; }
  Compito<std::string> completa(RichiestaLLM r) override {
    ricevute.push_back(r);
    bool pieno = co_await dormi(1s);
    if (!pieno) std::rethrow_exception(alloStop);
    if (errore) std::rethrow_exception(errore);
    co_return *uscita;
  }
  std::string nome;
  std::optional<std::string> uscita;
  std::exception_ptr errore, alloStop;
  std::vector<RichiestaLLM> ricevute;
};

const RichiestaLLM kLavoro{"sistema", "utente", 20000, true, true};
piattaforma::ErroreRete annullataRete() { return {piattaforma::ErroreRete::Tipo::annullata, 0}; }
std::exception_ptr http503() { return std::make_exception_ptr(ErroreFormattatore::http(503, "errore")); }

struct ClientiLLMT : ::testing::Test {
  prova::Ambiente amb;

  // "testo:<text>" or "errore:<description>".
  std::string completa(std::shared_ptr<cervello::ClienteLLM> c, std::optional<Durata> annullaDopo = std::nullopt) {
    auto m = avvia(principale(), [c]() -> Compito<std::string> {
      auto l = c->completa(kLavoro);
      co_return co_await std::move(l);
    });
    if (annullaDopo) {
      amb.avanza(*annullaDopo);
      m.annulla();
    }
    amb.attendiFine(m);
    try {
      return "testo:" + amb.completa(m);
    } catch (const std::exception& e) {
      if (auto* f = dynamic_cast<const Errore*>(&e)) return "errore:" + f->descrizione();
      return std::string("errore:") + e.what();
    }
  }
};

TEST_F(ClientiLLMT, TheFallbackAnswersOnlyOrdinaryFailures) {
  auto riserva = std::make_shared<ClienteProva>("gemini-3.5-flash-lite", "dalla riserva");
  struct Caso {
    std::shared_ptr<ClienteProva> principale;
    bool conRiserva;
    std::optional<Durata> annullaDopo;
    std::string atteso;
    std::size_t chiamateRiserva;
  };
  for (const auto& c : std::vector<Caso>{
           {std::make_shared<ClienteProva>("p", "dal principale"), true, {}, "testo:dal principale", 0},
           {std::make_shared<ClienteProva>("p", std::nullopt, http503()), true, {}, "testo:dalla riserva", 1},
           {std::make_shared<ClienteProva>("p", std::nullopt, http503()), false, {}, "errore:HTTP 503: errore", 0},
           {std::make_shared<ClienteProva>("p", std::nullopt, std::make_exception_ptr(Annullato{})),
            true,
            {},
            "errore:operazione annullata",
            0},
           {std::make_shared<ClienteProva>("p", std::nullopt, std::make_exception_ptr(annullataRete())),
            true,
            {},
            "errore:" + annullataRete().descrizione(),
            0},
           // The task is cancelled while the principal runs, and the principal fails
           // with an ordinary error: the fallback is not tried either.
           {std::make_shared<ClienteProva>("p", "mai", nullptr, http503()), true, 300ms, "errore:HTTP 503: errore", 0},
       }) {
    riserva->ricevute.clear();
    auto k = std::make_shared<nucleo::ClienteConRiserva>(c.principale, c.conRiserva ? riserva : nullptr);
    EXPECT_EQ(k->motore(), "p");
    EXPECT_EQ(completa(k, c.annullaDopo), c.atteso);
    EXPECT_EQ(c.principale->ricevute.size(), 1u);
    EXPECT_EQ(riserva->ricevute.size(), c.chiamateRiserva);
    if (c.chiamateRiserva) {
      EXPECT_EQ(riserva->ricevute[0], kLavoro);
    }
  }
}

struct AIProva {
  std::vector<cervello::RichiestaHTTP> inviate;
  std::deque<AIVelanto::Risposta> risposte;
  std::shared_ptr<AIVelanto> ai = std::make_shared<AIVelanto>(
      [this](cervello::RichiestaHTTP r) -> Compito<AIVelanto::Risposta> {
        inviate.push_back(r);
        auto risposta = risposte.front();
        risposte.pop_front();
        co_await dormi(100ms);
        co_return risposta;
      },
      []() -> Compito<void> { co_return; },
      [] { return AIVelanto::Data(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}); },
      [](const AIVelanto::Sospensione&) {});
};

std::string anthropic(const std::string& testo) {
  return Json::scrivi({{"content", {{{"type", "text"}, {"text", testo}}}}, {"stop_reason", "end_turn"}});
}

TEST_F(ClientiLLMT, ProductAIJobsGoThroughTheProxyCappedAndSuspendedOnesGoToTheFallback) {
  AIProva p;
  auto riserva = std::make_shared<ClienteProva>("claude-haiku-4-5", "dalla riserva");
  auto k = std::make_shared<nucleo::ClienteConRiserva>(std::make_shared<nucleo::ClienteAIVelanto>(p.ai), riserva);
  EXPECT_EQ(k->motore(), "claude-haiku-5-5 (AI di Velanto)");

  p.risposte.push_back({anthropic("Resoconto."), 200});
  EXPECT_EQ(completa(k), "testo:Resoconto.");
  ASSERT_EQ(p.inviate.size(), 1u);
  auto j = Json::analizza(*p.inviate[0].corpo);
  EXPECT_EQ(j["max_tokens"], 16384);
  EXPECT_EQ(j["model"], "claude-haiku-5-5");
  EXPECT_EQ(j["thinking"], (nlohmann::json{{"type", "adaptive"}}));
  EXPECT_EQ(p.inviate[0].intestazioni.at("x-api-key"), "");

  // The monthly cap: the job goes to the fallback; then nothing more is sent.
  p.risposte.push_back({R"({"error":{"codice":"tetto_ai"}})", 429});
  EXPECT_EQ(completa(k), "testo:dalla riserva");
  EXPECT_EQ(completa(k), "testo:dalla riserva");
  EXPECT_EQ(p.inviate.size(), 2u);
  EXPECT_EQ(riserva->ricevute.size(), 2u);
  EXPECT_EQ(k->motore(), "claude-haiku-5-5 (AI di Velanto)");

  // A truncated answer of the proxy is a failure the fallback takes over.
  AIProva q;
  q.risposte.push_back(
      {Json::scrivi({{"content", {{{"type", "text"}, {"text", "metà"}}}}, {"stop_reason", "max_tokens"}}), 200});
  EXPECT_EQ(completa(std::make_shared<nucleo::ClienteAIVelanto>(q.ai)), "errore:uscita troncata al tetto di token");
}

// No virtual loop here: the provider clients' shared session must be created on
// real threads.
TEST(ClientiLLM, TheApplicationsLongJobClientFollowsTheEngines) {
  using nucleo::MotoreAI;
  using S = nucleo::Chiavi::Servizio;
  AIProva p;
  const nucleo::ModelliScelti modelli{"claude-sonnet-scelto", "gpt-4.1-scelto"};
  const std::map<S, std::string> tutte{{S::gemini, "g"}, {S::groq, "q"}, {S::anthropic, "a"}, {S::openai, "o"}};
  struct Caso {
    bool conAI;
    std::optional<S> principale, riserva;
    std::map<S, std::string> chiavi;
    std::string motore;  // "" for no client
    bool conRiservaAI;   // a ClienteConRiserva with a fallback
  };
  for (const auto& c : std::vector<Caso>{
           {true, S::gemini, S::groq, tutte, "claude-haiku-5-5 (AI di Velanto)", true},
           {true, S::gemini, S::groq, {{S::groq, "q"}}, "claude-haiku-5-5 (AI di Velanto)", false},
           {true, std::nullopt, S::groq, tutte, "claude-haiku-5-5 (AI di Velanto)", false},
           {false, S::gemini, S::groq, tutte, "gemini-3.5-flash-lite", false},
           {false, S::groq, std::nullopt, tutte, "openai/gpt-oss-20b", false},
           {false, S::anthropic, std::nullopt, tutte, "claude-sonnet-scelto", false},
           {false, S::openai, S::gemini, tutte, "gpt-4.1-scelto", false},
           {false, S::openai, S::gemini, {{S::gemini, "g"}}, "", false},
           {false, std::nullopt, S::gemini, tutte, "", false},
       }) {
    auto motori = MotoreAI::scegli(c.conAI, c.principale, c.riserva);
    auto k = nucleo::ClientiLLM::perApplicazione(motori, p.ai, c.chiavi, modelli);
    EXPECT_EQ(k ? k->motore() : "", c.motore) << c.conAI << " " << c.motore;
    if (c.conAI && k) {
      ASSERT_NE(std::dynamic_pointer_cast<nucleo::ClienteConRiserva>(k), nullptr);
    }
  }
  auto g = std::dynamic_pointer_cast<nucleo::ClienteCompatibileOpenAI>(nucleo::ClientiLLM::per(S::groq, "q", modelli));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->indirizzo(), "https://api.groq.com/openai/v1/chat/completions");
  auto o =
      std::dynamic_pointer_cast<nucleo::ClienteCompatibileOpenAI>(nucleo::ClientiLLM::per(S::openai, "o", modelli));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->indirizzo(), "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(nucleo::ClienteCompatibileOpenAI::groq("openai/gpt-oss-20b", "q")->indirizzo(),
            "https://api.groq.com/openai/v1/chat/completions");
  EXPECT_EQ(nucleo::ClienteCompatibileOpenAI::openAI("gpt-5-mini", "o")->motore(), "gpt-5-mini");
}

// A provider that answers after `ritardo` on the virtual clock; a request whose
// own limit comes first fails as the transport's time-out does.
struct SessioneLenta : piattaforma::Sessione {
  Compito<piattaforma::RispostaRete> esegui(piattaforma::RichiestaRete r) override {
    limiti.push_back(r.limite);
    if (ritardo > r.limite) {
      co_await dormi(r.limite);
      throw piattaforma::ErroreRete(piattaforma::ErroreRete::Tipo::tempoScaduto, 28);
    }
    co_await dormi(ritardo);
    co_return piattaforma::RispostaRete{200, {}, corpo};
  }
  Durata ritardo{};
  std::string corpo;
  std::vector<Durata> limiti;
};

TEST_F(ClientiLLMT, ALongJobWaitsThreeMinutesForItsAnswerAndNoLonger) {
  struct Fornitore {
    std::string nome, corpo;
    std::function<std::shared_ptr<cervello::ClienteLLM>(std::shared_ptr<piattaforma::Sessione>)> crea;
  };
  const std::vector<Fornitore> fornitori = {
      {"gemini", R"({"candidates":[{"content":{"parts":[{"text":"fatto"}]},"finishReason":"STOP"}]})",
       [](auto s) { return std::make_shared<nucleo::ClienteGemini>("g", "k", s, "https://g.prova"); }},
      {"chat", R"({"choices":[{"message":{"content":"fatto"},"finish_reason":"stop"}]})",
       [](auto s) {
         return std::make_shared<nucleo::ClienteCompatibileOpenAI>("o", "k", "https://o.prova/v1/chat/completions", s);
       }},
      {"anthropic", R"({"content":[{"type":"text","text":"fatto"}],"stop_reason":"end_turn"})",
       [](auto s) { return std::make_shared<nucleo::ClienteAnthropic>("a", "k", s, "https://a.prova"); }},
      {"AI del prodotto", R"({"content":[{"type":"text","text":"fatto"}],"stop_reason":"end_turn"})",
       [](auto s) {
         auto ai = std::make_shared<AIVelanto>(
             nucleo::InvioProxy::invia("https://api.prova", []() -> Compito<std::string> { co_return "t"; }, s),
             []() -> Compito<void> { co_return; }, [] { return orologioParete().adesso(); },
             [](const AIVelanto::Sospensione&) {});
         return std::make_shared<nucleo::ClienteAIVelanto>(ai);
       }},
  };
  for (const auto& f : fornitori) {
    for (auto [ritardo, atteso] : {std::pair{179s, std::string("testo:fatto")}, std::pair{180s, std::string("testo:fatto")},
                                   std::pair{181s, std::string("errore:Rete: tempo scaduto senza risposta dal server (28)")}}) {
      SCOPED_TRACE(f.nome + " " + std::to_string(ritardo.count()) + " s");
      auto s = std::make_shared<SessioneLenta>();
      s->ritardo = ritardo;
      s->corpo = f.corpo;
      EXPECT_EQ(completa(f.crea(s)), atteso);
      EXPECT_EQ(s->limiti, std::vector<Durata>{Durata(180s)});
    }
  }
  EXPECT_EQ(nucleo::ReteLunga::kTempo, 180s);
  EXPECT_EQ(nucleo::InvioProxy::kTempo, 180s);
}

}  // namespace

// The Anthropic formatter, the chain and the product AI client over real HTTP to
// loopback fakes that answer, refuse, stall, cut and garble.
#include <gtest/gtest.h>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/LLM/Catena.hpp"
#include "Nucleo/LLM/FormattatoreAIVelanto.hpp"
#include "Nucleo/LLM/FormattatoreAnthropic.hpp"
#include "Nucleo/LLM/InvioProxy.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "tests/Nucleo/LLMRete/ReteProva.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;
using cervello::ErroreFormattatore;
using prova_rete::CicloReale;
using prova_rete::ServerProva;
using prova_rete::kBuona;
using prova_rete::kDettato;

namespace {

const std::string kChiaveFornitori = "sk-ant-api03-SEGRETISSIMA";

struct Fornitori : prova_rete::ConRete {
  std::shared_ptr<nucleo::FormattatoreAnthropic> formattatore(const std::string& base) {
    return std::make_shared<nucleo::FormattatoreAnthropic>("claude-haiku-4-5", kChiaveFornitori, nucleo::Rete::sessione(), base);
  }
  // The text, or the description of the error with its type.
  std::optional<ErroreFormattatore> ultimo;
  std::pair<std::string, std::string> formatta(std::shared_ptr<cervello::Formattatore> f) {
    auto m = avvia(principale(), [f]() -> Compito<std::string> {
      auto c = f->formatta({kDettato, {}, {}});
      co_return co_await std::move(c);
    });
    ultimo.reset();
    try {
      return {"testo", ciclo.completa(m)};
    } catch (const ErroreFormattatore& e) {
      ultimo = e;
      return {"formattatore", e.descrizione()};
    } catch (const ErroreJson& e) {
      return {"json", e.descrizione()};
    } catch (const piattaforma::ErroreRete& e) {
      return {"rete", e.descrizione()};
    }
  }
};

TEST_F(Fornitori, AnthropicFormatterSendsItsRequestAndReadsTheAnswer) {
  ServerProva f;
  f.srv().Post("/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(prova_rete::rispostaAnthropic(kBuona + "\r\n"), "application/json");
  });
  f.avvia();
  EXPECT_EQ(formatta(formattatore(f.base())), (std::pair<std::string, std::string>{"testo", kBuona + "\n"}));
  auto ric = f.ricevute();
  ASSERT_EQ(ric.size(), 1u);
  EXPECT_EQ(ric[0].intestazioni.find("x-api-key")->second, kChiaveFornitori);
  EXPECT_EQ(ric[0].intestazioni.find("anthropic-version")->second, "2023-06-01");
  EXPECT_EQ(ric[0].intestazioni.find("Content-Type")->second, "application/json");
  EXPECT_EQ(Json::analizza(ric[0].corpo)["model"], "claude-haiku-4-5");
}

TEST_F(Fornitori, FaultyProvidersGiveTheMatchingErrorsAndNeverTheKey) {
  // Another host that a provider names in a redirect: it must get nothing.
  ServerProva altrove;
  altrove.srv().Post(R"(.*)", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(prova_rete::rispostaAnthropic(kBuona), "application/json");
  });
  altrove.avvia();
  ServerProva f;
  auto& s = f.srv();
  s.Post("/reindirizza/v1/messages", [&altrove](const httplib::Request&, httplib::Response& r) {
    r.status = 307;
    r.set_header("Location", altrove.base() + "/v1/messages");
  });
  s.Post("/limite/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.status = 429;
    r.set_header("retry-after", "7");
    r.set_content("{\"type\":\"error\",\n  \"error\":{\"type\":\"rate_limit_error\"}}", "application/json");
  });
  s.Post("/html500/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.status = 500;
    r.set_content("<html>\n  <body>Internal Server Error</body>\n</html>", "text/html");
  });
  s.Post("/html200/v1/messages",
         [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>ok</html>", "text/html"); });
  s.Post("/vuota/v1/messages", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
  s.Post("/rotta/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("{\"content\":[{\"ty", "application/json");
  });
  s.Post("/troncata/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(prova_rete::rispostaAnthropic("Allora domani", "max_tokens"), "application/json");
  });
  s.Post("/tagliata/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(500, "application/json", [](size_t, size_t, httplib::DataSink& d) {
      d.write("{\"content\":[{\"type\":\"text\",", 27);
      return false;
    });
  });
  s.Post("/eco/v1/messages", [](const httplib::Request& q, httplib::Response& r) {
    r.status = 401;
    r.set_content("chiave non valida: " + q.get_header_value("x-api-key"), "text/plain");
  });
  f.avvia();
  prova_rete::PeerGrezzo grezzo("SSH-2.0-OpenSSH_9.2\r\n");

  struct Caso {
    std::string base, tipo;
    std::optional<ErroreFormattatore> errore;
    std::string descrizione;
  };
  for (const auto& c : std::vector<Caso>{
           {f.base() + "/limite", "formattatore",
            ErroreFormattatore::limite(
                "HTTP 429, riprova fra 7 s: {\"type\":\"error\", \"error\":{\"type\":\"rate_limit_error\"}}")},
           {f.base() + "/html500", "formattatore",
            ErroreFormattatore::http(500, "<html> <body>Internal Server Error</body> </html>")},
           {f.base() + "/html200", "json"},
           {f.base() + "/vuota", "json"},
           {f.base() + "/rotta", "json"},
           {f.base() + "/troncata", "formattatore", ErroreFormattatore::troncata()},
           {f.base() + "/tagliata", "rete", std::nullopt, "Rete: risposta interrotta (18)"},
           {f.base() + "/eco", "formattatore", ErroreFormattatore::http(401, "chiave non valida: <chiave>")},
           {grezzo.base(), "formattatore", ErroreFormattatore::rispostaVuota()},
           {f.base() + "/reindirizza", "rete", std::nullopt, "HTTP 307: reindirizzamento non seguito"},
       }) {
    auto [tipo, descrizione] = formatta(formattatore(c.base));
    EXPECT_EQ(tipo, c.tipo) << c.base << ": " << descrizione;
    if (c.errore) {
      EXPECT_EQ(ultimo, c.errore) << c.base << ": " << descrizione;
    }
    if (!c.descrizione.empty()) {
      EXPECT_EQ(descrizione, c.descrizione) << c.base;
    }
    EXPECT_EQ(descrizione.find(kChiaveFornitori), std::string::npos);
  }
  EXPECT_FALSE(registro->contiene(kChiaveFornitori));
  EXPECT_TRUE(altrove.ricevute().empty()) << "la chiave e la dettatura sono andate a un altro server";
}

TEST_F(Fornitori, ChainFallsBackThroughRealRequestsAndEndsStalledOnes) {
  ServerProva principale_, riserva;
  principale_.srv().Post("/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.status = 503;
    r.set_content("overloaded", "text/plain");
  });
  riserva.srv().Post("/v1/messages", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(prova_rete::rispostaAnthropic(kBuona), "application/json");
  });
  principale_.avvia();
  riserva.avvia();
  auto r = std::make_shared<nucleo::FormattatoreAnthropic>("claude-sonnet-riserva", kChiaveFornitori, nucleo::Rete::sessione(),
                                                           riserva.base());
  nucleo::Catena c(formattatore(principale_.base()), r, {}, {});
  auto m = avvia(principale(), [c]() -> Compito<cervello::EsitoCatena> {
    auto e = c.esegui(kDettato, {});
    co_return co_await std::move(e);
  });
  auto e = ciclo.completa(m);
  EXPECT_EQ(e.motore, "claude-sonnet-riserva");
  EXPECT_EQ(e.testo, kBuona);
  ASSERT_EQ(e.tentativi.size(), 2u);
  EXPECT_EQ(e.tentativi[0].esito, "errore: HTTP 503: overloaded");

  ServerProva muto;
  std::atomic<int> arrivate{0};
  muto.srv().Post("/v1/messages", [&](const httplib::Request&, httplib::Response&) {
    ++arrivate;
    muto.stallo();
  });
  muto.avvia();
  nucleo::Catena lenta(formattatore(muto.base()), nullptr, {}, {}, 300ms, 100ms);
  auto m2 = avvia(principale(), [lenta]() -> Compito<cervello::EsitoCatena> {
    auto e = lenta.esegui(kDettato, {});
    co_return co_await std::move(e);
  });
  auto e2 = ciclo.completa(m2);
  EXPECT_EQ(e2.motore, "regole");
  EXPECT_EQ(e2.ripiego, cervello::Ripiego::tempoScaduto());
  EXPECT_FALSE(registro->contiene(kChiaveFornitori));
}

TEST_F(Fornitori, ProductAIGoesThroughTheProxyAndItsRefusalsSuspendIt) {
  ServerProva proxy;
  std::atomic<int> volte{0};
  proxy.srv().Post("/v1/ai/messaggi", [&](const httplib::Request&, httplib::Response& r) {
    if (volte++ == 0) {
      r.set_content(prova_rete::rispostaAnthropic(kBuona), "application/json");
    } else {
      r.status = 429;
      r.set_content(R"({"error":{"codice":"tetto_ai","fino":"2099-01-01T00:00:00Z"}})", "application/json");
    }
  });
  proxy.srv().Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
  proxy.avvia();
  std::atomic<int> avvisi{0};
  auto ai = std::make_shared<nucleo::AIVelanto>(
      nucleo::InvioProxy::invia(proxy.base() + "/", []() -> Compito<std::string> { co_return "tok-123"; }),
      nucleo::InvioProxy::riscaldamento(proxy.base()), [] { return std::chrono::system_clock::now(); },
      [&](const nucleo::AIVelanto::Sospensione&) { ++avvisi; });
  auto f = std::make_shared<nucleo::FormattatoreAIVelanto>(ai);
  EXPECT_EQ(formatta(f), (std::pair<std::string, std::string>{"testo", kBuona}));
  formatta(f);
  EXPECT_EQ(ultimo, ErroreFormattatore::limite("tetto_ai"));
  formatta(f);
  EXPECT_EQ(ultimo, ErroreFormattatore::nonDisponibile("tetto del mese dell'AI di Velanto"));
  EXPECT_EQ(avvisi.load(), 1);
  auto m = avvia(principale(), [f]() -> Compito<> {
    auto w = f->riscalda();
    co_await std::move(w);
  });
  ciclo.completa(m);
  auto ric = proxy.ricevute();
  ASSERT_EQ(ric.size(), 3u);
  EXPECT_EQ(ric[0].percorso, "/v1/ai/messaggi");
  EXPECT_EQ(ric[0].intestazioni.find("Authorization")->second, "Bearer tok-123");
  EXPECT_EQ(ric[0].intestazioni.count("x-api-key"), 0u);
  EXPECT_EQ(Json::analizza(ric[0].corpo)["model"], "claude-haiku-5-5");
  EXPECT_EQ(ric[2].percorso, "/health");
  EXPECT_EQ(ric[2].intestazioni.count("Authorization"), 0u);
}

// A server that echoes the credentials it got must not put them in our errors or
// logs, whatever their form: the whole header, the bare bearer token, or a token
// that the placeholder itself contains. A redacted rate limit stays a rate limit.
TEST_F(Fornitori, EchoedCredentialsAreRedactedAndTheErrorKeepsItsKind) {
  ServerProva f;
  f.srv().Post("/eco401", [](const httplib::Request& q, httplib::Response& r) {
    r.status = 401;
    r.set_content(
        "rifiutato: " + q.get_header_value("Authorization") + " / " + q.get_header_value("Authorization").substr(7),
        "text/plain");
  });
  f.srv().Post("/eco429", [](const httplib::Request& q, httplib::Response& r) {
    r.status = 429;
    r.set_header("retry-after", "3");
    r.set_content("troppe richieste per " + q.get_header_value("Authorization").substr(7), "text/plain");
  });
  f.avvia();
  struct Caso {
    std::string percorso, token;
    ErroreFormattatore atteso;
  };
  for (const auto& c : std::vector<Caso>{
           {"/eco401", "tok-segretissimo-42", ErroreFormattatore::http(401, "rifiutato: <chiave> / <chiave>")},
           {"/eco401", "chiave", ErroreFormattatore::http(401, "rifiutato: <chiave> / <chiave>")},
           {"/eco429", "tok-segretissimo-42",
            ErroreFormattatore::limite("HTTP 429, riprova fra 3 s: troppe richieste per <chiave>")},
       }) {
    piattaforma::RichiestaRete r;
    r.url = f.base() + c.percorso;
    r.metodo = "POST";
    r.impostaIntestazione("Authorization", "Bearer " + c.token);
    r.corpo = "{}";
    auto m = avvia(principale(), [r]() mutable -> Compito<std::string> {
      auto invio = nucleo::Rete::invia(std::move(r), nucleo::Rete::sessione());
      co_return co_await std::move(invio);
    });
    try {
      ciclo.completa(m);
      ADD_FAILURE() << c.percorso << ": nessun errore";
    } catch (const ErroreFormattatore& e) {
      EXPECT_EQ(e, c.atteso) << c.percorso << " " << c.token << ": " << e.descrizione();
    }
    if (c.token != "chiave") {
      EXPECT_FALSE(registro->contiene(c.token));
    }
  }
}

}  // namespace

// The libcurl session against loopback fakes, on real threads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using namespace piattaforma;
using namespace std::chrono_literals;
using prova_rete::CicloReale;
using prova_rete::ServerProva;

namespace {

struct Sessioni : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(v);
  }
  CicloReale ciclo;
  std::shared_ptr<Sessione> sessione = creaSessione();

  Maniglia<RispostaRete> esegui(RichiestaRete r, std::shared_ptr<Sessione> s = {}) {
    if (!s) s = sessione;
    return avvia(principale(), [s, r]() -> Compito<RispostaRete> { co_return co_await s->esegui(r); });
  }
  ErroreRete::Tipo fallimento(RichiestaRete r, std::shared_ptr<Sessione> s = {}) {
    try {
      ciclo.completa(esegui(std::move(r), std::move(s)));
    } catch (const ErroreRete& e) {
      return e.tipo();
    }
    ADD_FAILURE() << "la richiesta doveva fallire";
    return ErroreRete::Tipo::altro;
  }
};

TEST_F(Sessioni, SendsMethodHeadersAndBodyAndReturnsTheWholeAnswer) {
  ServerProva f;
  f.srv().Post("/v1/messages", [](const httplib::Request& q, httplib::Response& r) {
    r.status = 201;
    r.set_header("Retry-After", "20");
    r.set_content("{\"eco\":" + q.body + "}", "application/json");
  });
  f.avvia();
  RichiestaRete r;
  r.metodo = "POST";
  r.url = f.base() + "/v1/messages";
  r.impostaIntestazione("x-api-key", "vecchia");
  r.impostaIntestazione("X-API-KEY", "chiave");  // replaces, case ignored
  r.impostaIntestazione("Content-Type", "application/json");
  r.corpo = R"({"a":1})";
  auto risposta = ciclo.completa(esegui(r));
  EXPECT_EQ(risposta.stato, 201);
  EXPECT_EQ(risposta.corpo, R"({"eco":{"a":1}})");
  EXPECT_EQ(risposta.intestazione("retry-after"), "20");
  auto ric = f.ricevute();
  ASSERT_EQ(ric.size(), 1u);
  EXPECT_EQ(ric[0].metodo, "POST");
  EXPECT_EQ(ric[0].corpo, R"({"a":1})");
  EXPECT_EQ(ric[0].intestazioni.count("x-api-key"), 1u);  // the server's map ignores case
  EXPECT_EQ(ric[0].intestazioni.find("x-api-key")->second, "chiave");
  EXPECT_EQ(ric[0].intestazioni.find("Content-Type")->second, "application/json");
  EXPECT_EQ(ric[0].intestazioni.count("Expect"), 0u);
}

TEST_F(Sessioni, AnyStatusIsAnAnswerAndAnEmptyBodyStaysEmpty) {
  ServerProva f;
  f.srv().Get("/vuoto", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
  f.srv().Get("/guasto", [](const httplib::Request&, httplib::Response& r) {
    r.status = 503;
    r.set_content("<html><body>Service Unavailable</body></html>", "text/html");
  });
  f.avvia();
  RichiestaRete r;
  r.url = f.base() + "/vuoto";
  auto vuota = ciclo.completa(esegui(r));
  EXPECT_EQ(vuota.stato, 204);
  EXPECT_EQ(vuota.corpo, "");
  r.url = f.base() + "/guasto";
  auto guasta = ciclo.completa(esegui(r));
  EXPECT_EQ(guasta.stato, 503);
  EXPECT_EQ(guasta.corpo, "<html><body>Service Unavailable</body></html>");
}

TEST_F(Sessioni, TransportFailuresAreClassed) {
  ServerProva f;
  f.srv().Get("/tronca", [](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink& s) {
      s.write("{\"content\":[{\"type\":", 20);
      return false;  // the connection closes after 20 of the 100 bytes promised
    });
  });
  f.srv().Get("/stallo", [&f](const httplib::Request&, httplib::Response&) { f.stallo(); });
  f.avvia();
  prova_rete::PeerGrezzo grezzo("ciao, non sono un server web\r\n\r\n");
  int chiusa = prova_rete::portaChiusa();
  auto breve = creaSessione({.tempoRichiesta = 1s});
  struct Caso {
    std::string url;
    ErroreRete::Tipo tipo;
  };
  std::vector<Caso> casi = {
      {f.base() + "/tronca", ErroreRete::Tipo::interrotta},
      {f.base() + "/stallo", ErroreRete::Tipo::tempoScaduto},
      {grezzo.base() + "/x", ErroreRete::Tipo::rispostaNonHTTP},
      {"http://127.0.0.1:" + std::to_string(chiusa) + "/x", ErroreRete::Tipo::nonRaggiungibile},
      {"non è un indirizzo", ErroreRete::Tipo::urlNonValida},
      {"ftp://127.0.0.1/x", ErroreRete::Tipo::urlNonValida},
  };
  for (const auto& c : casi) {
    RichiestaRete r;
    r.url = c.url;
    EXPECT_EQ(fallimento(r, breve), c.tipo) << c.url;
  }
}

TEST_F(Sessioni, CancellingTheAwaitingTaskEndsTheTransfer) {
  ServerProva f;
  std::atomic<bool> arrivata{false};
  f.srv().Get("/stallo", [&](const httplib::Request&, httplib::Response&) {
    arrivata = true;
    f.stallo();
  });
  f.avvia();
  RichiestaRete r;
  r.url = f.base() + "/stallo";
  auto m = esegui(r);
  // Cancel from the loop once the server holds the request (bounded wait).
  avvia(principale(), [m, &arrivata]() -> Compito<> {
    for (int i = 0; i < 2000 && !arrivata; ++i) co_await dormi(5ms);
    m.annulla();
  });
  try {
    ciclo.completa(m);
    FAIL() << "doveva fallire";
  } catch (const ErroreRete& e) {
    EXPECT_EQ(e.tipo(), ErroreRete::Tipo::annullata);
    EXPECT_EQ(e.descrizione(), "Rete: richiesta annullata");
  }
  EXPECT_TRUE(arrivata.load());
}

TEST_F(Sessioni, AnAlreadyCancelledTaskSendsNothing) {
  ServerProva f;
  f.srv().Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
  f.avvia();
  RichiestaRete r;
  r.url = f.base() + "/x";
  auto s = sessione;
  auto m = avvia(principale(), [s, r]() -> Compito<RispostaRete> {
    compitoCorrente()->annulla();
    co_return co_await s->esegui(r);
  });
  try {
    ciclo.completa(m);
    FAIL();
  } catch (const ErroreRete& e) {
    EXPECT_EQ(e.tipo(), ErroreRete::Tipo::annullata);
  }
  EXPECT_TRUE(f.ricevute().empty());
}

TEST_F(Sessioni, RequestsOnOneHostReuseTheWarmConnection) {
  ServerProva f;
  std::vector<int> porte;
  std::mutex m;
  f.srv().Get("/v1/models/x", [&](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(m);
    porte.push_back(q.remote_port);
    r.status = 401;
  });
  f.avvia();
  RichiestaRete r;
  r.url = f.base() + "/v1/models/x";
  ciclo.completa(esegui(r));
  ciclo.completa(esegui(r, creaSessione()));  // another session, same engine
  ASSERT_EQ(porte.size(), 2u);
  EXPECT_EQ(porte[0], porte[1]);
}

TEST_F(Sessioni, OnlyLowerCaseProxyVariablesAreHonoured) {
  ServerProva proxy;
  proxy.srv().Get(R"(.*)",
                  [](const httplib::Request&, httplib::Response& r) { r.set_content("dal proxy", "text/plain"); });
  proxy.avvia();
  ServerProva diretto;
  diretto.srv().Get("/x",
                    [](const httplib::Request&, httplib::Response& r) { r.set_content("diretto", "text/plain"); });
  diretto.avvia();

  RichiestaRete r;
  r.url = diretto.base() + "/x";
  setenv("HTTP_PROXY", proxy.base().c_str(), 1);
  EXPECT_EQ(ciclo.completa(esegui(r)).corpo, "diretto");
  unsetenv("HTTP_PROXY");
  setenv("http_proxy", proxy.base().c_str(), 1);
  EXPECT_EQ(ciclo.completa(esegui(r)).corpo, "dal proxy");
  unsetenv("http_proxy");
}

}  // namespace

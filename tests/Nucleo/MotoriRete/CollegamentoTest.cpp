// Requests to a speech service over real HTTP on a local socket (relayed to
// loopback fakes): the token and content-type headers, and every way a reply can
// fail.
#include <gtest/gtest.h>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/Collegamento.hpp"
#include "Nucleo/Motori/ErroreHelper.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using namespace fondamenta;
using nucleo::Collegamento;
using nucleo::ErroreHelper;

namespace {

const std::string kToken = "aB3-_x9aB3-_x9aB3-_x9aB3-_x9aB3-_x9aB3-_x9Q";

// Sends one request at a time on the real loop and turns the outcome into a string, so that a body
// and both kinds of failure can be compared in one expression.
struct Richieste : ::testing::Test {
  prova_rete::CicloReale ciclo;

  // The body, or the error's description prefixed by its kind.
  std::string invia(const std::string& presa, std::string metodo, std::string percorso, std::optional<std::string> corpo = {},
                    std::map<std::string, std::string> extra = {}) {
    Collegamento c{presa, kToken, nullptr};
    // The task copies all it needs, so it does not depend on the arguments of the caller.
    auto m = avvia(principale(), [c, metodo, percorso, corpo, extra]() -> Compito<std::string> {
      auto r = c.richiesta(metodo, percorso, corpo, extra, std::chrono::seconds(5));
      co_return co_await std::move(r);
    });
    try {
      // Drives the loop until the task ends; an error thrown inside the task comes out here.
      return ciclo.completa(m);
    } catch (const ErroreHelper& e) {
      // The prefixes keep an error of the service apart from one of the network. An exception of
      // another type is not caught and fails the test.
      return "helper: " + e.descrizione();
    } catch (const piattaforma::ErroreRete& e) {
      return "rete: " + std::to_string(static_cast<int>(e.tipo()));
    }
  }
};

}  // namespace

TEST_F(Richieste, CarryTheTokenAndTheRightContentType) {
  prova_rete::ServerProva f;
  f.srv().Get("/salute", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(R"({"pronto":true})", "application/json");
  });
  // The pattern is matched against the path without its query, so "/sessione/fine?id=a1" lands
  // here too.
  f.srv().Post(R"(/sessione/.*)",
               [](const httplib::Request& q, httplib::Response& r) { r.set_content("ok:" + q.body, "text/plain"); });
  f.avvia();
  // The client speaks to a local socket while the fake server listens on a port; the bridge joins
  // the two and must outlive the requests.
  prova_rete::PonteLocale ponte(f.porta());
  EXPECT_EQ(invia(ponte.presa(), "GET", "/salute"), R"({"pronto":true})");
  // An empty string is still a body, unlike the missing one of the last request. The checks below
  // rely on the difference: an empty body gets the default content type, no body gets none.
  EXPECT_EQ(invia(ponte.presa(), "POST", "/sessione/fine?id=a1", std::string()), "ok:");
  EXPECT_EQ(invia(ponte.presa(), "POST", "/sessione/inizia", std::string("{}"), {{"Content-Type", "application/json"}}),
            "ok:{}");
  EXPECT_EQ(invia(ponte.presa(), "POST", "/sessione/annulla?id=a1"), "ok:");
  auto r = f.ricevute();
  ASSERT_EQ(r.size(), 4u);
  for (const auto& q : r) {
    // The headers may repeat a name, so the count is checked before the value: the token must be
    // there exactly once.
    EXPECT_EQ(q.intestazioni.count("X-Velanto"), 1u);
    EXPECT_EQ(q.intestazioni.find("X-Velanto")->second, kToken);
  }
  // The entries are in the order of sending: 0 is the GET, 1 the empty body, 2 the JSON body, 3
  // the POST without a body.
  EXPECT_EQ(r[0].intestazioni.count("Content-Type"), 0u);
  EXPECT_EQ(r[1].percorso, "/sessione/fine");
  EXPECT_EQ(r[1].intestazioni.find("Content-Type")->second, "application/octet-stream");
  // The type given by the caller takes the place of the default; a count of 2 would mean that both
  // were sent.
  EXPECT_EQ(r[2].intestazioni.count("Content-Type"), 1u);
  EXPECT_EQ(r[2].intestazioni.find("Content-Type")->second, "application/json");
  EXPECT_EQ(r[3].intestazioni.count("Content-Type"), 0u);
}

TEST_F(Richieste, FailuresBecomeTheServiceErrors) {
  prova_rete::ServerProva f;
  auto& s = f.srv();
  // A 201 counts as a failure although it is in the success range, and its message is still read
  // from the JSON body.
  s.Get("/creato", [](const httplib::Request&, httplib::Response& r) {
    r.status = 201;
    r.set_content(R"({"errore":"non qui"})", "application/json");
  });
  s.Get("/json500", [](const httplib::Request&, httplib::Response& r) {
    r.status = 500;
    r.set_content(R"({"errore":"modello non caricato"})", "application/json");
  });
  s.Get("/html500", [](const httplib::Request&, httplib::Response& r) {
    r.status = 500;
    r.set_content("<html><body>Internal Server Error</body></html>", "text/html");
  });
  s.Get("/vuoto401", [](const httplib::Request&, httplib::Response& r) { r.status = 401; });
  // Valid JSON, but the message is a number: it must be left out of the description like the HTML
  // page, not cause an error of another kind.
  s.Get("/errorenumero", [](const httplib::Request&, httplib::Response& r) {
    r.status = 400;
    r.set_content(R"({"errore":7})", "application/json");
  });
  f.avvia();
  prova_rete::PonteLocale ponte(f.porta());
  // This peer answers with a line that is not HTTP, so there is no status to report and the error
  // carries 0.
  prova_rete::PeerGrezzo grezzo("SSH-2.0-OpenSSH_9.2\r\n");
  prova_rete::PonteLocale ponteGrezzo(grezzo.porta());

  EXPECT_EQ(invia(ponte.presa(), "GET", "/creato"), "helper: " + ErroreHelper::risposta(201, "non qui").descrizione());
  EXPECT_EQ(invia(ponte.presa(), "GET", "/json500"),
            "helper: La trascrizione su questo computer ha risposto 500: modello non caricato.");
  EXPECT_EQ(invia(ponte.presa(), "GET", "/html500"), "helper: La trascrizione su questo computer ha risposto 500.");
  EXPECT_EQ(invia(ponte.presa(), "GET", "/vuoto401"), "helper: La trascrizione su questo computer ha risposto 401.");
  EXPECT_EQ(invia(ponte.presa(), "GET", "/errorenumero"), "helper: La trascrizione su questo computer ha risposto 400.");
  EXPECT_EQ(invia(ponteGrezzo.presa(), "GET", "/salute"),
            "helper: La trascrizione su questo computer ha risposto 0: nessuna risposta HTTP.");
  // Nobody listens on this socket, so the failure belongs to the network and not to the service.
  EXPECT_EQ(invia(prova_rete::presaChiusa(), "GET", "/salute"),
            "rete: " + std::to_string(static_cast<int>(piattaforma::ErroreRete::Tipo::nonRaggiungibile)));
  // A session id a URL cannot hold: nothing is sent.
  auto prima = f.ricevute().size();
  // In turn: a space, a line break that would add a header of its own, a path without its leading
  // slash, and bytes outside ASCII.
  for (const char* p :
       {"/sessione/pezzo?id=a b", "/sessione/fine?id=a\r\nX-Velanto: altro", "sessione", "/sessione/pezzo?id=\xc3\xa8"})
    EXPECT_EQ(invia(ponte.presa(), "POST", p, std::string()), "helper: La trascrizione su questo computer ha risposto 0: indirizzo.")
        << p;
  // The server's own count shows that these requests were refused before sending, not rejected by
  // the other side.
  EXPECT_EQ(f.ricevute().size(), prima);
}

TEST_F(Richieste, NeverGoThroughAProxy) {
  prova_rete::ServerProva f;
  f.srv().Get("/salute",
              [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "application/json"); });
  f.avvia();
  prova_rete::PonteLocale ponte(f.porta());
  // The proxy address points to a port where nobody listens, so a request that honoured the
  // variable would fail instead of returning the body.
  auto proxy = "http://127.0.0.1:" + std::to_string(prova_rete::portaChiusa());
  setenv("http_proxy", proxy.c_str(), 1);
  auto esito = invia(ponte.presa(), "GET", "/salute");
  // The environment belongs to the whole process, so the variable is removed before the check and
  // does not reach the tests that follow.
  unsetenv("http_proxy");
  EXPECT_EQ(esito, "{}");
}

// The libcurl session against loopback fakes, on real threads.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>

#include "Piattaforma/Rete/ErroreRete.hpp"
#include "Piattaforma/Rete/Sessione.hpp"
#include "tests/Piattaforma/Rete/ProvaSessioni.hpp"

using namespace fondamenta;
using namespace piattaforma;
using namespace std::chrono_literals;
using prova_rete::CicloReale;
using prova_rete::ServerProva;

namespace {

// Compresses in a single deflate call, which works because the whole input is at hand and the
// output buffer is sized for the worst case beforehand. The result is a complete gzip stream that
// can serve as a response body.
std::string gzip(const std::string& dati) {
  z_stream z{};
  // 15 is zlib's largest window; adding 16 makes it write a gzip header and trailer instead of the
  // zlib ones, so the bytes match the Content-Encoding: gzip header they are sent under.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size for one call with Z_FINISH. With less room deflate
  // could stop early and leave a truncated stream.
  std::string uscita(deflateBound(&z, dati.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dati.data()));
  z.avail_in = static_cast<uInt>(dati.size());
  z.next_out = reinterpret_cast<Bytef*>(uscita.data());
  z.avail_out = static_cast<uInt>(uscita.size());
  deflate(&z, Z_FINISH);
  // The string still has its worst-case length here. Without the cut the padding zeros would be
  // sent too and counted in Content-Length.
  uscita.resize(z.total_out);
  deflateEnd(&z);
  return uscita;
}

// A raw answer of 200 with the given headers and body.
std::string grezza(const std::string& intestazioni, const std::string& corpo) {
  // The length is that of the body as sent, so for a gzip body it is the compressed size. The
  // extra headers are pasted in as they are: each must end with its own CRLF, or it would run into
  // the Connection line.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n" + intestazioni +
         "Connection: close\r\n\r\n" + corpo;
}

// Fixture for the tests below. esegui only starts a request and returns the task's handle, so a
// test can wait for it, cancel it, or pass it on to have its failure classed.
struct Sessioni : prova_rete::ConSessione {
  // With no session given, the fixture's own is used. The task works on its own copy of the
  // request, so a test can change the URL in its r and send it again without touching a request
  // already started.
  Maniglia<RispostaRete> esegui(RichiestaRete r, std::shared_ptr<Sessione> s = {}) {
    if (!s) s = sessione;
    return avvia(principale(), [s, r]() -> Compito<RispostaRete> { co_return co_await s->esegui(r); });
  }
  // For requests that must fail: gives the kind of error instead of the answer.
  ErroreRete::Tipo fallimento(RichiestaRete r, std::shared_ptr<Sessione> s = {}) {
    return tipoFallimento(esegui(std::move(r), std::move(s)));
  }
};

TEST_F(Sessioni, SendsMethodHeadersAndBodyAndReturnsTheWholeAnswer) {
  ServerProva f;
  f.srv().Post("/v1/messages", [](const httplib::Request& q, httplib::Response& r) {
    // 201 rather than 200, so the check shows that the status comes from the server's answer and
    // is not assumed.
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
  // The server wraps the body it received: {"a":1} comes back as {"eco":{"a":1}}, which checks
  // both directions at once.
  EXPECT_EQ(risposta.corpo, R"({"eco":{"a":1}})");
  // The server sent Retry-After; the lookup in lower case must find it all the same.
  EXPECT_EQ(risposta.intestazione("retry-after"), "20");
  auto ric = f.ricevute();
  ASSERT_EQ(ric.size(), 1u);
  EXPECT_EQ(ric[0].metodo, "POST");
  EXPECT_EQ(ric[0].corpo, R"({"a":1})");
  EXPECT_EQ(ric[0].intestazioni.count("x-api-key"), 1u);  // the server's map ignores case
  EXPECT_EQ(ric[0].intestazioni.find("x-api-key")->second, "chiave");
  EXPECT_EQ(ric[0].intestazioni.find("Content-Type")->second, "application/json");
  // libcurl can add an Expect: 100-continue header of its own to a POST and then wait for the
  // server's go-ahead before sending the body. None may reach the server.
  EXPECT_EQ(ric[0].intestazioni.count("Expect"), 0u);
}

TEST_F(Sessioni, AnyStatusIsAnAnswerAndAnEmptyBodyStaysEmpty) {
  ServerProva f;
  f.srv().Get("/vuoto", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
  // An error status with a body that is not JSON still has to come back as a plain answer, body
  // untouched, so that the caller can judge it.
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
  // The handler blocks one of the server's threads until rilascia(), which the destructor of f
  // calls before stopping the server; otherwise the stop would wait on this handler.
  f.srv().Get("/stallo", [&f](const httplib::Request&, httplib::Response&) { f.stallo(); });
  f.avvia();
  prova_rete::PeerGrezzo grezzo("ciao, non sono un server web\r\n\r\n");
  int chiusa = prova_rete::portaChiusa();
  // The one second limit is what ends the /stallo case, well inside the 90 second guard of the
  // event loop.
  auto breve = creaSessione({.tempoRichiesta = 1s});
  struct Caso {
    std::string url;
    ErroreRete::Tipo tipo;
  };
  // Each case breaks a different stage: the body, the wait for an answer, the status line, the
  // connection, the parsing of the URL. The ftp URL is well formed, but its scheme is refused with
  // the same error as an unreadable address.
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

// A request given a local socket goes through it, not the network: the URL's
// host is never looked up or connected to; a socket nobody listens on, or a peer
// that is not HTTP, fails as over the network.
TEST_F(Sessioni, ALocalSocketCarriesTheRequestInsteadOfTheNetwork) {
  ServerProva f;
  // Echoing the Host header shows that it still comes from the URL although the connection goes
  // through the socket.
  f.srv().Post("/eco", [](const httplib::Request& q, httplib::Response& r) {
    r.set_content(q.get_header_value("Host") + " " + q.body, "text/plain");
  });
  f.avvia();
  // Declared after f, so it is destroyed first: its relayed connections are shut down and its
  // threads joined while the server still exists.
  prova_rete::PonteLocale ponte(f.porta());
  RichiestaRete r;
  r.metodo = "POST";
  // With no port the URL means port 80, while f listens on whatever free port it was given. The
  // echo can therefore only arrive through the bridge.
  r.url = "http://localhost/eco";
  r.corpo = "ciao";
  r.presaLocale = ponte.presa();
  auto risposta = ciclo.completa(esegui(r));
  EXPECT_EQ(risposta.stato, 200);
  EXPECT_EQ(risposta.corpo, "localhost ciao");

  prova_rete::PeerGrezzo grezzo("ciao, non sono un server web\r\n\r\n");
  prova_rete::PonteLocale ponteGrezzo(grezzo.porta());
  struct Caso {
    std::string presa;
    ErroreRete::Tipo tipo;
  };
  // The first path lies in a folder that is never created, so connecting fails at once. The second
  // socket does accept, and the error shows only when the relayed bytes turn out not to be HTTP.
  for (const auto& c : std::vector<Caso>{{prova_rete::presaChiusa(), ErroreRete::Tipo::nonRaggiungibile},
                                         {ponteGrezzo.presa(), ErroreRete::Tipo::rispostaNonHTTP}}) {
    r.presaLocale = c.presa;
    EXPECT_EQ(fallimento(r), c.tipo) << c.presa;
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
  // Cancelling any earlier could stop the request before it was sent, which is the case of the
  // next test and not a transfer under way.
  annullaQuando(m, [&arrivata] { return arrivata.load(); });  // once the server holds the request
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
    // The task cancels itself before it calls the session, so the session meets a cancellation
    // that is already set and there is no race with the sending.
    compitoCorrente()->annulla();
    co_return co_await s->esegui(r);
  });
  try {
    ciclo.completa(m);
    FAIL();
  } catch (const ErroreRete& e) {
    EXPECT_EQ(e.tipo(), ErroreRete::Tipo::annullata);
  }
  // The fake logs a request before replying to it, so an empty log means that no request got as
  // far as an answer.
  EXPECT_TRUE(f.ricevute().empty());
}

TEST_F(Sessioni, RequestsOnOneHostReuseTheWarmConnection) {
  ServerProva f;
  std::vector<int> porte;
  std::mutex m;
  f.srv().Get("/v1/models/x", [&](const httplib::Request& q, httplib::Response& r) {
    // Handlers run on the server's own threads, hence the lock around the shared list.
    std::lock_guard l(m);
    // This is the client's port as the server sees it. Two requests with the same port came over
    // the same TCP connection.
    porte.push_back(q.remote_port);
    r.status = 401;
  });
  f.avvia();
  RichiestaRete r;
  r.url = f.base() + "/v1/models/x";
  ciclo.completa(esegui(r));
  // The fake drops idle connections after one second, so this request has to follow the first one
  // promptly to find the connection still open.
  ciclo.completa(esegui(r, creaSessione()));  // another session, same engine
  ASSERT_EQ(porte.size(), 2u);
  EXPECT_EQ(porte[0], porte[1]);
}

TEST_F(Sessioni, OnlyLowerCaseProxyVariablesAreHonoured) {
  ServerProva proxy;
  // A client sends a proxy the full URL of the target, so the handler takes any path.
  proxy.srv().Get(R"(.*)",
                  [](const httplib::Request&, httplib::Response& r) { r.set_content("dal proxy", "text/plain"); });
  proxy.avvia();
  ServerProva diretto;
  diretto.srv().Get("/x",
                    [](const httplib::Request&, httplib::Response& r) { r.set_content("diretto", "text/plain"); });
  diretto.avvia();

  RichiestaRete r;
  r.url = diretto.base() + "/x";
  // libcurl ignores the upper case form for http because CGI programs receive a request's Proxy
  // header under that very name.
  setenv("HTTP_PROXY", proxy.base().c_str(), 1);
  EXPECT_EQ(ciclo.completa(esegui(r)).corpo, "diretto");
  unsetenv("HTTP_PROXY");
  // The same session was already used without a proxy, so this also shows that the variable is
  // read again for later requests. The environment belongs to the whole process: left set, it
  // would send later tests to a proxy that is gone.
  setenv("http_proxy", proxy.base().c_str(), 1);
  EXPECT_EQ(ciclo.completa(esegui(r)).corpo, "dal proxy");
  unsetenv("http_proxy");
}

TEST_F(Sessioni, RedirectsAreNeverFollowedAndFailNamingTheirStatus) {
  ServerProva altro;
  // Followed redirects may keep the POST (307, 308) or turn it into a GET (303, and often 301 and
  // 302). Both methods are answered here, so following one would succeed and show up in the log.
  altro.srv().Post(R"(.*)", [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "text/plain"); });
  altro.srv().Get(R"(.*)", [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "text/plain"); });
  altro.avvia();
  ServerProva f;
  for (int stato : {300, 301, 302, 303, 304, 307, 308}) {
    auto verso = altro.base() + "/v1/messages";
    f.srv().Post("/" + std::to_string(stato), [stato, verso](const httplib::Request&, httplib::Response& r) {
      r.status = stato;
      r.set_header("Location", verso);
      r.set_content("vai di là", "text/plain");
    });
  }
  f.avvia();
  // 304 has a handler as well but is left out here, since it must not fail; it is checked on its
  // own at the end.
  for (int stato : {300, 301, 302, 303, 307, 308}) {
    SCOPED_TRACE(stato);
    RichiestaRete r;
    r.metodo = "POST";
    r.url = f.base() + "/" + std::to_string(stato);
    r.impostaIntestazione("x-api-key", "sk-segreta");
    r.corpo = R"({"messages":[{"role":"user","content":"la mia dettatura"}]})";
    try {
      ciclo.completa(esegui(r));
      ADD_FAILURE() << "il reindirizzamento doveva fallire";
    } catch (const ErroreRete& e) {
      EXPECT_EQ(e.tipo(), ErroreRete::Tipo::reindirizzata);
      EXPECT_EQ(e.codice(), stato);
      EXPECT_EQ(e.descrizione(), "HTTP " + std::to_string(stato) + ": reindirizzamento non seguito");
    }
  }
  // Six statuses, six requests: none was sent a second time.
  EXPECT_EQ(f.ricevute().size(), 6u);
  EXPECT_TRUE(altro.ricevute().empty()) << "la chiave e il corpo sono arrivati al secondo server";
  // Not modified is an answer, not a redirect.
  RichiestaRete r;
  r.metodo = "POST";
  r.url = f.base() + "/304";
  EXPECT_EQ(ciclo.completa(esegui(r)).stato, 304);
  EXPECT_TRUE(altro.ricevute().empty());
}

TEST_F(Sessioni, PlainHttpGoesOnlyToThisMachine) {
  // Every request goes through a loopback proxy: one that is refused never reaches it.
  ServerProva proxy;
  proxy.srv().Get(R"(.*)",
                  [](const httplib::Request&, httplib::Response& r) { r.set_content("dal proxy", "text/plain"); });
  proxy.avvia();
  setenv("http_proxy", proxy.base().c_str(), 1);
  struct Caso {
    std::string url;
    bool ammessa;
  };
  const Caso casi[] = {
      {"http://127.0.0.1:9/x", true},
      {"http://127.200.3.4/x", true},
      {"http://localhost:8080/x", true},
      {"http://LocalHost/x", true},
      {"http://[::1]:9/x", true},
      {"http://128.0.0.1/x", false},
      {"http://126.255.255.255/x", false},
      {"http://10.0.0.1/x", false},
      {"http://api.esempio.it/v1/messages", false},
      {"http://localhost.esempio.it/x", false},
      {"http://127.0.0.1.esempio.it/x", false},
      {"http://[::2]/x", false},
      {"http://[::ffff:8.8.8.8]/x", false},
  };
  std::size_t attese = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.url);
    // The bare check and the session have to agree on each URL, so both are tried.
    EXPECT_EQ(urlAmmessa(c.url), c.ammessa);
    RichiestaRete r;
    r.url = c.url;
    r.impostaIntestazione("Authorization", "Bearer token-di-rinnovo");
    if (c.ammessa) {
      EXPECT_EQ(ciclo.completa(esegui(r)).corpo, "dal proxy");
      ++attese;
    } else {
      try {
        ciclo.completa(esegui(r));
        ADD_FAILURE() << "doveva essere rifiutata";
      } catch (const ErroreRete& e) {
        EXPECT_EQ(e.tipo(), ErroreRete::Tipo::nonCifrata);
        EXPECT_EQ(e.descrizione(), "Rete: indirizzo http:// rifiutato, fuori da questo computer serve https://");
      }
    }
    // Compared after each case: the count grows from 1 to 5 over the allowed URLs and has to stay
    // at 5 through the eight refused ones.
    EXPECT_EQ(proxy.ricevute().size(), attese);
  }
  unsetenv("http_proxy");
  EXPECT_TRUE(urlAmmessa("https://api.esempio.it/v1/messages"));
  EXPECT_TRUE(urlAmmessa("HTTPS://api.esempio.it/"));
  // A loopback host does not make up for a scheme other than http or https.
  EXPECT_FALSE(urlAmmessa("ftp://127.0.0.1/x"));
}

TEST_F(Sessioni, BodiesPastTheCapAreCutCountingDecompressedBytes) {
  constexpr std::size_t kTetto = 64 * 1024;
  auto stretta = creaSessione({.massimoCorpo = kTetto});
  // Before the server: its thread may still be writing the endless answer while
  // the test ends, and the server is stopped first.
  std::atomic<std::size_t> mandati{0};
  ServerProva f;
  f.srv().Get("/giusta", [&](const httplib::Request&, httplib::Response& r) {
    // Exactly 65536 bytes, which still pass; the next handler sends 65537, which do not. The limit
    // itself is allowed.
    r.set_content(std::string(kTetto, 'a'), "text/plain");
  });
  f.srv().Get("/oltre", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(kTetto + 1, 'a'), "text/plain");
  });
  f.srv().Get("/senza-fine", [&](const httplib::Request&, httplib::Response& r) {
    // A chunked answer announces no length, so the cap can only be enforced by counting the bytes
    // as they arrive. Four pieces of 16 KiB reach it exactly and the fifth goes past it.
    r.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& d) {
      static const std::string pezzo(16 * 1024, '[');
      mandati += pezzo.size();
      // The write fails once the client has closed the connection, which ends the answer. The 1
      // GiB stop keeps the handler from running forever if the client never closes.
      return d.write(pezzo.data(), pezzo.size()) && mandati < (std::size_t{1} << 30);
    });
  });
  f.avvia();
  // Compressed, the answers are a few hundred bytes; expanded, one is past the cap.
  prova_rete::PeerGrezzo zipGiusta(grezza("Content-Encoding: gzip\r\n", gzip(std::string(kTetto, '0'))));
  // Its Content-Length is the small compressed size, so nothing in the headers tells that 65537
  // bytes will come out.
  prova_rete::PeerGrezzo zipOltre(grezza("Content-Encoding: gzip\r\n", gzip(std::string(kTetto + 1, '0'))));

  struct Caso {
    std::string url;
    std::optional<std::size_t> letti;  // nullopt: cut
  };
  const std::string tagliata = "Rete: risposta interrotta, più lunga del massimo di 64 KiB";
  for (const auto& c : std::vector<Caso>{{f.base() + "/giusta", kTetto},
                                         {f.base() + "/oltre", std::nullopt},
                                         {f.base() + "/senza-fine", std::nullopt},
                                         {zipGiusta.base() + "/x", kTetto},
                                         {zipOltre.base() + "/x", std::nullopt}}) {
    SCOPED_TRACE(c.url);
    RichiestaRete r;
    r.url = c.url;
    try {
      auto risposta = ciclo.completa(esegui(r, stretta));
      // Reaching this point means the answer was accepted, which is right only for cases that
      // expect a size; the catch below checks the opposite.
      ASSERT_TRUE(c.letti.has_value());
      EXPECT_EQ(risposta.corpo.size(), *c.letti);
    } catch (const ErroreRete& e) {
      EXPECT_FALSE(c.letti.has_value()) << e.descrizione();
      EXPECT_EQ(e.tipo(), ErroreRete::Tipo::troppoGrande);
      EXPECT_EQ(e.descrizione(), tagliata);
    }
  }
  // The counter includes bytes still sitting in socket buffers, so it may end well above 64 KiB.
  // 64 MiB leaves room for that and is still far below the 1 GiB of an answer that was never cut.
  EXPECT_LT(mandati.load(), std::size_t{64} << 20) << "la risposta senza fine non è stata interrotta";
}

TEST_F(Sessioni, TheDefaultCapIsFourMiB) {
  constexpr std::size_t kTetto = std::size_t{4} << 20;
  ServerProva f;
  f.srv().Get("/giusta", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(kTetto, 'a'), "text/plain");
  });
  f.srv().Get("/oltre", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(kTetto + 1, 'a'), "text/plain");
  });
  f.avvia();
  RichiestaRete r;
  r.url = f.base() + "/giusta";
  // No session is passed, so the fixture's own runs, not one built with a small cap. 4194304 bytes
  // are accepted and one more is refused.
  EXPECT_EQ(ciclo.completa(esegui(r)).corpo.size(), kTetto);
  r.url = f.base() + "/oltre";
  EXPECT_EQ(fallimento(r), ErroreRete::Tipo::troppoGrande);
}

}  // namespace

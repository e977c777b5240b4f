// The account service over real HTTP against the stateful loopback fake: the
// sign-in exchange, refreshes, the resend after a 401, revoked sessions, error
// bodies of every kind, cut connections, the AI forwarding, and no token ever in
// an error or a log line.
#include <gtest/gtest.h>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Account/ServizioAccount.hpp"
#include "tests/Nucleo/AccountRete/ServerAccountProva.hpp"

using namespace fondamenta;
using namespace nucleo;
using prova_account::CustodeMemoria;
using prova_account::ServerAccount;

namespace {

// Each test gets its own loopback fake, in-memory token store and log sink. A test builds a
// service with servizio(), signs it in with collega(), and runs each coroutine to its end through
// esegui() or errore(). It then checks three places: the requests the fake received, the token
// left in custode, and the counters in srv.
struct Account : ::testing::Test {
  void SetUp() override {
    // A proxy named in the environment could carry the loopback requests away from the fake. The
    // variables are removed for the whole test process and are not put back.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
    installaDestinazioneRegistro(registro);
    // The standard routes are already registered by ServerAccount's constructor. Tests that need
    // more add them after this start, before they send a request to them.
    srv.f.avvia();
  }
  void TearDown() override {
    // The sink is detached before its lines are read, while the shared pointer keeps the collected
    // lines alive. The tokens the fake issues all end in SEGRETO, so one search covers refresh and
    // access tokens alike.
    installaDestinazioneRegistro(nullptr);
    // No token may reach a log line.
    for (const auto& r : registro->righe()) EXPECT_EQ(r.messaggio.find("SEGRETO"), std::string::npos) << r.messaggio;
  }

  // An empty api means the fake, with a slash added to its base; a test passes another address to
  // reach a closed port. With computer set to nullopt the field is left out of the request bodies.
  // Services made by the same test share custode, so a second one sees the token the first one
  // stored.
  std::shared_ptr<ServizioAccount> servizio(std::optional<std::string> computer = std::string(64, 'a'),
                                            std::string api = {}) {
    return std::make_shared<ServizioAccount>(
        ServizioAccount::Configurazione{api.empty() ? srv.f.base() + "/" : api, "https://sito.prova/base/?x=1"},
        custode, ServizioAccount::trasportoPredefinito(), "Portatile di Ada", "1.2.3", std::move(computer));
  }

  template <class F>
  auto esegui(F f) {
    // The task starts on the main executor and completa runs the loop until it ends. The result
    // comes back as the return value, and an exception thrown inside the coroutine comes out here,
    // which errore() relies on.
    auto m = avvia(principale(), std::move(f));
    return ciclo.completa(m);
  }
  // The error an operation ends with; checks that its texts carry no token.
  template <class F>
  std::optional<ErroreAccount> errore(F f) {
    // Only ErroreAccount is turned into a value. Another exception type passes through and fails
    // the test, and nullopt means the operation succeeded.
    try {
      esegui(std::move(f));
    } catch (const ErroreAccount& e) {
      EXPECT_EQ(e.descrizione().find("SEGRETO"), std::string::npos);
      EXPECT_EQ(e.registro().find("SEGRETO"), std::string::npos);
      return e;
    }
    return std::nullopt;
  }
  // Signs in through the fake with a fresh code.
  void collega(ServizioAccount& s) {
    // The state has to come from this very address, because a later start replaces it. On a new
    // fake the shared counter gives refresh token rt-1 and then access token at-2, the numbers
    // later checks depend on.
    auto indirizzo = s.indirizzoCollegamento();
    std::string state;
    for (auto& [n, v] : Indirizzi::elementiQuery(indirizzo))
      if (n == "state") state = *v;
    srv.codice("c-ok");
    // The coroutine uses s and state by reference; both outlive it because esegui returns only
    // after it has finished.
    esegui([&]() -> Compito<> {
      auto c = s.completaCollegamento("velanto://accesso?codice=c-ok&state=" + state);
      co_await std::move(c);
    });
  }
  // The last argument asks for an authorised call: the service adds its access token and may
  // refresh it. Calls that pass false go out without one.
  Compito<nlohmann::json> io(ServizioAccount& s) { return s.chiama("GET", "/v1/io", std::nullopt, true); }
  // Asked as the app asks it: the token store is read on the keychain's queue.
  bool collegato(ServizioAccount& s) {
    return esegui([&]() -> Compito<bool> {
      auto c = s.collegato();
      co_return co_await std::move(c);
    });
  }

  std::shared_ptr<MemoriaRegistro> registro = std::make_shared<MemoriaRegistro>();
  // Tests also read and write token directly, without the mutex, at moments when no operation of
  // the service is under way.
  std::shared_ptr<CustodeMemoria> custode = std::make_shared<CustodeMemoria>();
  prova_rete::CicloReale ciclo;
  // Declared last, so the fake is destroyed before the loop, the token store and the log sink.
  ServerAccount srv;
};

}  // namespace

TEST_F(Account, TheSignInAddressCarriesTheChallengeStateAndDeviceOnTheSite) {
  auto s = servizio();
  auto indirizzo = s->indirizzoCollegamento();
  EXPECT_EQ(indirizzo.rfind("https://sito.prova/base/collega-app?challenge=", 0), 0u) << indirizzo;
  auto q = Indirizzi::elementiQuery(indirizzo);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].first, "challenge");
  EXPECT_EQ(q[1].first, "state");
  EXPECT_EQ(q[2], (std::pair<std::string, std::optional<std::string>>{"dispositivo", "Portatile di Ada"}));
  // elementiQuery returns decoded values, so the raw address is searched too: spaces must travel
  // as %20.
  EXPECT_NE(indirizzo.find("dispositivo=Portatile%20di%20Ada"), std::string::npos);
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits per character, unpadded base64url needs
  // 43 characters.
  EXPECT_EQ(q[0].second->size(), 43u);
  EXPECT_EQ(q[1].second->size(), 22u);
}

TEST_F(Account, TheCallbackIsCheckedThenItsCodeIsExchangedWithTheVerifier) {
  auto s = servizio();
  // Two starts in a row: the second replaces the first, so the first state must no longer be
  // accepted and the challenge that counts is the second one.
  auto primo = Indirizzi::elementiQuery(s->indirizzoCollegamento());
  auto secondo = Indirizzi::elementiQuery(s->indirizzoCollegamento());
  const auto challenge = *secondo[0].second, state = *secondo[1].second, vecchio = *primo[1].second;
  srv.codice("c1");
  auto completa = [&](std::string url) {
    return errore([&s, url]() -> Compito<> {
      auto c = s->completaCollegamento(url);
      co_await std::move(c);
    });
  };
  // Refused without sending anything: the first start's state, a wrong state, no code.
  for (const auto& url : std::vector<std::string>{"velanto://accesso?codice=c1&state=" + vecchio, "velanto://accesso?codice=c1&state=zz",
                          "velanto://accesso?state=" + state, "velanto://accesso?codice=&state=" + state,
                          std::string("velanto://accesso")})
    EXPECT_EQ(completa(url), ErroreAccount::ritornoNonValido()) << url;
  // The refusals are decided locally. That leaves c1 unspent on the fake and the second sign-in
  // still pending, which the successful exchange below needs.
  EXPECT_TRUE(srv.f.ricevute().empty());
  EXPECT_FALSE(collegato(*s));

  // The pending sign-in survived; a repeated code sends the first value.
  EXPECT_EQ(completa("velanto://accesso?codice=c1&codice=c2&state=" + state), std::nullopt);
  auto ric = srv.f.ricevute();
  ASSERT_EQ(ric.size(), 1u);
  EXPECT_EQ(ric[0].percorso, "/v1/app/token");
  EXPECT_EQ(ric[0].intestazioni.find("Authorization"), ric[0].intestazioni.end());
  auto corpo = Json::analizza(ric[0].corpo);
  EXPECT_EQ(corpo["codice"], "c1");
  // Hashing the verifier sent now must give the challenge put in the address earlier. This ties
  // the exchange to the sign-in that was started here.
  EXPECT_EQ(PKCE::challengePer(corpo["verifier"].get<std::string>()), challenge);
  EXPECT_EQ(corpo["versioneApp"], "1.2.3");
  EXPECT_EQ(corpo["computer"], std::string(64, 'a'));
  EXPECT_TRUE(collegato(*s));
  EXPECT_EQ(custode->token, "rt-1-SEGRETO");

  // Spent: the same callback again is refused.
  EXPECT_EQ(completa("velanto://accesso?codice=c1&state=" + state), ErroreAccount::ritornoNonValido());
}

TEST_F(Account, AFailedExchangeSpendsTheSignInAndStoresNothing) {
  auto s = servizio(std::nullopt);
  auto state = *Indirizzi::elementiQuery(s->indirizzoCollegamento())[1].second;
  auto e = errore([&]() -> Compito<> {
    auto c = s->completaCollegamento("velanto://accesso?codice=ignoto&state=" + state);
    co_await std::move(c);
  });
  // The fake does not know the code "ignoto" and answers 400; the code and message of its JSON
  // body end up in the error unchanged.
  EXPECT_EQ(e, ErroreAccount::server(400, "codice", "codice scaduto"));
  EXPECT_EQ(e->descrizione(), "Il server ha risposto 400: codice scaduto");
  EXPECT_FALSE(Json::analizza(srv.f.ricevute()[0].corpo).contains("computer"));
  EXPECT_FALSE(collegato(*s));
  // From here the fake would accept this code. The second refusal therefore comes from the
  // service, whose pending sign-in was used up by the failed exchange.
  srv.codice("ignoto");
  e = errore([&]() -> Compito<> {
    auto c = s->completaCollegamento("velanto://accesso?codice=ignoto&state=" + state);
    co_await std::move(c);
  });
  EXPECT_EQ(e, ErroreAccount::ritornoNonValido());
}

TEST_F(Account, AnAuthorisedCallReusesItsTokenAndRefreshesOnceAfterA401) {
  auto s = servizio();
  collega(*s);
  auto dati = esegui([&]() -> Compito<nlohmann::json> { auto c = io(*s); co_return co_await std::move(c); });
  EXPECT_EQ(dati["utente"]["nome"], "Ada");
  esegui([&]() -> Compito<nlohmann::json> { auto c = io(*s); co_return co_await std::move(c); });
  EXPECT_EQ(srv.aggiornamenti, 0);  // the exchange's token is reused

  // The service still believes its token has an hour left, so it sends it, gets a 401, refreshes
  // and sends the request again. The caller sees just the final answer.
  srv.revocaAccessi();
  dati = esegui([&]() -> Compito<nlohmann::json> { auto c = io(*s); co_return co_await std::move(c); });
  EXPECT_EQ(dati["utente"]["cognome"], "Rossi");
  EXPECT_EQ(srv.aggiornamenti, 1);
  auto ric = srv.f.ricevute();
  ASSERT_EQ(ric.size(), 6u);  // token, io, io, io (401), aggiorna, io
  EXPECT_EQ(ric[4].percorso, "/v1/app/aggiorna");
  auto corpo = Json::analizza(ric[4].corpo);
  EXPECT_EQ(corpo["refresh"], "rt-1-SEGRETO");
  EXPECT_EQ(corpo["computer"], std::string(64, 'a'));
  // Index 3 is the refused request with at-2, index 5 the resend with at-3 from the refresh. The
  // refresh token stays rt-1, since the fake's refresh answer carries no new one.
  EXPECT_NE(ric[3].intestazioni.find("Authorization")->second, ric[5].intestazioni.find("Authorization")->second);
  EXPECT_EQ(ric[5].intestazioni.find("Content-Type"), ric[5].intestazioni.end());  // no body, no content type
}

TEST_F(Account, A401AfterTheForcedRefreshFailsButKeepsTheSignIn) {
  auto s = servizio();
  collega(*s);
  // Trace: the first request is refused (2 becomes 1), the refresh succeeds, and the resend is
  // refused although its token is valid (1 becomes 0). The second 401 goes to the caller, with no
  // further refresh.
  srv.rifiutiForzati = 2;
  auto e = errore([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); });
  EXPECT_EQ(e, ErroreAccount::server(401, "token", "token scaduto"));
  EXPECT_EQ(srv.aggiornamenti, 1);
  EXPECT_TRUE(collegato(*s));
  EXPECT_TRUE(s->scadenzaAccesso().has_value());
}

TEST_F(Account, ARefusedRefreshSignsOutAndRemovesTheToken) {
  auto s = servizio();
  collega(*s);
  srv.revocaAccessi();
  // A 401 from the refresh route itself means the session is gone, unlike a 401 from an ordinary
  // route. It clears the stored token and the sign-in.
  srv.regole.rifiutaRefresh = true;
  auto e = errore([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); });
  EXPECT_EQ(e, ErroreAccount::sessioneRevocata());
  EXPECT_EQ(e->descrizione(), "Questo computer non è più collegato al tuo account: accedi di nuovo.");
  EXPECT_FALSE(collegato(*s));
  EXPECT_EQ(custode->token, std::nullopt);
  EXPECT_TRUE(registro->contiene("refresh rifiutato: il computer va ricollegato"));
  // Signed out: nothing more is sent.
  auto prima = srv.f.ricevute().size();
  EXPECT_EQ(errore([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); }), ErroreAccount::nonCollegato());
  EXPECT_EQ(srv.f.ricevute().size(), prima);
}

TEST_F(Account, ARefreshThatFailsOtherwiseKeepsTheTokenAndTriesAgainNextTime) {
  auto s = servizio();
  collega(*s);
  srv.revocaAccessi();
  // The 502 has an HTML body, so there is no code or message to read: the error gets the code
  // "errore" and the status's standard phrase.
  srv.regole.statoRefresh = 502;
  auto e = errore([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); });
  EXPECT_EQ(e, ErroreAccount::server(502, "errore", "Bad Gateway"));
  EXPECT_TRUE(collegato(*s));
  srv.regole.statoRefresh = 200;
  esegui([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); });
  // The fake counts a refresh before choosing its answer, so the failed one is included: one 502,
  // then one success. The first call did not retry by itself.
  EXPECT_EQ(srv.aggiornamenti, 2);
}

TEST_F(Account, AShortLivedTokenIsRefreshedBeforeTheNextRequest) {
  // Set before signing in, because the exchange's answer carries the lifetime. A token with 60
  // seconds left already counts as due, so the order is token, aggiorna, io. The new token also
  // lasts 60 seconds, yet the request goes out without another refresh.
  srv.regole.scadeTraSecondi = 60;
  auto s = servizio();
  collega(*s);
  esegui([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); });
  EXPECT_EQ(srv.aggiornamenti, 1);
  EXPECT_EQ(srv.f.ricevute()[1].percorso, "/v1/app/aggiorna");
}

TEST_F(Account, ErrorBodiesHtmlAndCutConnectionsBecomeTheMatchingErrors) {
  auto& h = srv.f.srv();
  h.Get("/v1/completo", [](const httplib::Request&, httplib::Response& r) {
    r.status = 503;
    r.set_content(R"({"error":{"codice":"manutenzione","messaggio":"torniamo presto"}})", "application/json");
  });
  h.Get("/v1/solocodice", [](const httplib::Request&, httplib::Response& r) {
    r.status = 409;
    r.set_content(R"({"error":{"codice":"doppio"}})", "application/json");
  });
  h.Get("/v1/vuoto", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
  h.Get("/v1/html", [](const httplib::Request&, httplib::Response& r) {
    r.status = 502;
    r.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
  });
  h.Get("/v1/html200", [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>ok</html>", "text/html"); });
  h.Get("/v1/senzadata", [](const httplib::Request&, httplib::Response& r) { r.set_content("{\"dati\":1}", "application/json"); });
  h.Get("/v1/tagliata", [](const httplib::Request&, httplib::Response& r) {
    // The response promises 500 bytes, sends the 8 of {"data": and then gives up, so the client
    // sees the connection end in the middle of the body.
    r.set_content_provider(500, "application/json", [](size_t, size_t, httplib::DataSink& d) {
      d.write("{\"data\":", 8);
      return false;
    });
  });
  auto s = servizio();
  auto chiama = [&](std::string percorso) {
    return errore([&s, percorso]() -> Compito<> {
      auto c = s->chiama("GET", percorso, std::nullopt, false);
      co_await std::move(c);
    });
  };
  EXPECT_EQ(chiama("/v1/completo"), ErroreAccount::server(503, "manutenzione", "torniamo presto"));
  EXPECT_EQ(chiama("/v1/solocodice"), ErroreAccount::server(409, "doppio", "Conflict"));
  EXPECT_EQ(chiama("/v1/vuoto"), ErroreAccount::server(500, "errore", "Internal Server Error"));
  EXPECT_EQ(chiama("/v1/html"), ErroreAccount::server(502, "errore", "Bad Gateway"));
  EXPECT_EQ(chiama("/v1/io"), ErroreAccount::server(401, "token", "token scaduto"));  // unauthorised: no refresh
  // Both answer 200 but hold no usable result: one is not JSON, the other has "dati" where "data"
  // is expected. Just the start of the message is compared, since the rest depends on the failure.
  for (const auto* p : {"/v1/html200", "/v1/senzadata"}) {
    auto e = chiama(p);
    ASSERT_TRUE(e) << p;
    EXPECT_EQ(e->stato(), 200);
    EXPECT_EQ(e->codice(), "risposta");
    EXPECT_EQ(e->messaggio().rfind("risposta non leggibile: ", 0), 0u) << e->messaggio();
  }
  auto tagliata = chiama("/v1/tagliata");
  ASSERT_TRUE(tagliata);
  EXPECT_EQ(tagliata->caso(), ErroreAccount::Caso::rete);
  EXPECT_EQ(tagliata->descrizione().rfind("Problema di rete: ", 0), 0u);

  // A separate service aimed at a port where nobody listens. Its attempt never reaches the fake,
  // so it adds nothing to the count of 8 below.
  auto chiusa = servizio(std::nullopt, "http://127.0.0.1:" + std::to_string(prova_rete::portaChiusa()));
  auto e = errore([&]() -> Compito<> {
    auto c = chiusa->chiama("GET", "/health", std::nullopt, false);
    co_await std::move(c);
  });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->caso(), ErroreAccount::Caso::rete);
  EXPECT_EQ(srv.f.ricevute().size(), 8u);  // one each, nothing resent
}

TEST_F(Account, RawRequestsPassNotModifiedAndTheCallersHeaders) {
  // The route checks the bearer token before answering 304, so the 304 also proves that the
  // service's own token was sent.
  srv.f.srv().Get("/v1/condivisi/glossario", [this](const httplib::Request& q, httplib::Response& r) {
    if (!srv.autorizza(q, r)) return;
    r.status = 304;
  });
  auto s = servizio();
  collega(*s);
  auto r = esegui([&]() -> Compito<piattaforma::RispostaRete> {
    auto c = s->richiesta("GET", "/v1/condivisi/glossario", std::nullopt,
                          {{"If-None-Match", "\"v1\""}, {"Authorization", "Bearer del chiamante"}}, true);
    co_return co_await std::move(c);
  });
  // richiesta hands back the status as it is, so a 304 without a body is a result and not an
  // error.
  EXPECT_EQ(r.stato, 304);
  auto ric = srv.f.ricevute().back();
  EXPECT_EQ(ric.intestazioni.find("If-None-Match")->second, "\"v1\"");
  // The caller passed an Authorization header of its own; the service's token takes its place,
  // while If-None-Match goes through untouched.
  EXPECT_EQ(ric.intestazioni.find("Authorization")->second.rfind("Bearer at-", 0), 0u);
}

TEST_F(Account, AiForwardingGoesToTheProxyAndReturnsEveryStatus) {
  auto s = servizio();
  collega(*s);
  srv.rifiutiForzati = 1;
  // Neither the address nor the key of this request is used: the body goes to the server's own
  // /v1/ai/messaggi route, and x-api-key is removed.
  cervello::RichiestaHTTP r{"POST", "https://api.anthropic.com/v1/messages", {{"x-api-key", "sk-di-nessuno"}}, "{\"a\":1}"};
  auto risposta = esegui([&]() -> Compito<ServizioAccount::RispostaAI> {
    auto c = s->inviaAI(r);
    co_return co_await std::move(c);
  });
  // After the one forced 401 and the refresh, the resend gets a 429. It is returned with its body
  // instead of thrown, so the caller can handle the status itself.
  EXPECT_EQ(risposta.stato, 429);
  EXPECT_EQ(risposta.corpo, R"({"error":{"codice":"tetto"}})");
  auto ric = srv.f.ricevute();
  ASSERT_EQ(ric.back().percorso, "/v1/ai/messaggi");
  EXPECT_EQ(ric[ric.size() - 2].percorso, "/v1/app/aggiorna");  // the 401 forced a refresh
  EXPECT_EQ(ric.back().corpo, "{\"a\":1}");
  EXPECT_EQ(ric.back().intestazioni.find("x-api-key"), ric.back().intestazioni.end());
  EXPECT_EQ(ric.back().intestazioni.find("Content-Type")->second, "application/json");
}

TEST_F(Account, SignOutTellsTheServerAndForgetsBothTokensEvenWhenUnreachable) {
  auto s = servizio();
  collega(*s);
  esegui([&]() -> Compito<> { auto c = s->esci(); co_await std::move(c); });
  auto ric = srv.f.ricevute();
  EXPECT_EQ(ric.back().percorso, "/v1/app/esci");
  EXPECT_EQ(Json::analizza(ric.back().corpo)["refresh"], "rt-1-SEGRETO");
  EXPECT_FALSE(collegato(*s));
  auto prima = srv.f.ricevute().size();
  EXPECT_EQ(errore([&]() -> Compito<> { auto c = io(*s); co_await std::move(c); }), ErroreAccount::nonCollegato());
  // AI forwarding has the same local check as chiama: without a sign-in it fails before anything
  // is sent.
  auto ai = errore([&]() -> Compito<> {
    auto c = s->inviaAI({"POST", "https://x/v1/messages", {}, std::nullopt});
    co_await std::move(c);
  });
  EXPECT_EQ(ai, ErroreAccount::nonCollegato());
  EXPECT_EQ(srv.f.ricevute().size(), prima);

  // Puts a token straight into the store, as if left by an earlier sign-in, so the new service
  // starts out signed in. Its server cannot be reached, yet esci must end without an error and
  // still clear the token.
  custode->token = "rt-orfano-SEGRETO";
  auto chiusa = servizio(std::nullopt, "http://127.0.0.1:" + std::to_string(prova_rete::portaChiusa()));
  esegui([&]() -> Compito<> { auto c = chiusa->esci(); co_await std::move(c); });
  EXPECT_FALSE(collegato(*chiusa));
}

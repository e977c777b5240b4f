/*
 * Keeps the computer signed in to the API server and sends its requests. A browser callback is
 * exchanged for a refresh token, which goes to the custodian, and an access token, which stays in
 * memory with its expiry. Authorised requests take their token from tokenAccesso, which calls
 * aggiorna when none is usable; aggiorna itself goes through richiesta unauthorised, so the two do
 * not recurse without end. The mutex guards the access token and the pending sign-in and is never
 * held across a co_await, as the coroutine might resume on another thread.
 */
#include "Nucleo/Account/ServizioAccount.hpp"

#include <cmath>

#include "Cervello/LLM/Anthropic.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Account/Indirizzi.hpp"
#include "Nucleo/Account/RisposteAccount.hpp"
#include "Nucleo/LLM/Rete.hpp"
#include "Piattaforma/Portachiavi/CodaPortachiavi.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"

namespace nucleo {

namespace {

const fondamenta::Registro& registroAccount() {
  static const fondamenta::Registro r("account");
  return r;
}

ErroreAccount erroreDalCorpo(const piattaforma::RispostaRete& r) {
  auto e = RisposteAccount::errore(r.corpo);
  // A body without code or message still gives a usable error: code "errore" and the status
  // phrase, such as "Not Found" for 404.
  return ErroreAccount::server(r.stato, e.codice.value_or("errore"), e.messaggio.value_or(frasePerStato(r.stato)));
}

std::string json(const nlohmann::json& j) { return fondamenta::Json::scrivi(j); }

}  // namespace

ServizioAccount::ServizioAccount(Configurazione configurazione, std::shared_ptr<CustodeToken> custode,
                                 std::shared_ptr<piattaforma::Sessione> trasporto, std::string dispositivo,
                                 std::string versioneApp, std::optional<std::string> computer)
    : configurazione_(std::move(configurazione)),
      custode_(std::move(custode)),
      trasporto_(std::move(trasporto)),
      dispositivo_(std::move(dispositivo)),
      versioneApp_(std::move(versioneApp)),
      computer_(std::move(computer)) {}

std::shared_ptr<piattaforma::Sessione> ServizioAccount::trasportoPredefinito() {
  // Created at the first call and then shared by later callers; the initialisation of a local
  // static is thread-safe.
  static auto s = piattaforma::creaSessione({.tempoRichiesta = kTempoAI});
  return s;
}

ErroreAccount ServizioAccount::nonLeggibile(const std::string& motivo) {
  // The exchange itself succeeded, hence the fixed status 200. It also keeps such an error apart
  // from the 401 and 404 that callers treat specially.
  return ErroreAccount::server(200, "risposta", "risposta non leggibile: " + motivo);
}

fondamenta::Compito<std::optional<std::string>> ServizioAccount::leggiToken() {
  // The closure holds the custodian by shared pointer and not through this, so the custodian
  // outlives the job even if the service goes away first.
  auto c = piattaforma::sulPortachiavi<std::optional<std::string>>([custode = custode_] { return custode->leggi(); });
  co_return co_await std::move(c);
}

fondamenta::Compito<void> ServizioAccount::scriviToken(std::optional<std::string> token) {
  auto c = piattaforma::sulPortachiavi<int>([custode = custode_, token = std::move(token)] {
    custode->scrivi(token);
    return 0;
  });
  co_await std::move(c);
}

// Signed in means that a refresh token can be read. The server is not asked, so a revoked session
// still counts until a token refresh is refused.
fondamenta::Compito<bool> ServizioAccount::collegato() {
  auto t = leggiToken();
  co_return (co_await std::move(t)).has_value();
}

std::optional<std::chrono::system_clock::time_point> ServizioAccount::scadenzaAccesso() {
  std::lock_guard l(m_);
  if (!accesso_) return std::nullopt;
  return accesso_->scade;
}

std::string ServizioAccount::url(std::string_view percorso) const {
  std::string base = configurazione_.indirizzoApi;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Exactly one slash joins the parts: a base ending in "//" with "v1/x" or "/v1/x" gives
  // ".../v1/x".
  if (percorso.empty() || percorso.front() != '/') base += '/';
  return base + std::string(percorso);
}

void ServizioAccount::impostaAccesso(std::string token, double scadeTraSecondi) {
  auto scade = fondamenta::orologioParete().adesso() +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(
                   std::chrono::duration<double>(scadeTraSecondi - 60.0));
  std::lock_guard l(m_);
  accesso_ = Accesso{std::move(token), scade};
}

// ---- sign-in ----

std::string ServizioAccount::indirizzoCollegamento() {
  auto p = PKCE::nuovo();
  std::string indirizzo = Indirizzi::conPercorso(configurazione_.indirizzoSito, "collega-app") +
                          "?challenge=" + Indirizzi::codifica(p.challenge) + "&state=" + Indirizzi::codifica(p.state) +
                          "&dispositivo=" + Indirizzi::codifica(dispositivo_);
  std::lock_guard l(m_);
  // A new address replaces the pending proof, so only the callback of the latest one can be
  // completed. The move comes last because the address is built from the same proof.
  inAttesa_ = std::move(p);
  return indirizzo;
}

fondamenta::Compito<void> ServizioAccount::completaCollegamento(std::string ritorno) {
  auto elementi = Indirizzi::elementiQuery(ritorno);
  // The first item of that name counts. One without "=" yields nothing, just like a missing one.
  auto primo = [&](std::string_view nome) -> std::optional<std::string> {
    for (const auto& [n, v] : elementi)
      if (n == nome) return v;
    return std::nullopt;
  };
  std::string verifier;
  {
    // The checks and the taking of the verifier form one step under the lock, so two callbacks
    // cannot both use the same proof. The block ends before the first co_await.
    std::lock_guard l(m_);
    if (!inAttesa_) throw ErroreAccount::ritornoNonValido();
    auto codice = primo("codice");
    if (!codice || codice->empty()) throw ErroreAccount::ritornoNonValido();
    auto state = primo("state");
    // A callback with a foreign state is refused without spending the pending proof, so the
    // genuine one can still arrive.
    if (!state || *state != inAttesa_->state) throw ErroreAccount::ritornoNonValido();
    verifier = inAttesa_->verifier;
    inAttesa_.reset();  // spent, whatever happens next
    elementi = {{"codice", codice}};
  }
  // The verifier travels only here, while the browser address carried its challenge; the server
  // can thus tie the code to the computer that asked for it.
  nlohmann::json corpo = {{"codice", *elementi[0].second}, {"verifier", verifier}, {"versioneApp", versioneApp_}};
  if (computer_) corpo["computer"] = *computer_;
  auto invio = richiesta("POST", "/v1/app/token", json(corpo), {}, false);
  auto r = co_await std::move(invio);
  RisposteAccount::Token t;
  try {
    t = RisposteAccount::token(r.corpo, true);
  } catch (const fondamenta::Errore& e) {
    throw nonLeggibile(e.descrizione());
  }
  // The refresh token goes to the custodian before the access token is set, so no access token
  // from this sign-in is in use before that write has been attempted.
  auto scrittura = scriviToken(t.refresh);
  co_await std::move(scrittura);
  impostaAccesso(std::move(t.accesso), t.scadeTraSecondi);
}

fondamenta::Compito<void> ServizioAccount::esci() {
  auto lettura = leggiToken();
  if (auto refresh = co_await std::move(lettura)) {
    try {
      // Sent unauthorised, with the refresh token in the body, so signing out needs no valid
      // access token and triggers no refresh.
      auto invio = richiesta("POST", "/v1/app/esci", json({{"refresh", *refresh}}), {}, false);
      co_await std::move(invio);
    } catch (const std::exception&) {
      // The local sign-out happens whatever the server says.
    }
  }
  auto scrittura = scriviToken(std::nullopt);
  co_await std::move(scrittura);
  // Locked only after the last co_await. The access token goes too, otherwise requests could keep
  // using it until its expiry.
  std::lock_guard l(m_);
  accesso_.reset();
}

fondamenta::Compito<std::string> ServizioAccount::tokenAccesso(bool forza) {
  if (!forza) {
    std::lock_guard l(m_);
    // The stored expiry already includes the one-minute margin, so a plain comparison is enough.
    if (accesso_ && accesso_->scade > fondamenta::orologioParete().adesso()) co_return accesso_->token;
  }
  auto a = aggiorna();
  co_return co_await std::move(a);
}

fondamenta::Compito<std::string> ServizioAccount::aggiorna() {
  auto lettura = leggiToken();
  auto refresh = co_await std::move(lettura);
  if (!refresh) throw ErroreAccount::nonCollegato();
  nlohmann::json corpo = {{"refresh", *refresh}, {"versioneApp", versioneApp_}};
  if (computer_) corpo["computer"] = *computer_;
  std::optional<piattaforma::RispostaRete> r;
  bool rifiutato = false;
  try {
    auto invio = richiesta("POST", "/v1/app/aggiorna", json(corpo), {}, false);
    r = co_await std::move(invio);
  } catch (const ErroreAccount& e) {
    // Only a 401 means that the session is gone. A network failure or a 500 is passed on with the
    // stored token untouched, so being offline does not sign the computer out.
    if (e.caso() != ErroreAccount::Caso::server || e.stato() != 401) throw;
    // The refusal is carried out of the handler in a flag, because C++ forbids co_await inside a
    // catch block and deleting the token needs one.
    rifiutato = true;
  }
  if (rifiutato) {
    registroAccount().info("refresh rifiutato: il computer va ricollegato");
    auto scrittura = scriviToken(std::nullopt);
    co_await std::move(scrittura);
    throw ErroreAccount::sessioneRevocata();
  }
  // The reply is read without a refresh token: the stored one stays in use and is not replaced
  // here.
  auto t = RisposteAccount::token(r->corpo, false);
  impostaAccesso(t.accesso, t.scadeTraSecondi);
  co_return t.accesso;
}

// ---- requests ----

fondamenta::Compito<piattaforma::RispostaRete> ServizioAccount::richiesta(std::string metodo, std::string percorso,
                                                                          std::optional<std::string> corpo,
                                                                          piattaforma::Intestazioni intestazioni,
                                                                          bool autorizzata) {
  // At most two rounds. The request is rebuilt in each one, since it is moved into the transport
  // and the second needs a new token.
  for (int tentativo = 0;; ++tentativo) {
    piattaforma::RichiestaRete q;
    q.metodo = metodo;
    q.url = url(percorso);
    q.limite = kTempoRichiesta;
    if (corpo) {
      q.corpo = corpo;
      q.impostaIntestazione("Content-Type", "application/json");
    }
    for (const auto& [n, v] : intestazioni) q.impostaIntestazione(n, v);
    if (autorizzata) {
      // The second round forces a refresh, whatever expiry is stored.
      auto t = tokenAccesso(tentativo > 0);
      auto token = co_await std::move(t);
      q.impostaIntestazione("Authorization", "Bearer " + token);
    }
    piattaforma::RispostaRete r;
    try {
      auto invio = trasporto_->esegui(std::move(q));
      r = co_await std::move(invio);
    } catch (const piattaforma::ErroreRete& e) {
      throw ErroreAccount::rete(e.descrizione());
    }
    // A first 401 on an authorised request may just mean a stale access token, so it is dropped
    // and the request repeated. Unauthorised requests skip this, and that is how aggiorna gets to
    // see its own 401.
    if (r.stato == 401 && tentativo == 0 && autorizzata) {
      std::lock_guard l(m_);
      accesso_.reset();
      continue;
    }
    // Redirect-class answers count as success too: the conditional download relies on receiving
    // its 304 here and not as an error.
    if (r.stato >= 200 && r.stato <= 399) co_return r;
    throw erroreDalCorpo(r);
  }
}

fondamenta::Compito<nlohmann::json> ServizioAccount::chiama(std::string metodo, std::string percorso,
                                                            std::optional<nlohmann::json> corpo, bool autorizzata) {
  std::optional<std::string> byte;
  if (corpo) byte = json(*corpo);
  auto invio = richiesta(std::move(metodo), std::move(percorso), std::move(byte), {}, autorizzata);
  auto r = co_await std::move(invio);
  try {
    // Only failures in reading the body are reworded as unreadable answers; those of the request
    // itself have already passed through.
    co_return RisposteAccount::dati(r.corpo);
  } catch (const fondamenta::Errore& e) {
    throw nonLeggibile(e.descrizione());
  }
}

fondamenta::Compito<ServizioAccount::RispostaAI> ServizioAccount::inviaAI(cervello::RichiestaHTTP r) {
  for (int tentativo = 0;; ++tentativo) {
    auto t = tokenAccesso(tentativo > 0);
    auto token = co_await std::move(t);
    // The proxy request is derived anew from r in each round, so the retry carries the fresh
    // token.
    auto q = Rete::richiesta(cervello::Anthropic::suProxy(r, configurazione_.indirizzoApi, token));
    q.limite = kTempoAI;
    piattaforma::RispostaRete risposta;
    try {
      auto invio = trasporto_->esegui(std::move(q));
      risposta = co_await std::move(invio);
    } catch (const piattaforma::ErroreRete& e) {
      // A cancelled request surfaces as Annullato, so that callers can tell it from a network
      // problem.
      if (e.tipo() == piattaforma::ErroreRete::Tipo::annullata) throw fondamenta::Annullato();
      throw ErroreAccount::rete(e.descrizione());
    }
    if (risposta.stato == 401 && tentativo == 0) {
      std::lock_guard l(m_);
      accesso_.reset();
      continue;
    }
    // Unlike richiesta, this hands back any status with its body, a second 401 included; judging
    // it is left to the caller.
    co_return RispostaAI{std::move(risposta.corpo), risposta.stato};
  }
}

}  // namespace nucleo

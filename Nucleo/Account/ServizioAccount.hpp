#pragma once
// The one client of the product's API server: JSON calls in the server's "data"
// envelope, raw requests, forwarding to the product's AI proxy, and the browser
// sign-in's tokens. The refresh token lives only in the token store, the access
// token only in memory. Authorised requests are resent once after a 401 with a
// freshly refreshed token. Safe to call from several tasks at once: operations
// interleave at their waits and share only the small state below, under a lock.
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Json.hpp"
#include "Nucleo/Account/CustodeToken.hpp"
#include "Nucleo/Account/ErroreAccount.hpp"
#include "Nucleo/Account/PKCE.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace nucleo {

class ServizioAccount {
 public:
  struct Configurazione {
    std::string indirizzoApi;
    std::string indirizzoSito;
  };
  struct Accesso {
    std::string token;
    std::chrono::system_clock::time_point scade;
  };
  struct RispostaAI {
    std::string corpo;
    int stato = 0;
  };

  static constexpr std::chrono::seconds kTempoRichiesta{20};
  static constexpr std::chrono::seconds kTempoAI{180};

  ServizioAccount(Configurazione configurazione, std::shared_ptr<CustodeToken> custode,
                  std::shared_ptr<piattaforma::Sessione> trasporto, std::string dispositivo, std::string versioneApp,
                  std::optional<std::string> computer);

  // A session suited to the service: long enough for the AI proxy's answers.
  static std::shared_ptr<piattaforma::Sessione> trasportoPredefinito();

  const Configurazione& configurazione() const { return configurazione_; }
  const std::string& dispositivo() const { return dispositivo_; }
  CustodeToken& custode() { return *custode_; }

  // A refresh token is stored (read afresh every time; no network). The token
  // store waits on the desktop's keyring: every call into it runs on the
  // keychain's queue, never on the caller's executor.
  fondamenta::Compito<bool> collegato();

  // Starts a new pending sign-in (the previous one is no longer accepted) and
  // returns the site address for the browser.
  std::string indirizzoCollegamento();
  // Exchanges the callback's code for the tokens. ErroreAccount ritornoNonValido
  // (pending sign-in kept), rete or server (pending sign-in spent).
  fondamenta::Compito<void> completaCollegamento(std::string ritorno);
  // Tells the server (failures ignored), then forgets both tokens. Never fails.
  fondamenta::Compito<void> esci();

  // The "data" member of the answer's envelope; a body without one fails with
  // server 200 "risposta". Pass nullopt for no body.
  fondamenta::Compito<nlohmann::json> chiama(std::string metodo, std::string percorso,
                                             std::optional<nlohmann::json> corpo, bool autorizzata);
  // The same call with "data" decoded as T.
  template <class T>
  fondamenta::Compito<T> chiamaCome(std::string metodo, std::string percorso, std::optional<nlohmann::json> corpo,
                                    bool autorizzata) {
    auto c = chiama(std::move(metodo), std::move(percorso), std::move(corpo), autorizzata);
    auto dati = co_await std::move(c);
    co_return leggiDati<T>(dati);
  }
  // Any status from 200 to 399 is returned; others fail with ErroreAccount server.
  fondamenta::Compito<piattaforma::RispostaRete> richiesta(std::string metodo, std::string percorso,
                                                           std::optional<std::string> corpo,
                                                           piattaforma::Intestazioni intestazioni, bool autorizzata);
  // The request re-addressed to the AI proxy; every status is returned.
  fondamenta::Compito<RispostaAI> inviaAI(cervello::RichiestaHTTP r);
  // The access token in memory while valid, else a refreshed one.
  fondamenta::Compito<std::string> tokenAccesso(bool forza);

  // "data" decoded as T; failures become server 200 "risposta".
  template <class T>
  static T leggiDati(const nlohmann::json& dati) {
    try {
      return fondamenta::Json::decodifica<T>(dati);
    } catch (const fondamenta::Errore& e) {
      throw nonLeggibile(e.descrizione());
    }
  }
  static ErroreAccount nonLeggibile(const std::string& motivo);

  // For tests and the pages: the current access token's expiry, if any.
  std::optional<std::chrono::system_clock::time_point> scadenzaAccesso();

 private:
  std::string url(std::string_view percorso) const;
  fondamenta::Compito<std::optional<std::string>> leggiToken();
  fondamenta::Compito<void> scriviToken(std::optional<std::string> token);
  fondamenta::Compito<std::string> aggiorna();
  void impostaAccesso(std::string token, double scadeTraSecondi);

  const Configurazione configurazione_;
  const std::shared_ptr<CustodeToken> custode_;
  const std::shared_ptr<piattaforma::Sessione> trasporto_;
  const std::string dispositivo_;
  const std::string versioneApp_;
  const std::optional<std::string> computer_;

  std::mutex m_;
  std::optional<Accesso> accesso_;
  std::optional<PKCE> inAttesa_;
};

}  // namespace nucleo

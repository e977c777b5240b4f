#pragma once
// A stateful loopback fake of the product's API server: it issues refresh and
// access tokens, can revoke either, and serves the profile, the usage upload and
// the team's shared items with entity tags.
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "Fondamenta/Json.hpp"
#include "Nucleo/Account/CustodeToken.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

namespace prova_account {

using fondamenta::Json;

class CustodeMemoria : public nucleo::CustodeToken {
 public:
  std::optional<std::string> leggi() override {
    std::lock_guard l(m);
    return token;
  }
  void scrivi(const std::optional<std::string>& t) override {
    std::lock_guard l(m);
    token = t;
  }
  std::mutex m;
  std::optional<std::string> token;
};

class ServerAccount {
 public:
  // What the fake does; tests change it between calls.
  struct Regole {
    int scadeTraSecondi = 3600;
    bool rifiutaRefresh = false;         // /v1/app/aggiorna answers 401
    int refreshRifiutiAccesso = 0;       // access tokens issued so far still refused this many times
    int statoRefresh = 200;              // another status for /v1/app/aggiorna
  };

  ServerAccount() {
    auto& s = f.srv();
    s.Post("/v1/app/token", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard l(m);
      auto j = Json::analizza(q.body);
      if (!codici.count(j.value("codice", ""))) {
        r.status = 400;
        r.set_content(R"({"error":{"codice":"codice","messaggio":"codice scaduto"}})", "application/json");
        return;
      }
      codici.erase(j["codice"].get<std::string>());
      std::string refresh = "rt-" + std::to_string(++contatore) + "-SEGRETO";
      refreshValidi.insert(refresh);
      r.set_content(Json::scrivi({{"data", {{"accesso", nuovoAccesso()}, {"refresh", refresh},
                                            {"scadeTraSecondi", regole.scadeTraSecondi}}}}),
                    "application/json");
    });
    s.Post("/v1/app/aggiorna", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard l(m);
      ++aggiornamenti;
      auto j = Json::analizza(q.body);
      if (regole.statoRefresh != 200) {
        r.status = regole.statoRefresh;
        r.set_content("<html><body>Bad gateway</body></html>", "text/html");
        return;
      }
      if (regole.rifiutaRefresh || !refreshValidi.count(j.value("refresh", ""))) {
        r.status = 401;
        r.set_content(R"({"error":{"codice":"revocato","messaggio":"sessione revocata"}})", "application/json");
        return;
      }
      r.set_content(Json::scrivi({{"data", {{"accesso", nuovoAccesso()}, {"scadeTraSecondi", regole.scadeTraSecondi}}}}),
                    "application/json");
    });
    s.Post("/v1/app/esci", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard l(m);
      refreshValidi.erase(Json::analizza(q.body).value("refresh", ""));
      r.set_content("{}", "application/json");
    });
    s.Get("/v1/io", [this](const httplib::Request& q, httplib::Response& r) {
      if (!autorizza(q, r)) return;
      r.set_content(R"({"data":{"utente":{"nome":"Ada","cognome":"Rossi","codiceReferral":"ADA1"}}})",
                    "application/json");
    });
    s.Post("/v1/ai/messaggi", [this](const httplib::Request& q, httplib::Response& r) {
      if (!autorizza(q, r)) return;
      r.status = 429;
      r.set_content(R"({"error":{"codice":"tetto"}})", "application/json");
    });
  }

  // Registers a one-time code the sign-in callback can carry.
  void codice(const std::string& c) {
    std::lock_guard l(m);
    codici.insert(c);
  }
  // Every access token issued so far stops being accepted.
  void revocaAccessi() {
    std::lock_guard l(m);
    accessiValidi.clear();
  }
  bool autorizza(const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(m);
    auto a = q.get_header_value("Authorization");
    if (a.rfind("Bearer ", 0) == 0 && accessiValidi.count(a.substr(7)) && rifiutiForzati == 0) return true;
    if (rifiutiForzati > 0) --rifiutiForzati;
    r.status = 401;
    r.set_content(R"({"error":{"codice":"token","messaggio":"token scaduto"}})", "application/json");
    return false;
  }
  std::string nuovoAccesso() {
    std::string a = "at-" + std::to_string(++contatore) + "-SEGRETO";
    accessiValidi.insert(a);
    return a;
  }

  std::mutex m;
  Regole regole;
  int contatore = 0, aggiornamenti = 0, rifiutiForzati = 0;
  std::set<std::string> codici, refreshValidi, accessiValidi;
  // Last, so it is destroyed first: its threads stop before the handlers' data goes.
  prova_rete::ServerProva f;
};

}  // namespace prova_account

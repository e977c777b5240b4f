#pragma once
// The product's API server as a scripted transport for the virtual clock: a
// table of answers by path, every request recorded; and a token store in memory.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Nucleo/Account/CustodeToken.hpp"
#include "Piattaforma/Rete/Sessione.hpp"

namespace prova_account {

// The API server as a table of answers by path, recording every request.
class SessioneFinta : public piattaforma::Sessione {
 public:
  fondamenta::Compito<piattaforma::RispostaRete> esegui(piattaforma::RichiestaRete r) override {
    auto percorso = r.url.substr(r.url.find("/v1/"));
    richieste.push_back(percorso);
    corpi.push_back(r.corpo.value_or(""));
    if (percorso == "/v1/app/token")
      co_return piattaforma::RispostaRete{
          200, {}, R"({"data":{"accesso":"at","refresh":"rt","scadeTraSecondi":3600}})"};
    if (percorso == "/v1/app/aggiorna")
      co_return piattaforma::RispostaRete{200, {}, R"({"data":{"accesso":"at","scadeTraSecondi":3600}})"};
    auto it = risposte.find(percorso);
    if (it == risposte.end()) co_return piattaforma::RispostaRete{404, {}, ""};
    auto s = stati.find(percorso);
    co_return piattaforma::RispostaRete{s == stati.end() ? 200 : s->second, {}, it->second};
  }
  std::size_t conta(const std::string& p) const { return std::count(richieste.begin(), richieste.end(), p); }
  std::vector<std::string> richieste;
  std::vector<std::string> corpi;  // request bodies, in order
  std::map<std::string, int> stati;  // another status for a path
  std::map<std::string, std::string> risposte{
      {"/v1/io", R"({"data":{"utente":{"nome":"Ada","cognome":"Rossi","codiceReferral":"R1"}}})"},
      {"/v1/team", R"({"data":{"nome":"Orbita","membri":2}})"},
      {"/v1/team/membri",
       R"({"data":[{"id":"1","nome":"Bo","cognome":"Li","email":"bo@x.it","ruolo":"membro","sonoIo":false},
                   {"id":"2","nome":"Ada","cognome":"Rossi","email":"ada@x.it","ruolo":"admin","sonoIo":true}]})"},
      {"/v1/utilizzo", R"({"data":{"salvati":1}})"},
      {"/v1/condivisi/glossario", R"({"data":[]})"}};
};

class CustodeMemoria : public nucleo::CustodeToken {
 public:
  std::optional<std::string> leggi() override { return token; }
  void scrivi(const std::optional<std::string>& t) override { token = t; }
  std::optional<std::string> token;
};

}  // namespace prova_account

#include "Nucleo/LLM/Rete.hpp"

#include <algorithm>
#include <mutex>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/LLM/RispostaHTTP.hpp"
#include "Piattaforma/Rete/ErroreRete.hpp"

namespace nucleo::Rete {

namespace {

// Values of headers that carry credentials, as they could be echoed by a server.
std::vector<std::string> segreti(const piattaforma::RichiestaRete& r) {
  std::vector<std::string> s;
  for (const auto& [n, v] : r.intestazioni) {
    std::string nome;
    for (char c : n) nome += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (nome == "x-api-key" || nome == "x-goog-api-key" || nome == "authorization") {
      if (v.size() >= 4) s.push_back(v);
      if (v.starts_with("Bearer ") && v.size() > 11) s.push_back(v.substr(7));
    }
  }
  return s;
}

// One left-to-right pass: the text that replaces a secret is never searched
// again, so a secret that occurs inside the placeholder cannot make it grow.
// Where several secrets start at one place the longest wins.
std::string senzaSegreti(const std::string& testo, std::vector<std::string> segreti) {
  std::sort(segreti.begin(), segreti.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string r;
  r.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size();) {
    auto s = std::find_if(segreti.begin(), segreti.end(),
                          [&](const std::string& x) { return testo.compare(i, x.size(), x) == 0; });
    if (s != segreti.end()) {
      r += "<chiave>";
      i += s->size();
    } else {
      r += testo[i++];
    }
  }
  return r;
}

}  // namespace

std::shared_ptr<piattaforma::Sessione> sessione() {
  static std::once_flag una;
  static std::shared_ptr<piattaforma::Sessione>* s = nullptr;
  // Kept for the whole run (never destroyed, so no request outlives it).
  std::call_once(una, [] {
    s = new std::shared_ptr<piattaforma::Sessione>(piattaforma::creaSessione({.tempoRichiesta = kTempoSessione}));
  });
  return *s;
}

piattaforma::RichiestaRete richiesta(const cervello::RichiestaHTTP& r) {
  piattaforma::RichiestaRete p;
  p.url = r.url;
  p.limite = kLimiteRichiesta;
  p.metodo = r.metodo;
  for (const auto& [n, v] : r.intestazioni) p.impostaIntestazione(n, v);
  p.corpo = r.corpo;
  return p;
}

fondamenta::Compito<std::string> invia(piattaforma::RichiestaRete r, std::shared_ptr<piattaforma::Sessione> s) {
  auto nascosti = segreti(r);
  piattaforma::RispostaRete risposta;
  try {
    auto esecuzione = s->esegui(std::move(r));
    risposta = co_await std::move(esecuzione);
  } catch (const piattaforma::ErroreRete& e) {
    if (e.tipo() == piattaforma::ErroreRete::Tipo::rispostaNonHTTP) throw cervello::ErroreFormattatore::rispostaVuota();
    throw;
  }
  try {
    co_return cervello::RispostaHTTP::verifica(risposta.stato, risposta.intestazione("retry-after"),
                                               std::move(risposta.corpo));
  } catch (const cervello::ErroreFormattatore& e) {
    auto m = senzaSegreti(e.messaggio(), nascosti);
    if (m == e.messaggio()) throw;
    if (e.caso() == cervello::ErroreFormattatore::Caso::limite) throw cervello::ErroreFormattatore::limite(m);
    throw cervello::ErroreFormattatore::http(e.codice(), m);
  }
}

fondamenta::Compito<void> riscalda(cervello::RichiestaHTTP r, std::shared_ptr<piattaforma::Sessione> s) {
  if (!piattaforma::urlValida(r.url)) co_return;
  try {
    auto esecuzione = s->esegui(richiesta(r));
    co_await std::move(esecuzione);
  } catch (...) {
    // A warm-up's answer and failure do not matter.
  }
}

}  // namespace nucleo::Rete

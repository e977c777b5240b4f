/*
 * Builds the two functions through which AIVelanto reaches the proxy: one sends a request with a
 * token obtained for that call, the other warms up the connection. Without a session from the
 * caller both fall back on the same one, created on first use.
 */
#include "Nucleo/LLM/InvioProxy.hpp"

#include "Cervello/LLM/Anthropic.hpp"
#include "Nucleo/LLM/Rete.hpp"

namespace nucleo::InvioProxy {

namespace {
std::shared_ptr<piattaforma::Sessione> lunga() {
  static auto s = piattaforma::creaSessione({.tempoRichiesta = kTempo});
  return s;
}
}  // namespace

AIVelanto::Invia invia(std::string base, Gettone gettone, std::shared_ptr<piattaforma::Sessione> sessione) {
  // The captures live in the lambda object and not in the coroutine frame, so the returned
  // function must outlive every task it starts: base is read again after the token's await.
  return [base, gettone, sessione](cervello::RichiestaHTTP r) -> fondamenta::Compito<AIVelanto::Risposta> {
    auto s = sessione ? sessione : lunga();
    auto ottieni = gettone();
    std::string token = co_await std::move(ottieni);
    auto p = Rete::richiesta(cervello::Anthropic::suProxy(std::move(r), base, token));
    p.limite = kTempo;
    auto esecuzione = s->esegui(std::move(p));
    auto risposta = co_await std::move(esecuzione);
    co_return AIVelanto::Risposta{std::move(risposta.corpo), risposta.stato};
  };
}

AIVelanto::Riscaldamento riscaldamento(std::string base, std::shared_ptr<piattaforma::Sessione> sessione) {
  return [base, sessione]() -> fondamenta::Compito<void> {
    auto s = sessione ? sessione : lunga();
    // Trailing slashes go first, so a base ending in "/v1//" gives "/v1/health" and not
    // "/v1///health".
    std::string radice = base;
    while (!radice.empty() && radice.back() == '/') radice.pop_back();
    cervello::RichiestaHTTP r{"GET", radice + "/health", {}, std::nullopt};
    auto lavoro = Rete::riscalda(std::move(r), s);
    co_await std::move(lavoro);
  };
}

}  // namespace nucleo::InvioProxy

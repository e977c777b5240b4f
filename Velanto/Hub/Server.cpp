/*
 * Turns an account into the set of callbacks the hub's pages call. The callbacks keep only a weak
 * pointer, so holding a `ServerHub` doesn't keep the account alive, and each one locks it anew
 * when it runs. Once the account is gone, `chiama` fails as not connected and the others give
 * false, nothing or an empty text.
 */
#include "Velanto/Hub/Server.hpp"

#include "Nucleo/Account/AccountApp.hpp"

namespace velanto {
namespace {
// A free coroutine: its arguments live in its frame, not in a closure that may go first.
fondamenta::Compito<nlohmann::json> serverChiama(std::weak_ptr<nucleo::AccountApp> w, std::string metodo,
                                                 std::string percorso, std::optional<nlohmann::json> corpo) {
  // The strong pointer stays in the coroutine's frame across the await, so the account lives until
  // the reply arrives.
  auto a = w.lock();
  if (!a) throw nucleo::ErroreAccount::nonCollegato();
  auto c = a->servizio().chiama(std::move(metodo), std::move(percorso), std::move(corpo), true);
  co_return co_await std::move(c);
}
}  // namespace

ServerHub ServerHub::di(const std::shared_ptr<nucleo::AccountApp>& account) {
  ServerHub s;
  // Without an account the functions stay empty, so callers must test one before calling it.
  if (!account) return s;
  std::weak_ptr<nucleo::AccountApp> w = account;
  s.chiama = [w](std::string metodo, std::string percorso, std::optional<nlohmann::json> corpo) {
    return serverChiama(w, std::move(metodo), std::move(percorso), std::move(corpo));
  };
  s.collegato = [w] {
    auto a = w.lock();
    return a && a->collegato();
  };
  s.nome = [w]() -> std::optional<std::string> {
    auto a = w.lock();
    if (!a || !a->profilo()) return std::nullopt;
    return a->profilo()->utente.nome;
  };
  s.accedi = [w] {
    auto a = w.lock();
    if (!a) return;
    // The account reports how the sign-in went through its state.
    fondamenta::avvia(fondamenta::principale(), [a] { return a->accedi(); }, "hub.accedi");
  };
  s.errore = [w]() -> std::string {
    auto a = w.lock();
    return a && a->stato().caso == nucleo::AccountApp::Stato::Caso::errore ? a->stato().messaggio : std::string();
  };
  s.annunci = account.get();
  return s;
}

}  // namespace velanto

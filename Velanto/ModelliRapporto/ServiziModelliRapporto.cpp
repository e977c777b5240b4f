/*
 * Connects the template views to the running application through one shared set of factory
 * functions. collegaServiziModelli fills them, and each call then builds collaborators from the
 * state at that moment. The closures hold the application state and the account weakly, so an open
 * sheet keeps neither alive and finds out at each use whether they are still there.
 */
#include "Velanto/ModelliRapporto/ServiziModelliRapporto.hpp"

#include "Fondamenta/Percorsi.hpp"
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Account/InvioStatistiche.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Nucleo/Riunioni/ModelliRiassunto.hpp"
#include "Velanto/App/StatoApp.hpp"

namespace velanto {

// One instance for the whole process, built at first use; assigning its functions again replaces
// the earlier wiring for later views.
ServiziModelliRapporto& ServiziModelliRapporto::attuali() {
  static ServiziModelliRapporto s;
  return s;
}

QObject* FabbricaModelli::modelliPersonali(QObject* genitore) {
  const auto& s = ServiziModelliRapporto::attuali();
  if (!s.modelli) return nullptr;
  return new VistaModelliPersonali(s.modelli(), genitore);
}

void collegaServiziModelli(std::weak_ptr<StatoApp> stato) {
  auto& servizi = ServiziModelliRapporto::attuali();
  servizi.modelli = [stato]() -> VistaModelliPersonali::Collaboratori {
    auto s = stato.lock();
    // Without the application state the view still gets built, with empty functions that it reads
    // as signed out.
    if (!s) return {};
    // The same folder gives the cache path and goes to the download below, so caricaOra reads the
    // cache that belongs to that download.
    const auto dati = fondamenta::Percorsi::datiApplicazione();
    VistaModelliPersonali::Collaboratori c{.impostazioni = &s->impostazioni(),
                                           .filePersonali = nucleo::ModelliRiassunto::fileModelliPersonali(),
                                           .fileTeam = nucleo::InvioStatistiche::fileModelliTeam(dati),
                                           .cestino = s->cestino()};
    std::weak_ptr<nucleo::AccountApp> account = s->componenti().account;
    c.collegato = [account] {
      auto a = account.lock();
      return a && a->collegato();
    };
    c.ruolo = [account]() -> std::optional<std::string> {
      auto a = account.lock();
      // No account and no identity both give an unknown role, which team() treats as not admin.
      if (!a || !a->identita()) return std::nullopt;
      return a->identita()->ruolo;
    };
    c.chiamata = [account](std::string metodo, std::string percorso,
                           std::optional<nlohmann::json> corpo) -> fondamenta::Compito<nlohmann::json> {
      auto a = account.lock();
      // Thrown inside a coroutine, so it reaches the caller through the awaited task;
      // aggiungiAlTeam turns it into the message shown. Past this point the local pointer keeps
      // the account alive until the answer arrives.
      if (!a) throw nucleo::ErroreAccount::nonCollegato();
      auto chiamata = a->servizio().chiama(std::move(metodo), std::move(percorso), std::move(corpo), true);
      co_return co_await std::move(chiamata);
    };
    c.scaricaCondivisi = [account, dati]() -> fondamenta::Compito<bool> {
      auto a = account.lock();
      if (!a) co_return false;
      auto scarica = nucleo::InvioStatistiche::scaricaCondivisi(a->servizio(), dati);
      co_return co_await std::move(scarica);
    };
    return c;
  };
  servizi.scelta = [stato]() -> SceltaModelloRapporto::Collaboratori {
    auto s = stato.lock();
    if (!s) return {};
    // With the receiver still empty, conferma returns false until the page sets it.
    return {.impostazioni = &s->impostazioni(),
            .filePersonali = nucleo::ModelliRiassunto::fileModelliPersonali(),
            .fileTeam = nucleo::InvioStatistiche::fileModelliTeam(fondamenta::Percorsi::datiApplicazione()),
            .inglese = nucleo::interfacciaInglese()};
  };
}

}  // namespace velanto

// The app state's trash and quick notes: built once, the trash wired to the
// stores it puts things back into.
#include "Nucleo/Account/AccountApp.hpp"
#include "Nucleo/Account/InvioStatistiche.hpp"
#include "Nucleo/Taccuino/Taccuino.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Riunioni/RipristinoDaRiunioni.hpp"

namespace velanto {

void StatoApp::creaCestino() {
  taccuino_ = nucleo::Taccuino::crea(cartelle_.dati / "scratchpad.json");
  std::weak_ptr<StatoApp> w = weak_from_this();
  CestinoApp::Collaboratori c;
  c.dati = cartelle_.dati;
  c.storico = [w]() -> std::shared_ptr<nucleo::StoricoSQLite> {
    auto s = w.lock();
    return s ? s->storico_ : nullptr;
  };
  c.taccuino = taccuino_;
  c.riunioni = std::make_shared<RipristinoDaRiunioni>([w]() -> std::shared_ptr<nucleo::RiunioniApp> {
    auto s = w.lock();
    return s ? s->riunioni_ : nullptr;
  });
  if (componenti_.account) {
    auto account = componenti_.account;
    c.inviaTeam = [account](std::string percorso, nlohmann::json corpo) {
      return account->servizio().chiama("POST", std::move(percorso), std::move(corpo), true);
    };
    c.scaricaCondivisi = [account, dati = cartelle_.dati]() -> fondamenta::Compito<void> {
      auto s = nucleo::InvioStatistiche::scaricaCondivisi(account->servizio(), dati);
      co_await std::move(s);
    };
  }
  c.caricaGlossario = [w] {
    if (auto s = w.lock()) s->richiediGlossario();
  };
  c.caricaSnippet = [w] {
    if (auto s = w.lock()) s->caricaSnippet();
  };
  c.ricaricaChiavi = [w] {
    if (auto s = w.lock()) s->richiediChiavi();
  };
  c.aggiornaUltime = [w] {
    if (auto s = w.lock()) s->richiediUltime();
  };
  cestino_ = CestinoApp::crea(cartelle_.dati / "cestino", std::move(c));
  cestino_->avviaPulizia();
}

}  // namespace velanto

#include "Velanto/App/MenuDaStato.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Motori/TestiVoceDelMac.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/App/StatoApp.hpp"
#include "Velanto/Riunioni/Riquadro.hpp"

namespace velanto {

ModelloMenu modelloMenu(StatoApp& stato) {
  ModelloMenu m;
  m.stato = stato.statoDettatura();
  if (const auto& voce = stato.voce()) {
    m.rigaVoce = nucleo::testoStato(stato.componenti().voce, *voce);
    m.voceDaPreparare = voce->caso == nucleo::ServizioVoce::Stato::Caso::nonInstallato;
  }
  m.esisteOrchestratore = stato.orchestratore() != nullptr;
  m.formattatori = stato.formattatori();
  m.chiaviInLettura = stato.chiaviInLettura();
  m.problemaTasto = stato.problemaTasto();
  m.problemi = stato.problemi();
  // The microphone needs no permission on this platform, and the key is heard
  // through the X display the application runs on.
  m.permessoMicrofono = PermessoMicrofono::concesso;
  m.accessibilita = true;
  for (const auto& v : stato.ultime()) m.ultime.push_back(v.finale);
  auto& imp = stato.impostazioni();
  for (const auto& d : stato.microfoni()) m.microfoni.push_back({d.uid, d.nome});
  m.microfonoScelto = imp.testo("uidMicrofono");
  m.nomeMicrofonoScelto = imp.testo("nomeMicrofono");
  if (const auto& id = stato.microfonoPredefinito()) {
    for (const auto& d : stato.microfoni())
      if (d.id == *id) m.microfonoAutomatico = d.nome;
  }
  m.sospesa = stato.sospesa();
  m.descrizioneTasto = nucleo::descrizione(imp.tasto());
  if (const auto& r = stato.riunioni()) {
    m.riunioni = true;
    if (r->registrando()) {
      m.riunioneInPausa = r->inPausa();
      m.tempoRiunione =
          riquadro::formattaTempoRegistrazione(r->durataRegistrata(fondamenta::orologioParete().adesso()));
    }
    m.riquadroChiuso = r->riquadroChiuso();
  }
  return m;
}

namespace {
fondamenta::Compito<void> battito(std::weak_ptr<StatoApp> stato, std::function<void()> aggiorna) {
  for (;;) {
    if (!co_await fondamenta::dormi(kBattitoRiunione)) co_return;  // cancelled
    auto s = stato.lock();
    if (!s) co_return;
    if (s->riunioni() && s->riunioni()->registrando()) aggiorna();
  }
}
}  // namespace

fondamenta::Maniglia<void> seguiTempoRiunione(std::weak_ptr<StatoApp> stato, std::function<void()> aggiorna) {
  return fondamenta::avvia(
      fondamenta::principale(),
      [stato = std::move(stato), aggiorna = std::move(aggiorna)] { return battito(stato, aggiorna); },
      "menu.tempoRiunione");
}

}  // namespace velanto

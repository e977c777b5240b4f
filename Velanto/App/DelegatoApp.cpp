#include "Velanto/App/DelegatoApp.hpp"

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Avvio/Avvio.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroDelegato("app");
}

fondamenta::Compito<DelegatoApp::Esito> DelegatoApp::dopoIlLancio(bool allAccesso, Dipendenze d) {
  // Woken early (cancelled) or not, the launch goes on as after the full wait.
  [[maybe_unused]] const bool intera = co_await fondamenta::dormi(kAttesaAvvio);
  if (allAccesso) {
    registroDelegato.notice("app: avviata all'accesso, resta nell'area di stato");
    co_return Esito::allAccesso;
  }
  if (d.primoAvvioNecessario && d.primoAvvioNecessario()) {
    registroDelegato.notice("app: serve il primo avvio, la finestra principale resta chiusa");
    co_return Esito::primoAvvio;
  }
  registroDelegato.notice("app: avvio completato, apre la finestra principale");
  if (d.apriHub) d.apriHub();
  co_return Esito::hub;
}

bool DelegatoApp::lanciataAlLogin(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::string_view(argv[i]) == piattaforma::Avvio::kArgomento) return true;
  return false;
}

}  // namespace velanto

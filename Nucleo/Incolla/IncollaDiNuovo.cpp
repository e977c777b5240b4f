#include "Nucleo/Incolla/IncollaDiNuovo.hpp"

#include "Cervello/Contesto/TestoRicco.hpp"
#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace nucleo {

IncollaDiNuovo::IncollaDiNuovo(std::shared_ptr<Inseritore> inseritore, std::function<bool()> occupata,
                               std::function<fondamenta::Compito<std::optional<std::string>>()> tornaAllApp,
                               std::function<void(std::string)> avvisa)
    : inseritore_(std::move(inseritore)),
      occupata_(std::move(occupata)),
      tornaAllApp_(std::move(tornaAllApp)),
      avvisa_(std::move(avvisa)) {}

IncollaDiNuovo::Esito IncollaDiNuovo::soloCopia(const std::string& testo) {
  inseritore_->copia(testo);
  avvisa_(fondamenta::tr("Copiato: premi Ctrl+V dove vuoi"));
  return Esito::copiato;
}

fondamenta::Compito<IncollaDiNuovo::Esito> IncollaDiNuovo::incolla(std::string testo) {
  const std::string pulito(fondamenta::testo::rifila(testo));
  if (pulito.empty()) co_return Esito::copiato;
  if (occupata_()) co_return soloCopia(pulito);
  auto ritorno = tornaAllApp_();
  std::optional<std::string> app = co_await std::move(ritorno);
  if (!app) co_return soloCopia(pulito);
  // A dictation may have started while the application came back.
  if (occupata_()) co_return soloCopia(pulito);

  cervello::ContestoDettatura contesto;
  if (!app->empty()) contesto.bundleID = *app;
  auto contenuto = cervello::TestoRicco::daIncollare(pulito, contesto);
  std::optional<EsitoIncolla> esito;
  try {
    auto c = inseritore_->incolla(contenuto);
    esito = co_await std::move(c);
  } catch (const std::exception&) {}
  if (!esito) co_return soloCopia(pulito);
  if (*esito != EsitoIncolla::incollato) {
    avvisa_(fondamenta::tr("Copiato: premi Ctrl+V dove vuoi"));
    co_return Esito::copiato;
  }
  co_return Esito::incollato;
}

}  // namespace nucleo

#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"

#include <QUrl>

#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/Finestre.hpp"
#include "Velanto/Hub/HubApp.hpp"

namespace velanto::RiunioniFinestra {

void registra(Finestre& finestre, std::function<std::shared_ptr<nucleo::RiunioniApp>()> riunioni,
              VistaRiunioni::Azioni azioni) {
  finestre.registra(kId, {.qml = QUrl(QStringLiteral("qrc:/qt/qml/Velanto/RiunioniFinestra/RiunioniFinestra.qml")),
                          .dimensione = {1080, 720},
                          .minima = {760, 480},
                          .ricordaCornice = true,
                          .vista = [riunioni = std::move(riunioni), azioni = std::move(azioni)]() -> QObject* {
                            auto r = riunioni ? riunioni() : nullptr;
                            return r ? new VistaRiunioni(r, azioni) : nullptr;
                          }});
}

void collegaCestino(nucleo::RiunioniApp& riunioni, std::weak_ptr<CestinoApp> cestino) {
  riunioni.impostaCestino(
      {.mettiCartella = [cestino](const cervello::CartellaTolta& c) -> std::optional<std::string> {
         auto t = cestino.lock();
         auto e = t ? t->mettiCartella(c) : std::nullopt;
         return e ? std::optional(e->id.testo()) : std::nullopt;
       },
       .ritira = [cestino](const std::string& id) {
         auto t = cestino.lock();
         auto u = fondamenta::Uuid::da(id);
         if (!t || !u) return;
         try {
           t->archivio().togli(*u, false);
         } catch (const std::exception&) {
           // The item stays in the trash; restoring it later is harmless.
         }
         t->ricarica();
       },
       .mettiDomanda = {}});
}

void collegaHub(HubApp& hub, Finestre& finestre) {
  QObject::connect(&hub, &HubApp::sezioneCambiata, &finestre, [&hub, &finestre] {
    if (hub.sezione() == QLatin1String("rorurorad")) finestre.apri(kId);
  });
}

}  // namespace velanto::RiunioniFinestra

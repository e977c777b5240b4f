/*
 * Registers the meetings page with the hub and wires the meetings controller to the trash. The hub
 * gets a factory that builds a view only when a controller is at hand; the controller gets
 * callbacks that hold the trash weakly, so they neither keep it alive nor need it to outlive them.
 */
#include "Velanto/RiunioniFinestra/RiunioniFinestra.hpp"

#include <QString>

#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/ContestoHub.hpp"

namespace velanto::RiunioniFinestra {

void registra(ContestoHub& contesto, std::function<std::shared_ptr<nucleo::RiunioniApp>()> riunioni,
              VistaRiunioni::Azioni azioni) {
  contesto.registraVista(QStringLiteral("pagina:") + QLatin1String(kPagina),
                         [riunioni = std::move(riunioni), azioni = std::move(azioni)](QObject* genitore) -> QObject* {
                           // The controller is asked for at each call of the factory, so one built
                           // after registration is still found; without one there is no view
                           // model.
                           auto r = riunioni ? riunioni() : nullptr;
                           if (!r) return nullptr;
                           auto* v = new VistaRiunioni(r, azioni);
                           v->setParent(genitore);
                           return v;
                         });
}

void collegaCestino(nucleo::RiunioniApp& riunioni, std::weak_ptr<CestinoApp> cestino) {
  riunioni.impostaCestino(
      {.mettiCartella = [cestino](const cervello::CartellaTolta& c) -> std::optional<std::string> {
         auto t = cestino.lock();
         auto e = t ? t->mettiCartella(c) : std::nullopt;
         // The item's id travels as text, the form that ritira parses back; none means the folder
         // was not stored.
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
         // The removal goes straight to the archive, so the reload follows whether it succeeded or
         // threw.
         t->ricarica();
       },
       .mettiDomanda = [cestino](fondamenta::Uuid riunione, const cervello::DomandaRiunione& d) {
         auto t = cestino.lock();
         return t && t->metti(d, CestinoApp::Tipo::domanda, d.domanda, riunione);
       },
       .mettiAppunto = [cestino](fondamenta::Uuid riunione, const cervello::Appunto& a) {
         auto t = cestino.lock();
         return t && t->metti(a, CestinoApp::Tipo::appunto, a.testo, riunione);
       }});
}

}  // namespace velanto::RiunioniFinestra

#pragma once
// The hub's meetings section: its view model is made over the running meetings
// controller each time the section is shown.
#include <functional>
#include <memory>

#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"

namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class CestinoApp;
class ContestoHub;

namespace RiunioniFinestra {

// The hub's section and its page.
inline constexpr const char* kSezione = "rorurorad";
inline constexpr const char* kPagina = "RoruroradVista.qml";

// `riunioni` gives the controller, or none before the app state has built it.
void registra(ContestoHub& contesto, std::function<std::shared_ptr<nucleo::RiunioniApp>()> riunioni,
              VistaRiunioni::Azioni azioni);
// The trash takes the controller's removed folders.
void collegaCestino(nucleo::RiunioniApp& riunioni, std::weak_ptr<CestinoApp> cestino);

}  // namespace RiunioniFinestra
}  // namespace velanto

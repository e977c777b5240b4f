#pragma once
// The meetings window in the window registry, as "riunioni": its view model is
// made over the running meetings controller each time the window opens.
#include <functional>
#include <memory>

#include "Velanto/RiunioniFinestra/VistaRiunioni.hpp"

namespace nucleo {
class RiunioniApp;
}

namespace velanto {

class CestinoApp;
class Finestre;
class HubApp;

namespace RiunioniFinestra {

inline constexpr const char* kId = "riunioni";

// `riunioni` gives the controller, or none before the app state has built it.
void registra(Finestre& finestre, std::function<std::shared_ptr<nucleo::RiunioniApp>()> riunioni,
              VistaRiunioni::Azioni azioni);
// The trash takes the controller's removed folders.
void collegaCestino(nucleo::RiunioniApp& riunioni, std::weak_ptr<CestinoApp> cestino);
// The hub's meetings section opens the window.
void collegaHub(HubApp& hub, Finestre& finestre);

}  // namespace RiunioniFinestra
}  // namespace velanto

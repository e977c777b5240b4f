#pragma once
// What the tray menu and the window without a tray show, read from the app state.
#include <chrono>
#include <functional>
#include <memory>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Velanto/App/ModelloMenu.hpp"

namespace velanto {

class StatoApp;

ModelloMenu modelloMenu(StatoApp& stato);

// A meeting's time runs without a change of state: while one records, `aggiorna`
// is called once a second on the runtime's clock (the menu shows the new time).
// Runs on the main executor until cancelled or the app state is gone.
inline constexpr std::chrono::seconds kBattitoRiunione{1};
fondamenta::Maniglia<void> seguiTempoRiunione(std::weak_ptr<StatoApp> stato, std::function<void()> aggiorna);

}  // namespace velanto

#pragma once
// What the tray menu and the window without a tray show, read from the app state.
#include "Velanto/App/ModelloMenu.hpp"

namespace velanto {

class StatoApp;

ModelloMenu modelloMenu(StatoApp& stato);

}  // namespace velanto

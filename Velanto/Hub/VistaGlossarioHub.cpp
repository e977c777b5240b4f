#include "Velanto/Hub/VistaGlossarioHub.hpp"

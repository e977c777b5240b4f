#pragma once
// The async runtime in one include.
#include "Fondamenta/Asincrono/Anello.hpp"
#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/FiloConAttesa.hpp"
#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Asincrono/PerProprietario.hpp"
#include "Fondamenta/Asincrono/Protetto.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

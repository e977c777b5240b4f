#pragma once
// Installation of the local speech service: runs the install script shipped
// beside the service, turns its "PASSO", "AVANZAMENTO" and "PRONTO" lines into
// progress values, and decides success from its exit code and its last line.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"

namespace nucleo::InstallazioneVoce {

struct Avanzamento {
  long long passo = 0;  // from 1
  long long passi = 0;
  std::string descrizione;              // as the script printed it
  std::optional<double> frazionePasso;  // 0...1; absent until reported
  bool finito = false;
  bool operator==(const Avanzamento&) const = default;

  // The overall fraction: 1 when finished, else (passo - 1 + frazionePasso) / passi
  // (passi below 2 counts as 1), capped at 1.
  double frazione() const;
};

// The new progress value for one line of the script's output, or nothing when
// the line reports no progress.
std::optional<Avanzamento> leggiRiga(std::string_view riga, const std::optional<Avanzamento>& precedente);

// Runs the install script with "VELANTO_VOCE" set to the working folder; calls
// `alPasso` on this task for every progress line, in order. Fails with the spawn's
// error, or with ErroreHelper::installazione (exit code and the last 8 lines of the
// script's standard error) unless the script exits 0 right after "PRONTO". A
// cancelled caller stops waiting; the script goes on by itself.
fondamenta::Compito<void> installa(ServizioVoce::Percorsi percorsi, std::function<void(const Avanzamento&)> alPasso);

}  // namespace nucleo::InstallazioneVoce

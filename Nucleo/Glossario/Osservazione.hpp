#pragma once
// Whether a paste is worth watching for corrections, where the pasted text sits in
// the field, and how much of it is still there. Values and pure functions, any thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace nucleo::Osservazione {

// The settings of every watch.
struct Regolazioni {
  fondamenta::Durata durata = std::chrono::seconds(120);  // following, from the moment the text is found
  fondamenta::Durata proroga = std::chrono::seconds(15);  // more time while the latest text is not settled
  fondamenta::Durata passo = std::chrono::milliseconds(400);
  fondamenta::Durata passoVeloce = std::chrono::milliseconds(80);
  fondamenta::Durata finestraVeloce = std::chrono::milliseconds(1500);  // fast after a change or a key
  fondamenta::Durata assestamento = std::chrono::milliseconds(250);     // settled: no key for this long
  fondamenta::Durata pausaPerImparare = std::chrono::milliseconds(1200);
  fondamenta::Durata primaLettura = std::chrono::milliseconds(150);  // before each first reading
  int tentativiPrimaLettura = 8;
  int lettureFallite = 3;  // unreadable readings in a row that end the watch
  int paroleMinime = 2;
  int caratteriMassimi = 4000;
  int contesto = 300;  // characters kept on each side of the pasted text
  bool operator==(const Regolazioni&) const = default;
};

// The pasted text as found in the field, with the characters around it.
struct Regione {
  std::string prima;
  std::string incollato;
  std::string dopo;
  // The share of the pasted words still found in `campo` (0 to 1).
  double copertura(std::string_view campo) const;
  bool operator==(const Regione&) const = default;
};

// Applications whose text is never read or watched: terminals, password
// managers and this program. Bundle identifiers and process names; membership
// is an exact comparison.
const std::unordered_set<std::string>& escluse();

bool daOsservare(std::string_view testo, const std::optional<std::string>& bundleID,
                 const std::unordered_set<std::string>& escluse, const Regolazioni& regolazioni);

// Where `incollato` lies in `campo`, with up to `contesto` characters each side.
std::optional<Regione> regione(std::string_view incollato, std::string_view campo, int contesto);

}  // namespace nucleo::Osservazione

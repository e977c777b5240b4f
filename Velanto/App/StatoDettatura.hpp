#pragma once
// The one dictation status the shell shows (tray icon, menu, fallback window),
// derived by the app state from suspension, permissions and the orchestrator.
#include <cstdint>
#include <string>

namespace velanto {

struct StatoDettatura {
  enum class Caso : std::uint8_t { registra, errore, avvio, pronta, elabora, mancanoPermessi, sospesa };
  Caso caso = Caso::avvio;
  bool maniLibere = false;  // only for `registra`
  std::string testo;        // only for `errore`

  static StatoDettatura registra(bool maniLibere) { return {Caso::registra, maniLibere, {}}; }
  static StatoDettatura errore(std::string testo) { return {Caso::errore, false, std::move(testo)}; }
  static StatoDettatura di(Caso c) { return {c, false, {}}; }
  bool operator==(const StatoDettatura&) const = default;
};

}  // namespace velanto

#pragma once
// The key filter: reads modifier flags and key codes, tracks which keys are down
// and which it swallowed, and turns each raw event into inputs of the state
// machine. Lives on the key thread; a plain value with no clock or output.
//
// Flags use the bit layout below (the modifier word the key thread builds from the
// keys it sees held); codes are the core's key positions (Piattaforma/Tastiera/
// CodiciMac.hpp). On a PC keyboard the key thread serves the `fn` choice's key
// (right Control) as the Fn bit and code 63, and the `comandoDestro` choice's key
// (Alt Gr) as the right-Command bits and code 54 (see TraduttoreTasti).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Nucleo/Tasto/ProcessoreTasto.hpp"
#include "Nucleo/Tasto/SceltaTasto.hpp"
#include "Nucleo/Tasto/TastoModo.hpp"

namespace nucleo {

using FlagTasti = std::uint64_t;

namespace flag {
inline constexpr FlagTasti maiuscole = 0x20000;
inline constexpr FlagTasti controllo = 0x40000;
inline constexpr FlagTasti opzione = 0x80000;
inline constexpr FlagTasti comando = 0x100000;
inline constexpr FlagTasti fn = 0x800000;
inline constexpr FlagTasti comandoSinistro = 0x8;
inline constexpr FlagTasti comandoDestro = 0x10;
inline constexpr FlagTasti modificatori = 0x9e0000;
}  // namespace flag

namespace codice {
inline constexpr std::uint16_t fn = 63;
inline constexpr std::uint16_t comandoDestro = 54;
inline constexpr std::uint16_t spazio = 49;
inline constexpr std::uint16_t esc = 53;
inline constexpr std::uint16_t selettoreEmoji = 179;
}  // namespace codice

struct EventoTap {
  enum class Tipo : std::uint8_t { modificatori, giu, su, clic };
  Tipo tipo = Tipo::giu;
  std::uint16_t codice = 0;
  static EventoTap modificatori(std::uint16_t c) { return {Tipo::modificatori, c}; }
  static EventoTap giu(std::uint16_t c) { return {Tipo::giu, c}; }
  static EventoTap su(std::uint16_t c) { return {Tipo::su, c}; }
  static EventoTap clic() { return {Tipo::clic, 0}; }
};

struct FiltroTasto {
  struct Risultato {
    std::vector<AzioneTasto> azioni;  // to emit, in order (none to three)
    bool mangia = false;
    bool operator==(const Risultato&) const = default;
  };

  SceltaTasto scelta = SceltaTasto::fn;
  TastiModo modi;
  std::map<std::uint16_t, cervello::ModoDettatura> lettere;
  bool bloccaSelettoreEmoji = true;
  ProcessoreTasto processore;
  bool tastoGiu = false;
  bool spazioGiu = false;
  FlagTasti modificatoriPrima = 0;
  FlagTasti altriPrima = 0;
  std::optional<cervello::ModoDettatura> ultimoModo;
  std::set<std::uint16_t> mangiati;
  std::set<std::uint16_t> soloRipetizioni;

  FiltroTasto() = default;
  FiltroTasto(SceltaTasto scelta, TastiModo modi, const std::map<std::string, std::uint16_t>& codiciLettere,
              bool bloccaSelettoreEmoji, ProcessoreTasto::Soglie soglie);

  Risultato gestisci(EventoTap evento, FlagTasti flags, bool autoripetuto, bool nostro, double tempo);
  void impostaModi(TastiModo modi, const std::map<std::string, std::uint16_t>& codiciLettere);
  std::vector<AzioneTasto> risincronizza(FlagTasti flags, double tempo);
  void reimposta() { processore.gestisci(IngressoTasto::reimposta(), 0); }

  // The modifiers that are not part of the dictation key, for a choice.
  static FlagTasti altri(SceltaTasto scelta, FlagTasti flags);
  // Whether the flags show the dictation key down.
  static bool tastoNeiFlag(SceltaTasto scelta, FlagTasti flags);

  // The keys this filter would swallow if pressed now: the key thread holds them
  // (X cannot swallow an event after the fact).
  std::set<std::uint16_t> tastiDaPrendere() const;

 private:
  void aggiungi(Risultato& r, const ProcessoreTasto::Esito& e) const {
    if (e.azione) r.azioni.push_back(*e.azione);
  }
  std::optional<cervello::ModoDettatura> modoDelModificatore(FlagTasti bit) const;
};

}  // namespace nucleo

#pragma once
// From the keys a PC keyboard reports (press and release of each key, no modifier
// word) to the events and flags the key filter reads. It keeps the keys held,
// builds the modifier word from them, turns a modifier key into a flags-changed
// event, and serves each dictation-key choice with the PC key in the same place:
// `fn` is the right Control (code 63, the Fn bit), `comandoDestro` the right Alt
// (code 54, the right-Command bits). Left and right are told apart by code, so
// with `fn` the mode key Control is the left Control. Pure.
#include <cstdint>
#include <optional>
#include <set>

#include "Nucleo/Tasto/FiltroTasto.hpp"

namespace nucleo {

struct TastoFisico {
  enum class Tipo : std::uint8_t { giu, su, clic };
  Tipo tipo = Tipo::giu;
  std::uint16_t codice = 0;  // position (Piattaforma/Tastiera/CodiciMac.hpp)
  bool ripetuto = false;
};

class TraduttoreTasti {
 public:
  struct Tradotto {
    EventoTap evento;
    FlagTasti flags = 0;
    bool autoripetuto = false;
  };

  explicit TraduttoreTasti(SceltaTasto scelta = SceltaTasto::fn) : scelta_(scelta) {}

  // Nothing for events the filter need not see (a modifier's own repeat).
  std::optional<Tradotto> traduci(const TastoFisico& t);
  // The modifier word of the keys held now.
  FlagTasti flags() const { return flagsDi(premuti_); }
  // The keys known to be held.
  const std::set<std::uint16_t>& premuti() const { return premuti_; }
  // After events were lost: the keys really held now. Gives their modifier word.
  FlagTasti risincronizza(const std::set<std::uint16_t>& premutiOra);
  void impostaScelta(SceltaTasto s) { scelta_ = s; }

 private:
  struct Modificatore {
    std::uint16_t codice;  // as the filter sees it
    FlagTasti bit;
  };
  std::optional<Modificatore> modificatore(std::uint16_t codice) const;
  FlagTasti flagsDi(const std::set<std::uint16_t>& premuti) const;

  SceltaTasto scelta_;
  std::set<std::uint16_t> premuti_;
};

}  // namespace nucleo

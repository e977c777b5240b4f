#pragma once
// The twelve system-wide shortcuts, Control+Alt with a digit, K, N or R: held once
// for the whole run, each press turned into an action for the app state.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Piattaforma/Tastiera/TastiRapidi.hpp"

namespace velanto {

class Scorciatoie {
 public:
  struct Azione {
    enum class Caso : std::uint8_t { trasformazione, comando, scratchpad, riunione };
    Caso caso = Caso::comando;
    int numero = 0;  // only for `trasformazione`: the transform's shortcut, 1 to 9

    static Azione trasformazione(int n) { return {Caso::trasformazione, n}; }
    static Azione comando() { return {Caso::comando, 0}; }
    static Azione scratchpad() { return {Caso::scratchpad, 0}; }
    static Azione riunione() { return {Caso::riunione, 0}; }
    bool operator==(const Azione&) const = default;
  };

  // Control plus Alt, in the masks of TastiRapidi.
  static constexpr std::uint32_t kMaschera = piattaforma::kModControllo | piattaforma::kModOpzione;

  using Fabbrica = std::function<std::unique_ptr<piattaforma::TastiRapidi>()>;
  // Holds nothing until `registra`; `crea` gives the chords' service then (the X
  // display's by default).
  explicit Scorciatoie(Fabbrica crea = [] { return piattaforma::creaTastiRapidiX11(); });
  Scorciatoie(const Scorciatoie&) = delete;
  Scorciatoie& operator=(const Scorciatoie&) = delete;

  // Called on the main executor for every press; set before `registra`.
  std::function<void(Azione)> allAzione;

  // Holds the twelve chords; a second call does nothing. Main executor. The chords
  // stay held as long as this object lives.
  void registra();
  // Holds one chord: a key position (CodiciMac.hpp), a mask, the shortcut's number.
  // A refusal is logged and kept in `rifiutate`.
  void registraTasto(std::uint32_t codice, std::uint32_t maschera, int numero);
  // A press of shortcut `numero`: 100 `comando`, 101 `scratchpad`, 102 `riunione`,
  // any other `trasformazione` with the number; handed to `allAzione` when set.
  void esegui(int numero);

  // The numbers held and the numbers another program already held, in registration order.
  const std::vector<int>& registrate() const { return registrate_; }
  const std::vector<int>& rifiutate() const { return rifiutate_; }

 private:
  Fabbrica crea_;
  std::vector<int> registrate_;
  std::vector<int> rifiutate_;
  bool registrato_ = false;
  std::unique_ptr<piattaforma::TastiRapidi> gestore_;
};

}  // namespace velanto

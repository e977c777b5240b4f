#pragma once
// Hears the dictation key anywhere on the display: a thread of its own
// ("velanto.tasto") listens to every key and button event, runs it through the key
// filter, holds the keys the filter swallows, and publishes the key's actions and
// health as signals. A timer on the thread checks the health.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Asincrono/Flusso.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/Tasto/ProcessoreTasto.hpp"
#include "Nucleo/Tasto/SceltaTasto.hpp"
#include "Nucleo/Tasto/TastoModo.hpp"

namespace piattaforma {
class AscoltoTasti;
}

namespace nucleo {

struct OpzioniTasto {
  SceltaTasto scelta = SceltaTasto::fn;
  TastiModo modi = TastiModo::predefiniti();
  std::map<std::string, std::uint16_t> codiciLettere;  // "P" -> key code in the layout in force
  bool bloccaSelettoreEmoji = true;
  ProcessoreTasto::Soglie soglie = ProcessoreTasto::Soglie::predefinite();
  bool operator==(const OpzioniTasto&) const = default;
};

struct SaluteTasto {
  bool tapVivo = false;
  // The display can be heard (an X server with XInput 2 is reachable).
  bool accessibilita = false;
  // Secure keyboard entry has no counterpart on X: always absent here.
  std::optional<std::int32_t> inputProtetto;
  int riaccensioni = 0;
  SceltaTasto scelta = SceltaTasto::fn;
  TastiModo modi = TastiModo::predefiniti();
  bool operator==(const SaluteTasto&) const = default;

  // The one warning to show, if any.
  std::optional<std::string> avviso() const;
};

struct SegnaleTasto {
  // `tastiera`: the keyboard layout changed; the owner recomputes the letter codes.
  enum class Tipo : std::uint8_t { azione, salute, tastiera };
  Tipo tipo = Tipo::azione;
  AzioneTasto azione;
  SaluteTasto salute;

  static SegnaleTasto di(AzioneTasto a) { return {Tipo::azione, a, {}}; }
  static SegnaleTasto di(SaluteTasto s) { return {Tipo::salute, {}, std::move(s)}; }
  static SegnaleTasto tastiera() { return {Tipo::tastiera, {}, {}}; }
  bool operator==(const SegnaleTasto& o) const {
    if (tipo != o.tipo) return false;
    if (tipo == Tipo::azione) return azione == o.azione;
    if (tipo == Tipo::salute) return salute == o.salute;
    return true;
  }
};

class Tasto {
 public:
  struct Regolazioni {
    fondamenta::Durata intervalloSalute = std::chrono::seconds(5);
    fondamenta::Durata attesaPronto = std::chrono::seconds(2);
    // The listener; the X display's when empty.
    std::function<std::unique_ptr<piattaforma::AscoltoTasti>()> ascolto;
  };

  explicit Tasto(OpzioniTasto opzioni);
  Tasto(OpzioniTasto opzioni, Regolazioni regolazioni);
  // Stops the thread and waits for it.
  ~Tasto();
  Tasto(const Tasto&) = delete;
  Tasto& operator=(const Tasto&) = delete;

  // The signals, in order; taken once.
  fondamenta::Flusso<SegnaleTasto> segnali();
  // Starts the thread unless it runs, waits up to 2 s for it, gives the health.
  SaluteTasto avvia();
  void aggiorna(OpzioniTasto opzioni);
  void ferma();
  SaluteTasto salute() const;
  bool tapVivo() const;
  // The state machine goes to rest; a press in progress ends without an action.
  void reimposta();

  static std::optional<std::int32_t> inputProtetto() { return std::nullopt; }

 private:
  class FiloTap;
  std::optional<fondamenta::Flusso<SegnaleTasto>> flusso_;
  std::unique_ptr<FiloTap> filo_;
};

void to_json(nlohmann::json&, const OpzioniTasto&);
void from_json(const nlohmann::json&, OpzioniTasto&);

}  // namespace nucleo

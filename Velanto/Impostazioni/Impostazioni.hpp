#pragma once
// Every user setting: one property per key of the user defaults, read once at
// creation, written back on every assignment. A changed setting tells its
// observers (`cambiato` with the property name) and, when it belongs to a kind of
// change, calls `alCambio` with that kind. The stored keys and forms survive
// updates of the application: they never change. Main thread only.
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Fondamenta/Difetti.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Nucleo/LLM/Chiavi.hpp"
#include "Nucleo/Prompt/Trasformazione.hpp"
#include "Nucleo/Tasto/SceltaTasto.hpp"

namespace velanto {

class Impostazioni : public fondamenta::OggettoOsservabile {
 public:
  enum class Cambio {
    tasto,
    microfono,
    audio,
    musica,
    apprendimento,
    campiWeb,
    aggiornamenti,
    formattazione,
    scrittura,
    aspetto,
    voce
  };

  // How a value is stored and read back.
  enum class Forma { booleano, intero, testo, testoOpzionale, scelta, fornitore, stili, tastoModo };

  struct Descrizione {
    std::string proprieta;
    std::string chiave;
    Forma forma;
    nlohmann::json predefinito;  // null for none
    std::optional<Cambio> cambio;
    std::vector<std::string> valori = {};  // the raw values of a `scelta`
  };

  // The 48 settings in declaration order.
  static const std::vector<Descrizione>& descrizioni();

  // `cartellaDati` holds the downloaded models and the voice print (the
  // application's data folder when empty).
  explicit Impostazioni(fondamenta::Difetti& difetti, std::filesystem::path cartellaDati = {});

  fondamenta::Difetti& difetti() const { return difetti_; }
  std::function<void(Cambio)> alCambio;

  // By property name; an unknown name is a fondamenta::Errore.
  const nlohmann::json& valore(std::string_view proprieta) const;
  // Assigns in the stored form's type (null for none). A value of the wrong type
  // or outside a choice's values is refused with a fondamenta::Errore and changes
  // nothing.
  void assegna(std::string_view proprieta, const nlohmann::json& valore);

  bool vero(std::string_view proprieta) const { return valore(proprieta).get<bool>(); }
  std::int64_t intero(std::string_view proprieta) const { return valore(proprieta).get<std::int64_t>(); }
  std::optional<std::string> testo(std::string_view proprieta) const;
  nucleo::SceltaTasto tasto() const;
  std::optional<nucleo::Chiavi::Servizio> fornitore(std::string_view proprieta) const;

  // The effective main and fallback providers among those with a usable key
  // (passed in case order).
  std::pair<std::optional<nucleo::Chiavi::Servizio>, std::optional<nucleo::Chiavi::Servizio>> fornitoriEffettivi(
      const std::vector<nucleo::Chiavi::Servizio>& conChiave) const;
  // The dictation key's short label and the whole gestures of the Prompt and
  // punctuation modes.
  std::array<std::string, 3> etichetteTasti() const;
  // The user's own language in meetings: the setting, else the interface's.
  std::string linguaMia(bool interfacciaInglese) const;

  // "Velanto/modelli/grigio/…" and "Velanto/impronta-voce.json" equivalents.
  std::filesystem::path cartellaModelloGrigio() const;
  std::filesystem::path fileImprontaVoce() const;
  // "Velanto/trasformazioni.json" equivalent, and the transform with this id
  // there (read afresh at every call; the built-ins when the file is unusable).
  std::filesystem::path fileTrasformazioni() const;
  std::optional<nucleo::Trasformazione> cercaTrasformazione(std::string_view id) const;

 private:
  struct Voce {
    const Descrizione* d;
    nlohmann::json valore;
  };
  Voce& trova(std::string_view proprieta);
  const Voce& trova(std::string_view proprieta) const;
  nlohmann::json carica(const Descrizione& d) const;
  nlohmann::json normalizza(const Descrizione& d, const nlohmann::json& v) const;
  void scriviChiave(const Descrizione& d, const nlohmann::json& v);
  void imposta(Voce& v, nlohmann::json nuovo);

  fondamenta::Difetti& difetti_;
  std::filesystem::path cartellaDati_;
  std::vector<Voce> voci_;
};

std::string_view nome(Impostazioni::Cambio c);

}  // namespace velanto

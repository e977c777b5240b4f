#pragma once
// Mode keys: a key held with the dictation key picks the dictation mode. Which
// keys each dictation key allows, how a pair is made valid, and the texts that
// name them. Plain values and pure functions.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/ModoDettatura.hpp"
#include "Nucleo/Tasto/SceltaTasto.hpp"

namespace nucleo {

struct TastoModo {
  enum class Tipo { lettera, controllo, maiuscole, opzione };
  Tipo tipo = Tipo::maiuscole;
  char carattere = 0;  // the upper-case letter, for `lettera`

  static TastoModo lettera(char c);
  static TastoModo controllo() { return {Tipo::controllo}; }
  static TastoModo maiuscole() { return {Tipo::maiuscole}; }
  static TastoModo opzione() { return {Tipo::opzione}; }

  // "ctrl", "shift", "alt", or a single letter A–Z of either case.
  static std::optional<TastoModo> da(std::string_view grezzo);
  std::string grezzo() const;
  std::string simbolo() const;
  // Localised, naming the PC key ("Ctrl", "⇧ Maiuscole", "Alt"); a letter is itself.
  std::string etichetta() const;
  bool modificatore() const { return tipo != Tipo::lettera; }
  // The whole gesture with a dictation key: "Ctrl destro+P", "Alt Gr+⇧", "Ctrl+Alt+P".
  std::string combinazione(SceltaTasto scelta) const;

  // The keys allowed with a dictation key: the modifiers, then the letters A–Z
  // without the reserved ones.
  static std::vector<TastoModo> ammessi(SceltaTasto scelta);
  // Joins display texts for a sentence: "Esc, X e Y".
  static std::string unisci(const std::vector<std::string>& voci);

  bool operator==(const TastoModo& o) const {
    return tipo == o.tipo && (tipo != Tipo::lettera || carattere == o.carattere);
  }
};

struct TastiModo {
  TastoModo prompt = TastoModo::lettera('P');
  TastoModo punteggiatura = TastoModo::maiuscole();

  static TastiModo predefiniti() { return {}; }
  // The pair made usable with the dictation key: a valid pair comes back
  // unchanged, an invalid prompt key falls back to P, an invalid punctuation key to
  // Shift, and the two never end equal.
  static TastiModo validi(SceltaTasto scelta, TastoModo prompt, TastoModo punteggiatura);
  static bool sonoValidi(SceltaTasto scelta, TastoModo prompt, TastoModo punteggiatura);

  struct Etichette {
    std::string tasto, prompt, punteggiatura;
    bool operator==(const Etichette&) const = default;
  };
  Etichette etichette(SceltaTasto scelta) const;
  std::optional<TastoModo> tasto(cervello::ModoDettatura modo) const;
  std::optional<cervello::ModoDettatura> modo(const TastoModo& tasto) const;

  bool operator==(const TastiModo&) const = default;
};

void to_json(nlohmann::json&, const TastoModo&);
void from_json(const nlohmann::json&, TastoModo&);
void to_json(nlohmann::json&, const TastiModo&);
void from_json(const nlohmann::json&, TastiModo&);

}  // namespace nucleo

template <>
struct std::hash<nucleo::TastoModo> {
  std::size_t operator()(const nucleo::TastoModo& t) const noexcept { return std::hash<std::string>()(t.grezzo()); }
};

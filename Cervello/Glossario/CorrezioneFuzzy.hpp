#pragma once
// The values that the glossary correction of a transcript hands to the
// formatting stage: its thresholds and the substitutions it made. The
// correction itself is applied through `Correzione`, a function the owner of
// the glossary index supplies.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace cervello::CorrezioneFuzzy {

struct Soglie {
  double distanza = 0.25;
  double distanzaLettere = 0.45;
  int lunghezzaMinima = 6;
  int differenzaLunghezza = 2;
  int paroleMassime = 3;
  bool fuzzy = true;

  static const Soglie& predefinite();
  bool operator==(const Soglie&) const = default;
};

enum class Passata { variante, grafia, fuzzy };
std::string_view nome(Passata p);
std::optional<Passata> passataDa(std::string_view nome);

struct Sostituzione {
  std::string da;  // the replaced span as it stood
  std::string a;   // what was written instead
  Passata passata = Passata::variante;
  bool operator==(const Sostituzione&) const = default;
};

// JSON {"da","a","passata"}: all required; an unknown "passata" is a decoding error.
void to_json(nlohmann::json& j, const Sostituzione& s);
void from_json(const nlohmann::json& j, Sostituzione& s);

struct Corretto {
  std::string testo;
  std::vector<Sostituzione> sostituzioni;  // in text order
  bool operator==(const Corretto&) const = default;
};

// A glossary index applied to a text.
using Correzione = std::function<Corretto(std::string_view testo)>;

}  // namespace cervello::CorrezioneFuzzy

#pragma once
// The user's voice print: the normalised mean embedding of the user's dictations,
// with the name of the model that made it and how many dictations went into it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cervello {

struct ImprontaVoce {
  std::string modello;
  std::vector<float> vettore;
  long long dettature = 0;

  static constexpr long long pesoMassimo = 29;
  static constexpr long long dettatureMinime = 5;
  static constexpr long long dettatureMassime = 30;
  static constexpr const char* modelloEres2net = "sherpa-eres2net-voxceleb@0743f30";

  // Similarity to the print at or above which a voice is the user's (`mia`), and
  // below which a turn given to the user's voice is someone else's (`altri`).
  struct Soglie {
    double mia = 0.5;
    double altri = 0.25;
    static Soglie predefinite() { return {}; }
    static Soglie perModello(std::string_view modello);
    bool operator==(const Soglie&) const = default;
  };

  // Usable: at least five dictations and a vector.
  bool pronta() const { return dettature >= dettatureMinime && !vettore.empty(); }
  // Cosine with `v` when usable.
  std::optional<double> somiglianza(const std::vector<float>& v) const;

  // Merges a new embedding: normalised, then a running mean over at most the last
  // 30 dictations, normalised again. A new model or a vector of another length
  // starts afresh; an empty, zero or non-finite vector changes nothing.
  void aggiungi(const std::vector<float>& nuovo, std::string_view nomeModello);

  // {"dettature","modello","vettore"}, keys sorted, no indentation.
  std::string codifica() const;
  // None for anything but an object with the three keys of the right types.
  static std::optional<ImprontaVoce> decodifica(std::string_view dati);

  bool operator==(const ImprontaVoce&) const = default;
};

}  // namespace cervello

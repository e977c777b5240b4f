#pragma once
// The outcome of one run of the formatting chain, with its timings and attempts.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/Ripiego.hpp"

namespace cervello {

struct EsitoCatena {
  // Seconds.
  struct Tempi {
    double prima = 0;
    double formattatore = 0;
    double dopo = 0;
    double totale = 0;
    bool operator==(const Tempi&) const = default;
  };

  struct Tentativo {
    std::string motore;
    double partito = 0;  // seconds from the start of the formatters' race
    double finito = 0;
    std::string esito;  // "valida", a Ripiego::descrizione, "superato", "tempo scaduto", "annullato"
    bool operator==(const Tentativo&) const = default;
  };

  std::string testo;
  std::string motore;
  std::optional<Ripiego> ripiego;
  std::optional<std::string> uscitaFormattatore;
  bool saltaLLM = false;
  Tempi tempi;
  std::vector<Tentativo> tentativi;

  bool operator==(const EsitoCatena&) const = default;
};

// JSON: {"prima","formattatore","dopo","totale"} and {"motore","partito","finito","esito"},
// every key required. Non-finite numbers cannot be encoded (ErroreCodifica).
void to_json(nlohmann::json& j, const EsitoCatena::Tempi& t);
void to_json(nlohmann::ordered_json& j, const EsitoCatena::Tempi& t);
void from_json(const nlohmann::json& j, EsitoCatena::Tempi& t);
void from_json(const nlohmann::ordered_json& j, EsitoCatena::Tempi& t);
void to_json(nlohmann::json& j, const EsitoCatena::Tentativo& t);
void to_json(nlohmann::ordered_json& j, const EsitoCatena::Tentativo& t);
void from_json(const nlohmann::json& j, EsitoCatena::Tentativo& t);
void from_json(const nlohmann::ordered_json& j, EsitoCatena::Tentativo& t);

// The condensed outcome kept for the pasted text and the history.
struct EsitoFormattazione {
  std::string testo;
  std::string motore;
  std::vector<std::string> ripieghi;  // "motore: esito" lines
  std::optional<std::string> uscitaFormattatore;
  EsitoCatena::Tempi tempi;

  // `principale`: the motore of the chain's main formatter, none without one.
  static EsitoFormattazione daCatena(const EsitoCatena& esito, const std::optional<std::string>& principale);

  bool operator==(const EsitoFormattazione&) const = default;
};

}  // namespace cervello

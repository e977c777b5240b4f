#pragma once
// One meeting span sent to the speech service (POST "/riunione/tratto"): the
// options the meeting transcriber gives, the headers made of them, and the reply.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Motori/Collegamento.hpp"

namespace nucleo {

struct RichiestaTratto {
  std::optional<std::string> prompt;
  std::optional<std::string> contesto;
  std::string lingua;
  std::optional<std::string> canale;
  cervello::LinguaDettatura linguaRiunione = cervello::LinguaDettatura::it;  // not sent
  bool provvisoria = false;
  bool definitiva = false;
  std::optional<std::string> frase;
};

struct SegmentoTrascritto {
  double da = 0;
  double a = 0;
  std::string testo;
  std::optional<double> silenzio;
  std::optional<double> logprob;
  std::optional<std::vector<double>> parole;
  bool operator==(const SegmentoTrascritto&) const = default;
};

struct RisultatoTratto {
  std::vector<SegmentoTrascritto> segmenti;
  std::optional<std::string> lingua;
  std::map<std::string, double> rilevate;  // empty when the reply has none
  bool operator==(const RisultatoTratto&) const = default;
};

void from_json(const nlohmann::json&, SegmentoTrascritto&);
void from_json(const nlohmann::json&, RisultatoTratto&);

// The headers of a span request, in the order they are set.
std::vector<std::pair<std::string, std::string>> intestazioniTratto(const RichiestaTratto& r);

// Sends one span (PCM16, 300 s) and decodes the reply; a reply that does not decode
// throws fondamenta::ErroreJson.
fondamenta::Compito<RisultatoTratto> trascriviTratto(Collegamento collegamento, std::vector<float> campioni,
                                                     RichiestaTratto richiesta);

}  // namespace nucleo

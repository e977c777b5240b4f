#pragma once
// A report template: what kind of report a language model writes from a meeting,
// its target length, and the built-in templates in Italian and English.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/LinguaDettatura.hpp"

namespace cervello {

struct ModelloRiassunto {
  std::string id;
  std::string nome;
  std::string descrizione;
  std::optional<std::string> istruzioni;  // absent on the built-in templates only
  double fattore = 0.25;                  // words of report per word of transcript
  std::int64_t minimo = 200;
  std::int64_t massimo = 4000;
  bool operator==(const ModelloRiassunto&) const = default;

  static constexpr std::size_t limiteIstruzioni = 4000;
  static constexpr const char* idAutomatico = "automatico";
  static constexpr const char* idCoseDaFare = "cosedafare";

  bool integrato() const { return !istruzioni.has_value(); }

  // A template written by someone: no description, the first 4000 characters of
  // the instructions as they are, the standard lengths.
  static ModelloRiassunto daIstruzioni(std::string id, std::string nome, std::string_view istruzioni);

  // The ten built-in templates, in the language's texts; a new list every call.
  static std::vector<ModelloRiassunto> predefiniti(LinguaDettatura lingua);
  static std::optional<ModelloRiassunto> predefinito(std::string_view id, LinguaDettatura lingua);

  // Length arithmetic over the words of the transcript (n) or the target words (p).
  static std::int64_t parole(const ModelloRiassunto& m, std::int64_t n);
  static bool ragiona(const ModelloRiassunto& m, std::int64_t n);
  static std::int64_t tokenMassimi(const ModelloRiassunto& m, std::int64_t n);
  static std::int64_t frasiPanoramica(std::int64_t p);
  static std::int64_t argomenti(std::int64_t p);
};

// "istruzioni" written only when present; every other key required.
void to_json(nlohmann::json& j, const ModelloRiassunto& m);
void from_json(const nlohmann::json& j, ModelloRiassunto& m);

}  // namespace cervello

#pragma once
// A report template written by the user, as "riassunti/modelli.json" keeps it,
// and its form as a report template.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Riunioni/ModelloRiassunto.hpp"

namespace cervello {

struct ModelloPersonale {
  std::string id;
  std::string nome;
  std::string istruzioni;

  static constexpr std::size_t limiteNome = 60;

  // "personale:<id>", its name, the first 4000 characters of its instructions.
  ModelloRiassunto comeModelloRiassunto() const;

  // None when the bytes are absent or are not a JSON array of templates.
  static std::optional<std::vector<ModelloPersonale>> decodificaElenco(const std::optional<std::string>& dati);
  // Pretty printed, keys sorted, slashes as they are; names trimmed and cut to 60
  // characters, instructions trimmed and cut to 4000.
  static std::string codificaElenco(const std::vector<ModelloPersonale>& modelli);
  static std::string codificaElenco(const std::vector<ModelloPersonale>& modelli,
                                    const std::vector<nlohmann::json>& illeggibili);

  bool operator==(const ModelloPersonale&) const = default;
};

}  // namespace cervello

#pragma once
// The user's meeting folders: the folder value, the trash record of a removed
// folder, and the pure rules on names, display order and contents.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Fondamenta/Uuid.hpp"

namespace cervello {

struct Riunione;

struct CartellaRiunioni {
  fondamenta::Uuid id;
  std::string nome;  // cleaned: at most 60 characters, no blanks at either end
  std::chrono::system_clock::time_point creataIl{};
  bool operator==(const CartellaRiunioni&) const = default;
};

// A removed folder as the trash keeps it, with its meetings' ids in ascending text order.
struct CartellaTolta {
  CartellaRiunioni cartella;
  std::vector<fondamenta::Uuid> riunioni;
  bool operator==(const CartellaTolta&) const = default;
};

// JSON: {"creataIl", "id", "nome"} / {"cartella", "riunioni"}, every key required;
// dates ISO 8601 UTC whole seconds. Reading throws ErroreDecodifica.
void to_json(nlohmann::json& j, const CartellaRiunioni& c);
void from_json(const nlohmann::json& j, CartellaRiunioni& c);
void to_json(nlohmann::json& j, const CartellaTolta& c);
void from_json(const nlohmann::json& j, CartellaTolta& c);

namespace CartelleRiunioni {

inline constexpr std::size_t massimoNome = 60;
inline constexpr std::size_t massimoLuogo = 120;

std::optional<std::string> nomeValido(std::string_view nome);
// Another folder (not `escluso`) has a name with the same comparison key.
bool nomeUsato(std::string_view nome, const std::vector<CartellaRiunioni>& cartelle,
               const std::optional<fondamenta::Uuid>& escluso);
// By comparison key of the name, then by id text.
std::vector<CartellaRiunioni> ordinate(std::vector<CartellaRiunioni> cartelle);
// No folder: all of them; else those in the folder, in their order.
std::vector<Riunione> riunioniNellaCartella(const std::optional<fondamenta::Uuid>& cartella,
                                            const std::vector<Riunione>& riunioni);

// The list as "cartelle.json" holds it: keys sorted, no indentation, `illeggibili`
// (items read but not understood) after the others as they stand; and back.
std::string codificaElenco(const std::vector<CartellaRiunioni>& cartelle);
std::string codificaElenco(const std::vector<CartellaRiunioni>& cartelle,
                           const std::vector<nlohmann::json>& illeggibili);
std::vector<CartellaRiunioni> decodificaElenco(std::string_view dati);

}  // namespace CartelleRiunioni
}  // namespace cervello

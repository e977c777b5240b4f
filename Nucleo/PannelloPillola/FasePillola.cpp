/*
 * Converts a pill phase to JSON and back, with one table serving both directions. Writing puts the
 * case's name and the text in an object; reading looks the name up and throws on an unknown one,
 * while a missing text becomes empty.
 */
#include "Nucleo/PannelloPillola/FasePillola.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "Fondamenta/Errore.hpp"

namespace nucleo {
namespace {
using Caso = FasePillola::Caso;
constexpr std::array<std::pair<Caso, std::string_view>, 12> kNomi{{
    {Caso::errore, "errore"},
    {Caso::avviso, "avviso"},
    {Caso::daToccare, "daToccare"},
    {Caso::recupero, "recupero"},
    {Caso::imparato, "imparato"},
    {Caso::nascosta, "nascosta"},
    {Caso::ascolto, "ascolto"},
    {Caso::maniLibere, "maniLibere"},
    {Caso::elaborazione, "elaborazione"},
    {Caso::scrivePrompt, "scrivePrompt"},
    {Caso::riposo, "riposo"},
    {Caso::proposta, "proposta"},
}};
}  // namespace

std::string_view nome(Caso c) {
  for (const auto& [k, n] : kNomi)
    if (k == c) return n;
  // A case without a row in `kNomi` would be written as "nascosta" and read back as that, so a new
  // case needs its row.
  return "nascosta";
}

std::optional<Caso> casoFase(std::string_view n) {
  for (const auto& [k, s] : kNomi)
    if (s == n) return k;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const FasePillola& f) { j = {{"caso", nome(f.caso)}, {"testo", f.testo}}; }

void from_json(const nlohmann::json& j, FasePillola& f) {
  auto c = casoFase(j.at("caso").get<std::string>());
  if (!c) throw fondamenta::Errore("Fase della pillola sconosciuta.");
  f.caso = *c;
  f.testo = j.value("testo", std::string{});
}

}  // namespace nucleo

#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"

#include "Nucleo/Tasto/TastoModo.hpp"

// The settings keep raw texts; every rule and label comes from the key layer.
namespace velanto {

using nucleo::TastiModo;
using nucleo::TastoModo;

std::optional<std::string> tastoModoDa(std::string_view grezzo) {
  if (auto t = TastoModo::da(grezzo)) return t->grezzo();
  return std::nullopt;
}

bool tastoModoModificatore(std::string_view grezzo) {
  auto t = TastoModo::da(grezzo);
  return t && t->modificatore();
}

std::vector<std::string> tastiModoAmmessi(nucleo::SceltaTasto scelta) {
  std::vector<std::string> r;
  for (const auto& t : TastoModo::ammessi(scelta)) r.push_back(t.grezzo());
  return r;
}

std::pair<std::string, std::string> tastiModoValidi(nucleo::SceltaTasto scelta, const std::string& prompt,
                                                    const std::string& punteggiatura) {
  // A text that names no key is as invalid as a key the dictation key forbids.
  auto p = TastoModo::da(prompt).value_or(TastoModo::lettera('P'));
  auto q = TastoModo::da(punteggiatura).value_or(TastoModo::maiuscole());
  auto v = TastiModo::validi(scelta, p, q);
  return {v.prompt.grezzo(), v.punteggiatura.grezzo()};
}

std::string etichettaTasto(nucleo::SceltaTasto scelta) { return nucleo::etichetta(scelta); }

std::string etichettaTastoModo(std::string_view grezzo) {
  if (auto t = TastoModo::da(grezzo)) return t->etichetta();
  return std::string(grezzo);
}

std::string combinazioneTastoModo(nucleo::SceltaTasto scelta, std::string_view grezzo) {
  if (auto t = TastoModo::da(grezzo)) return t->combinazione(scelta);
  return etichettaTasto(scelta);
}

std::string elencaConE(const std::vector<std::string>& voci) { return TastoModo::unisci(voci); }

}  // namespace velanto

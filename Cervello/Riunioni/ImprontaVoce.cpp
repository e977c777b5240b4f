/*
 * Maintains a running mean of voice embeddings and measures how close another embedding is to it.
 * New vectors are normalised and blended in by `aggiungi`, which also raises the count that
 * `pronta` checks, so `somiglianza` gives no value until enough have been merged. `codifica` and
 * `decodifica` carry the same three fields to and from JSON.
 */
#include "Cervello/Riunioni/ImprontaVoce.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Riunioni/VociRiunione.hpp"
#include "Fondamenta/Json.hpp"

namespace cervello {

ImprontaVoce::Soglie ImprontaVoce::Soglie::perModello(std::string_view m) {
  return m == modelloEres2net ? Soglie{0.45, 0.25} : Soglie{};
}

std::optional<double> ImprontaVoce::somiglianza(const std::vector<float>& v) const {
  if (!pronta()) return std::nullopt;
  return VociRiunione::coseno(vettore, v);
}

void ImprontaVoce::aggiungi(const std::vector<float>& nuovo, std::string_view nomeModello) {
  const auto n = VociRiunione::normalizza(nuovo);
  if (n.empty()) return;
  // Vectors from another model or of another length cannot be averaged with these, so the old mean
  // and its count go together.
  if (modello != nomeModello || (!vettore.empty() && vettore.size() != n.size())) {
    modello = std::string(nomeModello);
    vettore.clear();
    dettature = 0;
  }
  if (vettore.empty()) {
    vettore = n;
    dettature = 1;
    return;
  }
  // The old mean weighs as much as its count, capped at 29: 3 after three dictations, still 29
  // after forty, so the print keeps following the voice.
  const auto media = mediaPesata(vettore, n, static_cast<float>(std::min(dettature, pesoMassimo)));
  auto m = VociRiunione::normalizza(media);
  // When the mean cannot be normalised, it is kept as it is rather than leaving the print empty.
  vettore = m.empty() ? media : std::move(m);
  dettature += 1;
}

std::string ImprontaVoce::codifica() const {
  nlohmann::json v = nlohmann::json::array();
  for (float x : vettore) v.push_back(codifica::finito(x, "vettore"));
  return fondamenta::Json::scrivi(
      nlohmann::json{{"modello", modello}, {"vettore", std::move(v)}, {"dettature", dettature}});
}

std::optional<ImprontaVoce> ImprontaVoce::decodifica(std::string_view dati) {
  try {
    const auto j = codifica::analizza(dati);
    codifica::richiediOggetto(j);
    ImprontaVoce i;
    i.modello = codifica::richiesto<std::string>(j, "modello");
    i.dettature = codifica::richiesto<long long>(j, "dettature");
    const auto& v = j.at("vettore");
    if (!v.is_array()) return std::nullopt;
    for (const auto& x : v) {
      if (!x.is_number()) return std::nullopt;
      i.vettore.push_back(x.get<float>());
    }
    return i;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace cervello

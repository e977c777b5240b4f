#include "Cervello/Riunioni/ImprontaVoce.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Fondamenta/Json.hpp"

namespace cervello {

namespace {

// The vector at unit length, or none when it has no direction.
std::optional<std::vector<float>> normalizzato(const std::vector<float>& v) {
  if (v.empty()) return std::nullopt;
  double somma = 0;
  for (float x : v) somma += static_cast<double>(x) * x;
  const double lunghezza = std::sqrt(somma);
  if (!std::isfinite(lunghezza) || lunghezza == 0) return std::nullopt;
  std::vector<float> uscita(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) uscita[i] = static_cast<float>(v[i] / lunghezza);
  return uscita;
}

}  // namespace

void ImprontaVoce::aggiungi(const std::vector<float>& nuovo, std::string_view nomeModello) {
  auto n = normalizzato(nuovo);
  if (!n) return;
  if (modello != nomeModello || (!vettore.empty() && vettore.size() != n->size())) {
    modello = std::string(nomeModello);
    vettore.clear();
    dettature = 0;
  }
  if (vettore.empty()) {
    vettore = std::move(*n);
    dettature = 1;
    return;
  }
  const double w = static_cast<double>(std::min(dettature, pesoMassimo));
  std::vector<float> media(vettore.size());
  for (std::size_t i = 0; i < media.size(); ++i) media[i] = static_cast<float>((vettore[i] * w + (*n)[i]) / (w + 1));
  if (auto m = normalizzato(media)) vettore = std::move(*m);
  else vettore = std::move(media);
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

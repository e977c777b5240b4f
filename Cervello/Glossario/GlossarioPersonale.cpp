#include "Cervello/Glossario/GlossarioPersonale.hpp"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::GlossarioPersonale {

namespace ft = fondamenta::testo;

std::string codifica(const std::vector<VoceGlossario>& voci) {
  nlohmann::json j = nlohmann::json::array();  // std::map objects: keys come out sorted
  for (const auto& v : voci) j.push_back(v);
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<VoceGlossario> decodifica(std::string_view dati) {
  auto j = codifica::analizza(dati);
  if (!j.is_array()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Array<VoceGlossario>");
  std::vector<VoceGlossario> voci;
  voci.reserve(j.size());
  std::int64_t i = 0;
  for (const auto& e : j) {
    try {
      from_json(e, voci.emplace_back());
    } catch (ErroreDecodifica& err) {
      err.anteponi(i);
      throw;
    }
    ++i;
  }
  return voci;
}

std::optional<VoceGlossario> voce(std::string_view termine, std::string_view varianti, bool nelPrompt) {
  const auto t = ft::rifila(termine);
  if (t.empty()) return std::nullopt;
  const auto chiaveTermine = Testo::chiave(t);
  std::vector<std::string> tenute;
  std::size_t inizio = 0;
  while (inizio <= varianti.size()) {
    auto fine = varianti.find(',', inizio);
    if (fine == std::string_view::npos) fine = varianti.size();
    auto pezzo = ft::rifila(varianti.substr(inizio, fine - inizio));
    if (!pezzo.empty() && Testo::chiave(pezzo) != chiaveTermine) tenute.emplace_back(pezzo);
    inizio = fine + 1;
  }
  return VoceGlossario{std::string(t), std::move(tenute), "personale", "manuale", nelPrompt, std::nullopt};
}

std::vector<VoceGlossario> unisci(std::vector<VoceGlossario> base, const std::vector<VoceGlossario>& nuove) {
  std::unordered_map<std::string, std::size_t> indice;
  for (std::size_t i = 0; i < base.size(); ++i) indice.try_emplace(Testo::chiave(base[i].termine), i);
  for (const auto& n : nuove) {
    auto k = Testo::chiave(n.termine);
    if (k.empty()) continue;
    if (auto it = indice.find(k); it != indice.end()) {
      auto& v = base[it->second];
      std::unordered_set<std::string> note{Testo::chiave(v.termine)};
      for (const auto& x : v.varianti) note.insert(Testo::chiave(x));
      for (const auto& x : n.varianti)
        if (!note.count(Testo::chiave(x))) v.varianti.push_back(x);
      v.nelPrompt = v.nelPrompt || n.nelPrompt;
    } else {
      indice.emplace(std::move(k), base.size());
      base.push_back(n);
    }
  }
  return base;
}

}  // namespace cervello::GlossarioPersonale

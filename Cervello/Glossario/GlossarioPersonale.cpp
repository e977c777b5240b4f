#include "Cervello/Glossario/GlossarioPersonale.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::GlossarioPersonale {

namespace ft = fondamenta::testo;

namespace {

// A JSON string as the library writes it: UTF-8 kept, bytes that are not UTF-8
// replaced. Most texts need no escape and go as they are.
void stringa(std::string& o, const std::string& t) {
  const bool semplice = std::none_of(
      t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; });
  if (semplice && fondamenta::testo::eUtf8Valido(t)) {
    o += '"';
    o += t;
    o += '"';
    return;
  }
  o += nlohmann::json(t).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void elenco(std::string& o, const std::vector<std::string>& l) {
  if (l.empty()) {
    o += "[]";
    return;
  }
  o += "[\n";
  for (std::size_t i = 0; i < l.size(); ++i) {
    o += "      ";
    stringa(o, l[i]);
    o += i + 1 < l.size() ? ",\n" : "\n";
  }
  o += "    ]";
}

}  // namespace

std::string codifica(const std::vector<VoceGlossario>& voci) {
  // The bytes of the library's dump of the entries' objects (two spaces of
  // indent, keys in order), written directly: making that tree for a list of
  // thousands took longer than reading the list.
  if (voci.empty()) return "[]";
  std::string o;
  o.reserve(voci.size() * 192);
  o += "[\n";
  for (std::size_t i = 0; i < voci.size(); ++i) {
    const auto& v = voci[i];
    o += "  {\n    \"categoria\": ";
    stringa(o, v.categoria);
    o += ",\n    \"fonte\": ";
    stringa(o, v.fonte);
    o += ",\n    \"nelPrompt\": ";
    o += v.nelPrompt ? "true" : "false";
    o += ",\n    \"termine\": ";
    stringa(o, v.termine);
    o += ",\n    \"varianti\": ";
    elenco(o, v.varianti);
    if (v.variantiConMaiuscola) {
      o += ",\n    \"variantiConMaiuscola\": ";
      elenco(o, *v.variantiConMaiuscola);
    }
    o += "\n  }";
    o += i + 1 < voci.size() ? ",\n" : "\n";
  }
  o += "]";
  return o;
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

namespace {

// A term's key, remembered for the terms met last on this thread: the personal
// glossary's thousands of terms are merged again at every change, and making a
// key takes far longer than finding it.
std::string chiaveDi(const std::string& termine) {
  thread_local std::unordered_map<std::string, std::string> chiavi;
  if (auto it = chiavi.find(termine); it != chiavi.end()) return it->second;
  if (chiavi.size() >= 50'000) chiavi.clear();
  return chiavi.emplace(termine, Testo::chiave(termine)).first->second;
}

}  // namespace

std::vector<VoceGlossario> unisci(std::vector<VoceGlossario> base, const std::vector<VoceGlossario>& nuove) {
  std::unordered_map<std::string, std::size_t> indice;
  for (std::size_t i = 0; i < base.size(); ++i) indice.try_emplace(chiaveDi(base[i].termine), i);
  for (const auto& n : nuove) {
    auto k = chiaveDi(n.termine);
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

/*
 * Turns deleted items into their stored JSON text and back, and applies the trash's expiry and
 * ordering rules. An item goes through to_json into codificaElenco, which writes the index;
 * decodificaElenco reads it back item by item and sets aside what from_json refuses. Both
 * directions rest on one name table indexed by the numeric value of the kind, so that table and
 * the enum must keep the same order. No mutable state is shared between calls.
 */
#include "Cervello/Cestino/ElementoCestino.hpp"

#include <algorithm>

#include "Fondamenta/Base64.hpp"
#include "Fondamenta/JsonBarre.hpp"

namespace cervello {

namespace {

using Tipo = ElementoCestino::Tipo;

// Indexed by the enum's numeric value: Tipo::nota is 7 and reads entry 7, "nota". These strings
// are also what the index stores as "tipo", so renaming one makes items already written with it
// unreadable.
constexpr std::array<std::string_view, ElementoCestino::numeroTipi> kNomiTipoCestino{
    "riunione",         "riassunto",      "appunto",   "domanda",       "voceGlossario",
    "correzione",       "snippet",        "nota",      "modelloRiassunto", "trasformazione",
    "dettatura",        "glossarioTeam",  "snippetTeam", "modelloTeam", "cartellaRiunioni"};

constexpr std::int64_t kGiornoCestino = 86'400;

}  // namespace

const std::array<Tipo, ElementoCestino::numeroTipi>& ElementoCestino::tipi() {
  static const auto tutti = [] {
    std::array<Tipo, numeroTipi> a{};
    for (std::size_t i = 0; i < numeroTipi; ++i) a[i] = static_cast<Tipo>(i);
    return a;
  }();
  return tutti;
}

// A value outside the enum makes at() throw std::out_of_range.
std::string_view ElementoCestino::nome(Tipo t) { return kNomiTipoCestino.at(static_cast<std::size_t>(t)); }

std::optional<Tipo> ElementoCestino::tipoDa(std::string_view nome) {
  for (std::size_t i = 0; i < numeroTipi; ++i)
    if (kNomiTipoCestino[i] == nome) return static_cast<Tipo>(i);
  return std::nullopt;
}

ElementoCestino::Data ElementoCestino::scadenza() const { return toltoIl + Cestino::durata; }

int ElementoCestino::giorniRimasti(Data oggi) const {
  using GiornoCestino = std::chrono::duration<std::int64_t, std::ratio<kGiornoCestino>>;
  // With 1.5 days left the ceiling gives 2; with 0.2 days, or when expiry has passed, the result
  // is 1, so ask scaduto to tell an expired item apart.
  const auto n = std::chrono::ceil<GiornoCestino>(scadenza() - oggi).count();
  return n >= 2 ? static_cast<int>(n) : 1;
}

namespace Cestino {

std::string codifica(const nlohmann::json& valore) { return fondamenta::scriviJsonConBarre(valore); }

nlohmann::json analizza(std::string_view dati) {
  return fondamenta::Json::analizza(dati, fondamenta::LimitiJson::fileProprio());
}

std::vector<ElementoCestino> scaduti(const std::vector<ElementoCestino>& elementi, ElementoCestino::Data oggi) {
  std::vector<ElementoCestino> uscita;
  std::copy_if(elementi.begin(), elementi.end(), std::back_inserter(uscita),
               [&](const ElementoCestino& e) { return e.scaduto(oggi); });
  return uscita;
}

std::vector<ElementoCestino> ordinati(std::vector<ElementoCestino> elementi) {
  // Upper-case UUID text is ASCII: byte order is code-point order.
  std::stable_sort(elementi.begin(), elementi.end(), [](const ElementoCestino& a, const ElementoCestino& b) {
    if (a.toltoIl != b.toltoIl) return a.toltoIl > b.toltoIl;
    // Equal dates are settled by id, so items with different ids come out in the same order
    // however the input was arranged.
    return a.id.testo() > b.id.testo();
  });
  return elementi;
}

std::string codificaElenco(const std::vector<ElementoCestino>& elementi,
                           const std::vector<nlohmann::json>& illeggibili) {
  // Starting from an explicit array makes an empty trash encode as [] rather than null, which
  // decodificaElenco would reject.
  nlohmann::json a = nlohmann::json::array();
  for (const auto& e : elementi) a.push_back(e);
  for (const auto& e : illeggibili) a.push_back(e);
  return codifica(a);
}

IndiceLetto decodificaElenco(std::string_view dati) {
  const auto j = analizza(dati);
  if (!j.is_array()) throw fondamenta::ErroreJson("cestino: l'indice non è un elenco");
  IndiceLetto letto;
  for (const auto& e : j) {
    try {
      letto.elementi.push_back(fondamenta::Json::decodifica<ElementoCestino>(e));
    } catch (const fondamenta::ErroreJson&) {
      // Kept raw so that codificaElenco can write it back; exceptions of other types are not
      // caught here.
      letto.illeggibili.push_back(e);
    }
  }
  return letto;
}

}  // namespace Cestino

void to_json(nlohmann::json& j, const ElementoCestino& e) {
  j = nlohmann::json::object();
  if (e.dati) j["dati"] = fondamenta::base64(*e.dati);
  j["id"] = e.id;
  if (e.riunione) j["riunione"] = *e.riunione;
  j["tipo"] = std::string(ElementoCestino::nome(e.tipo));
  j["titolo"] = e.titolo;
  j["toltoIl"] = e.toltoIl;
}

void from_json(const nlohmann::json& j, ElementoCestino& e) {
  using fondamenta::Json;
  if (!j.is_object()) throw fondamenta::ErroreJson("cestino: un elemento non è un oggetto");
  e.id = Json::campo<fondamenta::Uuid>(j, "id");
  const auto tipo = ElementoCestino::tipoDa(Json::campo<std::string>(j, "tipo"));
  if (!tipo) throw fondamenta::ErroreJson("cestino: tipo sconosciuto");
  e.tipo = *tipo;
  e.titolo = Json::campo<std::string>(j, "titolo");
  e.toltoIl = Json::campo<ElementoCestino::Data>(j, "toltoIl");
  e.riunione = Json::opzionale<fondamenta::Uuid>(j, "riunione");
  // The target may hold an earlier value, and a missing "dati" key must not leave old bytes
  // behind.
  e.dati.reset();
  if (auto d = Json::opzionale<std::string>(j, "dati")) {
    e.dati = fondamenta::daBase64(*d);
    if (!e.dati) throw fondamenta::ErroreJson("cestino: «dati» non è Base64");
  }
}

}  // namespace cervello

/*
 * Turns folders and removed-folder records into JSON and back, and applies the rules on their
 * names, order and contents. Reading is strict: a malformed id or date throws ErroreDecodifica
 * with the key it was found under, and the list reader adds the item's index in front. Names are
 * compared through Testo::chiave rather than as spelled, both to find duplicates and to sort. Two
 * Riunione members use the same key and the same cleaning for a meeting's company and place.
 */
#include "Cervello/Riunioni/CartelleRiunioni.hpp"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Testo.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Json.hpp"
#include "Fondamenta/Testo/Date.hpp"

namespace cervello {

namespace {

using Json = nlohmann::json;

// The key is put in the error path, so the caller learns which field held the text that is not a
// UUID.
fondamenta::Uuid leggiUuid(const Json& o, std::string_view chiave) {
  auto testo = codifica::richiesto<std::string>(o, chiave);
  auto u = fondamenta::Uuid::da(testo);
  if (!u)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {std::string(chiave)},
                           "Attempted to decode UUID from invalid UUID string.");
  return *u;
}

}  // namespace

void to_json(Json& j, const CartellaRiunioni& c) {
  j = Json{{"id", c.id.testo()}, {"nome", c.nome}, {"creataIl", fondamenta::testo::formattaISO8601(c.creataIl)}};
}

void from_json(const Json& j, CartellaRiunioni& c) {
  codifica::richiediOggetto(j);
  c.id = leggiUuid(j, "id");
  c.nome = codifica::richiesto<std::string>(j, "nome");
  auto d = fondamenta::testo::leggiISO8601(codifica::richiesto<std::string>(j, "creataIl"));
  if (!d)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {"creataIl"},
                           "Expected date string to be ISO8601-formatted.");
  c.creataIl = *d;
}

void to_json(Json& j, const CartellaTolta& c) {
  Json ids = Json::array();
  for (const auto& u : c.riunioni) ids.push_back(u.testo());
  j = Json{{"cartella", Json(c.cartella)}, {"riunioni", std::move(ids)}};
}

void from_json(const Json& j, CartellaTolta& c) {
  codifica::richiediOggetto(j);
  c.cartella = codifica::richiesto<CartellaRiunioni>(j, "cartella");
  auto testi = codifica::richiesto<std::vector<std::string>>(j, "riunioni");
  // The target may already hold ids, which must not mix with those read.
  c.riunioni.clear();
  for (std::size_t i = 0; i < testi.size(); ++i) {
    auto u = fondamenta::Uuid::da(testi[i]);
    // The position goes into the path too: a bad third id is reported at "riunioni", 2.
    if (!u)
      throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {"riunioni", static_cast<std::int64_t>(i)},
                             "Attempted to decode UUID from invalid UUID string.");
    c.riunioni.push_back(*u);
  }
}

namespace CartelleRiunioni {

std::optional<std::string> nomeValido(std::string_view nome) { return ripulisci(nome, massimoNome); }

bool nomeUsato(std::string_view nome, const std::vector<CartellaRiunioni>& cartelle,
               const std::optional<fondamenta::Uuid>& escluso) {
  const auto chiave = Testo::chiave(nome);
  return std::any_of(cartelle.begin(), cartelle.end(), [&](const CartellaRiunioni& c) {
    // Skipping `escluso` lets a folder be checked against the others without clashing with its own
    // present name.
    return (!escluso || c.id != *escluso) && Testo::chiave(c.nome) == chiave;
  });
}

std::vector<CartellaRiunioni> ordinate(std::vector<CartellaRiunioni> cartelle) {
  std::vector<std::pair<std::pair<std::string, std::string>, CartellaRiunioni>> chiavi;
  chiavi.reserve(cartelle.size());
  // Each key is computed once here instead of at every comparison. The id text beside it decides
  // between equal names, so folders with different ids come out in the same order whatever the
  // input order.
  for (auto& c : cartelle) chiavi.push_back({{Testo::chiave(c.nome), c.id.testo()}, std::move(c)});
  std::stable_sort(chiavi.begin(), chiavi.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<CartellaRiunioni> uscita;
  uscita.reserve(chiavi.size());
  for (auto& [k, c] : chiavi) uscita.push_back(std::move(c));
  return uscita;
}

std::vector<Riunione> riunioniNellaCartella(const std::optional<fondamenta::Uuid>& cartella,
                                            const std::vector<Riunione>& riunioni) {
  if (!cartella) return riunioni;
  std::vector<Riunione> uscita;
  for (const auto& r : riunioni)
    if (r.cartella == cartella) uscita.push_back(r);
  return uscita;
}

std::string codificaElenco(const std::vector<CartellaRiunioni>& cartelle) { return codificaElenco(cartelle, {}); }

std::string codificaElenco(const std::vector<CartellaRiunioni>& cartelle, const std::vector<Json>& illeggibili) {
  Json a = Json::array();
  for (const auto& c : cartelle) a.push_back(Json(c));
  // Appended untouched, so that writing the list back does not lose the items that could not be
  // understood.
  for (const auto& e : illeggibili) a.push_back(e);
  return fondamenta::Json::scrivi(a);
}

std::vector<CartellaRiunioni> decodificaElenco(std::string_view dati) {
  auto j = codifica::analizza(dati);
  if (!j.is_array()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Array<Any>");
  std::vector<CartellaRiunioni> uscita;
  std::int64_t i = 0;
  for (const auto& e : j) {
    // One bad item fails the whole list. The error is caught by reference, so `throw;` passes on
    // the same object with the index already in its path.
    try {
      uscita.push_back(codifica::valore<CartellaRiunioni>(e));
    } catch (ErroreDecodifica& err) {
      err.anteponi(i);
      throw;
    }
    ++i;
  }
  return uscita;
}

}  // namespace CartelleRiunioni

// Companies by number of meetings, most used first, then by key. Meetings with the keys b, a, b
// give b (2) before a (1); meetings without a company do not count.
std::vector<std::string> Riunione::aziendeUsate(const std::vector<Riunione>& riunioni) {
  struct Voce {
    std::string scritta;
    std::size_t volte = 0;
  };
  std::map<std::string, Voce> perChiave;
  for (const auto& r : riunioni) {
    if (!r.azienda) continue;
    auto& v = perChiave[Testo::chiave(*r.azienda)];
    // The first meeting with a key sets the spelling shown; later ones only raise the count.
    if (v.volte++ == 0) v.scritta = *r.azienda;
  }
  std::vector<std::pair<std::string, Voce>> elenco(perChiave.begin(), perChiave.end());
  std::stable_sort(elenco.begin(), elenco.end(), [](const auto& x, const auto& y) {
    return x.second.volte != y.second.volte ? x.second.volte > y.second.volte : x.first < y.first;
  });
  std::vector<std::string> uscita;
  for (auto& [k, v] : elenco) uscita.push_back(std::move(v.scritta));
  return uscita;
}

void Riunione::impostaLuogoEAzienda(const std::optional<std::string>& nuovoLuogo,
                                    const std::optional<std::string>& nuovaAzienda) {
  // A missing argument leaves its field alone. The old values are compared with the cleaned new
  // ones, so a text that cleans to what was already there does not raise the version.
  const auto luogoPrima = luogo;
  const auto aziendaPrima = azienda;
  if (nuovoLuogo) luogo = ripulisci(*nuovoLuogo, CartelleRiunioni::massimoLuogo);
  if (nuovaAzienda) azienda = ripulisci(*nuovaAzienda, CartelleRiunioni::massimoLuogo);
  if (luogo != luogoPrima || azienda != aziendaPrima) alzaVersione();
}

}  // namespace cervello

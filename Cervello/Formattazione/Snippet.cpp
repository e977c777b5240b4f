/*
 * Keeps the list of snippets: checks new entries, reads and writes the JSON array, and edits,
 * merges and indexes lists held in memory. Identity everywhere is the key from chiave, not the
 * spelling of the phrase, so two phrases that differ only in case or punctuation are one snippet.
 * The two functions that work on stored data decode the bytes, edit the list and encode it again,
 * handing back both the new list and the bytes to write.
 */
#include "Cervello/Formattazione/Snippet.hpp"

#include <unordered_map>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Formattazione/Hash.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace ft = fondamenta::testo;

std::string VoceSnippet::id() const { return Snippet::chiave(frase); }

VoceSnippet VoceSnippet::valida(std::string_view frase, std::string_view testo) {
  auto f = ft::rifila(frase);
  // The test is on the key, not on the trimmed phrase: "?!" is not empty, but it has no letter or
  // digit, so its key is empty and it could never be told apart from other such phrases.
  if (Snippet::chiave(f).empty()) throw Snippet::Errore(Snippet::Errore::Caso::fraseVuota);
  if (ft::rifila(testo).empty()) throw Snippet::Errore(Snippet::Errore::Caso::testoVuoto);
  // Trimming the text served only for the blank test; its outer spaces and line feeds are kept.
  return {std::string(f), std::string(testo)};
}

namespace {
template <class J>
void scrivi(J& j, const VoceSnippet& v) {
  j = J::object();
  j["frase"] = v.frase;
  j["testo"] = v.testo;
}
template <class J>
void leggi(const J& j, VoceSnippet& v) {
  codifica::richiediOggetto(j);
  v.frase = codifica::richiesto<std::string>(j, "frase");
  v.testo = codifica::richiesto<std::string>(j, "testo");
}
}  // namespace

void to_json(nlohmann::json& j, const VoceSnippet& v) { scrivi(j, v); }
void to_json(nlohmann::ordered_json& j, const VoceSnippet& v) { scrivi(j, v); }
void from_json(const nlohmann::json& j, VoceSnippet& v) { leggi(j, v); }
void from_json(const nlohmann::ordered_json& j, VoceSnippet& v) { leggi(j, v); }

namespace Snippet {

Errore::Errore(Caso caso)
    : fondamenta::Errore(caso == Caso::fraseVuota ? "La frase deve avere almeno una lettera o una cifra."
                                                  : "Il testo da incollare è vuoto."),
      caso_(caso) {}

std::string chiave(std::string_view frase) { return StrumentiTesto::soloAlfanumerici(StrumentiTesto::piegato(frase)); }

std::vector<VoceSnippet> decodifica(const std::optional<std::string>& dati) {
  if (!dati) return {};
  auto j = codifica::analizza(*dati);
  if (!j.is_array()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Array<VoceSnippet>");
  std::vector<VoceSnippet> lista;
  lista.reserve(j.size());
  std::int64_t i = 0;
  for (const auto& e : j) {
    try {
      VoceSnippet v;
      from_json(e, v);
      lista.push_back(std::move(v));
    } catch (ErroreDecodifica& err) {
      // The index goes in front of the error's position, so a fault in the third entry is reported
      // under 2. The catch is by reference and the bare throw passes on that same object, index
      // included.
      err.anteponi(i);
      throw;
    }
    ++i;
  }
  return lista;
}

std::string codifica(const std::vector<VoceSnippet>& lista) {
  nlohmann::json j = nlohmann::json::array();
  for (const auto& v : lista) j.push_back(v);  // sorted members: "frase", "testo"
  // With the replace handler, invalid UTF-8 in a phrase or text becomes the replacement character;
  // the default handler would throw and the list could not be written.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// With keys a, b, a in the list, inserting a new a gives a, b: the new entry takes the first place
// and the later duplicate is dropped.
std::vector<VoceSnippet> inserisci(const VoceSnippet& snippet, std::vector<VoceSnippet> lista) {
  const auto k = chiave(snippet.frase);
  std::vector<VoceSnippet> uscita;
  uscita.reserve(lista.size() + 1);
  bool messo = false;
  for (auto& v : lista) {
    if (chiave(v.frase) == k) {
      if (!messo) uscita.push_back(snippet);
      messo = true;
    } else {
      uscita.push_back(std::move(v));
    }
  }
  if (!messo) uscita.push_back(snippet);
  return uscita;
}

std::vector<VoceSnippet> escludi(std::string_view frase, std::vector<VoceSnippet> lista) {
  const auto k = chiave(frase);
  std::erase_if(lista, [&](const VoceSnippet& v) { return chiave(v.frase) == k; });
  return lista;
}

ListaEDati aggiungiNeiDati(std::string_view frase, std::string_view testo, const std::optional<std::string>& dati) {
  // Validation comes first, so a bad phrase or text throws before the stored data is decoded.
  auto nuovo = VoceSnippet::valida(frase, testo);
  auto lista = inserisci(nuovo, decodifica(dati));
  auto byte = codifica(lista);
  return {std::move(lista), std::move(byte)};
}

ListaEDati togliDaiDati(std::string_view frase, const std::optional<std::string>& dati) {
  auto prima = decodifica(dati);
  const auto n = prima.size();
  auto lista = escludi(frase, std::move(prima));
  // Comparing sizes is enough, because escludi can only remove entries. An unknown phrase
  // therefore returns no bytes and causes no rewrite.
  if (lista.size() == n) return {std::move(lista), std::nullopt};
  auto byte = codifica(lista);
  return {std::move(lista), std::move(byte)};
}

std::vector<VoceSnippet> unisci(const std::vector<VoceSnippet>& importati, std::vector<VoceSnippet> esistenti) {
  std::unordered_map<std::string, std::size_t> indice;
  // try_emplace leaves an existing key alone, so with duplicates in the stored list the index
  // points to the first one.
  for (std::size_t i = 0; i < esistenti.size(); ++i) indice.try_emplace(chiave(esistenti[i].frase), i);
  for (const auto& v : importati) {
    auto k = chiave(v.frase);
    if (auto it = indice.find(k); it != indice.end()) {
      esistenti[it->second] = v;
    } else {
      // The size is read before the push_back, so it is the position the new entry will have.
      // Indexing it also means that a second import with the same key overwrites the first instead
      // of being appended.
      indice.emplace(std::move(k), esistenti.size());
      esistenti.push_back(v);
    }
  }
  return esistenti;
}

std::map<std::string, std::string> dizionario(const std::vector<VoceSnippet>& lista) {
  // The pointers refer to elements of `lista`, which stays unchanged until the function returns.
  std::unordered_map<std::string, const VoceSnippet*> perChiave;
  for (const auto& v : lista) {
    auto k = chiave(v.frase);
    // Skipping happens before the assignment, so a later entry with a blank text does not displace
    // an earlier usable one of the same key.
    if (k.empty() || ft::rifila(v.testo).empty()) continue;
    perChiave[std::move(k)] = &v;
  }
  std::map<std::string, std::string> mappa;
  for (const auto& [k, v] : perChiave) mappa[v->frase] = v->testo;
  return mappa;
}

}  // namespace Snippet
}  // namespace cervello

std::size_t std::hash<cervello::VoceSnippet>::operator()(const cervello::VoceSnippet& v) const noexcept {
  cervello::Hash h;
  h.aggiungi(v.frase);
  h.aggiungi(v.testo);
  return h.valore();
}

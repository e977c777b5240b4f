/*
 * Reads glossary entries from JSON into one ordered list, and turns a glossary into a short phrase
 * for a speech engine. Decoding appends both documents to one vector, sorts it and then drops the
 * sort numbers. The prompt collects terms in order of priority, without repeats, and joins more
 * and more of them into a sentence until the limit is passed. The functions keep no state between
 * calls.
 */
#include "Cervello/Glossario/Glossario.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Cervello/Glossario/Testo.hpp"

namespace cervello::Glossario {

namespace {

// Only the end of the text before the cursor is looked at.
constexpr std::size_t kCaratteriPrima = 4000;
constexpr std::size_t kTerminiProgetto = 10;

bool soloSpazi(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Counts characters, not bytes, and cuts where the first kept one begins, so a multi-byte
// character is not split. This relies on Testo::caratteri returning views into `testo` itself.
std::string coda(const std::string& testo, std::size_t quanti) {
  auto c = Testo::caratteri(testo);
  if (c.size() <= quanti) return testo;
  auto inizio = static_cast<std::size_t>(c[c.size() - quanti].data() - testo.data());
  return testo.substr(inizio);
}

struct ConOrdine {
  std::optional<std::int64_t> ordine;
  VoceGlossario voce;
};

void leggiConOrdine(std::string_view dati, std::vector<ConOrdine>& uscita) {
  auto j = codifica::analizza(dati);
  if (!j.is_array()) throw ErroreDecodifica(ErroreDecodifica::Tipo::tipoSbagliato, {}, "Array<ConOrdine>");
  std::int64_t i = 0;
  for (const auto& e : j) {
    try {
      ConOrdine c;
      from_json(e, c.voce);
      c.ordine = codifica::opzionale<std::int64_t>(e, "ordine");
      uscita.push_back(std::move(c));
    } catch (ErroreDecodifica& err) {
      // Puts the element's position in front of the error path; one bad entry fails the whole
      // document.
      err.anteponi(i);
      throw;
    }
    ++i;
  }
}

}  // namespace

std::vector<VoceGlossario> decodifica(std::string_view base, const std::optional<std::string>& locale) {
  std::vector<ConOrdine> tutti;
  leggiConOrdine(base, tutti);
  if (locale) leggiConOrdine(*locale, tutti);
  std::stable_sort(tutti.begin(), tutti.end(), [](const ConOrdine& a, const ConOrdine& b) {
    // An entry without a number sorts as the largest value. Built-in entries with 2 and none plus
    // a local one with 1 come out as local 1, built-in 2, built-in none.
    constexpr auto senza = std::numeric_limits<std::int64_t>::max();
    return a.ordine.value_or(senza) < b.ordine.value_or(senza);
  });
  std::vector<VoceGlossario> voci;
  voci.reserve(tutti.size());
  for (auto& c : tutti) voci.push_back(std::move(c.voce));
  return voci;
}

std::string fraseTermini(const std::vector<std::string>& termini, LinguaDettatura lingua) {
  if (termini.empty()) return "";
  const bool it = lingua == LinguaDettatura::it;
  std::string elenco = termini.back();
  if (termini.size() > 1) {
    elenco.clear();
    for (std::size_t i = 0; i + 1 < termini.size(); ++i) elenco += (i ? ", " : "") + termini[i];
    elenco += (it ? " e " : " and ") + termini.back();
  }
  return std::string(it ? "Parliamo di" : "We're talking about") + " " + elenco + ".";
}

std::string promptPerTrascrizione(const std::vector<VoceGlossario>& glossario,
                                  const std::optional<ContestoDettatura>& contesto, int limite) {
  std::vector<std::string> scelti;
  std::unordered_set<std::string> visti;
  auto aggiungi = [&](const std::string& termine) {
    if (visti.insert(Testo::chiave(termine)).second) scelti.push_back(termine);
  };
  if (contesto) {
    std::vector<std::string> testi{contesto->titoloFinestra.value_or(""),
                                   coda(contesto->testoPrima.value_or(""), kCaratteriPrima)};
    testi.insert(testi.end(), contesto->paroleSchermo.begin(), contesto->paroleSchermo.end());
    // The longest term's word count, at least 1, is the sequence length, so that terms of several
    // words can be found too.
    int n = 1;
    for (const auto& v : glossario) n = std::max(n, static_cast<int>(Testo::tokens(v.termine).size()));
    std::unordered_set<std::string> chiavi;
    for (const auto& t : testi)
      if (!t.empty()) chiavi.merge(Testo::chiaviSequenze(t, n));
    if (!chiavi.empty())
      for (const auto& v : glossario)
        if (chiavi.count(Testo::chiave(v.termine))) aggiungi(v.termine);
    std::size_t presi = 0;
    for (const auto& t : contesto->terminiProgetto) {
      if (t.empty() || soloSpazi(t)) continue;
      // Repeats count towards the limit as well, since the counter moves before aggiungi drops
      // them; blank terms do not.
      if (presi++ == kTerminiProgetto) break;
      aggiungi(t);
    }
  }
  for (const auto& v : glossario)
    if (v.nelPrompt) aggiungi(v.termine);
  auto lingua = contesto ? contesto->lingua : LinguaDettatura::it;
  std::string migliore;
  for (std::size_t k = 1; k <= scelti.size(); ++k) {
    auto frase = fraseTermini({scelti.begin(), scelti.begin() + static_cast<std::ptrdiff_t>(k)}, lingua);
    // The sign is tested first because the cast would turn a negative limit into a huge number.
    // With terms a and b in Italian, k = 1 gives 14 characters and k = 2 gives 18, so a limit of
    // 17 keeps "Parliamo di a."
    if (limite < 0 || Testo::caratteri(frase).size() > static_cast<std::size_t>(limite)) break;
    migliore = std::move(frase);
  }
  return migliore;
}

}  // namespace cervello::Glossario

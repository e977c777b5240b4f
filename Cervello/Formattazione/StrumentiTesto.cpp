/*
 * Provides the text primitives for folding, splitting and joining, and on top of them the rules
 * that recognise list lines, turn HTML into plain text and look up a snippet. Several functions
 * have a fast path over bytes for ASCII text and a slower one over characters or scalars for the
 * rest; both must split text alike. Snippet::chiave builds its keys with piegato and
 * soloAlfanumerici, and cercaSnippet compares through those keys, so a change to either function
 * changes which phrases match.
 */
#include "Cervello/Formattazione/StrumentiTesto.hpp"

#include "Cervello/Formattazione/Blocchi.hpp"
#include "Cervello/Formattazione/Scalari.hpp"
#include "Cervello/Formattazione/Snippet.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Pieghe.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Sostituisci.hpp"

namespace cervello {

namespace ft = fondamenta::testo;
using ft::Opzioni;

namespace {

// Setting bit 0x20 maps A-Z onto a-z, so one range test covers both cases. Bytes from 0x80 up land
// above 'z' and are refused.
bool asciiAlfanumerico(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Calls f(begin, end) for each maximal run of characters for which `dentro` holds.
template <class Dentro, class F>
void perSequenze(std::string_view testo, Dentro dentro, F f) {
  // npos means that no run is open.
  std::size_t inizio = std::string_view::npos;
  for (auto it = ft::Caratteri(testo).begin(), fine = ft::Caratteri(testo).end(); it != fine; ++it) {
    const bool d = dentro(*it);
    if (d && inizio == std::string_view::npos) inizio = it.posizione();
    if (!d && inizio != std::string_view::npos) {
      f(testo.substr(inizio, it.posizione() - inizio));
      inizio = std::string_view::npos;
    }
  }
  // A run that touches the end of the text is never closed inside the loop.
  if (inizio != std::string_view::npos) f(testo.substr(inizio));
}

// Works inward from both ends, one scalar at a time; a position moves only after the scalar there
// is refused, so the first alphanumeric on each side stays. "(l'uomo)," gives "l'uomo", and a
// piece made only of punctuation gives an empty view.
std::string_view rifilaNonAlfanumerici(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (ft::appartiene(scalari::prossimo(s, j), ft::Insieme::alfanumerici)) break;
    i = j;
  }
  std::size_t e = s.size();
  while (e > i) {
    std::size_t j = e;
    if (ft::appartiene(scalari::precedente(s, j), ft::Insieme::alfanumerici)) break;
    e = j;
  }
  return s.substr(i, e - i);
}

}  // namespace

namespace StrumentiTesto {

// CR LF and a lone CR both become one LF: "a\r\nb\rc" gives "a\nb\nc".
std::string normalizzaRighe(std::string_view testo) {
  if (testo.find('\r') == std::string_view::npos) return std::string(testo);
  std::string s;
  s.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size(); ++i) {
    if (testo[i] == '\r') {
      s += '\n';
      if (i + 1 < testo.size() && testo[i + 1] == '\n') ++i;
    } else {
      s += testo[i];
    }
  }
  return s;
}

std::string piegato(std::string_view testo) {
  std::string p = ft::piegaCompleta(testo);
  // Makes "l’uomo" and "l'uomo" fold to the same text.
  ft::sostituisciTutti(p, "\u2019", "'");
  return p;
}

// The views point into `testo`, which must outlive them. There is always at least one line: an
// empty text gives one empty line, and "a\n" gives "a" and an empty one.
std::vector<std::string_view> righe(std::string_view testo) {
  std::vector<std::string_view> r;
  for (std::size_t da = 0;;) {
    const auto fine = testo.find('\n', da);
    r.push_back(testo.substr(da, fine == std::string_view::npos ? std::string_view::npos : fine - da));
    if (fine == std::string_view::npos) return r;
    da = fine + 1;
  }
}

std::string unisci(const std::vector<std::string>& pezzi, std::string_view giunto) {
  std::string r;
  for (std::size_t i = 0; i < pezzi.size(); ++i) {
    if (i > 0) r += giunto;
    r += pezzi[i];
  }
  return r;
}

std::vector<std::string> paroleNormalizzate(std::string_view testo) {
  const std::string p = piegato(testo);
  std::vector<std::string> uscita;
  // The test is on the folded text, so accented input can still take the fast path once its
  // accents are gone. Punctuation splits words here: "L'uomo" gives "l" and "uomo".
  if (ft::eAscii(p)) {
    std::size_t i = 0;
    while (i < p.size()) {
      while (i < p.size() && !asciiAlfanumerico(p[i])) ++i;
      std::size_t j = i;
      while (j < p.size() && asciiAlfanumerico(p[j])) ++j;
      if (j > i) uscita.emplace_back(p.substr(i, j - i));
      i = j;
    }
    return uscita;
  }
  perSequenze(
      p, [](std::string_view c) { return ft::eLettera(c) || ft::eNumero(c); },
      [&](std::string_view w) { uscita.emplace_back(w); });
  return uscita;
}

// Unlike paroleNormalizzate, this splits at white space only and keeps case and inner punctuation:
// "(L'uomo) - 3.5," gives "L'uomo" and "3.5", and the lone dash vanishes.
std::vector<std::string> parole(std::string_view testo) {
  std::vector<std::string> uscita;
  auto aggiungi = [&](std::string_view pezzo) {
    auto r = rifilaNonAlfanumerici(pezzo);
    if (!r.empty()) uscita.emplace_back(r);
  };
  if (ft::eAscii(testo)) {
    std::size_t i = 0;
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return.
    auto spazio = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < testo.size()) {
      while (i < testo.size() && spazio(testo[i])) ++i;
      std::size_t j = i;
      while (j < testo.size() && !spazio(testo[j])) ++j;
      if (j > i) aggiungi(testo.substr(i, j - i));
      i = j;
    }
    return uscita;
  }
  perSequenze(
      testo, [](std::string_view c) { return !ft::eSpazio(c); }, aggiungi);
  return uscita;
}

std::string soloAlfanumerici(std::string_view testo) {
  std::string k;
  k.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size();) {
    const std::size_t a = i;
    const char32_t c = scalari::prossimo(testo, i);
    // Kept scalars are copied as their original bytes, from a to i, so nothing is encoded again.
    if (c < 0x80 ? asciiAlfanumerico(static_cast<unsigned char>(c)) : ft::appartiene(c, ft::Insieme::alfanumerici))
      k.append(testo.substr(a, i - a));
  }
  return k;
}

}  // namespace StrumentiTesto

namespace Regole {

namespace {
// The \b keeps a short name from matching a longer one: "<p" does not match in "<pre>".
FONDAMENTA_SCHEMA_FISSO(schemaTag, "</?(?:ul|ol|li|p|br|b|strong|em|i|u|span|div)\\b[^>]*>", Opzioni::senzaMaiuscole);
// The list "\s*<(ul|ol)\b[^>]*>(.*?)</\1>\s*" and item "<li\b[^>]*>(.*?)</li>"
// expressions, anchored: blocchi::trova runs them from each viable open tag and
// adds the white space around a list itself.
FONDAMENTA_SCHEMA_FISSO(schemaElenco, "^<(ul|ol)\\b[^>]*>(.*?)</\\1>", Opzioni::senzaMaiuscole | Opzioni::puntoTutto);
FONDAMENTA_SCHEMA_FISSO(schemaVoce, "^<li\\b[^>]*>(.*?)</li>", Opzioni::senzaMaiuscole | Opzioni::puntoTutto);
FONDAMENTA_SCHEMA_FISSO(schemaACapo, "<br\\s*/?>", Opzioni::senzaMaiuscole);
FONDAMENTA_SCHEMA_FISSO(schemaParagrafo, "</p>\\s*<p\\b[^>]*>", Opzioni::senzaMaiuscole);

using ft::sostituisciTutti;
}  // namespace

// Accepts "- " or a number of one or two digits followed by ". ", after any indent. "  12. pane"
// is an item; "2024. Fine" has too many digits and "1.5 kg" lacks the space after the period.
bool voceDiElenco(std::string_view riga) {
  std::size_t i = 0;
  while (i < riga.size()) {
    std::size_t j = i;
    if (!ft::appartiene(scalari::prossimo(riga, j), ft::Insieme::spazi)) break;
    i = j;
  }
  auto resto = riga.substr(i);
  if (resto.starts_with("- ")) return true;
  std::size_t n = 0;
  while (n < resto.size() && resto[n] >= '0' && resto[n] <= '9') ++n;
  if (n == 0 || n > 2) return false;
  return resto.substr(n).starts_with(". ");
}

std::string togliHTML(std::string_view o, std::string_view g) {
  if (o.find('<') == std::string_view::npos) return std::string(o);
  if (!blocchi::trovaFinoAllUltimoMaggiore(o, schemaTag())) return std::string(o);
  // When `g` has such tags as well, the markup in `o` is left as it stands.
  if (blocchi::trovaFinoAllUltimoMaggiore(g, schemaTag())) return std::string(o);

  static const std::vector<std::string_view> nomiElenco{"ul", "ol"};
  static const std::vector<std::string_view> nomiVoce{"li"};
  std::string t;
  // Everything in `o` before this offset has already been written to `t` or replaced by a list.
  std::size_t copiato = 0;
  for (const auto& elenco : blocchi::trova(o, nomiElenco, schemaElenco(), 1, 2)) {
    // The name is folded so that "<OL>" counts as ordered too.
    const bool ordinato = ft::piega(elenco.nome) == "ol";
    std::string righe;
    int numero = 1;
    for (const auto& voce : blocchi::trova(elenco.corpo, nomiVoce, schemaVoce(), 0, 1)) {
      const std::string contenuto = blocchi::sostituisciFinoAllUltimoMaggiore(voce.corpo, schemaTag(), "");
      // The counter runs for bulleted lists as well, because it also tells whether a separating
      // line feed is needed. Items "a" and "b" of an ordered list give "1. a\n2. b".
      if (numero > 1) righe += '\n';
      righe += ordinato ? std::to_string(numero) + ". " : std::string("- ");
      ++numero;
      righe += ft::rifila(contenuto);
    }
    // Passing copiato as the limit keeps the backward step over white space from reaching into
    // what the previous list already took.
    t.append(o.substr(copiato, blocchi::inizioSpazi(o, elenco.inizio, copiato) - copiato));
    t += "\n" + righe + "\n";
    copiato = blocchi::fineSpazi(o, elenco.fine);
  }
  t.append(o.substr(copiato));
  // Line breaks and paragraph boundaries must be turned into line feeds before the general tag
  // pass, which matches the same tags and would erase them, joining the lines.
  t = blocchi::sostituisciFinoAllUltimoMaggiore(t, schemaACapo(), "\n");
  t = blocchi::sostituisciFinoAllUltimoMaggiore(t, schemaParagrafo(), "\n\n");
  t = blocchi::sostituisciFinoAllUltimoMaggiore(t, schemaTag(), "");
  // Entities are decoded only after the tags are gone, so "&lt;b&gt;" survives as the visible text
  // "<b>".
  sostituisciTutti(t, "&nbsp;", " ");
  sostituisciTutti(t, "&lt;", "<");
  sostituisciTutti(t, "&gt;", ">");
  sostituisciTutti(t, "&quot;", "\"");
  sostituisciTutti(t, "&#39;", "'");
  // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", not "<".
  sostituisciTutti(t, "&amp;", "&");
  return std::string(ft::rifila(t));
}

std::optional<std::string> cercaSnippet(std::string_view testo, const std::map<std::string, std::string>& snippet) {
  if (snippet.empty()) return std::nullopt;
  const auto k = Snippet::chiave(testo);
  // Without this, a dictation of pure punctuation would match any phrase whose key is also empty.
  if (k.empty()) return std::nullopt;
  // The map is ordered by the phrase as written, not by key, so a lookup has to compute each key
  // in turn; the first match in map order wins.
  for (const auto& [frase, contenuto] : snippet)
    if (Snippet::chiave(frase) == k) return contenuto;
  return std::nullopt;
}

}  // namespace Regole
}  // namespace cervello

/*
 * Reduces two texts to comparable word lists and counts the edits between them. Text is composed
 * and lowercased, its symbols are rewritten, and it is cut into words; then numbers in words
 * become digits. The order matters, since each step expects the spelling left by the one before.
 * Word rates compare these lists, while character rates compare the same words joined by single
 * spaces. Phrase counting works on the lists too.
 */
#include "Nucleo/Motori/Confronto.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <charconv>
#include <map>
#include <utility>

#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Sostituisci.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace nucleo {
namespace {

using fondamenta::testo::Schema;

FONDAMENTA_SCHEMA_FISSO(schemaEuro, "€\\s*(\\d[\\d.,]*)");
FONDAMENTA_SCHEMA_FISSO(schemaPercento, "\\bpercento\\b");
// Takes a dot followed by exactly three digits: "1.500" matches, "1.50" and "1.5000" do not.
FONDAMENTA_SCHEMA_FISSO(schemaMigliaia, "(\\d)\\.(\\d{3})(?!\\d)");
// The numeric form comes first so that "3,5" or "10:30" stays one word instead of splitting at the
// separator.
FONDAMENTA_SCHEMA_FISSO(schemaParola, "\\d+(?:[.,:]\\d+)*|[\\p{L}\\p{N}']+");

const std::vector<std::pair<std::string, std::string>>& sostituzioni() {
  static const std::vector<std::pair<std::string, std::string>> s{
      // apostrophes
      {"\u2019", "'"},
      {"\u2018", "'"},
      {"`", "'"},
      {"\u00B4", "'"},
      {"\u2032", "'"},
      {"\u02BC", "'"},
      // dashes
      {"\u2010", "-"},
      {"\u2011", "-"},
      {"\u2012", "-"},
      {"\u2013", "-"},
      {"\u2014", "-"},
      {"\u2015", "-"},
      {"\u2212", "-"},
      // acute to grave
      {"é", "è"},
      {"á", "à"},
      {"í", "ì"},
      {"ó", "ò"},
      {"ú", "ù"},
  };
  return s;
}

using fondamenta::testo::sostituisciTutti;

// There is no entry for 1, because "uno" is also an article; compounds test for it explicitly.
// "trè" is the form that "tré" has after the accent substitutions.
const std::map<std::string, std::int64_t, std::less<>>& unita() {
  static const std::map<std::string, std::int64_t, std::less<>> t{
      {"zero", 0},      {"due", 2},     {"tre", 3},          {"trè", 3},       {"quattro", 4},
      {"cinque", 5},    {"sei", 6},     {"sette", 7},        {"otto", 8},      {"nove", 9},
      {"dieci", 10},    {"undici", 11}, {"dodici", 12},      {"tredici", 13},  {"quattordici", 14},
      {"quindici", 15}, {"sedici", 16}, {"diciassette", 17}, {"diciotto", 18}, {"diciannove", 19}};
  return t;
}

const std::vector<std::pair<std::string, std::int64_t>>& decine() {
  static const std::vector<std::pair<std::string, std::int64_t>> t{
      {"venti", 20},    {"trenta", 30},   {"quaranta", 40}, {"cinquanta", 50},
      {"sessanta", 60}, {"settanta", 70}, {"ottanta", 80},  {"novanta", 90}};
  return t;
}

bool articolo(std::string_view p) { return p == "un" || p == "una" || p == "uno"; }

std::optional<std::int64_t> unitaDi(std::string_view p) {
  auto it = unita().find(p);
  if (it == unita().end()) return std::nullopt;
  return it->second;
}

// Drops the last character of a UTF-8 word (the tens words are ASCII).
std::string_view senzaUltima(std::string_view s) { return s.substr(0, s.size() - 1); }

}  // namespace

// An empty reference cannot be divided by, so any edit counts as 1.0. The rate can exceed 1: one
// reference word against three different ones is 3 edits, hence 3.0.
double Confronto::Errori::tasso() const {
  if (riferimento == 0) return modifiche != 0 ? 1.0 : 0.0;
  return static_cast<double>(modifiche) / static_cast<double>(riferimento);
}

std::vector<std::string> Confronto::parole(std::string_view testo) {
  UErrorCode e = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(e);
  icu::UnicodeString u = fondamenta::testo::aUnicodeString(testo);
  // Composing joins a letter and its combining accent into one character, which the accent
  // substitutions need to match. If it fails, the text goes on uncomposed.
  if (U_SUCCESS(e)) {
    icu::UnicodeString n = nfc->normalize(u, e);
    if (U_SUCCESS(e)) u = n;
  }
  u.toLower(icu::Locale("it", "IT"));
  std::string s = fondamenta::testo::daUnicodeString(u);
  for (const auto& [da, a] : sostituzioni()) sostituisciTutti(s, da, a);
  // Moves the amount ahead of the word, "€ 12,50" to "12,50 euro". It must run before the plain
  // replacement below, which would consume the sign.
  s = schemaEuro().sostituisci(s, "$1 euro");
  sostituisciTutti(s, "€", " euro ");
  sostituisciTutti(s, "%", " per cento ");
  s = schemaPercento().sostituisci(s, "per cento");
  // Repeats because neighbouring groups share digits: "1.234.567" becomes "1234.567", then
  // "1234567". Each round removes one dot, so the loop ends.
  while (auto c = schemaMigliaia().cerca(s)) {
    auto r = c->intervallo();
    std::string senzaPunto = std::string(c->testo(1)) + std::string(c->testo(2));
    s.replace(r.inizio, r.lunghezza(), senzaPunto);
  }
  std::vector<std::string> pezzi;
  for (const auto& c : schemaParola().tutte(s)) {
    std::string w(c.testo());
    // Must come before the split at apostrophes, which would leave a bare "e", a different word.
    if (w == "e'") w = "è";
    std::size_t p = 0;
    // Splits at apostrophes and drops empty pieces: "l'ora" gives "l" and "ora".
    while (p <= w.size()) {
      std::size_t q = w.find('\'', p);
      if (q == std::string::npos) q = w.size();
      if (q > p) pezzi.push_back(w.substr(p, q - p));
      p = q + 1;
    }
  }
  return numeriInCifre(pezzi);
}

std::string Confronto::normalizza(std::string_view testo) {
  std::string s;
  for (const auto& p : parole(testo)) {
    if (!s.empty()) s += ' ';
    s += p;
  }
  return s;
}

Confronto::Errori Confronto::erroriParole(std::string_view riferimento, std::string_view ipotesi) {
  auto r = parole(riferimento);
  return {distanza(r, parole(ipotesi)), static_cast<std::int64_t>(r.size())};
}

Confronto::Errori Confronto::erroriCaratteri(std::string_view riferimento, std::string_view ipotesi) {
  // Works on whole code points of the normalised text, so a character outside the basic plane
  // counts once and the spaces between words count too.
  auto scalari = [](std::string_view t) {
    icu::UnicodeString u = fondamenta::testo::aUnicodeString(normalizza(t));
    std::vector<UChar32> v;
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) v.push_back(u.char32At(i));
    return v;
  };
  auto r = scalari(riferimento);
  return {distanza(r, scalari(ipotesi)), static_cast<std::int64_t>(r.size())};
}

std::int64_t Confronto::occorrenze(std::string_view frase, const std::vector<std::string>& lista) {
  // Only the phrase is normalised here; the list must already hold words in the form that parole
  // produces.
  return occorrenze(parole(frase), lista);
}

std::int64_t Confronto::occorrenze(const std::vector<std::string>& frase, const std::vector<std::string>& lista) {
  const std::size_t p = frase.size(), l = lista.size();
  // The empty phrase must stop here: it would match everywhere and advance by zero, looping
  // forever.
  if (p == 0 || l < p) return 0;
  std::int64_t n = 0;
  for (std::size_t i = 0; i + p <= l;) {
    if (std::equal(frase.begin(), frase.end(), lista.begin() + static_cast<std::ptrdiff_t>(i))) {
      ++n;
      // Skips the whole match, so occurrences do not overlap: "a a" is found once in "a a a".
      i += p;
    } else {
      ++i;
    }
  }
  return n;
}

std::optional<std::int64_t> Confronto::numero(std::string_view parola) {
  if (articolo(parola)) return std::nullopt;
  std::string_view cifre = parola;
  if (!cifre.empty() && (cifre[0] == '+' || cifre[0] == '-')) cifre.remove_prefix(1);
  if (!cifre.empty() && cifre.find_first_not_of("0123456789") == std::string_view::npos) {
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(cifre.data(), cifre.data() + cifre.size(), v);
    if (ec == std::errc{} && ptr == cifre.data() + cifre.size()) return parola[0] == '-' ? -v : v;
    if (ec == std::errc::result_out_of_range && parola[0] == '-') {
      // −2^63 parses only with its sign.
      std::int64_t w = 0;
      auto [p2, e2] = std::from_chars(parola.data(), parola.data() + parola.size(), w);
      if (e2 == std::errc{} && p2 == parola.data() + parola.size()) return w;
    }
  }
  // Digits too large for 64 bits also end up here, match no number word and give no value, so the
  // word stays as written.
  return numeroInLettere(parola);
}

std::optional<std::int64_t> Confronto::numeroInLettere(std::string_view w) {
  if (w.empty()) return std::nullopt;
  if (auto u = unitaDi(w)) return u;
  if (w.starts_with("mille")) {
    if (w == "mille") return 1000;
    auto resto = w.substr(5);
    if (resto == "uno") return 1001;
    auto v = numeroInLettere(resto);
    if (!v) return std::nullopt;
    return 1000 + *v;
  }
  // Thousands are split before hundreds because "duecentomila" holds both: 200 × 1000.
  // "duemilatrecento" gives 2 × 1000 + 300.
  if (auto p = w.find("mila"); p != std::string_view::npos) {
    auto b = numeroInLettere(w.substr(0, p));
    if (!b || *b < 2 || *b > 999) return std::nullopt;
    auto dopo = w.substr(p + 4);
    if (dopo.empty()) return *b * 1000;
    if (dopo == "uno") return *b * 1000 + 1;
    auto v = numeroInLettere(dopo);
    if (!v || *v >= 1000) return std::nullopt;
    return *b * 1000 + *v;
  }
  if (auto p = w.find("cento"); p != std::string_view::npos) {
    auto prima = w.substr(0, p);
    std::int64_t molt = 1;
    // With nothing in front the multiplier stays 1; otherwise it must be a unit from 2 to 9, as in
    // "trecentoventi", 3 × 100 + 20.
    if (!prima.empty()) {
      auto u = unitaDi(prima);
      if (!u || *u < 2 || *u > 9) return std::nullopt;
      molt = *u;
    }
    auto dopo = w.substr(p + 5);
    if (dopo.empty()) return molt * 100;
    if (dopo == "uno") return molt * 100 + 1;
    auto v = numeroInLettere(dopo);
    if (!v || *v >= 100) return std::nullopt;
    return molt * 100 + *v;
  }
  for (const auto& [parola, valore] : decine()) {
    if (w == parola) return valore;
    std::string_view intero = parola;
    if (w.starts_with(intero)) {
      auto resto = w.substr(intero.size());
      if (resto == "uno") return valore + 1;
      if (auto u = unitaDi(resto); u && *u >= 1 && *u <= 9) return valore + *u;
    }
    // Covers the tens that lose their vowel: "ventuno" is "vent" + "uno", 21, and "ventotto" is
    // 28. "ventitre" keeps it and matches above.
    std::string_view eliso = senzaUltima(intero);
    if (w.starts_with(eliso)) {
      auto resto = w.substr(eliso.size());
      if (resto == "uno") return valore + 1;
      if (resto == "otto") return valore + 8;
    }
  }
  return std::nullopt;
}

std::vector<std::string> Confronto::numeriInCifre(const std::vector<std::string>& p) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < p.size()) {
    // Keeps the percent phrase in words; otherwise "5 per cento" would become "5 per 100".
    if (p[i] == "cento" && i > 0 && p[i - 1] == "per") {
      out.push_back("cento");
      ++i;
      continue;
    }
    auto n = numero(p[i]);
    if (!n) {
      out.push_back(p[i]);
      ++i;
      continue;
    }
    std::int64_t v = *n;
    std::size_t a = i + 1;
    // Joins thousands spoken as separate words: "3", "mila", "500" gives 3 × 1000 + 500 = 3500. A
    // following number of 1000 or more stays a separate word.
    if (i + 1 < p.size() && p[i + 1] == "mila" && v >= 2 && v <= 999) {
      v *= 1000;
      a = i + 2;
      if (i + 2 < p.size()) {
        auto r = numero(p[i + 2]);
        if (r && *r < 1000) {
          v += *r;
          a = i + 3;
        }
      }
    }
    // "tre virgola cinque" becomes "3,5", the form a written decimal already has. Without a number
    // after it, "virgola" stays a word.
    if (a + 1 < p.size() && p[a] == "virgola") {
      if (auto d = numero(p[a + 1])) {
        out.push_back(std::to_string(v) + "," + std::to_string(*d));
        i = a + 2;
        continue;
      }
    }
    out.push_back(std::to_string(v));
    i = a;
  }
  return out;
}

}  // namespace nucleo

// Number fidelity: numbers read in Italian speech and in writing, and the
// numbers of an output that nothing dictated justifies.
#include <charconv>
#include <limits>
#include <unordered_map>
#include <utility>

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::Guardia {

namespace ft = fondamenta::testo;

namespace {

// One match takes a number with its inner separators, each followed by a digit, so "1.250,00" is a
// single match and the full stop after "12." stays outside it.
FONDAMENTA_SCHEMA_FISSO(schemaCifre, "\\d+(?:[.,:'/]\\d+)*");
// "\d+(?:[ \t]*-[ \t]*\d+|[ \t]+\d+)+" with the digit runs possessive and no start
// inside a run: same matches (a separator never begins with a digit, and every
// match ends at the end of a run), without rescanning a long run from each of
// its digits.
FONDAMENTA_SCHEMA_FISSO(schemaGruppiCifre, "(?<!\\d)\\d++(?:[ \\t]*-[ \\t]*\\d++|[ \\t]+\\d++)+");

using Mappa = std::unordered_map<std::string_view, std::int64_t>;

const Mappa& numeriBase() {
  static const Mappa m{{"zero", 0},      {"un", 1},           {"uno", 1},       {"una", 1},     {"due", 2},
                       {"tre", 3},       {"quattro", 4},      {"cinque", 5},    {"sei", 6},     {"sette", 7},
                       {"otto", 8},      {"nove", 9},         {"dieci", 10},    {"undici", 11}, {"dodici", 12},
                       {"tredici", 13},  {"quattordici", 14}, {"quindici", 15}, {"sedici", 16}, {"diciassette", 17},
                       {"diciotto", 18}, {"diciannove", 19}};
  return m;
}

// Each ten also has its elided stem, because the vowel drops before "uno" and "otto": "ventuno"
// does not start with "venti", but "vent" leaves "uno" and gives 21.
constexpr std::pair<std::string_view, std::int64_t> decine[] = {
    {"venti", 20},     {"vent", 20},     {"trenta", 30},   {"trent", 30},   {"quaranta", 40}, {"quarant", 40},
    {"cinquanta", 50}, {"cinquant", 50}, {"sessanta", 60}, {"sessant", 60}, {"settanta", 70}, {"settant", 70},
    {"ottanta", 80},   {"ottant", 80},   {"novanta", 90},  {"novant", 90}};

// Only 1 to 9 may follow a ten. With numeriBase in its place, "ventidieci" would be read as 30.
const Mappa& unita() {
  static const Mappa m{{"uno", 1}, {"due", 2},   {"tre", 3},  {"quattro", 4}, {"cinque", 5},
                       {"sei", 6}, {"sette", 7}, {"otto", 8}, {"nove", 9}};
  return m;
}

// Multipliers that stand as separate words, as in "3 mila"; joined forms such as "tremila", and
// "mille" itself, go through valoreNumero.
const Mappa& moltiplicatori() {
  static const Mappa m{
      {"mila", 1000}, {"milione", 1000000}, {"milioni", 1000000}, {"miliardo", 1000000000}, {"miliardi", 1000000000}};
  return m;
}

// Digits a word can justify without entering the running count. Several values mean several
// readings: "mezzo" admits 5, 30 and 50. The months let "tre maggio" justify "3/5".
const std::unordered_map<std::string_view, std::vector<std::int64_t>>& numeriImpliciti() {
  static const std::unordered_map<std::string_view, std::vector<std::int64_t>> m{
      {"mezzo", {5, 30, 50}}, {"mezza", {5, 30, 50}}, {"quarto", {4, 15}}, {"quarta", {4}},  {"primo", {1}},
      {"prima", {1}},         {"secondo", {2}},       {"seconda", {2}},    {"terzo", {3}},   {"terza", {3}},
      {"quinto", {5}},        {"quinta", {5}},        {"sesto", {6}},      {"settimo", {7}}, {"ottavo", {8}},
      {"nono", {9}},          {"decimo", {10}},       {"paio", {2}},       {"decina", {10}}, {"dozzina", {12}},
      {"centinaio", {100}},   {"gennaio", {1}},       {"febbraio", {2}},   {"marzo", {3}},   {"aprile", {4}},
      {"maggio", {5}},        {"giugno", {6}},        {"luglio", {7}},     {"agosto", {8}},  {"settembre", {9}},
      {"ottobre", {10}},      {"novembre", {11}},     {"dicembre", {12}}};
  return m;
}

// Sums and products stop at the largest 64-bit value, since signed overflow is undefined. Both
// checks rely on operands of zero or more.
constexpr std::int64_t massimo = std::numeric_limits<std::int64_t>::max();
std::int64_t somma(std::int64_t a, std::int64_t b) { return a > massimo - b ? massimo : a + b; }
std::int64_t prodotto(std::int64_t a, std::int64_t b) { return b != 0 && a > massimo / b ? massimo : a * b; }

// The number characters of a text, in order.
std::string soloCifre(std::string_view testo) {
  std::string s;
  if (ft::eAscii(testo)) {
    for (char c : testo)
      if (c >= '0' && c <= '9') s += c;
    return s;
  }
  for (std::string_view c : ft::Caratteri(testo))
    if (ft::eNumero(c)) s += c;
  return s;
}

// Runs of number characters.
template <class F>
void perSequenzeCifre(std::string_view testo, F f) {
  // npos means outside a run; otherwise this is where the run began. "12/05" calls f with "12" and
  // then with "05".
  std::size_t inizio = std::string_view::npos;
  for (auto it = ft::Caratteri(testo).begin(), fine = ft::Caratteri(testo).end(); it != fine; ++it) {
    const bool n = ft::eNumero(*it);
    if (n && inizio == std::string_view::npos) inizio = it.posizione();
    if (!n && inizio != std::string_view::npos) {
      f(testo.substr(inizio, it.posizione() - inizio));
      inizio = std::string_view::npos;
    }
  }
  if (inizio != std::string_view::npos) f(testo.substr(inizio));
}

bool tuttoCifre(std::string_view parola) {
  if (parola.empty()) return false;
  for (std::string_view c : ft::Caratteri(parola))
    if (!ft::eNumero(c)) return false;
  return true;
}

// State of a series of spoken numbers: parti keeps each value as heard, gruppo sums those still
// waiting for a multiplier, totale holds what multipliers have already fixed.
struct Corsa {
  std::vector<std::int64_t> parti;
  std::int64_t totale = 0;
  std::int64_t gruppo = 0;

  // Records both readings of the series, then resets for the next one: "tre quattro sette" gives
  // "347" joined and "14" summed, "cento venti" gives "10020" and "120".
  void chiudi(InsiemeParole& numeri) {
    if (parti.size() >= 2) {
      std::string unite;
      for (auto p : parti) unite += std::to_string(p);
      numeri.insert(std::move(unite));
    }
    if (!parti.empty()) numeri.insert(std::to_string(somma(totale, gruppo)));
    parti.clear();
    totale = 0;
    gruppo = 0;
  }
};

}  // namespace

// Splits a joined number word at a unit and calls itself on the pieces; a piece that cannot be
// read gives nullopt. The order matters: "centomila" and "millecento" both contain "cent", so
// "mila" and "mille" are tried first.
std::optional<std::int64_t> valoreNumero(std::string_view s) {
  // No number word of this grammar is longer than this; longer words end at once
  // (and cannot recurse deeply).
  if (s.empty() || s.size() > 64) return std::nullopt;
  // "duemilatrecento" splits into "due" and "trecento": 2 * 1000 + 300 = 2300. The factor must lie
  // in 2..999 and the rest below 1000.
  if (auto i = s.find("mila"); i != std::string_view::npos) {
    auto h = valoreNumero(s.substr(0, i));
    const auto t = s.substr(i + 4);
    if (!h || *h < 2 || *h > 999) return std::nullopt;
    if (t.empty()) return *h * 1000;
    auto v = valoreNumero(t);
    if (v && *v < 1000) return *h * 1000 + *v;
    return std::nullopt;
  }
  if (s.starts_with("mille")) {
    const auto resto = s.substr(5);
    if (resto.empty()) return 1000;
    auto v = valoreNumero(resto);
    if (v && *v < 1000) return 1000 + *v;
    return std::nullopt;
  }
  if (auto i = s.find("cent"); i != std::string_view::npos) {
    std::int64_t moltiplicatore = 1;
    if (i > 0) {
      auto v = valoreNumero(s.substr(0, i));
      if (!v || *v < 2 || *v > 9) return std::nullopt;
      moltiplicatore = *v;
    }
    const auto t = s.substr(i + 4);
    if (t == "o") return moltiplicatore * 100;
    // The "o" may end "cento" or begin the next word. "centotrenta" leaves "otrenta", read as 30
    // without its "o"; "centotto" leaves "otto", where "tto" fails and the whole rest is then read
    // as 8.
    if (t.starts_with("o")) {
      auto v = valoreNumero(t.substr(1));
      if (v && *v < 100) return moltiplicatore * 100 + *v;
    }
    auto v = valoreNumero(t);
    if (v && *v < 100) return moltiplicatore * 100 + *v;
    return std::nullopt;
  }
  if (auto it = numeriBase().find(s); it != numeriBase().end()) return it->second;
  for (const auto& [prefisso, valore] : decine) {
    if (!s.starts_with(prefisso)) continue;
    const auto resto = s.substr(prefisso.size());
    if (resto.empty()) return valore;
    if (auto u = unita().find(resto); u != unita().end()) return valore + u->second;
  }
  return std::nullopt;
}

// Brings both sides of a comparison to one form: "05" becomes "5", "000" becomes "0", and an empty
// string stays empty.
std::string senzaZeri(std::string_view cifre) {
  if (cifre.empty()) return {};
  const auto i = cifre.find_first_not_of('0');
  return i == std::string_view::npos ? std::string("0") : std::string(cifre.substr(i));
}

InsiemeParole numeriScritti(std::string_view testo) {
  InsiemeParole numeri;
  if (testo.empty()) return numeri;
  const ft::TestoUtf16 u(testo);
  // The joined digits and each run both go in: "1.250,00" adds "125000", "1", "250" and "0".
  for (const auto& m : schemaCifre().tutte(u)) {
    numeri.insert(senzaZeri(soloCifre(m.testo())));
    perSequenzeCifre(m.testo(), [&](std::string_view run) { numeri.insert(senzaZeri(run)); });
  }
  // Groups split by blanks or hyphens also count as one number, so "333 12-45" justifies
  // "3331245".
  for (const auto& m : schemaGruppiCifre().tutte(u)) numeri.insert(senzaZeri(soloCifre(m.testo())));
  return numeri;
}

InsiemeParole numeriGiustificati(std::string_view testo) {
  InsiemeParole numeri = numeriScritti(testo);
  Corsa corsa;
  for (const auto& w : StrumentiTesto::paroleNormalizzate(testo)) {
    // An "e" after a number keeps the series open, so "cento e venti" still sums to 120.
    if (w == "e" && !corsa.parti.empty()) continue;
    if (auto m = moltiplicatori().find(w); m != moltiplicatori().end()) {
      std::int64_t valore = m->second;
      // A group of 0 or 1 leaves the multiplier as it is, so "milione" and "un milione" both give
      // 1000000. In "due milioni trecento" the total becomes 2000000 here and 2000300 when the
      // series closes.
      if (corsa.gruppo >= 2) valore = prodotto(valore, corsa.gruppo);
      corsa.totale = somma(corsa.totale, valore);
      corsa.gruppo = 0;
      numeri.insert(std::to_string(corsa.totale));
      continue;
    }
    if (auto im = numeriImpliciti().find(w); im != numeriImpliciti().end()) {
      for (auto n : im->second) numeri.insert(std::to_string(n));
      continue;
    }
    std::optional<std::int64_t> d;
    if (tuttoCifre(w)) {
      // Fifteen digits fit in 64 bits. A longer word is valued by its first 15 only; its full
      // digits are already in the set from numeriScritti.
      const auto primi = ft::prefissoCaratteri(w, 15);
      std::int64_t v = 0;
      auto [fine, errore] = std::from_chars(primi.data(), primi.data() + primi.size(), v);
      if (errore == std::errc{} && fine == primi.data() + primi.size()) d = v;
    } else {
      d = valoreNumero(w);
    }
    if (!d) {
      corsa.chiudi(numeri);
      continue;
    }
    numeri.insert(std::to_string(*d));
    corsa.parti.push_back(*d);
    corsa.gruppo = somma(corsa.gruppo, *d);
  }
  corsa.chiudi(numeri);
  return numeri;
}

std::vector<std::string> numeriNuovi(std::string_view uscita, std::string_view testo,
                                     const std::vector<VoceGlossario>& glossario, const ContestoDettatura& contesto) {
  // Number words are read in the dictated text alone; glossary and context justify just the digits
  // written in them.
  InsiemeParole giustificati = numeriGiustificati(testo);
  auto aggiungi = [&](std::string_view t) { giustificati.merge(numeriScritti(t)); };
  for (const auto& voce : glossario) {
    aggiungi(voce.termine);
    for (const auto& v : voce.varianti) aggiungi(v);
  }
  for (const auto& p : contesto.paroleSchermo) aggiungi(p);
  for (const auto* campo : {&contesto.titoloFinestra, &contesto.testoPrima, &contesto.testoDopo, &contesto.selezione})
    if (*campo) aggiungi(**campo);

  std::vector<std::string> nuovi;
  if (!uscita.empty()) {
    const ft::TestoUtf16 u(uscita);
    std::size_t inizioRiga = 0, visto = 0;  // matches come in order: one forward walk for line starts
    for (const auto& m : schemaCifre().tutte(u)) {
      const auto iv = m.intervallo();
      for (; visto < iv.inizio; ++visto)
        if (uscita[visto] == '\n') inizioRiga = visto + 1;
      const auto primaDelNumero = uscita.substr(inizioRiga, iv.inizio - inizioRiga);
      const auto dopo = uscita.substr(iv.fine);
      // A number that opens a line and is followed by ". " or ") " is taken as list numbering and
      // needs no source, as in "2. latte".
      if (primaDelNumero.find_first_not_of(" \t") == std::string_view::npos &&
          (dopo.starts_with(". ") || dopo.starts_with(") ")))
        continue;
      if (giustificati.contains(senzaZeri(soloCifre(m.testo())))) continue;
      // When the whole is not justified, each run has to be. Runs of zeros are waived, so "15:00"
      // passes on a dictated "quindici" although "1500" is not in the set.
      bool ogniParte = true;
      perSequenzeCifre(m.testo(), [&](std::string_view run) {
        const auto n = senzaZeri(run);
        if (n != "0" && !giustificati.contains(n)) ogniParte = false;
      });
      if (!ogniParte) nuovi.emplace_back(m.testo());
    }
  }

  const auto paroleTesto = StrumentiTesto::paroleNormalizzate(testo);
  const InsiemeParole insiemeTesto(paroleTesto.begin(), paroleTesto.end());
  SomiglianzaLimitata lunghe(paroleTesto);
  for (auto& w : StrumentiTesto::paroleNormalizzate(uscita)) {
    if (w == "un" || w == "uno" || w == "una" || w == "e" || insiemeTesto.contains(w)) continue;
    const auto v = valoreNumero(w);
    // A word passes if its value was justified in digits: "dodici" is accepted when "12" was
    // dictated. The resemblance test comes last because it spends the budget.
    if (!v || giustificati.contains(std::to_string(*v)) || lunghe.somiglia(w)) continue;
    nuovi.push_back(std::move(w));
  }
  return nuovi;
}

}  // namespace cervello::Guardia

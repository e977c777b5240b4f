// Numbers a written prompt brings in: the output guard's number check, plus
// list numbering, abbreviations with digits, «i due punti» and English number words.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Fondamenta/Compilatore.hpp"
#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/ScritturaPrompt.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::ScritturaPrompt {

namespace ft = fondamenta::testo;

namespace {

using Tabella = std::map<std::string, long long, std::less<>>;

// Group 2 holds only the digits, so the mark after them survives replacement. The mark must be
// followed by a blank, an asterisk or the line end, which leaves "3.5" alone, and the look-behind
// stops a match in the middle of "2010.".
FONDAMENTA_SCHEMA_FISSO(numeroElenco, R"((?<![\p{L}\p{N}.,/])(\*\*)?(\d{1,2})[.)](?=[ \t*]|$))",
                        ft::Opzioni::multiriga);

// In these names the digit is part of the word and not a quantity, so numeriNuovi blanks them
// before any number is looked for.
FONDAMENTA_SCHEMA_FISSO(
    sigleConCifre,
    R"((?<![\p{L}\p{N}])(?:b2b|b2c|b2g|c2c|p2p|e2e|2fa|3d|2d|4k|8k|i18n|l10n|a11y|k8s|mp3|mp4|h264|h265|wi-?fi\s*6)(?![\p{L}\p{N}]))",
    ft::Opzioni::senzaMaiuscole);

// Matches "due punti" as the Italian name of the colon. The look-ahead steps back when a word such
// as "principali" or "da" follows, because "i due punti principali" really counts two things.
// Group 1 keeps the leading word for the replacement.
FONDAMENTA_SCHEMA_FISSO(
    duePunti,
    R"((?<![\p{L}\p{N}])(i|dai|coi|ai|dei|nei|sui|e|con|dopo)\s+due\s+punti(?![\p{L}\p{N}]))"
    R"((?!\s+(?:chiave|principali|salienti|essenziali|fondamentali|importanti|critici|deboli|forti|elencati|seguenti|da|di|in|del|della|dello|dei|delle)(?![\p{L}\p{N}])))",
    ft::Opzioni::senzaMaiuscole);

FONDAMENTA_SCHEMA_FISSO(composteInglesi,
                        R"((?<![\p{L}])(?:one|two|three)[- ](?:factor|way|step|phase|tier|column|letter)s?(?![\p{L}]))",
                        ft::Opzioni::senzaMaiuscole);

const Tabella& numeriInglesiBase() {
  static const Tabella t{{"one", 1},        {"two", 2},        {"three", 3},     {"four", 4},      {"five", 5},
                         {"six", 6},        {"seven", 7},      {"eight", 8},     {"nine", 9},      {"ten", 10},
                         {"eleven", 11},    {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15},
                         {"sixteen", 16},   {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}, {"hundred", 100},
                         {"thousand", 1000}};
  return t;
}

const Tabella& decineInglesi() {
  static const Tabella t{{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                         {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
  return t;
}

// Words for rounded amounts, used only when reading the request: "una dozzina" there lets the
// prompt say 12.
const Tabella& quantitaCollettive() {
  static const Tabella t{{"decina", 10},      {"decine", 10},     {"dozzina", 12},    {"dozzine", 12},
                         {"quindicina", 15},  {"ventina", 20},    {"trentina", 30},   {"quarantina", 40},
                         {"cinquantina", 50}, {"sessantina", 60}, {"settantina", 70}, {"ottantina", 80},
                         {"novantina", 90},   {"centinaio", 100}, {"centinaia", 100}, {"migliaio", 1000},
                         {"migliaia", 1000},  {"dozen", 12},      {"dozens", 12},     {"hundreds", 100},
                         {"thousands", 1000}};
  return t;
}

// The map's std::less<> comparator allows the lookup with a string_view, without building a
// string.
std::optional<long long> in(const Tabella& t, std::string_view parola) {
  auto i = t.find(parola);
  if (i == t.end()) return std::nullopt;
  return i->second;
}

std::optional<long long> baseODecina(std::string_view parola) {
  if (auto v = in(numeriInglesiBase(), parola)) return v;
  return in(decineInglesi(), parola);
}

// A base word of value 9 or less.
std::optional<long long> unita(std::string_view parola) {
  auto v = in(numeriInglesiBase(), parola);
  // The limit of nine keeps "twenty ten" from being read as 30.
  if (v && *v <= 9) return v;
  return std::nullopt;
}

// After these words a number usually points back to things already named, as in "the two files",
// so numeriInglesiNuovi does not treat it as new.
bool determinante(std::string_view parola) {
  return parola == "the" || parola == "all" || parola == "both" || parola == "these" || parola == "those";
}

}  // namespace

// Replaces list numbers with "#", but only in runs that start at 1, rise by one and have at least
// two members. "1. a", "2. b", "4. c" becomes "#. a", "#. b", "4. c", and a lone "4." stays to be
// checked as a number.
std::string senzaNumeriElenco(std::string_view testo) {
  std::vector<ft::Intervallo> daSostituire;
  std::vector<ft::Intervallo> corsa;
  int ultimo = 0;
  auto chiudi = [&] {
    if (corsa.size() >= 2) daSostituire.insert(daSostituire.end(), corsa.begin(), corsa.end());
    corsa.clear();
  };
  for (const auto& m : numeroElenco().tutte(testo)) {
    const auto cifre = *m.gruppo(2);
    const std::string_view t = m.testo(2);
    // Digits of other scripts take part in no run.
    int valore = -1;
    if (ft::eAscii(t)) valore = t.size() == 1 ? t[0] - '0' : (t[0] - '0') * 10 + (t[1] - '0');
    if (!corsa.empty() && valore == ultimo + 1) {
      corsa.push_back(cifre);
    } else {
      // A number that breaks the sequence closes the run, and a 1 opens the next, so two lists in
      // one text are both recognised.
      chiudi();
      if (valore == 1) corsa.push_back(cifre);
    }
    ultimo = valore;
  }
  chiudi();
  std::string r(testo);
  // Goes from last to first because "10" becoming "#" shortens the text and would shift the
  // offsets of all later matches.
  for (auto i = daSostituire.rbegin(); i != daSostituire.rend(); ++i)
    FONDAMENTA_FALSO_WRESTRICT(r.replace(i->inizio, i->lunghezza(), "#"));
  return r;
}

// Gathers every plausible reading instead of choosing one: "twenty five" gives 20, 5 and 25, "two
// hundred" gives 2, 100 and 200. The result only widens what the request justifies, so extra
// values cause no refusal.
std::vector<std::string> numeriInglesi(std::string_view testo) {
  const auto parole = StrumentiTesto::paroleNormalizzate(testo);
  std::vector<std::string> r;
  for (const auto& p : parole) {
    auto v = in(quantitaCollettive(), p);
    if (!v) v = baseODecina(p);
    if (v) r.push_back(std::to_string(*v));
  }
  for (std::size_t i = 1; i < parole.size(); ++i) {
    const auto& prima = parole[i - 1];
    const auto& questa = parole[i];
    if (auto d = in(decineInglesi(), prima))
      if (auto u = unita(questa)) r.push_back(std::to_string(*d + *u));
    if (auto v = baseODecina(prima)) {
      if (questa == "hundred") r.push_back(std::to_string(*v * 100));
      if (questa == "thousand") r.push_back(std::to_string(*v * 1000));
    }
  }
  return r;
}

// Reads number words in the prompt, longest form first, and returns those whose value appears
// neither in the reference nor in the glossary, screen words or window title. They come back as
// words, so that the refusal can quote them.
std::vector<std::string> numeriInglesiNuovi(std::string_view preparato, std::string_view riferimento,
                                            const std::vector<VoceGlossario>& glossario,
                                            const ContestoDettatura& contesto) {
  const std::string testo = composteInglesi().sostituisci(preparato, " ");
  auto giustificati = Guardia::numeriGiustificati(riferimento);
  std::string intorno;
  auto aggiungi = [&](std::string_view t) {
    if (!intorno.empty()) intorno += ' ';
    intorno += t;
  };
  for (const auto& voce : glossario) {
    aggiungi(voce.termine);
    for (const auto& v : voce.varianti) aggiungi(v);
  }
  for (const auto& p : contesto.paroleSchermo) aggiungi(p);
  aggiungi(contesto.titoloFinestra.value_or(""));
  giustificati.merge(Guardia::numeriScritti(intorno));

  const auto parole = StrumentiTesto::paroleNormalizzate(testo);
  std::vector<std::string> r;
  for (std::size_t i = 0; i < parole.size(); ++i) {
    // "one" is often a pronoun, so it is not counted. "one hundred" still works, since "hundred"
    // alone is read as 100.
    if (parole[i] == "one") continue;
    auto v = baseODecina(parole[i]);
    if (!v) continue;
    if (i > 0 && determinante(parole[i - 1])) continue;
    std::size_t fine = i + 1;
    if (in(decineInglesi(), parole[i]) && fine < parole.size())
      if (auto u = unita(parole[fine])) *v += *u, ++fine;
    // The multiplier applies after tens and units are added: "twenty five hundred" is 25 and then
    // 2500. The limit of 99 stops a bare "hundred" or "thousand" from being multiplied again.
    if (*v <= 99 && fine < parole.size() && (parole[fine] == "hundred" || parole[fine] == "thousand"))
      *v *= parole[fine] == "hundred" ? 100 : 1000, ++fine;
    if (!giustificati.contains(std::to_string(*v))) {
      std::string frase = parole[i];
      for (std::size_t k = i + 1; k < fine; ++k) frase += ' ' + parole[k];
      r.push_back(std::move(frase));
    }
    // Steps to the last word used, so the loop's own increment resumes after the phrase and no
    // part of it is counted twice.
    i = fine - 1;
  }
  return r;
}

// Removes figures that are not quantities from the prompt, widens the reference with the request's
// number words as digits, and then lets the guard compare the two. This is how "twenty five" in
// the request permits "25" in the prompt.
std::vector<std::string> numeriNuovi(std::string_view prompt, std::string_view richiesta, LinguaDettatura lingua,
                                     const std::vector<VoceGlossario>& glossario, const ContestoDettatura& contesto) {
  std::string preparato = sigleConCifre().sostituisci(senzaNumeriElenco(prompt), " ");
  if (lingua == LinguaDettatura::it) preparato = duePunti().sostituisci(preparato, "$1 punti");
  std::string riferimento(richiesta);
  for (const auto& n : numeriInglesi(richiesta)) riferimento += ' ' + n;

  std::vector<std::string> r;
  for (auto& n : Guardia::numeriNuovi(preparato, riferimento, glossario, contesto)) {
    const std::string piegato = StrumentiTesto::piegato(n);
    // "Sei" is also Italian for "you are", the usual start of a prompt, so the word is not held
    // against it.
    if (piegato == "sei" || piegato == "zero") continue;
    // For English only the guard's findings that contain digits are kept; spelled-out numbers are
    // left to numeriInglesiNuovi below.
    if (lingua == LinguaDettatura::en && !ft::qualcunoIn(n, ft::Insieme::cifreDecimali)) continue;
    r.push_back(std::move(n));
  }
  if (lingua == LinguaDettatura::en)
    for (auto& n : numeriInglesiNuovi(preparato, riferimento, glossario, contesto)) r.push_back(std::move(n));
  return r;
}

bool haElenco(std::string_view testo) {
  for (std::string_view riga : StrumentiTesto::righe(testo))
    if (Regole::voceDiElenco(riga)) return true;
  return false;
}

// Lists new words first and then new numbers. It calls the guard directly on the raw output, so
// the list numbers and abbreviations that numeriNuovi above sets aside are not filtered here.
std::vector<std::string> aggiunteUscita(std::string_view ingresso, std::string_view uscita,
                                        const std::vector<VoceGlossario>& glossario,
                                        const ContestoDettatura& contesto) {
  const auto note = Guardia::paroleNote(ingresso, glossario, contesto);
  auto r = Guardia::paroleNuove(uscita, note, ingresso).nuove;
  for (auto& n : Guardia::numeriNuovi(uscita, ingresso, glossario, contesto)) r.push_back(std::move(n));
  return r;
}

}  // namespace cervello::ScritturaPrompt

// Word fidelity: new words, lost words and made-up sentences of an output,
// against the text the formatter was given.
#include <algorithm>
#include <array>

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::Guardia {

namespace ft = fondamenta::testo;

namespace {

using Tabella = std::unordered_set<std::string_view>;

// Words that paroleContenuto leaves out, so they count neither as new nor as lost. Entries are
// spelled without accents ("pero", "piu"), and the single letters cover what an elision leaves,
// such as the "l" of "l'ora".
const Tabella& vuote() {
  static const Tabella t{"il",       "lo",       "la",      "i",       "gli",
                         "le",       "un",       "uno",     "una",     "di",
                         "a",        "da",       "in",      "con",     "su",
                         "per",      "tra",      "fra",     "del",     "dello",
                         "della",    "dei",      "degli",   "delle",   "al",
                         "allo",     "alla",     "ai",      "agli",    "alle",
                         "dal",      "dallo",    "dalla",   "dai",     "dagli",
                         "dalle",    "nel",      "nello",   "nella",   "nei",
                         "negli",    "nelle",    "sul",     "sullo",   "sulla",
                         "sui",      "sugli",    "sulle",   "col",     "coi",
                         "e",        "ed",       "o",       "od",      "ma",
                         "pero",     "che",      "chi",     "cui",     "non",
                         "si",       "no",       "se",      "mi",      "ti",
                         "ci",       "vi",       "ne",      "li",      "me",
                         "te",       "ce",       "ve",      "io",      "tu",
                         "lui",      "lei",      "noi",     "voi",     "loro",
                         "mio",      "mia",      "miei",    "mie",     "tuo",
                         "tua",      "suo",      "sua",     "suoi",    "sue",
                         "nostro",   "nostra",   "vostro",  "vostra",  "questo",
                         "questa",   "questi",   "queste",  "quello",  "quella",
                         "quelli",   "quelle",   "quel",    "quei",    "sono",
                         "sei",      "siamo",    "siete",   "era",     "erano",
                         "essere",   "stato",    "stata",   "ho",      "hai",
                         "ha",       "abbiamo",  "avete",   "hanno",   "avere",
                         "avevo",    "aveva",    "c",       "l",       "d",
                         "s",        "m",        "t",       "v",       "n",
                         "po",       "piu",      "molto",   "anche",   "poi",
                         "gia",      "ancora",   "solo",    "proprio", "cosi",
                         "quindi",   "allora",   "cioe",    "tipo",    "praticamente",
                         "appunto",  "comunque", "insomma", "diciamo", "ecco",
                         "ok",       "okay",     "beh",     "eh",      "ah",
                         "oh",       "ehm",      "uhm",     "va",      "bene",
                         "pure",     "magari",   "come",    "dove",    "quando",
                         "perche",   "mentre",   "oppure",  "ovvero",  "sia",
                         "tutto",    "tutti",    "tutta",   "tutte",   "ogni",
                         "qualche",  "altro",    "altra",   "altri",   "altre",
                         "fare",     "fa",       "fai",     "faccio",  "fatto",
                         "sto",      "sta",      "stai",    "dopo",    "prima",
                         "ora",      "adesso",   "qui",     "qua",     "vero",
                         "certo",    "sempre",   "mai",     "niente",  "nulla",
                         "qualcosa", "the",      "an",      "of",      "to",
                         "and",      "or",       "is",      "are",     "be",
                         "on",       "for",      "with",    "it",      "this",
                         "that",     "at",       "by",      "as",      "from"};
  return t;
}

// Words a formatter may rightly turn into a sign or a symbol, such as "virgola" into a comma or
// "percento" into %. paroleTolte does not count them as lost.
const Tabella& segni() {
  static const Tabella t{"punto",     "punti",       "virgola",       "trattino",    "slash",     "barra",
                         "spazio",    "vai",         "chiocciola",    "underscore",  "parentesi", "virgolette",
                         "apostrofo", "asterisco",   "cancelletto",   "hashtag",     "percento",  "euro",
                         "dollari",   "dollaro",     "interrogativo", "esclamativo", "capo",      "paragrafo",
                         "meno",      "uguale",      "centimetri",    "millimetri",  "metri",     "chilometri",
                         "chili",     "chilogrammi", "grammi",        "pixel",       "gigabyte",  "giga",
                         "megabyte",  "mega",        "kilobyte",      "terabyte",    "gradi",     "litri",
                         "ore",       "minuti",      "secondi"};
  return t;
}

// The pieces soloNumeri may chain. The elided stems are needed beside the full tens: "ventuno" can
// only be split as "vent" and "uno".
constexpr std::string_view pezziNumero[] = {
    "zero",     "un",          "uno",       "una",        "due",      "tre",     "quattro",  "cinque",      "sei",
    "sette",    "otto",        "nove",      "dieci",      "undici",   "dodici",  "tredici",  "quattordici", "quindici",
    "sedici",   "diciassette", "diciotto",  "diciannove", "vent",     "venti",   "trent",    "trenta",      "quarant",
    "quaranta", "cinquant",    "cinquanta", "sessant",    "sessanta", "settant", "settanta", "ottant",      "ottanta",
    "novant",   "novanta",     "cento",     "mille",      "mila",     "milione", "milioni",  "miliardo",    "miliardi",
    "mezzo",    "mezza",       "virgola",   "percento",   "primo",    "prima",   "secondo",  "seconda",     "terzo",
    "terza",    "quarto",      "quarta",    "quinto",     "quinta",   "e"};
// The array takes its size from its entries, so this stops the build when one is added or dropped
// without updating the count.
static_assert(std::size(pezziNumero) == 60);

// On the ASCII path each character is a one-byte view into s, so s has to outlive the result.
std::vector<std::string_view> caratteriDi(std::string_view s) {
  if (ft::eAscii(s)) {
    std::vector<std::string_view> v;
    v.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) v.push_back(s.substr(i, 1));
    return v;
  }
  return ft::caratteri(s);
}

std::size_t lunghezza(std::string_view s) { return ft::eAscii(s) ? s.size() : ft::contaCaratteri(s); }

// One number character is enough: "mp3" is left out of the word checks as a whole.
bool haNumero(std::string_view parola) {
  if (ft::eAscii(parola)) return std::any_of(parola.begin(), parola.end(), [](char c) { return c >= '0' && c <= '9'; });
  for (std::string_view c : ft::Caratteri(parola))
    if (ft::eNumero(c)) return true;
  return false;
}

// Adds each word and each pair of neighbours joined, so "web site" on one side matches "website"
// on the other. Joins of three or more words are not added.
void aggiungiParoleEUnioni(const std::vector<std::string>& parole, InsiemeParole& insieme) {
  for (std::size_t i = 0; i < parole.size(); ++i) {
    insieme.insert(parole[i]);
    if (i + 1 < parole.size()) insieme.insert(parole[i] + parole[i + 1]);
  }
}

void aggiungiParole(std::string_view testo, InsiemeParole& insieme) {
  for (auto& p : StrumentiTesto::paroleNormalizzate(testo)) insieme.insert(std::move(p));
}

}  // namespace

// A word with its characters, measured once per list.
struct Misurata {
  // A view, not a copy: the string it refers to must stay alive and unmoved for as long as the
  // measure is used.
  std::string_view testo;
  std::vector<std::string_view> caratteri;
};

// Resemblance costs up to a quadratic edit distance per pair of words. One
// check (new words, lost words, new sentence, number words) spends at most this
// many character steps on it; once spent, the remaining words resemble nothing.
// Dictations never come near it; texts of megabytes of distinct or giant words do.
constexpr std::int64_t bilancioSomiglianza = 20'000'000;

// The words of one text, prepared for repeated resemblance tests that share one budget. It stands
// outside the unnamed namespaces because SomiglianzaLimitata, a class with external linkage, holds
// one through elenco_.
struct Elenco {
  std::vector<std::string> parole;  // distinct words of more than 2 characters
  std::vector<Misurata> misurate;
  std::int64_t bilancio = bilancioSomiglianza;

  explicit Elenco(const std::vector<std::string>& tutte) {
    // These views point into tutte and are needed only during construction. The kept words are
    // copied into parole, so callers can pass a temporary list.
    std::unordered_set<std::string_view> viste;
    for (const auto& p : tutte)
      if (lunghezza(p) > 2 && viste.insert(p).second) parole.push_back(p);
    // The measures are taken only once parole is complete. They hold views into its strings, and
    // growing the vector afterwards could move short strings and leave those views dangling.
    misurate.reserve(parole.size());
    for (const auto& p : parole) misurate.push_back({p, caratteriDi(p)});
  }

  // Not a pure query: each comparison lowers bilancio, so an answer can depend on the calls made
  // before it once the budget runs out.
  bool somiglia(std::string_view w) {
    if (misurate.empty() || bilancio <= 0) return false;
    const Misurata mw{w, caratteriDi(w)};
    for (const auto& q : misurate) {
      const auto a = static_cast<std::int64_t>(mw.caratteri.size());
      const auto b = static_cast<std::int64_t>(q.caratteri.size());
      // Charged before comparing, even when a shortcut in somigliano then answers early. Two words
      // of 8 characters cost 64 + 8 + 8 + 1 = 81, so the budget covers about 246,900 such pairs.
      const std::int64_t costo = a * b + a + b + 1;
      // Setting the budget to zero makes this and the later calls return false at once, even for
      // short words that would still have fitted in the remainder.
      if (costo > bilancio) {
        bilancio = 0;
        return false;
      }
      bilancio -= costo;
      if (somigliano(mw, q)) return true;
    }
    return false;
  }

  // Three tests from cheap to costly: a common beginning, one word inside the other, and a small
  // edit distance. The result does not depend on which word comes first.
  static bool somigliano(const Misurata& w, const Misurata& q) {
    const std::size_t a = w.caratteri.size(), b = q.caratteri.size();
    const std::size_t m = std::min(a, b);
    std::size_t p = 0;
    while (p < m && w.caratteri[p] == q.caratteri[p]) ++p;
    // At least 4 characters in common, with at most 3 of the shorter word left over. "mandiamo"
    // and "mandare" share "mand", and 4 + 3 reaches the 7 of "mandare", so they resemble each
    // other; the tail of the longer word is not limited.
    if (p > 3 && p + 3 >= m) return true;
    if (a >= 4 && b >= 4 &&
        (w.testo.find(q.testo) != std::string_view::npos || q.testo.find(w.testo) != std::string_view::npos))
      return true;
    // Lengths more than 2 apart skip the quadratic table.
    if ((a > b ? a - b : b - a) <= 2) {
      const std::size_t d = distanzaCaratteri(w.caratteri, q.caratteri);
      // The tolerance grows with the shorter word: one edit up to 7 characters, two from 8 to 11,
      // three from 12 to 15. "casa" and "cosa" differ by one edit and 4 / 4 = 1, so they pass.
      if (m > 3 ? d <= m / 4 : d < 2) return true;
    }
    return false;
  }

  // Edit distance with insertions, deletions and substitutions at cost 1 each, kept in a single
  // row instead of a full table. "casa" and "cose" give 2.
  static std::size_t distanzaCaratteri(const std::vector<std::string_view>& ca,
                                       const std::vector<std::string_view>& cb) {
    if (ca.empty()) return cb.size();
    if (cb.empty()) return ca.size();
    std::vector<std::size_t> riga(cb.size() + 1);
    for (std::size_t j = 0; j <= cb.size(); ++j) riga[j] = j;
    for (std::size_t i = 1; i <= ca.size(); ++i) {
      std::size_t diagonale = riga[0];
      riga[0] = i;
      for (std::size_t j = 1; j <= cb.size(); ++j) {
        // The old value is saved before it is overwritten, because it is the diagonal neighbour
        // for the next column.
        const std::size_t sopra = riga[j];
        riga[j] = std::min({riga[j] + 1, riga[j - 1] + 1, diagonale + (ca[i - 1] == cb[j - 1] ? 0 : 1)});
        diagonale = sopra;
      }
    }
    return riga[cb.size()];
  }
};

namespace {

// The exact lookup runs first, so known words spend no budget. Repeated words count each time,
// both in contenuto and in nuove, which keeps the share computed by fraseNuova consistent.
ParoleNuove nuoveTra(const std::vector<std::string>& contenuto, const InsiemeParole& note, Elenco& lunghe) {
  ParoleNuove r;
  r.contenuto = contenuto.size();
  for (const auto& w : contenuto)
    if (!note.contains(w) && !lunghe.somiglia(w)) r.nuove.push_back(w);
  return r;
}

}  // namespace

// The lookup is exact, so p must already be normalised: "pero" is found, "però" is not.
bool eParolaVuota(std::string_view p) { return vuote().contains(p); }
bool eParolaSegno(std::string_view p) { return segni().contains(p); }

bool soloNumeri(std::string_view p) {
  // The word split into number-word pieces, as "^(?:zero|un|…|e)+$" would match it.
  if (p.empty()) return false;
  // raggiunto[i] tells whether the first i bytes can be split into pieces. For "ventitre", "vent"
  // marks 4 and "venti" marks 5; from 4 nothing fits, from 5 "tre" marks 8, the end. Keeping every
  // reachable position avoids both a wrong greedy choice and repeated backtracking.
  std::vector<char> raggiunto(p.size() + 1, 0);
  raggiunto[0] = 1;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!raggiunto[i]) continue;
    auto prova = [&](std::string_view pezzo) {
      if (p.substr(i).starts_with(pezzo)) raggiunto[i + pezzo.size()] = 1;
    };
    for (auto pezzo : pezziNumero) prova(pezzo);
  }
  return raggiunto[p.size()] != 0;
}

// Builds the set that paroleNuove and fraseNuova accept as note. Only the dictated text
// contributes joined neighbours; context fields and glossary variants contribute single words.
InsiemeParole paroleNote(std::string_view testo, const std::vector<VoceGlossario>& glossario,
                         const ContestoDettatura& contesto) {
  InsiemeParole note;
  aggiungiParoleEUnioni(StrumentiTesto::paroleNormalizzate(testo), note);
  for (const auto& voce : glossario) {
    auto parole = StrumentiTesto::paroleNormalizzate(voce.termine);
    std::string unite;
    for (auto& p : parole) {
      // Appended before the move on the next line, which gives up the content of p. A term of
      // several words is thus also known as one: "visual studio code" adds "visualstudiocode".
      unite += p;
      note.insert(std::move(p));
    }
    note.insert(std::move(unite));
    for (const auto& v : voce.varianti) aggiungiParole(v, note);
  }
  for (const auto* campo : {&contesto.titoloFinestra, &contesto.testoPrima, &contesto.testoDopo, &contesto.selezione})
    if (*campo) aggiungiParole(**campo, note);
  for (const auto& p : contesto.paroleSchermo) aggiungiParole(p, note);
  // A glossary term without words leaves unite empty, and that empty entry must not count as a
  // known word.
  note.erase(std::string());
  return note;
}

// Number words are dropped here because numeriNuovi judges them. Order and repetitions are kept,
// and callers that want distinct words remove the duplicates themselves.
std::vector<std::string> paroleContenuto(std::string_view testo) {
  std::vector<std::string> uscita;
  for (auto& w : StrumentiTesto::paroleNormalizzate(testo)) {
    if (lunghezza(w) < 3 || eParolaVuota(w) || haNumero(w) || soloNumeri(w)) continue;
    uscita.push_back(std::move(w));
  }
  return uscita;
}

// Exact matches are sought in all of note, but resemblance is measured against the dictated text
// alone: a word merely close to a glossary term still counts as new.
ParoleNuove paroleNuove(std::string_view uscita, const InsiemeParole& note, std::string_view testo) {
  Elenco lunghe(StrumentiTesto::paroleNormalizzate(testo));
  return nuoveTra(paroleContenuto(uscita), note, lunghe);
}

ParoleTolte paroleTolte(std::string_view testo, std::string_view uscita, const std::vector<VoceGlossario>& glossario) {
  const auto paroleUscita = StrumentiTesto::paroleNormalizzate(uscita);
  InsiemeParole presenti;
  // Joined pairs of the output are included, so a dictated "website" written as "web site" is not
  // reported as lost.
  aggiungiParoleEUnioni(paroleUscita, presenti);
  Elenco lunghe(paroleUscita);
  InsiemeParole ignorabili;
  // Words of the variants may disappear, since the glossary term can take their place.
  for (const auto& voce : glossario)
    for (const auto& v : voce.varianti) aggiungiParole(v, ignorabili);

  ParoleTolte r;
  std::unordered_set<std::string> visti;
  for (auto& c : paroleContenuto(testo)) {
    // visti comes last in the test, so candidati counts distinct words that passed the other
    // filters.
    if (eParolaSegno(c) || ignorabili.contains(c) || !visti.insert(c).second) continue;
    ++r.candidati;
    if (!presenti.contains(c) && !lunghe.somiglia(c)) r.tolte.push_back(std::move(c));
  }
  // Sorted, so the result does not depend on where the words stood in the text.
  std::sort(r.tolte.begin(), r.tolte.end());
  return r;
}

std::optional<std::string> fraseNuova(std::string_view uscita, const InsiemeParole& note, std::string_view testo) {
  std::vector<std::string_view> frasi;
  std::size_t inizio = 0;
  // The loop runs one step past the last byte so that the final sentence is closed even without a
  // mark. Comparing single bytes is sound because no byte of a multibyte UTF-8 character equals an
  // ASCII mark.
  for (std::size_t i = 0; i <= uscita.size(); ++i) {
    if (i < uscita.size() && std::string_view(".?!\n").find(uscita[i]) == std::string_view::npos) continue;
    auto parte = ft::rifila(uscita.substr(inizio, i - inizio), ft::Insieme::spazi);
    if (!parte.empty()) frasi.push_back(parte);
    inizio = i + 1;
  }
  // An output of a single sentence is not judged here.
  if (frasi.size() < 2) return std::nullopt;
  // One list for the whole output, so its sentences share the budget and the words are measured
  // once.
  Elenco lunghe(StrumentiTesto::paroleNormalizzate(testo));
  for (auto frase : frasi) {
    const auto r = nuoveTra(paroleContenuto(frase), note, lunghe);
    // Strictly more than half must be new: 2 of 4 content words pass, 2 of 3 make the sentence
    // count as made up. The first such sentence is returned.
    if (!r.nuove.empty() && static_cast<double>(r.nuove.size()) > static_cast<double>(r.contenuto) / 2.0)
      return std::string(frase);
  }
  return std::nullopt;
}

// Has no budget and measures each listed word again on every call, so it suits short lists;
// SomiglianzaLimitata is the form for many queries.
bool somiglia(std::string_view parola, const std::vector<std::string>& parole) {
  const Misurata w{parola, caratteriDi(parola)};
  for (const auto& q : parole)
    if (Elenco::somigliano(w, {q, caratteriDi(q)})) return true;
  return false;
}

// Counts characters, not bytes: "e" against "è" is 1, although the second takes two bytes.
std::size_t distanza(std::string_view a, std::string_view b) {
  return Elenco::distanzaCaratteri(caratteriDi(a), caratteriDi(b));
}

bool SomiglianzaLimitata::somiglia(std::string_view parola) { return elenco_->somiglia(parola); }
SomiglianzaLimitata::SomiglianzaLimitata(const std::vector<std::string>& parole)
    : elenco_(std::make_unique<Elenco>(parole)) {}
// Defined here because destroying elenco_ needs the complete type Elenco.
SomiglianzaLimitata::~SomiglianzaLimitata() = default;

}  // namespace cervello::Guardia

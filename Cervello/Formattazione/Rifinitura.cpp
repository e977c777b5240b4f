/*
 * Tidies a text in passes whose order matters, then settles its capitals and its final mark.
 * rifinisci hides code and addresses behind placeholders, fixes spacing, doubled marks, elisions
 * and accents, and puts the hidden pieces back. maiuscole then works on sentence starts and on the
 * first letter. puntoFinale either adds a mark or hands a text that already has one to
 * togliPuntoFinale, which can only remove a period. The functions keep no state between calls;
 * they share the constant word tables and patterns below.
 */
#include "Cervello/Formattazione/Rifinitura.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/Protezione.hpp"
#include "Cervello/Formattazione/Scalari.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Sostituisci.hpp"

namespace cervello::Regole {

namespace tt = fondamenta::testo;
using tt::Opzioni;

namespace {

// Feeds both the search pattern and the lookup, so a new pair is added only here, with the array
// size. Keys must be lower-case, as the lookup is, and hold è or ò, or haAccentoGrave skips the
// whole pass.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> accenti{{
    {"perchè", "perché"},
    {"poichè", "poiché"},
    {"finchè", "finché"},
    {"affinchè", "affinché"},
    {"benchè", "benché"},
    {"sicchè", "sicché"},
    {"nonchè", "nonché"},
    {"granchè", "granché"},
    {"purchè", "purché"},
    {"nè", "né"},
    {"pò", "po'"},
    {"qual'è", "qual è"},
}};

constexpr std::string_view paroleSospese[] = {
    "e",     "ed",  "o",     "od",    "ma",  "che",   "di",    "a",    "ad",     "da",    "in",     "con",
    "su",    "per", "tra",   "fra",   "il",  "lo",    "la",    "i",    "gli",    "le",    "un",     "uno",
    "una",   "del", "dello", "della", "dei", "degli", "delle", "al",   "allo",   "alla",  "ai",     "agli",
    "alle",  "dal", "dallo", "dalla", "dai", "dagli", "dalle", "nel",  "nello",  "nella", "nei",    "negli",
    "nelle", "sul", "sullo", "sulla", "sui", "sugli", "sulle", "col",  "coi",    "come",  "quando", "se",
    "non",   "mi",  "ti",    "si",    "ci",  "vi",    "tipo",  "cioè", "quindi", "oppure"};

std::string modelloAccenti() {
  std::vector<std::string_view> chiavi;
  for (const auto& [k, v] : accenti) chiavi.push_back(k);
  std::sort(chiavi.begin(), chiavi.end());
  // Whole words only: without the look-behind, the "pò" at the end of "scappò" would become "po'".
  std::string m = "(?<![\\p{L}])(";
  for (std::size_t i = 0; i < chiavi.size(); ++i) {
    if (i > 0) m += '|';
    m += tt::escapeSchema(chiavi[i]);
  }
  m += ")(?![\\p{L}])";
  return m;
}

// Needs a non-blank before the run, so the indentation at the start of a line survives.
FONDAMENTA_SCHEMA_FISSO(spaziDoppi, "(?<=\\S)[ \\t]{2,}");
// A run of blanks is tried from its first blank only ("(?<![ \\t])"): the same
// matches, without rescanning the run from each of its blanks (quadratic).
FONDAMENTA_SCHEMA_FISSO(spaziPrimaSegni, "(?<![ \\t])[ \\t]+([,;:.!?\u2026]+)(?=[\\s\"'\u201D\u00BB)\\]]|$)",
                        Opzioni::multiriga);
FONDAMENTA_SCHEMA_FISSO(spaziPrimaChiusa, "(?<![ \\t])[ \\t]+([)\\]])");
FONDAMENTA_SCHEMA_FISSO(spaziDopoAperta, "([(\\[])[ \\t]+");
// Two cases: "sì,, certo" keeps one comma through group 1, and "domani,?" loses the comma before
// the stronger mark. Periods are not collapsed, so "..." stays.
FONDAMENTA_SCHEMA_FISSO(segniDoppi, "([,;:])\\1+|,(?=[.;:!?])");
// "l' amico" becomes "l'amico". "po" is not in the list, so "un po' di pane" keeps its blank.
FONDAMENTA_SCHEMA_FISSO(elisione,
                        "(?<![\\p{L}])(l|dell|all|dall|nell|sull|coll|un|quest|quell|c|d|m|t|s|v|anch|cos|dov|com|"
                        "tutt|quant|nessun|bell|sant)(['\u2019])[ \\t]+(?=\\p{L})",
                        Opzioni::senzaMaiuscole);
FONDAMENTA_SCHEMA_FISSO(accentiSbagliati, modelloAccenti(), Opzioni::senzaMaiuscole);
FONDAMENTA_SCHEMA_FISSO(spaziFinali, "(?<![ \\t])[ \\t]+$", Opzioni::multiriga);
FONDAMENTA_SCHEMA_FISSO(righeVuote, "\\n{3,}");
// A lower-case letter after ". ", "! " or "? " that follows a letter, a straight
// double quote, ” or ")", or after a line break. The match starts at the mark
// or the line break (the letter before the mark is a look-behind, so it may
// belong to the previous match): the same letters as a look-behind over the
// whole prefix, tried only where a mark or a line break stands.
FONDAMENTA_SCHEMA_FISSO(inizioFrase, "(?:[.!?](?<=[\\p{L}\"\u201D)][.!?]) |\\n)(\\p{Ll})");

bool inFineParola(char32_t c) {
  return tt::appartiene(c, tt::Insieme::punteggiatura) || tt::appartiene(c, tt::Insieme::simboli);
}

// The word lower-cased and trimmed of punctuation and symbols at both ends.
std::string parolaNuda(std::string_view w) {
  // Each walker moves i over one scalar inside the condition, and the body cuts exactly those
  // bytes, so multi-byte marks go whole: "«che»," gives "che". The empty check comes first because
  // the walkers read a byte at once.
  for (std::size_t i = 0; !w.empty() && inFineParola(scalari::prossimo(w, i)); i = 0) w.remove_prefix(i);
  for (std::size_t i = w.size(); !w.empty() && inFineParola(scalari::precedente(w, i)); i = w.size())
    w.remove_suffix(w.size() - i);
  return tt::minuscolo(w);
}

// Every key of the wrong accents holds è or ò (in either case).
bool haAccentoGrave(std::string_view t) {
  for (std::string_view c : {"\u00E8", "\u00C8", "\u00F2", "\u00D2"})
    if (t.find(c) != std::string_view::npos) return true;
  return false;
}

std::string_view ultimaRiga(std::string_view t) {
  const auto i = t.rfind('\n');
  return i == std::string_view::npos ? t : t.substr(i + 1);
}

bool eCarattereDi(std::string_view c, std::initializer_list<std::string_view> insieme) {
  return std::find(insieme.begin(), insieme.end(), c) != insieme.end();
}

}  // namespace

// Points into the constant table, so the result stays valid; null when the word is not a key. The
// comparison is exact, hence the lower-case key.
const std::string_view* correzioneAccento(std::string_view chiave) {
  for (const auto& [k, v] : accenti)
    if (k == chiave) return &v;
  return nullptr;
}

bool eParolaSospesa(std::string_view parola) {
  return std::find(std::begin(paroleSospese), std::end(paroleSospese), parola) != std::end(paroleSospese);
}

std::string rifinisci(std::string_view testo) {
  // Hides the spans these rules would damage, such as a web address containing ",,". They come
  // back only after the last pattern has run.
  auto [t, pezzi] = proteggi(testo, true);
  tt::sostituisciTutti(t, "\u00A0", " ");
  t = spaziDoppi().sostituisci(t, " ");
  // Closes up "ciao , come" but leaves "il file .env" alone, because a mark must be followed by
  // white space, a closing sign or the line end.
  t = spaziPrimaSegni().sostituisci(t, "$1");
  t = spaziPrimaChiusa().sostituisci(t, "$1");
  t = spaziDopoAperta().sostituisci(t, "$1");
  // After the blanks before marks are gone: "sì , , no" has become "sì,, no" and now becomes "sì,
  // no".
  t = segniDoppi().sostituisciCon(
      t, [](const tt::Corrispondenza& m) { return m.partecipa(1) ? std::string(m.testo(1)) : std::string(); });
  // Both patterns need a character that most dictations lack: skip them then.
  if (t.find('\'') != std::string::npos || t.find("\u2019") != std::string::npos) t = elisione().sostituisci(t, "$1$2");
  if (haAccentoGrave(t))
    t = accentiSbagliati().sostituisciCon(t, [](const tt::Corrispondenza& m) {
      const std::string_view trovato = m.testo();
      const std::string_view* giusto = correzioneAccento(tt::minuscolo(trovato));
      if (!giusto) return std::string(trovato);
      const std::string_view primo = tt::prefissoCaratteri(trovato, 1);
      // Only the case of the first character is carried over: "Perchè" and "PERCHÈ" both give
      // "Perché".
      if (tt::eLettera(primo) && tt::eMaiuscolo(primo)) return tt::primaMaiuscola(*giusto);
      return std::string(*giusto);
    });
  // Must precede the blank-line pass: a line holding only blanks would otherwise break up a run of
  // line feeds.
  t = spaziFinali().sostituisci(t, "");
  t = righeVuote().sostituisci(t, "\n\n");
  t = ripristina(t, pezzi);
  return std::string(tt::rifila(t));
}

std::string togliPuntoFinale(std::string_view testo, std::string_view grezzo) {
  // A text ending in two or more periods is an ellipsis and is left alone.
  if (!testo.ends_with(".") || testo.ends_with("..")) return std::string(testo);
  if (voceDiElenco(ultimaRiga(testo))) return std::string(testo);
  const auto parole = StrumentiTesto::parole(testo);
  if (!parole.empty() && eParolaSospesa(parolaNuda(parole.back())))
    return std::string(testo.substr(0, testo.size() - 1));
  // "Va bene." loses its period if the dictation was "va bene" and keeps it if the dictation was
  // "va bene.".
  if (parole.size() <= 3 && !tt::rifila(grezzo).ends_with(".")) return std::string(testo.substr(0, testo.size() - 1));
  return std::string(testo);
}

bool haMaiuscolaInterna(std::string_view testo, std::size_t posizione) {
  if (posizione >= testo.size()) return false;
  // The first character does not count, so "Ciao" is false and "iPhone" true. The scan stops at
  // the first character that is neither letter nor digit.
  bool primo = true;
  for (std::string_view c : tt::Caratteri(testo.substr(posizione))) {
    if (!tt::eLettera(c) && !tt::eNumero(c)) break;
    if (!primo && tt::eMaiuscolo(c)) return true;
    primo = false;
  }
  return false;
}

std::string maiuscole(std::string_view testo) {
  std::string r = inizioFrase().sostituisciCon(testo, [](const tt::Corrispondenza& m) {
    const std::string_view tutto = m.testo();
    const std::string_view lettera = m.testo(1);
    return std::string(tutto.substr(0, tutto.size() - lettera.size())) + tt::maiuscolo(lettera);
  });
  // The pattern above needs a mark or a break before the letter, so the start of the text is
  // handled here. Opening quotes and brackets are skipped, while a digit met first ends the
  // search: "3 gatti" stays as it is.
  for (auto it = tt::Caratteri(r).begin(), fine = tt::Caratteri(r).end(); it != fine; ++it) {
    const std::string_view c = *it;
    if (!tt::eLettera(c)) {
      if (tt::eNumero(c)) return r;
      continue;
    }
    const std::size_t pos = it.posizione();
    // Assigning r invalidates c and the iterator, which look into it, so the function must return
    // right after.
    if (tt::eMinuscolo(c) && !haMaiuscolaInterna(r, pos))
      r = r.substr(0, pos) + tt::primaMaiuscola(std::string_view(r).substr(pos));
    return r;
  }
  return r;
}

std::string puntoFinale(std::string_view testo, std::string_view grezzo) {
  if (testo.empty()) return std::string();
  const std::string_view ultimo = tt::suffissoCaratteri(testo, 1);
  if (eCarattereDi(ultimo, {".", "?", "!", "\u2026", ":", ";"})) return togliPuntoFinale(testo, grezzo);
  if (voceDiElenco(ultimaRiga(testo))) return std::string(testo);
  if (!tt::eLettera(ultimo) && !tt::eNumero(ultimo) &&
      !eCarattereDi(ultimo, {"\"", "\u201D", "\u00BB", ")", "'", "%", "\u20AC"}))
    return std::string(testo);
  // Tested before the word count, so a short question still gets its mark. Any mark already inside
  // means several sentences may be present, and no "?" is added.
  if (Guardia::sembraDomanda(testo) && testo.find_first_of(".?!") == std::string_view::npos)
    return std::string(testo) + "?";
  const auto parole = StrumentiTesto::parole(testo);
  // A statement of eight words stays bare; one of nine gets a period unless its last word leaves
  // it open.
  if (parole.size() < 9) return std::string(testo);
  if (eParolaSospesa(parolaNuda(parole.back()))) return std::string(testo);
  return std::string(testo) + ".";
}

}  // namespace cervello::Regole

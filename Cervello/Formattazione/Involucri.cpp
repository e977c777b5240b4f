/*
 * Strips from an output the layers wrapped around the wanted text, and separately brings list
 * markers to one form. togliInvolucri drives the removal in up to three passes, because taking one
 * layer away can expose another: tags first, then a label, a closing note, quotes and code fences.
 * Labels, notes, quotes and fences are checked against the raw dictation, so that what was really
 * spoken stays. sistemaElenchi is a separate step that works on the text alone.
 */
#include "Cervello/Formattazione/Involucri.hpp"

#include <algorithm>

#include "Cervello/Formattazione/Blocchi.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Regole {

namespace ft = fondamenta::testo;
using ft::Opzioni;

namespace {

// One list shared by the opening and closing patterns. nomiInvolucri repeats the same names: one
// missing there would still work, but chiusuraDi would build its pattern anew at each call.
#define VELANTO_INVOLUCRI \
  "dettato|testo|text|output|risposta|response|transcript|trascrizione|formatted|result|risultato"

// "<(contesto|glossario)\b[^>]*>.*?</\1>\s*", anchored for blocchi::trova (the
// trailing white space is added there).
FONDAMENTA_SCHEMA_FISSO(schemaBloccoEco, "^<(contesto|glossario)\\b[^>]*>.*?</\\1>",
                        Opzioni::senzaMaiuscole | Opzioni::puntoTutto);
FONDAMENTA_SCHEMA_FISSO(schemaApertura, "^\\s*<(" VELANTO_INVOLUCRI ")>\\s*", Opzioni::senzaMaiuscole);
// "(?<!\s)" and "(?<!\n)" below change no match (a leftmost match never starts inside
// a run its first quantifier could absorb) but keep long blank runs linear.
FONDAMENTA_SCHEMA_FISSO(schemaChiusura, "(?<!\\s)\\s*</(" VELANTO_INVOLUCRI ")>\\s*$", Opzioni::senzaMaiuscole);
// Unlike the other wrapper patterns this one has no anchor, so the tag goes wherever it stands.
FONDAMENTA_SCHEMA_FISSO(schemaDettato, "</?dettato>", Opzioni::senzaMaiuscole);
// Takes up to 60 characters before the first colon at the start of the text. It would also match
// "Ore 9" in "Ore 9:30", so sembraEtichetta has to confirm the label before it is removed.
FONDAMENTA_SCHEMA_FISSO(schemaEtichetta, "^([^\\n:]{1,60}):[ \\t]*(?:\\n+|(?=\\S))");
FONDAMENTA_SCHEMA_FISSO(schemaNota, "(?<!\\n)\\n+\\s*\\(?(?:nota|note|n\\.b\\.)\\s*:[^\\n]*\\)?\\s*$",
                        Opzioni::senzaMaiuscole);
// The bullet glyphs need no blank after them, but an asterisk does: "* latte" is an item, while
// "*latte*" keeps its emphasis.
FONDAMENTA_SCHEMA_FISSO(schemaPuntoElenco,
                        "^[ \\t]*(?:[\u2022\u00B7\u2013\u2014\u25AA\u25E6][ \\t]*|\\*[ \\t]+)(?=\\S)",
                        Opzioni::multiriga);
// What follows must be a letter, a quote or a parenthesis, so "1)latte" is an item and "3.5" is
// left alone.
FONDAMENTA_SCHEMA_FISSO(schemaNumeroElenco, "^([ \\t]*)(\\d{1,2})[.)][ \\t]*(?=[\\p{L}\"\u00AB(])", Opzioni::multiriga);

#undef VELANTO_INVOLUCRI

constexpr std::array<std::string_view, 11> nomiInvolucri{"dettato",   "testo",    "text",       "output",
                                                         "risposta",  "response", "transcript", "trascrizione",
                                                         "formatted", "result",   "risultato"};

// The closing tag of one wrapper name at the very end, built once per name.
ft::Schema chiusuraDi(std::string_view nome) {
  static const std::vector<ft::Schema> schemi = [] {
    std::vector<ft::Schema> v;
    for (auto n : nomiInvolucri) v.emplace_back("(?<!\\s)\\s*</" + std::string(n) + ">\\s*$", Opzioni::senzaMaiuscole);
    return v;
  }();
  for (std::size_t i = 0; i < nomiInvolucri.size(); ++i)
    if (nomiInvolucri[i] == nome) return schemi[i];
  // Only for a name that matched case-insensitively through a non-ASCII fold.
  return ft::Schema("(?<!\\s)\\s*</" + ft::escapeSchema(nome) + ">\\s*$", Opzioni::senzaMaiuscole);
}
// Asking for one name builds the patterns of all of them, so a single call is enough.
const ft::Riscaldamento riscaldaChiusure{[] { (void)chiusuraDi("dettato"); }};

std::string minuscoloAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string primaParola(std::string_view testo) {
  auto p = StrumentiTesto::paroleNormalizzate(testo);
  return p.empty() ? std::string() : p.front();
}

std::string rifilato(std::string_view s) { return std::string(ft::rifila(s)); }

std::string togliBlocchiEco(std::string_view t) {
  static const std::vector<std::string_view> nomi{"contesto", "glossario"};
  std::string uscita;
  std::size_t copiato = 0;
  // The text between blocks is copied and the blocks with their trailing blanks are skipped. The
  // subtraction below needs blocks in ascending order without overlap, or it would wrap around.
  for (const auto& b : blocchi::trova(t, nomi, schemaBloccoEco(), 1, 0)) {
    uscita.append(t.substr(copiato, b.inizio - copiato));
    copiato = blocchi::fineSpazi(t, b.fine);
  }
  uscita.append(t.substr(copiato));
  return uscita;
}

}  // namespace

// Two ways to qualify within 8 words: a label prefix on the first word, with at most 4 words in
// all, or a prefix on a later word together with one of the known openings.
bool sembraEtichetta(std::string_view etichetta) {
  const auto w = StrumentiTesto::paroleNormalizzate(etichetta);
  if (w.empty() || w.size() > 8) return false;
  auto conPrefisso = [](std::string_view parola) {
    return std::any_of(prefissiEtichetta.begin(), prefissiEtichetta.end(),
                       [&](std::string_view p) { return parola.starts_with(p); });
  };
  if (conPrefisso(w.front())) return w.size() <= 4;
  if (!std::any_of(w.begin(), w.end(), conPrefisso)) return false;
  for (const auto& apertura : apertureEtichetta) {
    // A longer opening cannot match, and comparing it would read past the end of w.
    if (apertura.size() > w.size()) continue;
    if (std::equal(apertura.begin(), apertura.end(), w.begin())) return true;
  }
  return false;
}

std::string togliVirgolette(std::string_view testo, std::string_view grezzo) {
  if (ft::contaCaratteri(testo) < 2) return std::string(testo);
  const auto primo = ft::prefissoCaratteri(testo, 1);
  const auto ultimo = ft::suffissoCaratteri(testo, 1);
  for (const auto& [apre, chiude] : virgolette) {
    if (primo != apre) continue;
    if (ultimo != chiude) return std::string(testo);
    // The dictation itself began with this quote, so the quotes belong to the text.
    if (!grezzo.empty() && ft::iniziaCon(grezzo, apre)) return std::string(testo);
    const auto dentro = testo.substr(primo.size(), testo.size() - primo.size() - ultimo.size());
    // An inner quote means the outer two are not one pair: in "a" e "b" removing them would leave
    // a" e "b.
    if (dentro.find(apre) != std::string_view::npos) return std::string(testo);
    if (apre != chiude && dentro.find(chiude) != std::string_view::npos) return std::string(testo);
    return rifilato(dentro);
  }
  return std::string(testo);
}

std::string togliRecinti(std::string_view testo, std::string_view grezzo) {
  constexpr std::string_view recinto = "```";
  // Seven characters are two fences of three and at least one character between them.
  if (!testo.starts_with(recinto) || !testo.ends_with(recinto) || ft::contaCaratteri(testo) < 7 ||
      grezzo.find(recinto) != std::string_view::npos)
    return std::string(testo);
  std::vector<std::string_view> righe;
  std::size_t inizio = 0;
  for (std::size_t i; (i = testo.find('\n', inizio)) != std::string_view::npos; inizio = i + 1)
    righe.push_back(testo.substr(inizio, i - inizio));
  righe.push_back(testo.substr(inizio));
  // Only the fence marks go here: "```ciao```" becomes "ciao". From three lines on, the first and
  // last lines go whole, which also drops a language name after the opening fence.
  if (righe.size() < 3) return std::string(testo.substr(3, testo.size() - 6));
  std::string unite;
  for (std::size_t i = 1; i + 1 < righe.size(); ++i) {
    if (i > 1) unite += '\n';
    unite += righe[i];
  }
  // A fence still inside means several blocks, so nothing is removed.
  if (unite.find(recinto) != std::string::npos) return std::string(testo);
  return unite;
}

std::string togliInvolucri(std::string_view uscita, std::string_view grezzo) {
  std::string t = rifilato(uscita);
  const std::string r = rifilato(grezzo);
  const std::string primaDelGrezzo = primaParola(r);
  const std::string grezzoPiegato = StrumentiTesto::piegato(r);
  // A plain substring test that leans towards keeping: "annotare" in the dictation is enough to
  // leave a closing note in place.
  const bool notaDettata =
      grezzoPiegato.find("nota") != std::string::npos || grezzoPiegato.find("note") != std::string::npos;

  for (int passata = 0; passata < 3; ++passata) {
    const std::string prima = t;
    t = togliBlocchiEco(t);
    if (auto m = schemaApertura().cerca(t)) {
      // The name is read before t is cut, so that the closing tag of the same wrapper can be
      // removed from the end.
      const std::string nome = minuscoloAscii(m->testo(1));
      t = t.substr(m->intervallo().fine);
      t = chiusuraDi(nome).sostituisci(t, "");
    }
    t = schemaChiusura().sostituisci(t, "");
    t = schemaDettato().sostituisci(t, "");
    // The label goes only if text remains after it and its first word is not the one the dictation
    // begins with; otherwise it may have been spoken.
    if (auto m = schemaEtichetta().cerca(t); m && m->intervallo().inizio == 0 && m->intervallo().fine < t.size() &&
                                             sembraEtichetta(m->testo(1)) &&
                                             primaParola(m->testo(1)) != primaDelGrezzo) {
      t = t.substr(m->intervallo().fine);
    }
    if (!notaDettata) t = schemaNota().sostituisci(t, "");
    t = togliVirgolette(t, r);
    t = togliRecinti(t, r);
    t = rifilato(t);
    // A pass that changed nothing means the following ones would not either.
    if (t == prima) break;
  }
  return t;
}

std::string sistemaElenchi(std::string_view testo) {
  constexpr std::string_view apertureRiga[] = {"\u2022", "*", "\u00B7", "\u2013", "\u2014", "\u25AA",
                                               "\u25E6", "-", "0",      "1",      "2",      "3",
                                               "4",      "5", "6",      "7",      "8",      "9"};
  const bool suPiuRighe = testo.find('\n') != std::string_view::npos;
  // A single line whose first character cannot open an item returns at once, without running the
  // patterns.
  if (!suPiuRighe) {
    const auto primo = ft::prefissoCaratteri(testo, 1);
    if (testo.empty() || std::find(std::begin(apertureRiga), std::end(apertureRiga), primo) == std::end(apertureRiga))
      return std::string(testo);
  }
  std::string t = schemaPuntoElenco().sostituisci(testo, "- ");
  t = schemaNumeroElenco().sostituisci(t, "$1$2. ");
  // One item alone is not a list: "• latte" becomes "- latte" above and "latte" here, while "1)
  // latte" keeps its number as "1. latte".
  if (t.find('\n') == std::string::npos) return t.starts_with("- ") ? t.substr(2) : t;

  std::vector<std::string> righe;
  std::size_t inizio = 0;
  for (std::size_t i; (i = t.find('\n', inizio)) != std::string::npos; inizio = i + 1)
    righe.push_back(t.substr(inizio, i - inizio));
  righe.push_back(t.substr(inizio));
  // A blank line between two list items goes; the next line is then checked
  // against the same previous item.
  std::vector<std::string> tenute;
  tenute.reserve(righe.size());
  tenute.push_back(std::move(righe[0]));
  for (std::size_t i = 1; i < righe.size(); ++i) {
    // The comparison uses the last kept line, since earlier entries of righe have been moved from.
    // The final line has no successor and is always kept.
    if (i + 1 < righe.size() && ft::rifila(righe[i], ft::Insieme::spazi).empty() && voceDiElenco(tenute.back()) &&
        voceDiElenco(righe[i + 1]))
      continue;
    tenute.push_back(std::move(righe[i]));
  }
  righe = std::move(tenute);
  std::string uscita;
  for (std::size_t i = 0; i < righe.size(); ++i) {
    if (i) uscita += '\n';
    uscita += righe[i];
  }
  return uscita;
}

}  // namespace cervello::Regole

/*
 * Decides whether a dictation is a command about prompts, and which length it asks for. parole
 * turns the text into folded words; lunghezza and trasformazione strip fillers from them and hand
 * them to small matchers. Each matcher moves a cursor over the words from the first one, checks
 * them against the tables, and gives nothing at the first word that does not fit. The create form
 * needs content after it, while the transform forms must use up all the words, which keeps
 * ordinary sentences from being taken as commands.
 */
#include "Cervello/Formattazione/ComandoPrompt.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::ComandoPrompt {

namespace ft = fondamenta::testo;

namespace {

using L = LunghezzaPrompt;
using W = std::vector<Parola>;
// Multi-word entries, matched word by word.
using Sequenze = std::vector<Parole>;

// The comparison is exact, so both the word and the table entries must already be folded.
bool tra(std::string_view parola, const Parole& tabella) {
  return std::find(tabella.begin(), tabella.end(), parola) != tabella.end();
}
bool tra(std::string_view parola, std::initializer_list<std::string_view> tabella) {
  return std::find(tabella.begin(), tabella.end(), parola) != tabella.end();
}

// Splits each entry at its blanks; with `piuLunghePrima`, longest first, ties in the given order.
Sequenze sequenze(std::initializer_list<std::string_view> voci, bool piuLunghePrima) {
  Sequenze s;
  for (std::string_view v : voci) {
    Parole p;
    // With "per favore", i goes 0, 4, 11: "per", then "favore" with j held at the size 10, then
    // the loop ends.
    for (std::size_t i = 0; i <= v.size();) {
      const std::size_t j = std::min(v.find(' ', i), v.size());
      p.emplace_back(v.substr(i, j - i));
      i = j + 1;
    }
    s.push_back(std::move(p));
  }
  // primaDa takes the first entry that matches, so "questo testo" must come before "questo";
  // otherwise "testo" would be left over and the command would fail. The stable sort keeps entries
  // of equal length in the order given.
  if (piuLunghePrima)
    std::stable_sort(s.begin(), s.end(), [](const Parole& a, const Parole& b) { return a.size() > b.size(); });
  return s;
}

bool corrisponde(const W& w, std::size_t i, const Parole& seq) {
  // Checked before any word is read, so callers may ask about positions near or past the end.
  if (i + seq.size() > w.size()) return false;
  for (std::size_t k = 0; k < seq.size(); ++k)
    if (w[i + k].parola != seq[k]) return false;
  return true;
}

// The length of the first entry that starts at i, 0 for none.
std::size_t primaDa(const W& w, std::size_t i, const Sequenze& voci) {
  for (const Parole& v : voci)
    if (corrisponde(w, i, v)) return v.size();
  return 0;
}

// An index past the end is simply no match; the matchers rely on this to look ahead without
// checking the size first.
bool eForma(const W& w, std::size_t i) { return i < w.size() && tra(w[i].parola, formePrompt()); }
bool e(const W& w, std::size_t i, std::initializer_list<std::string_view> voci) {
  return i < w.size() && tra(w[i].parola, voci);
}
bool e(const W& w, std::size_t i, const Parole& voci) { return i < w.size() && tra(w[i].parola, voci); }

const Parole& riempitivi() {
  static const Parole t{"ok",  "okay", "allora", "ehm",  "uhm", "eh", "ah", "mm", "mmm",
                        "dai", "ora",  "adesso", "ecco", "um",  "uh", "so", "now"};
  return t;
}

// Infinitives as heard after a modal, with the imperative that replaces them: "puoi trasformarlo"
// is then matched by the same verb tables as "trasformalo". An imperative missing from those
// tables would make its entry here useless.
const std::map<std::string, std::string, std::less<>>& imperativi() {
  static const std::map<std::string, std::string, std::less<>> t{
      {"trasformarlo", "trasformalo"},
      {"trasformarla", "trasformala"},
      {"trasformarli", "trasformali"},
      {"trasformarle", "trasformale"},
      {"trasformarmelo", "trasformamelo"},
      {"convertirlo", "convertilo"},
      {"convertirla", "convertila"},
      {"convertirli", "convertili"},
      {"convertirmelo", "convertimelo"},
      {"renderlo", "rendilo"},
      {"renderla", "rendila"},
      {"rendermelo", "rendimelo"},
      {"farne", "fanne"},
      {"farmene", "fammene"},
      {"trasformare", "trasforma"},
      {"convertire", "converti"},
      {"rendere", "rendi"},
      {"fare", "fai"},
      {"farmi", "fammi"},
      {"scrivere", "scrivi"},
      {"scrivermi", "scrivimi"},
      {"creare", "crea"},
      {"crearmi", "creami"},
      {"generare", "genera"},
      {"generarmi", "generami"},
      {"preparare", "prepara"},
      {"prepararmi", "preparami"},
      {"scriverlo", "scrivilo"},
      {"scriverla", "scrivila"},
      {"scrivermelo", "scrivimelo"},
      {"riscriverlo", "riscrivilo"},
      {"riscriverla", "riscrivila"},
      {"riscrivere", "riscrivi"},
      {"metterlo", "mettilo"},
      {"metterla", "mettila"},
      {"mettere", "metti"},
      {"farlo", "fallo"},
      {"farla", "falla"},
      {"farmelo", "fammelo"},
  };
  return t;
}

// Here the object is part of the verb, so trasformaItaliano asks for neither an object nor "in" or
// "come" after these.
const Parole& imperativiConPronome() {
  static const Parole t{"trasformalo", "trasformala", "trasformali", "trasformale",  "trasformamelo", "trasformamela",
                        "convertilo",  "convertila",  "convertili",  "convertimelo", "rendilo",       "rendila",
                        "rendimelo",   "fanne",       "fammene",     "facci",        "scrivilo",      "scrivila",
                        "scrivimelo",  "scrivimela",  "riscrivilo",  "riscrivila",   "riscrivimelo",  "riscrivimela",
                        "mettilo",     "mettila",     "mettimelo",   "mettimela",    "fallo",         "falla",
                        "fammelo",     "fammela"};
  return t;
}

// These verbs need an object or a preposition after them. Several also open a create command, and
// that requirement is what separates "scrivi questo come prompt" from "scrivi un prompt".
const Parole& imperativiTrasforma() {
  static const Parole t{"trasforma", "converti", "rendi", "scrivi", "riscrivi", "metti"};
  return t;
}

const Parole& verbiRicava() {
  static const Parole t{"fammi", "fammene", "scrivi",   "scrivimi", "crea",     "creami",
                        "fai",   "genera",  "generami", "prepara",  "preparami"};
  return t;
}

const Parole& verbiRicavaInglesi() {
  static const Parole t{"make", "write", "create", "give", "generate"};
  return t;
}

const Parole& verbiTrasformaInglesi() {
  static const Parole t{"turn", "make", "convert", "transform", "change", "write", "rewrite", "put"};
  return t;
}

const Sequenze& cortesiaIniziale() {
  static const Sequenze t = sequenze({"per favore", "per piacere", "please"}, false);
  return t;
}
// "ok" is listed only here because at the start it already counts as a filler.
const Sequenze& cortesiaFinale() {
  static const Sequenze t =
      sequenze({"per favore", "per piacere", "grazie", "please", "thanks", "thank you", "ok"}, false);
  return t;
}
const Sequenze& modali() {
  static const Sequenze t = sequenze({"puoi", "potresti", "riesci a", "riusciresti a", "mi puoi", "mi potresti",
                                      "me lo puoi", "me lo potresti", "can you", "could you", "would you", "will you"},
                                     true);
  return t;
}
const Sequenze& oggettiTrasforma() {
  static const Sequenze t = sequenze(
      {"questo", "questa", "tutto", "tutto questo", "il testo", "questo testo", "la selezione", "quello"}, true);
  return t;
}
const Sequenze& oggettiRicava() {
  static const Sequenze t =
      sequenze({"questo", "questa", "questo testo", "il testo", "qui", "quello", "tutto questo", "la selezione"}, true);
  return t;
}
const Sequenze& oggettiInglesi() {
  static const Sequenze t =
      sequenze({"this", "it", "that", "the text", "this text", "all this", "the selection"}, true);
  return t;
}

std::optional<L> lunghezzaDi(std::string_view parola) {
  for (const auto& [p, l] : lunghezze())
    if (p == parola) return l;
  return std::nullopt;
}

// Counts the leading words that carry no request, fillers and courtesies in any mix: "ok per
// favore allora creami" gives 4. Each turn advances by at least one word or stops.
std::size_t daSaltare(const W& w) {
  std::size_t i = 0;
  while (i < w.size()) {
    if (tra(w[i].parola, riempitivi())) {
      ++i;
      continue;
    }
    const std::size_t n = primaDa(w, i, cortesiaIniziale());
    if (n == 0) break;
    i += n;
  }
  return i;
}

// The result is empty when the dictation holds nothing but fillers and courtesies.
W senzaInizio(W w) {
  w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(daSaltare(w)));
  return w;
}

W senzaContorno(W w) {
  w = senzaInizio(std::move(w));
  // Passes repeat until one removes nothing, so the order of the courtesies does not matter: with
  // "per favore grazie" the first pass drops "grazie" and the second "per favore".
  for (bool tolto = true; tolto;) {
    tolto = false;
    for (const Parole& voce : cortesiaFinale()) {
      // The strict comparison leaves at least one word: "grazie" alone stays.
      if (w.size() > voce.size() && corrisponde(w, w.size() - voce.size(), voce)) {
        w.resize(w.size() - voce.size());
        tolto = true;
      }
    }
  }
  return w;
}

// Finds a mention of a system prompt anywhere in the words, such as "prompt di sistema" or "system
// prompt"; both public matchers then refuse the dictation. The plural is listed apart because
// formePrompt has only singular forms.
bool promptDiSistema(const W& w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (eForma(w, i) && e(w, i + 1, {"di", "del"}) && e(w, i + 2, {"sistema"})) return true;
    if (w[i].parola == "system" && (eForma(w, i + 1) || e(w, i + 1, {"prompts"}))) return true;
  }
  return false;
}

// Rewrites a polite question as a direct order: "puoi trasformarlo in un prompt" becomes
// "trasformalo in un prompt". Fillers after the modal go too, as in "can you please turn". A modal
// with nothing useful after it leaves the words as they were, so the result is never empty when
// the input is not.
W senzaModale(const W& w) {
  const std::size_t n = primaDa(w, 0, modali());
  if (n == 0) return w;
  W r = senzaInizio(W(w.begin() + static_cast<std::ptrdiff_t>(n), w.end()));
  if (r.empty()) return w;
  const auto& imp = imperativi();
  if (auto it = imp.find(r[0].parola); it != imp.end()) r[0].parola = it->second;
  return r;
}

// A length word at i (with `piu`, past a "piu" or "more"); the cursor moves only on success.
std::optional<L> leggiLunghezza(const W& w, std::size_t& i, bool piu) {
  std::size_t j = i;
  if (piu && e(w, j, {"piu", "more"})) ++j;
  if (j >= w.size()) return std::nullopt;
  auto l = lunghezzaDi(w[j].parola);
  if (l) i = j + 1;
  return l;
}

// An optional length, a prompt form, and with `dopo` a length after it; nothing without the form.
std::optional<L> leggiPrompt(const W& w, std::size_t& i, bool dopo) {
  // When a length is found but no form follows, the cursor has already moved. Callers must
  // therefore give up on an empty result rather than try again from the same cursor.
  auto l = leggiLunghezza(w, i, true);
  if (!eForma(w, i)) return std::nullopt;
  ++i;
  if (!l && dopo) l = leggiLunghezza(w, i, true);
  // A form without a length is still a match, reported as `adatta`; an empty result means no match
  // at all.
  return l.value_or(L::adatta);
}

// After a length word, an optional "e"/"and" with a second length word, which is then required.
bool secondaLunghezza(const W& w, std::size_t& i) {
  if (!e(w, i, {"e", "and"})) return true;
  std::size_t j = i + 1;
  // The second word is only checked, and the first one decides: "breve e dettagliato" is
  // `compatto`.
  if (!leggiLunghezza(w, j, false)) return false;
  i = j;
  return true;
}

// Settings that let crea serve both languages. It holds references, so the tables must outlive the
// call, and it is filled by position, so swapping the two flags would compile without complaint.
struct Crea {
  const Parole& verbi;
  const Parole& articoli;
  const Parole& introduttori;
  bool me;
  bool lunghezzaDopo;
};

// Matches verb, article, length and form, then an introducer and the content. For "creami un
// prompt dettagliato per scrivere una mail" the cursor passes "creami", "un", "prompt",
// "dettagliato" and "per" to reach 5 of 8 words; three remain, which is just enough, and the
// result is `esteso`.
std::optional<L> crea(const W& w, const Crea& c) {
  if (!e(w, 0, c.verbi)) return std::nullopt;
  std::size_t i = 1;
  if (c.me && e(w, i, {"me"})) i = 2;
  if (e(w, i, c.articoli)) ++i;
  std::optional<L> l = leggiLunghezza(w, i, false);
  if (l && !secondaLunghezza(w, i)) return std::nullopt;
  if (!eForma(w, i)) return std::nullopt;
  ++i;
  if (!l) {
    // Without a length before the form, only a table set that allows one after it can still
    // succeed.
    if (!c.lunghezzaDopo) return std::nullopt;
    l = leggiLunghezza(w, i, false);
    if (!l || !secondaLunghezza(w, i)) return std::nullopt;
  }
  // The word before the cursor is the last of the command, either the form or a length. A colon
  // after it replaces the introducer: "fai un prompt breve: ..." needs no "per".
  if (!w[i - 1].duePunti) {
    if (!e(w, i, c.introduttori)) return std::nullopt;
    ++i;
  }
  // At least three words of content must follow. The cursor moves only over matched words, so it
  // cannot exceed the size and the subtraction cannot wrap.
  if (w.size() - i < 3) return std::nullopt;
  return l;
}

// The end of a form: it succeeds only when the cursor stands at the end of the words.
std::optional<L> allaFine(const W& w, std::size_t i, std::optional<L> l) { return i == w.size() ? l : std::nullopt; }

// Matches the whole of "trasforma questo in un prompt breve" or "rendilo un prompt". The length
// may stand before or after the form.
std::optional<L> trasformaItaliano(const W& w) {
  const bool implicito = e(w, 0, imperativiConPronome());
  if (!implicito && !e(w, 0, imperativiTrasforma())) return std::nullopt;
  std::size_t i = 1;
  const std::size_t oggetto = primaDa(w, i, oggettiTrasforma());
  i += oggetto;
  if (e(w, i, {"diventare"})) ++i;
  if (e(w, i, {"in", "come"})) ++i;
  else if (!implicito && oggetto == 0) return std::nullopt;
  if (e(w, i, {"un", "uno"})) ++i;
  auto l = leggiPrompt(w, i, true);
  return allaFine(w, i, l);
}

// Matches "turn this into a detailed prompt" or "make it a prompt". The object is optional, but a
// preposition or an article is required, so "change this prompt" is refused. The length is
// accepted only before the form.
std::optional<L> trasformaInglese(const W& w) {
  if (!e(w, 0, verbiTrasformaInglesi())) return std::nullopt;
  std::size_t i = 1;
  i += primaDa(w, i, oggettiInglesi());
  const bool verso = e(w, i, {"into", "to", "in", "as"});
  if (verso) ++i;
  if (e(w, i, {"a", "an"})) ++i;
  else if (!verso) return std::nullopt;
  auto l = leggiLunghezza(w, i, true);
  if (!eForma(w, i)) return std::nullopt;
  return allaFine(w, i + 1, l.value_or(L::adatta));
}

// Settings for ricavaDa, filled by position like Crea and likewise holding references to tables
// that must outlive the call.
struct Ricava {
  const Parole& verbi;
  const Parole& introduttori;
  const Sequenze& oggetti;
  bool lunghezzaDopo;
};

// Matches a prompt to be derived from an existing text, where the source comes last: in "fammi un
// prompt da questo testo" the cursor goes 1, 2, 3, 4 and then 6, the end, giving `adatta`.
std::optional<L> ricavaDa(const W& w, const Ricava& r) {
  if (!e(w, 0, r.verbi)) return std::nullopt;
  std::size_t i = 1;
  if (e(w, i, {"me"})) i = 2;
  if (e(w, i, {"un", "uno", "a", "an"})) ++i;
  auto l = leggiPrompt(w, i, r.lunghezzaDopo);
  if (!l) return std::nullopt;
  // "out" counts only together with "of", as in "make a prompt out of this".
  if (e(w, i, {"out"})) {
    if (!e(w, i + 1, {"of"})) return std::nullopt;
    i += 2;
  } else if (e(w, i, r.introduttori)) {
    ++i;
  } else {
    return std::nullopt;
  }
  const std::size_t oggetto = primaDa(w, i, r.oggetti);
  // The source is compulsory and must be one of the known objects, so "fammi un prompt da mandare"
  // is not taken.
  if (oggetto == 0) return std::nullopt;
  return allaFine(w, i + oggetto, l);
}

// Accepts "esteso", "un prompt breve" or "breve prompt". A length word is needed: a bare "prompt"
// reaches the end with no length and so gives nothing.
std::optional<L> rispostaProposta(const W& w) {
  std::size_t i = e(w, 0, {"un", "uno", "a", "an"}) ? 1 : 0;
  std::optional<L> l;
  if (eForma(w, i)) {
    ++i;
    l = leggiLunghezza(w, i, false);
  } else {
    l = leggiLunghezza(w, i, false);
    if (l && eForma(w, i)) ++i;
  }
  return allaFine(w, i, l);
}

}  // namespace

const Parole& formePrompt() {
  static const Parole t{"prompt", "promt", "pront"};
  return t;
}

// `adatta` has no word here; it arises only where a matcher accepts a missing length. New words
// must be added in folded form, or no spoken word will equal them.
const std::vector<std::pair<std::string, LunghezzaPrompt>>& lunghezze() {
  static const std::vector<std::pair<std::string, LunghezzaPrompt>> t{
      {"esteso", L::esteso},   {"dettagliato", L::esteso}, {"strutturato", L::esteso}, {"completo", L::esteso},
      {"detailed", L::esteso}, {"structured", L::esteso},  {"extended", L::esteso},    {"compatto", L::compatto},
      {"breve", L::compatto},  {"sintetico", L::compatto}, {"conciso", L::compatto},   {"compact", L::compatto},
      {"short", L::compatto},  {"concise", L::compatto},
  };
  return t;
}

const Parole& verbiCrea() {
  static const Parole t{"crea",     "creami",  "fai",       "fammi",  "scrivi",
                        "scrivimi", "prepara", "preparami", "genera", "generami"};
  return t;
}

const Parole& verbiCreaInglesi() {
  static const Parole t{"write", "make", "create", "generate", "prepare"};
  return t;
}

const Parole& preposizioni() {
  static const Parole t{"per", "che", "su", "sul", "sullo", "sulla", "sui", "sugli", "sulle"};
  return t;
}

const Parole& preposizioniInglesi() {
  static const Parole t{"for", "to", "that", "about", "on"};
  return t;
}

// Whatever is neither a letter nor a number ends a word, so "un'email" gives "un" and "email".
// "Prompt breve: test" gives three words, with the colon flag on "breve".
std::vector<Parola> parole(std::string_view testo) {
  const std::string riparato = ft::eUtf8Valido(testo) ? std::string(testo) : ft::riparaUtf8(testo);
  // The fold also makes ’ an apostrophe.
  const std::string piegato = StrumentiTesto::piegato(StrumentiTesto::normalizzaRighe(riparato));
  std::vector<Parola> w;
  std::string corrente;
  for (std::string_view c : ft::Caratteri(piegato)) {
    if (ft::eLettera(c) || ft::eNumero(c)) {
      corrente += c;
      continue;
    }
    if (!corrente.empty()) w.push_back({std::move(corrente), false});
    // The string was moved from above, so it is cleared before being filled again.
    corrente.clear();
    // The colon belongs to the last finished word, even with blanks between them; a colon before
    // the first word is ignored.
    if (c == ":" && !w.empty()) w.back().duePunti = true;
  }
  if (!corrente.empty()) w.push_back({std::move(corrente), false});
  return w;
}

bool rigaIntera(std::string_view copiato) {
  const std::string t = StrumentiTesto::normalizzaRighe(copiato);
  // The test for empty text is needed: size() - 1 would wrap to npos, which is also what find
  // returns. "a\n" passes, while "a" and "a\nb\n" do not.
  return !t.empty() && t.find('\n') == t.size() - 1;
}

std::optional<LunghezzaPrompt> lunghezza(std::string_view testo, LinguaDettatura lingua) {
  const W w = senzaInizio(parole(testo));
  // Only the first 12 words are searched, so a system prompt mentioned later in the content does
  // not block the command.
  if (promptDiSistema(W(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(w.size(), 12)))))
    return std::nullopt;
  static const Parole articoli{"un", "uno"};
  static const Parole articoliInglesi{"a", "an"};
  if (lingua == LinguaDettatura::it)
    if (auto l = crea(w, {verbiCrea(), articoli, preposizioni(), false, true})) return l;
  return crea(w, {verbiCreaInglesi(), articoliInglesi, preposizioniInglesi(), true, false});
}

std::optional<LunghezzaPrompt> trasformazione(std::string_view testo, LinguaDettatura lingua, bool proposta) {
  W w = senzaContorno(parole(testo));
  // The limit of ten words applies after the courtesies are removed but before the modal is.
  if (w.empty() || w.size() > 10 || promptDiSistema(w)) return std::nullopt;
  w = senzaModale(w);
  if (lingua == LinguaDettatura::it) {
    if (auto l = trasformaItaliano(w)) return l;
    static const Parole da{"da"};
    if (auto l = ricavaDa(w, {verbiRicava(), da, oggettiRicava(), true})) return l;
  }
  if (auto l = trasformaInglese(w)) return l;
  static const Parole daInglesi{"from", "of"};
  if (auto l = ricavaDa(w, {verbiRicavaInglesi(), daInglesi, oggettiInglesi(), false})) return l;
  // Tried last, and only with a proposal on screen, since a lone "breve" means nothing as a
  // command otherwise.
  return proposta ? rispostaProposta(w) : std::nullopt;
}

}  // namespace cervello::ComandoPrompt

// The prompt writer's checks of a model's reply: preambles, fences and closing
// notes removed, the prompt brought into its destination's form, and refused
// when it answers instead of writing a prompt or loses the request.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/ScritturaPrompt.hpp"
#include "Cervello/Formattazione/ScritturaPromptRichiesta.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::ScritturaPrompt {

namespace {

using fondamenta::testo::Opzioni;
using Parole = std::vector<std::string>;

// Two shapes of lead-in are matched at the very start: an opener such as "Ecco il prompt
// richiesto:" on one line, or a bare "Prompt:" with a line break after it. The length limits and
// [^\n] keep the match inside the first line, so a prompt whose first colon comes much later is
// not eaten.
FONDAMENTA_SCHEMA_FISSO(preambolo,
                        R"(^(?:\W{0,3}(?:certo|certamente|sure|ok|okay|perfetto|ecco|eccoti|here(?:'s| is| are)?|di seguito|qui sotto)\b[^\n]{0,80}?\bprompt\b[^\n]{0,60}?:|\W{0,3}prompt\b[^\n:]{0,40}:\W{0,3}\n)[ \t*_]*\n?)",
                        Opzioni::senzaMaiuscole);
FONDAMENTA_SCHEMA_FISSO(titoloPrompt,
                        R"(^(?:#{1,6}[ \t]+[^\n]*\bprompt\b[^\n]*|\*\*[^\n*]*\bprompt\b[^\n*]*\*\*)[ \t]*\n)",
                        Opzioni::senzaMaiuscole);
// The back-reference \1 asks for the same mark at least three times, so "---" and "* * *" match
// while "--" and "-*-" do not.
FONDAMENTA_SCHEMA_FISSO(lineaIniziale, R"(^[ \t]*([-*_])(?:[ \t]*\1){2,}[ \t]*(?:\n|$))");
FONDAMENTA_SCHEMA_FISSO(lineaFinale, R"((?:^|\n)[ \t]*([-*_])(?:[ \t]*\1){2,}[ \t]*$)");
// Anchored at both ends: the whole text must be one fenced block, with an optional language tag
// after the opening marks. Group 1 is the body.
FONDAMENTA_SCHEMA_FISSO(recinto, R"(^\x{60}{3}[\w+-]*[ \t]*\n([\s\S]*?)\n?\x{60}{3}$)");
FONDAMENTA_SCHEMA_FISSO(rigaVuota, R"(\n[ \t]*\n)");
// Quoted, bracketed or back-ticked passages that open and close on the same line. parlaAllaPersona
// blanks them, because the words inside are material and not the voice of the reply.
FONDAMENTA_SCHEMA_FISSO(citazioni, R"(\x{22}[^\x{22}\n]*\x{22}|“[^”\n]*”|«[^»\n]*»|\[[^\]\n]*\]|\x{60}[^\x{60}\n]*\x{60})");
// At most an article and two more words may stand between the verb and "prompt": "scrivi un nuovo
// prompt" matches, "write a very detailed new prompt" does not.
FONDAMENTA_SCHEMA_FISSO(
    chiedePrompt,
    R"((?<![\p{L}])(?:crea|creare|scrivi|scrivere|genera|generare|progetta|progettare|prepara|preparare|elabora|write|create|generate|design|draft|craft|produce)\s+(?:(?:un|uno|il|lo|l'|a|an|the)\s+)?(?:[\p{L}-]+\s+){0,2}prompt(?![\p{L}])|(?<![\p{L}])prompt\s+(?:risultante|finale|da\s+generare|generato)(?![\p{L}])|(?<![\p{L}])(?:resulting|final)\s+prompt(?![\p{L}]))",
    Opzioni::senzaMaiuscole);
// Symbols count only inside a token, since it must begin and end with a letter or digit: "v2.1."
// at the end of a sentence yields "v2.1".
FONDAMENTA_SCHEMA_FISSO(gettone, R"([\p{L}\p{N}](?:[\p{L}\p{N}._/@#-]*[\p{L}\p{N}])?)");

Parole parole(std::string_view t) { return StrumentiTesto::paroleNormalizzate(t); }
std::string rifilato(std::string_view t) { return std::string(fondamenta::testo::rifila(t)); }

// Splits at each single space, so two spaces in a row would give an empty word. The phrases in the
// tables below are compared word by word with normalised text, which is why they are written
// without apostrophes, as in "d accordo" or "i m sorry".
Parole dividiSequenza(std::string_view s) {
  Parole p;
  std::size_t i = 0;
  while (i < s.size()) {
    auto j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    p.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return p;
}
std::vector<Parole> sequenze(std::initializer_list<std::string_view> testi) {
  std::vector<Parole> v;
  for (auto t : testi) v.push_back(dividiSequenza(t));
  return v;
}

// The length test must come first: it keeps std::equal from reading past the end of the words.
// Whole words are compared, so "ecco" does not match "eccoti" and both need their own entry.
bool iniziaCon(const Parole& parole, const Parole& seq, std::size_t da = 0) {
  if (da + seq.size() > parole.size()) return false;
  return std::equal(seq.begin(), seq.end(), parole.begin() + static_cast<std::ptrdiff_t>(da));
}
// Adding on the left instead of subtracting on the right avoids unsigned wrap-around when the
// sequence is longer than the text; the loop then does not run and the answer is false.
bool contieneSequenza(const Parole& parole, const Parole& seq) {
  for (std::size_t i = 0; i + seq.size() <= parole.size(); ++i)
    if (iniziaCon(parole, seq, i)) return true;
  return false;
}
bool cominciaPer(std::string_view parola, std::string_view prefisso) {
  return parola.substr(0, prefisso.size()) == prefisso;
}

// Openings of someone replying. aperturaDaRisposta reports the first entry that matches, so the
// order here decides which phrase the refusal shows.
const std::vector<Parole>& apertureRisposta() {
  static const auto v = sequenze({"certo",      "certamente", "ecco",       "eccoti",      "sure",       "here",
                                  "of course",  "ok",         "okay",       "perfetto",    "ottimo",     "va bene",
                                  "d accordo",  "volentieri", "con piacere", "absolutely", "great",      "got it",
                                  "mi dispiace", "purtroppo", "non posso",  "i m sorry",   "i cannot",   "i can t",
                                  "ho scritto", "ho preparato", "ho creato", "ho riscritto", "ciao",      "salve",
                                  "gentile",    "caro",       "cara",       "buongiorno",  "dear",       "hi",
                                  "hello",      "oggetto",    "subject"});
  return v;
}
// Openings that give the model a role. A reply starting with one of these is taken as a real
// prompt and skips every test in parlaAllaPersona.
const std::vector<Parole>& apertureePrompt() {
  static const auto v = sequenze({"sei un", "sei una", "sei uno", "sei l", "sei il", "sei lo", "sei la", "sei esperto",
                                  "sei esperta", "agisci come", "you are", "act as", "ruolo", "role"});
  return v;
}
const std::vector<Parole>& consigli() {
  static const auto v = sequenze({"ti consiglio", "ti suggerisco", "ti raccomando", "i recommend", "i suggest",
                                  "i d recommend", "i d suggest", "i would recommend", "i would suggest"});
  return v;
}
// Opening alone does not make a paragraph a closing note: togliNota also wants one of the signs in
// kSegniNota, since a prompt may well end with a paragraph that starts with "Nota".
const std::vector<Parole>& apertureNota() {
  static const auto v = sequenze({"nota",         "note",           "n b",          "p s",
                                  "fammi sapere", "spero",          "vuoi che",     "posso",
                                  "se vuoi posso", "se preferisci posso", "puoi adattarlo", "puoi personalizzarlo",
                                  "puoi modificarlo", "questo prompt", "il prompt",  "let me know",
                                  "hope",         "feel free",      "i can",        "if you d like",
                                  "if you want",  "if you would like", "you can adapt", "you can adjust",
                                  "you can customize", "this prompt", "the prompt"});
  return v;
}
// Word beginnings, not whole words: "adatt" covers both "adattare" and "adattarlo", and "version"
// covers "versione" and "versioni".
constexpr std::string_view kSegniNota[] = {"prompt", "version",     "adatt",   "adapt", "adjust",
                                           "personalizz", "customi", "tweak", "segnapost", "placeholder"};

// Words that ask for the prompt instead of saying what it is about. controlla takes them out of
// the request before measuring what was kept, so a prompt that drops "vorrei" or "scrivimi" loses
// no points.
const std::unordered_set<std::string>& paroleDiServizio() {
  static const std::unordered_set<std::string> s{
      "anzi",   "scusa",   "scusate",     "aspetta",    "volevo",     "vorrei",  "voglio",   "dire",     "dicevo",
      "dico",   "fammi",   "dammi",       "potresti",   "puoi",       "riesci",  "insomma",  "boh",      "ehm",
      "uhm",    "actually", "mean",       "wait",       "sorry",      "want",    "please",   "could",    "would",
      "can",    "crea",    "creami",      "fai",        "scrivi",     "scrivimi", "prepara", "preparami", "genera",
      "generami", "write", "make",        "create",     "generate",   "prepare", "prompt",   "promt",    "pront",
      "esteso", "dettagliato", "strutturato", "completo", "detailed",  "structured", "extended", "compatto",
      "breve",  "sintetico", "conciso",   "compact",    "short",      "concise"};
  return s;
}

// Removes a match at the start that is shorter than the whole text.
bool togliInizio(std::string& t, const fondamenta::testo::Schema& schema) {
  auto m = schema.cerca(t);
  // A match that reaches the end is left in place, because removing it would leave an empty text.
  if (!m || m->intervallo().inizio != 0 || m->intervallo().fine >= t.size()) return false;
  t = rifilato(std::string_view(t).substr(m->intervallo().fine));
  return true;
}

// Gives the closing mark that pairs with an opening one. An empty result means the character opens
// no quotation, and togliVirgolette then leaves the text as it is.
std::string_view aperturaDi(char32_t c) {
  switch (c) {
    case U'"': return "\"";
    case U'\u201C': return "\u201D";
    case U'\u00AB': return "\u00BB";
    case U'\'': return "'";
    default: return {};
  }
}

std::string togliVirgolette(const std::string& t) {
  auto car = fondamenta::testo::caratteri(t);
  if (car.size() <= 2) return t;
  auto chiusura = aperturaDi(fondamenta::testo::primoScalare(car.front()));
  if (chiusura.empty() || car.back() != chiusura) return t;
  // The sizes are in bytes and taken from the characters themselves, since « fills two bytes in
  // UTF-8 and a plain quote one.
  const auto dentro = std::string_view(t).substr(car.front().size(), t.size() - car.front().size() - car.back().size());
  // A quote mark further inside means that the outer two may not be a pair: in "uno" e "due" the
  // first and last marks belong to different quotations, and stripping them would break both.
  if (dentro.find(car.front()) != std::string_view::npos || dentro.find(chiusura) != std::string_view::npos) return t;
  return rifilato(dentro);
}

Forma formaPer(Destinazione d) {
  switch (d) {
    case Destinazione::claude: return Forma::tag;
    case Destinazione::chatgpt:
    case Destinazione::gemini: return Forma::titoli;
    default: return Forma::etichette;
  }
}

// Keeps refusal messages short; the min keeps the end iterator within a list of fewer than five
// words.
std::string primiCinque(const Parole& p) {
  Parole cinque(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, p.size())));
  return StrumentiTesto::unisci(cinque, ", ");
}

}  // namespace

// Looks only at the text after the last blank line and removes it when it opens like a note and
// also carries a sign the request does not have. On every other path the text comes back
// unchanged, and a text of one paragraph is never shortened.
std::string togliNota(std::string_view testo, std::string_view richiesta) {
  const auto vuote = rigaVuota().tutte(testo);
  if (vuote.empty()) return std::string(testo);
  const auto ultima = vuote.back().intervallo();
  const auto testa = rifilato(testo.substr(0, ultima.inizio));
  const auto coda = parole(testo.substr(ultima.fine));
  bool apre = false;
  for (const auto& a : apertureNota())
    if (iniziaCon(coda, a)) {
      apre = true;
      break;
    }
  if (!apre) return std::string(testo);
  const auto paroleRichiesta = parole(richiesta);
  bool nota = false;
  for (auto segno : kSegniNota) {
    // A sign the request itself uses proves nothing. If the request is about "note di versione", a
    // last paragraph "Nota: indica la versione" stays; with a request that never mentions versions
    // it would be dropped.
    const bool inRichiesta = std::any_of(paroleRichiesta.begin(), paroleRichiesta.end(),
                                         [&](const std::string& w) { return cominciaPer(w, segno); });
    if (inRichiesta) continue;
    if (std::any_of(coda.begin(), coda.end(), [&](const std::string& w) { return cominciaPer(w, segno); })) {
      nota = true;
      break;
    }
  }
  if (!nota) return std::string(testo);
  auto senzaLinea = testa;
  // Tests what would remain without a separator line above the note. If that is nothing, the note
  // is the whole content and the text is kept. The result still includes the separator, which
  // pulisci removes in its next step.
  if (auto m = lineaFinale().cerca(testa)) senzaLinea = testa.substr(0, m->intervallo().inizio);
  if (fondamenta::testo::rifila(senzaLinea).empty()) return std::string(testo);
  return testa;
}

std::string pulisci(std::string_view testo, std::string_view richiesta) {
  std::string t = rifilato(testo);
  // Removing one wrapper can uncover another, for example a title inside a fence, which only the
  // next pass can strip. The loop ends as soon as a pass changes nothing, and after three passes
  // at most.
  for (int passo = 0; passo < 3; ++passo) {
    const std::string prima = t;
    togliInizio(t, preambolo());
    togliInizio(t, titoloPrompt());
    togliInizio(t, lineaIniziale());
    t = togliNota(t, richiesta);
    // A match at position 0 would mean that the text is nothing but the line, so it is kept.
    if (auto m = lineaFinale().cerca(t); m && m->intervallo().inizio > 0)
      t = rifilato(std::string_view(t).substr(0, m->intervallo().inizio));
    const auto minuscolo = fondamenta::testo::minuscolo(t);
    // "<prompt>" is 8 bytes and "</prompt>" 9, hence 17; more than 17 characters leaves at least
    // one between the tags. The lowercase copy serves only for the test, so the content keeps its
    // capitals.
    if (fondamenta::testo::contaCaratteri(t) > 17 && minuscolo.starts_with("<prompt>") &&
        minuscolo.ends_with("</prompt>"))
      t = rifilato(std::string_view(t).substr(8, t.size() - 17));
    if (auto m = recinto().cerca(t)) {
      auto contenuto = m->testo(1);
      // Another fence inside the body can mean that the first and last marks belong to two
      // separate blocks with text between them. Unwrapping would then leave stray marks, so the
      // text stays whole.
      if (contenuto.find("```") == std::string_view::npos) t = rifilato(contenuto);
    }
    t = togliVirgolette(t);
    if (t == prima) break;
  }
  return t;
}

// The ceiling in characters grows with the request. For a request of 1000 characters it is 6000
// for adatta, 2500 for compatto and 9000 for esteso.
int lunghezzaMassima(const Scrittura& s, std::string_view richiesta) {
  const double n = static_cast<double>(fondamenta::testo::contaCaratteri(richiesta));
  switch (s.lunghezza) {
    case LunghezzaPrompt::adatta: return static_cast<int>(std::floor(n * 1.5 + 4500));
    case LunghezzaPrompt::compatto: return static_cast<int>(n + 1500);
    case LunghezzaPrompt::esteso: return static_cast<int>(n * 2 + 7000);
  }
  return 0;
}

// Returns the least share of request words to keep and the largest share of rare words that may be
// lost. Compact prompts of long requests are judged more mildly, sliding in a straight line
// between two word counts. With the defaults, a dictated compact request of 330 words gives t =
// 0.5, so 0.475 and 0.45.
std::pair<double, double> soglie(const Regolazioni& r, bool compatto, int n, Origine origine) {
  double tenute = origine == Origine::testo ? r.quotaTenuteTesto : r.quotaTenute;
  double rare = r.quotaRarePerse;
  // Requiring the lower bound to be below the upper one also rules out a division by zero for
  // settings where they are equal.
  if (compatto && r.paroleCompattoDa < r.paroleCompattoA) {
    // Clamping holds the plain values up to the lower word count and the compact ones from the
    // upper count on.
    const double t = std::clamp(static_cast<double>(n - r.paroleCompattoDa) / (r.paroleCompattoA - r.paroleCompattoDa),
                                0.0, 1.0);
    const double meta = origine == Origine::testo ? r.quotaTenuteTestoCompatto : r.quotaTenuteCompatto;
    tenute += (meta - tenute) * t;
    rare += (r.quotaRarePerseCompatto - rare) * t;
  }
  return {tenute, rare};
}

// Collects names, codes and glossary terms that a rewrite should carry over. The map key is the
// term's normalised words joined by spaces, so repeated mentions count once.
std::map<std::string, Parole> paroleRare(std::string_view richiesta, const std::vector<VoceGlossario>& glossario) {
  std::map<std::string, Parole> rare;
  // The key is built while p is still full: std::move is only a cast, and the contents leave p
  // inside the assignment, after both sides have been evaluated.
  auto aggiungi = [&](Parole p) { rare[StrumentiTesto::unisci(p, " ")] = std::move(p); };
  static constexpr std::string_view kAprono[] = {".", "!", "?", ":", "\n", "\"", "\u00AB", "\u201C", "(", "-"};
  for (const auto& m : gettone().tutte(richiesta)) {
    const auto g = m.testo();
    const auto car = fondamenta::testo::caratteri(g);
    if (car.size() < 2) continue;
    bool marcato = g.find_first_of("._/@#") != std::string_view::npos;
    // A digit anywhere or a capital after the first letter marks a token wherever it stands, as in
    // "v2", "API" or "iPhone".
    for (std::size_t i = 0; i < car.size() && !marcato; ++i)
      if (fondamenta::testo::appartiene(fondamenta::testo::primoScalare(car[i]),
                                        fondamenta::testo::Insieme::cifreDecimali) ||
          (i > 0 && fondamenta::testo::eMaiuscolo(car[i])))
        marcato = true;
    if (!marcato) {
      // A capital on the first letter alone says something only in mid-sentence. In "Vado a Roma"
      // the word "Vado" has nothing before it and is skipped, while "Roma" follows a plain letter
      // and is kept.
      if (!fondamenta::testo::eMaiuscolo(car.front())) continue;
      const auto prima = fondamenta::testo::rifilaFine(richiesta.substr(0, m.intervallo().inizio),
                                                       fondamenta::testo::Insieme::spazi);
      if (prima.empty()) continue;
      const auto ultimo = fondamenta::testo::caratteri(prima).back();
      // After a full stop, a colon, an opening quote, a bracket or a dash the capital may be due
      // to position alone, so it is no evidence of a name.
      if (std::find(std::begin(kAprono), std::end(kAprono), ultimo) != std::end(kAprono)) continue;
    }
    auto p = parole(g);
    if (p.empty() || (p.size() == 1 && Guardia::eParolaVuota(p.front()))) continue;
    aggiungi(std::move(p));
  }
  const auto tutte = parole(richiesta);
  for (const auto& voce : glossario) {
    auto p = parole(voce.termine);
    // A glossary term counts only if the request contains its words in sequence; otherwise the
    // prompt would be blamed for losing something never asked.
    if (!p.empty() && contieneSequenza(tutte, p)) aggiungi(std::move(p));
  }
  return rare;
}

// A term is kept when all its words occur somewhere in the output, in whatever order, or when they
// occur joined together.
Parole rarePerse(const std::map<std::string, Parole>& rare, std::string_view uscita) {
  const auto p = parole(uscita);
  std::unordered_set<std::string> insieme(p.begin(), p.end());
  // Joined neighbours let a term survive being split: "powerpoint" is found in "power point". The
  // string unite below covers the opposite case, "power point" written as "powerpoint".
  for (std::size_t i = 0; i + 1 < p.size(); ++i) insieme.insert(p[i] + p[i + 1]);
  Parole perse;
  for (const auto& [chiave, termine] : rare) {
    if (termine.empty()) continue;
    const bool tutte = std::all_of(termine.begin(), termine.end(), [&](const auto& w) { return insieme.count(w); });
    std::string unite;
    for (const auto& w : termine) unite += w;
    if (!tutte && !insieme.count(unite)) perse.push_back(chiave);
  }
  return perse;  // map order: ascending
}

std::optional<std::string> aperturaDaRisposta(std::string_view uscita, std::string_view richiesta) {
  const auto u = parole(fondamenta::testo::prefissoCaratteri(uscita, 60));
  const auto r = parole(fondamenta::testo::prefissoCaratteri(richiesta, 60));
  for (const auto& a : apertureRisposta()) {
    if (!iniziaCon(u, a)) continue;
    // The opening is excused if the request has it at its first, second or third word: for "Scrivi
    // oggetto e testo" a prompt may start with "Oggetto".
    if (iniziaCon(r, a, 0) || iniziaCon(r, a, 1) || iniziaCon(r, a, 2)) continue;
    return StrumentiTesto::unisci(a, " ");
  }
  return std::nullopt;
}

// Detects a reply addressed to the person by following possessives: a request with "il mio codice"
// and an output with "il tuo codice" returns "tuo codice". Failing that, it looks for phrases of
// advice that the request does not contain.
std::optional<std::string> parlaAllaPersona(std::string_view uscita, std::string_view richiesta) {
  const auto inizio = parole(fondamenta::testo::prefissoCaratteri(uscita, 40));
  for (const auto& a : apertureePrompt())
    if (iniziaCon(inizio, a)) return std::nullopt;
  const auto u = parole(citazioni().sostituisci(uscita, " "));
  const auto r = parole(richiesta);
  static const std::unordered_set<std::string> miei{"mio", "mia", "miei", "mie", "my"};
  static const std::unordered_set<std::string> tuoi{"tuo", "tua", "tuoi", "tue", "your"};
  std::unordered_set<std::string> dopoMiei, dopoTuoi;
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    if (miei.count(r[i])) dopoMiei.insert(r[i + 1]);
    if (tuoi.count(r[i])) dopoTuoi.insert(r[i + 1]);
  }
  // A noun that the request itself also puts after "tuo" or "your" is excused, since the output
  // may just be repeating it.
  for (std::size_t i = 0; i + 1 < u.size(); ++i)
    if (tuoi.count(u[i]) && dopoMiei.count(u[i + 1]) && !dopoTuoi.count(u[i + 1])) return u[i] + " " + u[i + 1];
  for (const auto& c : consigli())
    if (contieneSequenza(u, c) && !contieneSequenza(r, c)) return StrumentiTesto::unisci(c, " ");
  return std::nullopt;
}

// The shared beginning covers both "glossario" and "glossary".
std::optional<std::string> parolaGlossario(std::string_view testo) {
  for (const auto& w : parole(testo))
    if (cominciaPer(w, "glossar")) return w;
  return std::nullopt;
}

// Cleans and shapes the reply first, so that every check judges exactly the text that is returned.
// The checks then run in a fixed order and the first one that fails throws, so a refusal names a
// single reason.
std::string controlla(const Scrittura& s, std::string_view uscita, std::string_view richiestaGrezza,
                      const Regolazioni& regolazioni) {
  const auto richiesta = rifilato(StrumentiTesto::normalizzaRighe(richiestaGrezza));
  const auto pulita = pulisci(StrumentiTesto::normalizzaRighe(uscita), richiesta);
  const auto candidato = adattaStruttura(pulita, formaPer(s.destinazione), s.lunghezza, s.lingua);
  auto rifiuta = [](std::string motivo) { return Errore::uscitaRifiutata(std::move(motivo)); };

  if (fondamenta::testo::rifila(candidato).empty()) throw rifiuta("uscita vuota");
  const auto caratteri = fondamenta::testo::contaCaratteri(candidato);
  const auto massimo = lunghezzaMassima(s, richiesta);
  if (static_cast<long long>(caratteri) > massimo)
    throw rifiuta("uscita troppo lunga: " + std::to_string(caratteri) + " caratteri, al più " +
                  std::to_string(massimo));
  if (auto frase = aperturaDaRisposta(candidato, richiesta))
    throw rifiuta("sembra una risposta: comincia con \u00AB" + *frase + "\u00BB");
  if (auto frase = parlaAllaPersona(candidato, richiesta))
    throw rifiuta("sembra una risposta: parla alla persona (\u00AB" + *frase + "\u00BB)");
  // Naming the glossary is accepted when the request names it too.
  if (!parolaGlossario(richiesta))
    if (auto parola = parolaGlossario(candidato)) throw rifiuta("nomina il glossario (\u00AB" + *parola + "\u00BB)");
  if (chiedeIlPrompt(richiesta, s.lingua))
    if (auto m = chiedePrompt().cerca(candidato))
      throw rifiuta("è un prompt che chiede un prompt (\u00AB" + std::string(m->testo()) + "\u00BB)");
  const auto nuovi = numeriNuovi(candidato, richiesta, s.lingua, s.glossario, s.contesto);
  if (!nuovi.empty()) throw rifiuta("numeri nuovi: " + primiCinque(nuovi));

  const auto [tenute, rareAmmesse] = soglie(regolazioni, s.lunghezza == LunghezzaPrompt::compatto,
                                            static_cast<int>(StrumentiTesto::parole(richiesta).size()), s.origine);
  // Rare words are checked only for written requests; a dictated one goes straight to the count of
  // kept words.
  if (s.origine == Origine::testo) {
    const auto rare = paroleRare(richiesta, s.glossario);
    const auto perse = rarePerse(rare, candidato);
    // Both conditions must hold. With the defaults and no compact easing, 2 lost out of 10 passes
    // because 2 is not more than 2.0, 3 out of 10 is refused, and a single loss is never enough.
    if (static_cast<int>(perse.size()) >= regolazioni.minimoRarePerse &&
        static_cast<double>(perse.size()) > rareAmmesse * static_cast<double>(rare.size()))
      throw rifiuta("ha perso parole rare: " + std::to_string(perse.size()) + " su " + std::to_string(rare.size()) +
                    " (" + primiCinque(perse) + ")");
  }
  Parole contenuto;
  for (auto& w : parole(richiesta))
    if (!paroleDiServizio().count(w)) contenuto.push_back(std::move(w));
  const auto tolte = Guardia::paroleTolte(StrumentiTesto::unisci(contenuto, " "), candidato, s.glossario);
  const auto totale = static_cast<long long>(tolte.candidati);
  const auto tenuteN = totale - static_cast<long long>(tolte.tolte.size());
  // The minimum protects short requests, where a couple of changed words would already be a large
  // share. With the defaults and 20 candidate words, keeping 12 passes and keeping 11 is refused.
  if (static_cast<int>(tolte.tolte.size()) >= regolazioni.minimoPerse &&
      static_cast<double>(tenuteN) < tenute * static_cast<double>(totale))
    throw rifiuta("ha perso la richiesta: tenute " + std::to_string(tenuteN) + " parole su " + std::to_string(totale) +
                  " (perse: " + primiCinque(tolte.tolte) + ")");
  return candidato;
}

}  // namespace cervello::ScritturaPrompt

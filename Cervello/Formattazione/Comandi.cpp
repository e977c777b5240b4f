/*
 * Turns spoken commands in a text into the marks they name. A table joins the sub-patterns of its
 * rows into one pattern; eseguiComandi collects the matches, leaves out mentions when the table is
 * not a dictated one, then walks the rest from left to right, handing the words between them and
 * the commands to one Assemblatore. That object holds the output and a few pending flags, through
 * which a mark shapes the text after it: capital, space, dropped punctuation. A segment must go in
 * before the command that follows it, and fine() ends the pass.
 */
#include "Cervello/Formattazione/Comandi.hpp"

#include <algorithm>

#include "Cervello/Formattazione/Scalari.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Regole {

namespace tt = fondamenta::testo;
using Tipo = Comando::Tipo;

namespace {

using Righe = std::vector<std::pair<std::string, Comando>>;

// Row i becomes capturing group i + 1, so a row's own pattern may use only non-capturing groups.
// The look-arounds refuse a letter or digit on either side: "punto" is not found inside "appunto".
std::string modelloTabella(const Righe& righe) {
  std::string m = "(?<![\\p{L}\\p{N}])(?:";
  for (std::size_t i = 0; i < righe.size(); ++i) {
    if (i > 0) m += '|';
    m += '(';
    m += righe[i].first;
    m += ')';
  }
  m += ")(?![\\p{L}\\p{N}])";
  return m;
}

Tabella creaTabella(Righe righe, bool dettata, std::set<std::string, std::less<>> congiunzioni,
                    std::set<std::string, std::less<>> estensioni) {
  // Must come before the return, which moves righe away.
  tt::Schema regex(modelloTabella(righe), tt::Opzioni::senzaMaiuscole);
  return Tabella{std::move(righe), std::move(regex), dettata, std::move(congiunzioni), std::move(estensioni)};
}

const std::vector<std::string>& paroleEstensioni() {
  static const std::vector<std::string> v{"com",  "net",  "org", "eu",  "md",  "txt",  "pdf", "json", "swift", "js",
                                          "ts",   "tsx",  "jsx", "py",  "rs",  "html", "css", "csv",  "env",   "yml",
                                          "yaml", "toml", "sh",  "sql", "zip", "png",  "jpg", "svg",  "docx",  "xlsx"};
  return v;
}

// Rows 8 to 11 of the Italian command table, shared with the dictated one.
Righe righeParentesi() {
  return {
      {"apri\\s+(?:la\\s+)?parentesi|aperta\\s+parentesi", {Tipo::apri, "("}},
      {"chiudi\\s+(?:la\\s+)?parentesi|chiusa\\s+parentesi", {Tipo::chiudi, ")"}},
      {"apri\\s+(?:le\\s+)?virgolette|aperte\\s+virgolette", {Tipo::apri, "\""}},
      {"chiudi\\s+(?:le\\s+)?virgolette|chiuse\\s+virgolette", {Tipo::chiudi, "\""}},
  };
}

}  // namespace

const Tabella& comandi() {
  static const Tabella t = [] {
    Righe r{
        {"punto\\s+e\\s+a\\s+capo|punto\\s+a\\s+capo", {Tipo::riga, ".\n"}},
        {"nuovo\\s+paragrafo", {Tipo::riga, "\n\n"}},
        {"nuova\\s+riga", {Tipo::riga, "\n"}},
        {"punto\\s+interrogativo", {Tipo::segno, "?"}},
        {"punto\\s+esclamativo", {Tipo::segno, "!"}},
        {"punto\\s+e\\s+virgola", {Tipo::segno, ";"}},
        {"puntini\\s+di\\s+sospensione", {Tipo::segno, "..."}},
    };
    for (auto& p : righeParentesi()) r.push_back(std::move(p));
    r.push_back({"tra\\s+virgolette|fra\\s+virgolette", {Tipo::traVirgolette, ""}});
    return creaTabella(std::move(r), false, {}, {});
  }();
  return t;
}

// Rows sharing their first words go from longer to shorter. With "punto" ahead of "punto e
// virgola", the latter would be read as two commands joined by "e" and give ".," instead of ";".
const Tabella& punteggiaturaIT() {
  static const Tabella t = [] {
    Righe r{
        {"punto\\s+(?:e\\s+)?(?:a\\s+capo|accapo)", {Tipo::riga, ".\n"}},
        {"nuovo\\s+paragrafo", {Tipo::riga, "\n\n"}},
        {"(?:(?:vai|va)\\s+)?(?:a\\s+capo|accapo)|nuova\\s+riga", {Tipo::riga, "\n"}},
        {"punto\\s+(?:interrogativo|di\\s+domanda)", {Tipo::segno, "?"}},
        {"punto\\s+esclamativo", {Tipo::segno, "!"}},
        {"punto\\s+e\\s+virgola", {Tipo::segno, ";"}},
        {"puntini(?:\\s+di\\s+sospensione)?", {Tipo::segno, "..."}},
        {"(?:due|2)\\s+punti", {Tipo::segno, ":"}},
        {"punto", {Tipo::segno, "."}},
        {"virgola", {Tipo::segno, ","}},
        {"spazio", {Tipo::spazio, ""}},
        {"trattino", {Tipo::unisci, "-"}},
        {"barra", {Tipo::unisci, "/"}},
    };
    for (auto& p : righeParentesi()) r.push_back(std::move(p));
    r.push_back({"tra\\s+virgolette|fra\\s+virgolette", {Tipo::traVirgolette, ""}});
    std::set<std::string, std::less<>> est(paroleEstensioni().begin(), paroleEstensioni().end());
    est.insert("it");
    return creaTabella(std::move(r), true, {"e", "ed"}, std::move(est));
  }();
  return t;
}

const Tabella& punteggiaturaEN() {
  static const Tabella t = [] {
    Righe r{
        {"new\\s+paragraph", {Tipo::riga, "\n\n"}},
        {"new\\s*line", {Tipo::riga, "\n"}},
        {"question\\s+mark", {Tipo::segno, "?"}},
        {"exclamation\\s+(?:mark|point)", {Tipo::segno, "!"}},
        {"semi\\s*colon", {Tipo::segno, ";"}},
        {"colon", {Tipo::segno, ":"}},
        {"full\\s+stop|period", {Tipo::segno, "."}},
        {"comma", {Tipo::segno, ","}},
        {"ellipsis|dot\\s+dot\\s+dot", {Tipo::segno, "..."}},
        {"space", {Tipo::spazio, ""}},
        {"dash|hyphen", {Tipo::unisci, "-"}},
        {"slash", {Tipo::unisci, "/"}},
        {"open\\s+(?:the\\s+)?(?:parenthesis|parentheses|paren)", {Tipo::apri, "("}},
        {"close\\s+(?:the\\s+)?(?:parenthesis|parentheses|paren)", {Tipo::chiudi, ")"}},
        {"open\\s+(?:the\\s+)?quotes?|begin\\s+quote", {Tipo::apri, "\""}},
        {"close\\s+(?:the\\s+)?quotes?|end\\s+quote|unquote", {Tipo::chiudi, "\""}},
    };
    // Unlike the Italian set, this one lacks "it": with it, "done period it works" would become
    // "done.it works".
    return creaTabella(std::move(r), true, {"and"}, {paroleEstensioni().begin(), paroleEstensioni().end()});
  }();
  return t;
}

namespace {

const tt::Riscaldamento riscaldaTabelle{[] {
  (void)comandi();
  (void)punteggiaturaIT();
  (void)punteggiaturaEN();
}};

template <std::size_t N>
bool inElenco(std::string_view p, const std::string_view (&elenco)[N]) {
  return std::find(std::begin(elenco), std::end(elenco), p) != std::end(elenco);
}

constexpr std::string_view paroleAvanti[] = {
    "il",    "lo",    "la",       "i",       "gli",   "le",      "l",       "un",    "uno",       "una",    "del",
    "dello", "della", "dei",      "degli",   "delle", "al",      "allo",    "alla",  "ai",        "agli",   "alle",
    "dal",   "dalla", "nel",      "nella",   "sul",   "sulla",   "col",     "di",    "a",         "da",     "in",
    "con",   "su",    "per",      "tra",     "fra",   "questo",  "questa",  "quel",  "quella",    "ogni",   "altro",
    "altra", "tasto", "pulsante", "bottone", "voce",  "comando", "simbolo", "segno", "carattere", "opzione"};
constexpr std::string_view verbiAvanti[] = {"metti",    "mettere", "metto", "aggiungi", "aggiungere", "togli",
                                            "togliere", "usa",     "usare", "scrivi",   "scrivere",   "inserisci",
                                            "inserire", "manca",   "serve", "dice",     "chiamato",   "chiamata"};
constexpr std::string_view paroleDopo[] = {"di",  "del", "della", "dello", "dei",  "degli", "delle", "nella", "nel",
                                           "nei", "è",   "va",    "vanno", "sono", "viene", "che",   "in"};

// The word that StrumentiTesto::parole would give last for `t`, without
// splitting the whole text: tokens are taken from the end until one keeps a word.
std::optional<std::string> ultimaParola(std::string_view t) {
  std::size_t fine = t.size();
  while (fine > 0) {
    // precedente moves i back over one scalar; fine follows only when that scalar is a space, so a
    // rejected scalar stays in the text.
    for (std::size_t i = fine; fine > 0 && tt::eSpazio(scalari::precedente(t, i)); i = fine) fine = i;
    std::size_t inizio = fine;
    for (std::size_t i = inizio; inizio > 0 && !tt::eSpazio(scalari::precedente(t, i)); i = inizio) inizio = i;
    if (inizio == fine) break;
    auto p = StrumentiTesto::parole(t.substr(inizio, fine - inizio));
    if (!p.empty()) return std::move(p.back());
    // A token that yields no word is skipped and the search goes on to its left.
    fine = inizio;
  }
  return std::nullopt;
}

std::optional<std::string> primaParola(std::string_view t) {
  std::size_t inizio = 0;
  while (inizio < t.size()) {
    for (std::size_t i = inizio; inizio < t.size() && tt::eSpazio(scalari::prossimo(t, i)); i = inizio) inizio = i;
    std::size_t fine = inizio;
    for (std::size_t i = fine; fine < t.size() && !tt::eSpazio(scalari::prossimo(t, i)); i = fine) fine = i;
    if (fine == inizio) break;
    auto p = StrumentiTesto::parole(t.substr(inizio, fine - inizio));
    if (!p.empty()) return std::move(p.front());
    inizio = fine;
  }
  return std::nullopt;
}

std::string_view ultimoCarattere(std::string_view t) { return tt::suffissoCaratteri(t, 1); }
std::string_view primoCarattere(std::string_view t) { return tt::prefissoCaratteri(t, 1); }

// Walks the set scalar by scalar, so the three bytes of "…" are compared as a whole. A character
// made of several scalars matches nothing.
bool eSegnoDi(std::string_view carattere, std::string_view insieme) {
  if (carattere.empty()) return false;
  for (std::size_t i = 0; i < insieme.size();) {
    const std::size_t da = i;
    scalari::prossimo(insieme, i);
    if (insieme.substr(da, i - da) == carattere) return true;
  }
  return false;
}

bool haNonSpazio(std::string_view t) {
  for (std::string_view c : tt::Caratteri(t))
    if (!tt::eSpazio(c)) return true;
  return false;
}

// Byte range of one match. The pointer leads into the table's rows, so the table must outlive it.
struct Trovato {
  std::size_t inizio;
  std::size_t fine;
  const Comando* comando;
};

// The pass's state; see eseguiComandi.
class Assemblatore {
 public:
  Assemblatore(const Tabella& t) : tab_(t), coda_(t.segniCoda()) {}

  // Writes what a command produces. Only dictated tables record it, and a mark made of white space
  // alone does not set markEnded_.
  void emetti(std::string_view t) {
    out_ += t;
    if (!tab_.dettata) return;
    segni_.emplace_back(t);
    markRecorded_ = true;
    if (haNonSpazio(t)) markEnded_ = true;
  }

  // Clears the end of the output before a mark: "Ciao, " with the set ",.;:" becomes "Ciao".
  // Spaces go in every case, even one written by the spazio command.
  void rifilaFine(std::string_view insieme) {
    while (!out_.empty()) {
      if (out_.back() == ' ') {
        out_.pop_back();
        continue;
      }
      // What stands at the end now was dictated, so it stays even if the set contains it.
      if (markRecorded_) return;
      const std::string_view u = ultimoCarattere(out_);
      if (!eSegnoDi(u, insieme)) return;
      out_.resize(out_.size() - u.size());
    }
  }

  void togliSpaziFinali() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
  }

  void aggiungiSegmento(std::string_view p) {
    // Marks go before spaces because the engine's punctuation touches the command: after "virgola"
    // in "virgola, poi" the segment is ", poi", which becomes " poi".
    if (dropMarks_) {
      while (!p.empty()) {
        const std::string_view c = primoCarattere(p);
        if (!eSegnoDi(c, coda_)) break;
        p.remove_prefix(c.size());
      }
    }
    if (dropSpaces_)
      while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    // Declared out here because p may become a view of it and is still read at the end of the
    // method.
    std::string maiuscolo;
    // Looks past spaces and quotes for the first letter. Any other character ends the search, so "
    // 3 volte" stays as it is.
    if (capNext_) {
      for (auto it = tt::Caratteri(p).begin(), fine = tt::Caratteri(p).end(); it != fine; ++it) {
        const std::string_view c = *it;
        if (tt::eLettera(c)) {
          const std::size_t pos = it.posizione();
          maiuscolo.assign(p.substr(0, pos));
          maiuscolo += tt::primaMaiuscola(p.substr(pos));
          p = maiuscolo;
          break;
        }
        if (c != " " && c != "\"") break;
      }
    }
    if (spaceBefore_ && !p.empty()) {
      const std::string_view c = primoCarattere(p);
      if (tt::eLettera(c) || tt::eNumero(c)) out_ += ' ';
    }
    // Only visible text settles the pending flags. A blank segment between two commands keeps
    // them, so a period dictated just before a new line is still protected from rifilaFine.
    if (haNonSpazio(p)) {
      capNext_ = spaceBefore_ = dropMarks_ = dropSpaces_ = markRecorded_ = markEnded_ = false;
    }
    out_ += p;
  }

  // testoDopo is the raw input after the command, parole the matched words themselves, and
  // chiusuraPiuAvanti tells whether a closing quote command comes later.
  void applica(const Comando& c, std::string_view testoDopo, bool chiusuraPiuAvanti, std::string_view parole) {
    switch (c.tipo) {
      case Tipo::segno: {
        // Trimming comes first so that puntoInterno sees the last real character, not a comma or
        // space of the engine.
        rifilaFine(coda_);
        if (tab_.dettata && c.testo == ".") {
          const std::string_view u = ultimoCarattere(out_);
          // "file punto pdf" gives "file.pdf": no space, no capital. u is a view of out_, so it is
          // used before emetti changes the string.
          if (puntoInterno(u.empty() ? std::nullopt : std::optional(u), testoDopo, tab_.estensioni)) {
            emetti(".");
            dropSpaces_ = dropMarks_ = true;
            return;
          }
        }
        emetti(c.testo);
        // The comparison is with the whole text, so "..." asks for no capital, unlike ".".
        capNext_ = c.testo == "?" || c.testo == "!" || c.testo == ".";
        spaceBefore_ = dropMarks_ = true;
        return;
      }
      case Tipo::riga: {
        const bool conPunto = !c.testo.empty() && c.testo.front() == '.';
        // A plain line feed removes only ",;:", so a sentence's own period or question mark
        // survives at the end of the line.
        rifilaFine(conPunto ? coda_ : std::string_view(",;:"));
        togliSpaziFinali();
        std::string_view t = c.testo;
        if (conPunto) {
          const std::string_view u = ultimoCarattere(out_);
          // Leaves out the period when there is nothing to end or a final mark already stands:
          // "Vieni punto interrogativo punto a capo" gives "Vieni?" and a line feed, not
          // "Vieni?.".
          if (out_.empty() || (tab_.dettata && (u == "." || u == "?" || u == "!" || u == "\u2026"))) t.remove_prefix(1);
        }
        emetti(t);
        capNext_ = dropSpaces_ = dropMarks_ = true;
        spaceBefore_ = false;
        return;
      }
      case Tipo::apri: {
        if (!out_.empty()) {
          const std::string_view u = ultimoCarattere(out_);
          if (u != " " && u != "\n" && u != "(" && u != "\"") out_ += ' ';
        }
        emetti(c.testo);
        dropSpaces_ = dropMarks_ = true;
        spaceBefore_ = false;
        return;
      }
      case Tipo::chiudi:
        // Only a comma is removed; a period or question mark stays inside the bracket or quote.
        rifilaFine(",");
        emetti(c.testo);
        // dropMarks_ is not set here, so the engine's comma after a closing bracket is kept.
        spaceBefore_ = true;
        return;
      case Tipo::unisci: {
        rifilaFine(coda_);
        // Read after the trimming, which exposes a line feed hidden behind spaces, and before
        // emetti adds the mark. A dash here starts a list item and gets one space; elsewhere "e
        // trattino mail" gives "e-mail".
        const bool aInizioRiga = out_.empty() || out_.back() == '\n';
        emetti(c.testo);
        if (aInizioRiga && c.testo == "-") out_ += ' ';
        dropSpaces_ = dropMarks_ = true;
        spaceBefore_ = false;
        return;
      }
      case Tipo::spazio:
        // Replaces the spaces already there, so the command said twice still leaves one space.
        togliSpaziFinali();
        emetti(" ");
        dropSpaces_ = dropMarks_ = true;
        spaceBefore_ = false;
        return;
      case Tipo::traVirgolette:
        if (chiusuraPiuAvanti) {
          if (!out_.empty()) {
            const std::string_view u = ultimoCarattere(out_);
            if (u != " " && u != "\n" && u != "(") out_ += ' ';
          }
          emetti("\"");
          dropSpaces_ = dropMarks_ = true;
          spaceBefore_ = false;
        } else {
          // Without a later closing quote the words are ordinary text, and go through the same
          // path as a segment so that the pending flags apply to them too.
          aggiungiSegmento(parole);
        }
        return;
    }
  }

  // Consumes the object, since segni_ is moved out. The line feeds checked below are those still
  // at the end after trimming: two for a new paragraph, one for a new line.
  EsitoComandi fine() && {
    std::string_view v = tt::rifila(out_, tt::Insieme::spazi);
    EsitoComandi r;
    r.testo.assign(v);
    if (tab_.dettata && !r.testo.empty() && r.testo.back() == '\n') {
      const bool due = r.testo.size() >= 2 && r.testo[r.testo.size() - 2] == '\n';
      r.segni.aCapoFinale = due ? "\n\n" : "\n";
    }
    r.segni.segni = std::move(segni_);
    r.segni.puntoFinale = markEnded_;
    return r;
  }

 private:
  const Tabella& tab_;
  std::string_view coda_;
  std::string out_;
  std::vector<std::string> segni_;
  // This flag and the next three are requests left by a command for the following segment.
  bool capNext_ = false;
  bool spaceBefore_ = false;
  bool dropMarks_ = false;
  bool dropSpaces_ = false;
  // True while no visible text has followed the last dictated mark.
  bool markRecorded_ = false;
  // Like markRecorded_, but needs a visible mark; it becomes puntoFinale.
  bool markEnded_ = false;
};

// The segment between two commands reduced to a bare conjunction?
bool eCongiunzione(std::string_view segmento, const Tabella& tab) {
  if (tab.congiunzioni.empty()) return false;
  const std::string_view coda = tab.segniCoda();
  auto scartabile = [&](std::string_view c) {
    return tt::appartiene(tt::primoScalare(c), tt::Insieme::spazi) || eSegnoDi(c, coda);
  };
  while (!segmento.empty()) {
    const std::string_view c = primoCarattere(segmento);
    if (!scartabile(c)) break;
    segmento.remove_prefix(c.size());
  }
  while (!segmento.empty()) {
    const std::string_view c = ultimoCarattere(segmento);
    if (!scartabile(c)) break;
    segmento.remove_suffix(c.size());
  }
  // Nothing is left when the segment held only spaces and marks. The limit in bytes spares long
  // segments the lower-casing, and the longest conjunction in the tables has three.
  if (segmento.empty() || segmento.size() > 16) return false;
  return tab.congiunzioni.count(tt::minuscolo(segmento)) > 0;
}

}  // namespace

// Judges by the neighbouring words: in "il tasto punto e virgola" the word before is "tasto", so
// the words stay. Articles and nouns count for each kind of command, verbs before and words after
// only with segnoORiga.
bool sembraMenzione(std::string_view testo, std::size_t posizione, std::size_t lunghezza, bool segnoORiga) {
  posizione = std::min(posizione, testo.size());
  const std::string_view prima = testo.substr(0, posizione);
  const std::string_view dopo = testo.substr(std::min(testo.size(), posizione + lunghezza));
  if (auto w = ultimaParola(prima)) {
    const std::string basso = tt::minuscolo(*w);
    if (inElenco(basso, paroleAvanti)) return true;
    if (segnoORiga && inElenco(basso, verbiAvanti)) return true;
  }
  // The apostrophe has to touch the candidate; with a space between them this test fails.
  if (prima.ends_with("'") || prima.ends_with("\u2019")) return true;
  if (segnoORiga) {
    if (auto w = primaParola(dopo)) {
      if (inElenco(tt::minuscolo(*w), paroleDopo)) return true;
    }
  }
  return false;
}

// Needs a letter or number right before the period and a word after it. "3 punto 14" passes
// because a number follows a number; after a letter the next word must be a listed extension, so
// "v punto 2" does not pass.
bool puntoInterno(std::optional<std::string_view> ultimo, std::string_view dopo,
                  const std::set<std::string, std::less<>>& estensioni) {
  if (!ultimo || ultimo->empty()) return false;
  const bool numero = tt::eNumero(*ultimo);
  if (!numero && !tt::eLettera(*ultimo)) return false;
  auto w = primaParola(dopo);
  if (!w) return false;
  const std::string basso = tt::minuscolo(*w);
  if (numero) return tt::eNumero(primoCarattere(basso));
  return estensioni.count(basso) > 0;
}

EsitoComandi eseguiComandi(std::string_view testo, const Tabella& tabella) {
  std::vector<Trovato> trovati;
  for (const tt::Corrispondenza& m : tabella.regex.tutte(testo)) {
    const Comando* c = nullptr;
    // Group 0 is the whole match, so rows are found from group 1 on, at index g - 1.
    for (std::size_t g = 1; g <= tabella.righe.size(); ++g) {
      if (m.partecipa(g)) {
        c = &tabella.righe[g - 1].second;
        break;
      }
    }
    if (!c) continue;
    const tt::Intervallo iv = m.intervallo();
    // Dictated tables skip the mention test: there, each match is carried out.
    if (!tabella.dettata &&
        sembraMenzione(testo, iv.inizio, iv.lunghezza(), c->tipo == Tipo::segno || c->tipo == Tipo::riga))
      continue;
    trovati.push_back({iv.inizio, iv.fine, c});
  }
  // Returns the input byte for byte, without the trimming done by fine().
  if (trovati.empty()) return {std::string(testo), SegniDettati::nessuno()};

  // One scan finds the last closing quote; comparing its index with i then answers for each
  // command whether one follows. Closing parentheses do not count.
  std::size_t ultimaChiusura = 0;
  bool haChiusura = false;
  for (std::size_t i = 0; i < trovati.size(); ++i)
    if (trovati[i].comando->tipo == Tipo::chiudi && trovati[i].comando->testo == "\"") {
      ultimaChiusura = i;
      haChiusura = true;
    }

  Assemblatore a(tabella);
  std::size_t da = 0;
  for (std::size_t i = 0; i < trovati.size(); ++i) {
    const Trovato& t = trovati[i];
    const std::string_view segmento = testo.substr(da, t.inizio - da);
    // A conjunction is dropped only between two commands: in "chiudi parentesi e virgola" the "e"
    // goes, giving "),". The text before the first command and after the last is kept even if it
    // is just "e".
    if (i == 0 || !eCongiunzione(segmento, tabella)) a.aggiungiSegmento(segmento);
    a.applica(*t.comando, testo.substr(t.fine), haChiusura && ultimaChiusura > i,
              testo.substr(t.inizio, t.fine - t.inizio));
    da = t.fine;
  }
  a.aggiungiSegmento(testo.substr(da));
  return std::move(a).fine();
}

}  // namespace cervello::Regole

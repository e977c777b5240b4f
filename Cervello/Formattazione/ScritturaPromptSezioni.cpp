// The sections of a written prompt (Markdown headings or tag blocks), rendered
// again as labels, tags or headings, or folded into a compact prompt.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Cervello/Formattazione/ScritturaPrompt.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::ScritturaPrompt {

namespace ft = fondamenta::testo;
using StrumentiTesto::righe;
using StrumentiTesto::unisci;

namespace {

using Mappa = std::map<std::string, std::string, std::less<>>;
using Insieme = std::set<std::string, std::less<>>;

// Matches a trimmed line that is nothing but an opening tag in lowercase letters and underscores;
// with digits, capitals or attributes in it, the line is ordinary text.
FONDAMENTA_SCHEMA_FISSO(rigaTag, R"(^<([a-z][a-z_]*)>$)");
// The back reference makes the closing name equal the opening one, and at least one character must
// stand between them.
FONDAMENTA_SCHEMA_FISSO(tagInRiga, R"(^<([a-z][a-z_]*)>(.+)</\1>$)");
FONDAMENTA_SCHEMA_FISSO(titoloMarkdown, R"(^#{1,6}[ \t]+(.+)$)");
// The same mark at least three times, with or without spaces between: "- - -" matches, "-*-"
// doesn't.
FONDAMENTA_SCHEMA_FISSO(separatore, R"(^([-*_])(?:[ \t]*\1){2,}$)");
// Group 1 is the label, 2 to 31 letters, spaces and apostrophes; group 2 is the text after the
// colon, which may be empty. Bold marks may close on either side of the colon.
FONDAMENTA_SCHEMA_FISSO(rigaEtichetta, R"(^[ \t]*(?:\*\*)?([\p{L}][\p{L} '’]{1,30}?)(?:\*\*)?:(?:\*\*)?[ \t]*(.*)$)");
// "un elenco" and "l'elenco" match, "analisi" doesn't: a full article needs white space after it,
// an elided one its apostrophe.
FONDAMENTA_SCHEMA_FISSO(articolo, R"(^(?:(?:un|uno|una|il|lo|la|i|gli|le|a|an|the)\s|(?:l|un)['’]))",
                        ft::Opzioni::senzaMaiuscole);
FONDAMENTA_SCHEMA_FISSO(chiusuraTag, R"(^</[a-z][a-z_]*>$)");

// Two tags share the title "Criteri di qualità", so this table can't simply be inverted;
// tagSezioni goes the other way and settles on "criteri".
const Mappa& titoliSezioni() {
  static const Mappa m{{"ruolo", "Ruolo"},
                       {"obiettivo", "Obiettivo"},
                       {"contesto", "Contesto"},
                       {"metodo", "Metodo"},
                       {"criteri", "Criteri di qualità"},
                       {"criteri_di_qualita", "Criteri di qualità"},
                       {"vincoli", "Vincoli"},
                       {"formato", "Formato"},
                       {"prima_di_agire", "Prima di agire"},
                       {"role", "Role"},
                       {"goal", "Goal"},
                       {"context", "Context"},
                       {"method", "Method"},
                       {"quality_criteria", "Quality criteria"},
                       {"constraints", "Constraints"},
                       {"output_format", "Output format"},
                       {"before_acting", "Before acting"}};
  return m;
}

// Keyed by the folded title.
const Mappa& tagSezioni() {
  // Keys must be spelled as piegato returns them, "criteri di qualita" without its accent, or the
  // lookup in tagPer misses them.
  static const Mappa m{{"ruolo", "ruolo"},
                       {"obiettivo", "obiettivo"},
                       {"contesto", "contesto"},
                       {"metodo", "metodo"},
                       {"criteri di qualita", "criteri"},
                       {"vincoli", "vincoli"},
                       {"formato", "formato"},
                       {"prima di agire", "prima_di_agire"},
                       {"role", "role"},
                       {"goal", "goal"},
                       {"context", "context"},
                       {"method", "method"},
                       {"quality criteria", "quality_criteria"},
                       {"constraints", "constraints"},
                       {"output format", "output_format"},
                       {"before acting", "before_acting"}};
  return m;
}

// Folded labels that compatta removes from the start of a line, keeping the text after them.
const Insieme& sezioniRuolo() {
  static const Insieme s{"ruolo", "obiettivo", "contesto", "metodo",      "vincoli",       "prima di agire", "role",
                         "goal",  "context",   "method",   "constraints", "before acting", "before you act"};
  return s;
}

// Folded names of the format section. Text under one of them gets the "Rispondi con" prefix in
// compatta, if it opens with an article.
const Insieme& sezioniFormato() {
  static const Insieme s{"formato", "formato di uscita", "formato della risposta", "output format",
                         "format",  "response format"};
  return s;
}

// Empty for a tag outside the table; each caller picks its own fallback.
std::optional<std::string> titoloDelTag(std::string_view tag) {
  auto i = titoliSezioni().find(tag);
  if (i == titoliSezioni().end()) return std::nullopt;
  return i->second;
}

std::string_view senzaSpazi(std::string_view s) { return ft::rifila(s, ft::Insieme::spazi); }
bool vuota(std::string_view riga) { return senzaSpazi(riga).empty(); }
// Expects a trimmed line. A language name after the backticks is accepted, and the same test finds
// the opening and the closing fence.
bool recinto(std::string_view t) { return t.starts_with("```"); }

// Trimmed at both ends of "*", ":" and spaces; with `bianchi`, of all white space too.
std::string_view senzaContorno(std::string_view s, bool bianchi) {
  auto via = [&](std::string_view c) {
    return c == "*" || c == ":" || c == " " ||
           (bianchi && ft::appartiene(ft::primoScalare(c), ft::Insieme::spaziEACapo));
  };
  while (!s.empty() && via(ft::prefissoCaratteri(s, 1))) s.remove_prefix(ft::prefissoCaratteri(s, 1).size());
  while (!s.empty() && via(ft::suffissoCaratteri(s, 1))) s.remove_suffix(ft::suffissoCaratteri(s, 1).size());
  return s;
}

// Blank lines inside the body stay. The tail goes first, so an all-blank body is already empty
// when the head is counted.
void senzaRigheVuoteAiBordi(std::vector<std::string>& r) {
  while (!r.empty() && vuota(r.back())) r.pop_back();
  std::size_t i = 0;
  while (i < r.size() && vuota(r[i])) ++i;
  r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

// Reads the text in one pass, with the style fixed by the first section. Gives nothing when the
// structure is doubtful: fewer than two sections, headings mixed with tags, text outside the tag
// blocks, or a tag or fence left open. Callers then leave the text alone.
std::optional<Sezioni> leggiSezioni(std::string_view testo) {
  std::optional<Stile> stile;
  // True while the latest section was opened by a heading, which has no closing mark: fenced lines
  // that follow still belong to it.
  bool ultimoTitolo = false;
  std::optional<std::string> tagAperto;
  bool inRecinto = false;
  Sezioni r;
  auto aggiungi = [&](std::string nome, std::vector<std::string> corpo) {
    r.sezioni.push_back({std::move(nome), std::move(corpo)});
  };
  for (std::string_view riga : righe(testo)) {
    const std::string_view t = senzaSpazi(riga);
    // Fences come before every other test, so a "#" comment or a tag inside a code block isn't
    // taken for structure.
    if (inRecinto || recinto(t)) {
      if (tagAperto || ultimoTitolo) {
        r.sezioni.back().righe.emplace_back(riga);
        if (!tagAperto) stile = Stile::titoli;
      } else if (!r.sezioni.empty()) {
        return std::nullopt;
      } else {
        r.preambolo.emplace_back(riga);
      }
      // Toggled after the line is stored, so both fence lines stay with their section.
      if (recinto(t)) inRecinto = !inRecinto;
      continue;
    }
    // Inside an open tag only its own closing tag, alone on a line, counts; headings and other
    // tags are body text.
    if (tagAperto) {
      if (t == "</" + *tagAperto + ">") tagAperto.reset();
      else r.sezioni.back().righe.emplace_back(riga);
      continue;
    }
    if (auto m = tagInRiga().cerca(t)) {
      if (stile == Stile::titoli) return std::nullopt;
      aggiungi(std::string(m->testo(1)), {std::string(m->testo(2))});
      stile = Stile::tag;
      ultimoTitolo = false;
    } else if (auto m = rigaTag().cerca(t)) {
      if (stile == Stile::titoli) return std::nullopt;
      tagAperto = std::string(m->testo(1));
      aggiungi(*tagAperto, {});
      stile = Stile::tag;
      ultimoTitolo = false;
    } else if (auto m = titoloMarkdown().cerca(t)) {
      if (stile == Stile::tag) return std::nullopt;
      // The contour goes too, so a bold heading ending in a colon gives the bare name "Ruolo".
      aggiungi(std::string(senzaContorno(m->testo(1), true)), {});
      stile = Stile::titoli;
      ultimoTitolo = true;
    } else if (r.sezioni.empty()) {
      r.preambolo.emplace_back(riga);
    } else if (stile == Stile::titoli) {
      // Rules drawn between heading sections are dropped, not kept as body text.
      if (!separatore().trova(t)) r.sezioni.back().righe.emplace_back(riga);
    } else if (!t.empty()) {
      return std::nullopt;  // a line outside every tag block
    }
  }
  // A single heading or tag isn't enough to call the text sectioned. Past this line there are
  // sections, so stile has a value.
  if (r.sezioni.size() < 2 || tagAperto || inRecinto) return std::nullopt;
  for (auto& s : r.sezioni) senzaRigheVuoteAiBordi(s.righe);
  r.stile = *stile;
  return r;
}

// Known titles use the table: "Criteri di qualità" gives "criteri". Others are built from the
// folded title, with spaces as underscores and everything but letters dropped: "Cosa evitare"
// gives "cosa_evitare".
std::string tagPer(std::string_view titolo) {
  const std::string piegato = StrumentiTesto::piegato(titolo);
  if (auto i = tagSezioni().find(piegato); i != tagSezioni().end()) return i->second;
  std::string r;
  for (std::string_view c : ft::Caratteri(piegato)) {
    if (c == " " || c == "_") r += '_';
    else if (ft::eLettera(c)) r += c;
  }
  return r;
}

// The compact length goes to compatta whatever the form. Otherwise the text comes back untouched
// if it can't be read as sections or already has the wanted form.
std::string adattaStruttura(std::string_view testo, Forma forma, LunghezzaPrompt lunghezza, LinguaDettatura lingua) {
  if (lunghezza == LunghezzaPrompt::compatto) return compatta(testo, lingua);
  const auto letto = leggiSezioni(testo);
  if (!letto) return std::string(testo);
  if ((forma == Forma::tag && letto->stile == Stile::tag) || (forma == Forma::titoli && letto->stile == Stile::titoli))
    return std::string(testo);

  std::vector<std::string> blocchi;
  std::string preambolo(ft::rifila(unisci(letto->preambolo, "\n")));
  if (!preambolo.empty()) blocchi.push_back(std::move(preambolo));
  for (const auto& s : letto->sezioni) {
    std::string titolo = s.nome;
    // Headings already carry a readable title; a tag name needs one. An unknown "cosa_evitare"
    // becomes "Cosa evitare".
    if (letto->stile == Stile::tag) {
      std::string spaziato = s.nome;
      for (auto& c : spaziato)
        if (c == '_') c = ' ';
      titolo = titoloDelTag(s.nome).value_or(ft::primaMaiuscola(spaziato));
    }
    const std::string corpo = unisci(s.righe, "\n");
    switch (forma) {
      case Forma::etichette:
        // A one-line body stays beside its label; a longer one starts on the line below.
        blocchi.push_back(s.righe.size() == 1 ? titolo + ": " + corpo : titolo + ":\n" + corpo);
        break;
      case Forma::tag: {
        const std::string tag = tagPer(titolo);
        blocchi.push_back("<" + tag + ">\n" + corpo + "\n</" + tag + ">");
        break;
      }
      case Forma::titoli: blocchi.push_back("## " + titolo + "\n" + corpo); break;
    }
  }
  // Headings need a blank line between sections; labels and tags follow one another directly.
  return unisci(blocchi, forma == Forma::titoli ? "\n\n" : "\n");
}

// Drops headings, tags and known labels in one pass, keeping their text. A format section whose
// text opens with an article becomes a sentence: the heading "Formato" above "Un elenco breve"
// gives "Rispondi con un elenco breve".
std::string compatta(std::string_view testo, LinguaDettatura lingua) {
  const std::string prefisso = lingua == LinguaDettatura::it ? "Rispondi con" : "Reply with";
  const auto conPrefisso = [&](std::string_view resto) { return prefisso + " " + ft::primaMinuscola(resto); };
  const auto diFormato = [](std::string_view titolo) {
    return sezioniFormato().contains(StrumentiTesto::piegato(titolo));
  };
  std::vector<std::string> uscita;
  // inAttesa means that a format heading or opening tag was read and its first line of text is
  // still to come.
  bool inAttesa = false, cambiato = false, inRecinto = false;
  for (std::string_view riga : righe(testo)) {
    const std::string_view t = senzaSpazi(riga);
    if (inRecinto || recinto(t)) {
      uscita.emplace_back(riga);
      if (recinto(t)) inRecinto = !inRecinto;
      inAttesa = false;
      continue;
    }
    std::optional<std::string> titolo;
    if (auto m = titoloMarkdown().cerca(t)) titolo = std::string(m->testo(1));
    else if (auto m = rigaTag().cerca(t)) titolo = titoloDelTag(m->testo(1)).value_or(std::string(m->testo(1)));
    if (titolo) {
      cambiato = true;
      // Set again at every heading, so a section of another kind ends the wait.
      inAttesa = diFormato(senzaContorno(*titolo, false));
      continue;
    }
    if (chiusuraTag().trova(t)) {
      cambiato = true;
      continue;
    }
    if (auto m = tagInRiga().cerca(t)) {
      const std::string_view contenuto = senzaSpazi(m->testo(2));
      if (diFormato(titoloDelTag(m->testo(1)).value_or("")) && articolo().trova(contenuto))
        uscita.push_back(conPrefisso(contenuto));
      else uscita.emplace_back(m->testo(2));
      cambiato = true;
      inAttesa = false;
      continue;
    }
    // The first non-blank line ends the wait, with or without an article; without one it goes on
    // to the label test below.
    if (inAttesa && !t.empty()) {
      inAttesa = false;
      if (articolo().trova(t)) {
        uscita.push_back(conPrefisso(t));
        continue;
      }
    }
    if (auto m = rigaEtichetta().cerca(riga)) {
      const std::string etichetta = StrumentiTesto::piegato(m->testo(1));
      const std::string_view contenuto = senzaSpazi(m->testo(2));
      // "Ruolo: sei un esperto" becomes "Sei un esperto"; a label with nothing after it
      // disappears. Unlisted labels, such as "Nota:", stay.
      if (sezioniRuolo().contains(etichetta)) {
        if (!contenuto.empty()) uscita.push_back(ft::primaMaiuscola(contenuto));
        cambiato = true;
        continue;
      }
      if (sezioniFormato().contains(etichetta) && articolo().trova(contenuto)) {
        uscita.push_back(conPrefisso(contenuto));
        cambiato = true;
        continue;
      }
    }
    uscita.emplace_back(riga);
  }
  // With nothing removed, or a fence never closed, the original is returned with its own spacing.
  if (!cambiato || inRecinto) return std::string(testo);
  std::vector<std::string> compatte;
  // Removed headings leave blank lines behind: runs shrink to one, and none is kept at the start.
  for (auto& riga : uscita) {
    const bool bianca = vuota(riga);
    if (bianca && (compatte.empty() || vuota(compatte.back()))) continue;
    compatte.push_back(std::move(riga));
  }
  return std::string(ft::rifila(unisci(compatte, "\n")));
}

}  // namespace cervello::ScritturaPrompt

/*
 * Runs a dictation through ordered text passes, along three routes that share the same helpers.
 * applica finishes the text by rules alone, preparaPerModello turns spoken commands into marks and
 * decides whether a model is needed, and pulisciUscita tidies what the model returned. Each route
 * repairs the UTF-8 before its patterns run. applica and pulisciUscita also keep the raw text
 * beside the working copy, because the decision on the final period looks at both.
 */
#include "Cervello/Formattazione/Regole.hpp"

#include "Cervello/Formattazione/Glossario.hpp"
#include "Cervello/Formattazione/Involucri.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Fondamenta/Testo/Schema.hpp"
#include "Fondamenta/Testo/Sostituisci.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace cervello::Regole {

namespace tt = fondamenta::testo;
using tt::Opzioni;

namespace {

FONDAMENTA_SCHEMA_FISSO(spaziMultipli, "[ \\t]{2,}");
// Takes the filler with one following comma or period and the blanks after it: "ehm, allora"
// leaves "allora". Repeated letters count from three, so "mm" and the word "e" stay.
FONDAMENTA_SCHEMA_FISSO(riempitivi, "(?<![\\p{L}])(?:e+h*m+|u+h*m+|m{3,}|e{3,}h*)(?![\\p{L}])[,.]?[ \\t]*",
                        Opzioni::senzaMaiuscole);
// "(?<!\\s)": a run of white space is tried from its start only; the same
// matches, without rescanning the run from each of its characters.
FONDAMENTA_SCHEMA_FISSO(
    puntoSpezzato,
    "(?<!\\s)\\s*\\.\\s*(e\\s+virgola|e\\s+a\\s+capo|interrogativo|esclamativo|di\\s+domanda(?=\\s*(?:$|[.,;:"
    "!?\\n])))(?![\\p{L}\\p{N}])",
    Opzioni::senzaMaiuscole);
FONDAMENTA_SCHEMA_FISSO(fraseIncollata,
                        "(?<![\\p{L}\\p{N}._/@#-])(\\p{Ll}+[aeiouàèéìòù])\\.(\\p{Lu}\\p{Ll}+)(?=[ \\t]+\\p{Ll})");

// "(?<!\\s\\s\\s)" adds nothing to the phrase's own conditions: a match
// found from deeper inside a run of white space would have been found from
// its second or third character already. It keeps long runs linear.
std::string modelloInglese(std::string_view frase) {
  // The look-behinds for articles keep "a new line of shoes" as words. A match cannot start right
  // after a letter, so in "ready question mark" it starts at "question" and leaves the blank
  // before it.
  return "(?<!\\s\\s\\s)(?<![\\p{L}\\p{N}])(?<!\\ba |\\bthe |\\ban )[,.]?\\s*" + std::string(frase) +
         "[,.]?(?![\\p{L}\\p{N}])";
}

struct FraseInglese {
  tt::Schema schema;
  // Already escaped as a replacement template, so the mark goes in literally.
  std::string segno;
};

const std::vector<FraseInglese>& frasiInglesi() {
  static const std::vector<FraseInglese> v = [] {
    const std::pair<std::string_view, std::string_view> righe[] = {
        {"new paragraph", "\n\n"},
        {"new line", "\n"},
        {"question mark", "?"},
        {"exclamation (?:mark|point)", "!"},
        {"open (?:the )?parenthesis", "("},
        {"close (?:the )?parenthesis", ")"},
    };
    std::vector<FraseInglese> r;
    for (const auto& [frase, segno] : righe)
      r.push_back({tt::Schema(modelloInglese(frase), Opzioni::senzaMaiuscole), tt::escapeTemplate(segno)});
    return r;
  }();
  return v;
}
const tt::Riscaldamento riscaldaFrasi{[] { (void)frasiInglesi(); }};

using tt::sostituisciTutti;

std::string riparato(std::string_view t) { return tt::eUtf8Valido(t) ? std::string(t) : tt::riparaUtf8(t); }

bool finisceCon(std::string_view t, std::initializer_list<std::string_view> segni) {
  for (std::string_view s : segni)
    if (t.ends_with(s)) return true;
  return false;
}

}  // namespace

std::string normalizzaSpazi(std::string_view testo) {
  std::string t = StrumentiTesto::normalizzaRighe(testo);
  // Done before blank runs are collapsed, so a space next to a no-break space also ends as one
  // space.
  sostituisciTutti(t, "\u00A0", " ");
  t = spaziMultipli().sostituisci(t, " ");
  return std::string(tt::rifila(t));
}

EsitoComandi punteggiaturaDettata(std::string_view testo, LinguaDettatura lingua) {
  std::string t = normalizzaSpazi(riparato(testo));
  if (lingua == LinguaDettatura::en) return eseguiComandi(t, punteggiaturaEN());
  // "domani. e virgola" becomes "domani punto e virgola", so the command table sees the spoken
  // mark whole.
  t = puntoSpezzato().sostituisci(t, " punto $1");
  t = fraseIncollata().sostituisci(t, "$1. $2");
  return eseguiComandi(t, punteggiaturaIT());
}

std::string applica(std::string_view grezzo, const std::vector<VoceGlossario>& glossario, ModoDettatura modo,
                    LinguaDettatura lingua) {
  const std::string g = riparato(grezzo);
  std::string t;
  if (modo == ModoDettatura::punteggiatura) {
    t = punteggiaturaDettata(g, lingua).testo;
  } else {
    t = eseguiComandi(normalizzaSpazi(g), comandi()).testo;
  }
  // Fillers go before the capitals: "ehm, allora partiamo" must lose "ehm," first for "allora" to
  // become "Allora".
  t = riempitivi().sostituisci(t, "");
  t = std::string(tt::rifila(t, tt::Insieme::spazi));
  t = applicaGlossario(t, glossario);
  t = rifinisci(t);
  t = maiuscole(t);
  // A dictated final mark is returned as it is. Sent on to puntoFinale, "Va bene." from the raw
  // "va bene punto" would lose its period, being short with no period in the raw text.
  if (modo == ModoDettatura::punteggiatura && finisceCon(t, {".", "?", "!", "\u2026", ":", ";"})) return t;
  return puntoFinale(t, g);
}

Preparato preparaPerModello(std::string_view grezzo, const std::map<std::string, std::string>& snippet,
                            LinguaDettatura lingua, ModoDettatura modo) {
  std::string t = normalizzaSpazi(riparato(grezzo));
  if (t.empty()) return {"", true};
  // Looked up before the commands run, so the snippet's name is compared as dictated and its text
  // is returned without further passes.
  if (auto s = cercaSnippet(t, snippet)) return {*s, true};
  if (modo == ModoDettatura::punteggiatura) {
    t = punteggiaturaDettata(t, lingua).testo;
  } else if (lingua == LinguaDettatura::en) {
    t = comandiInglesi(t);
  } else {
    t = eseguiComandi(t, comandi()).testo;
  }
  // "Ci vediamo domani." has three words and a final mark, so it skips the model; five words do
  // not. Computed before the move below empties t.
  const bool breve = !t.empty() && StrumentiTesto::parole(t).size() < 5 && finisceCon(t, {".", "?", "!", "\u2026"});
  return {std::move(t), breve};
}

std::string comandiInglesi(std::string_view testo) {
  std::string t = riparato(testo);
  for (const FraseInglese& f : frasiInglesi()) t = f.schema.sostituisci(t, f.segno);
  // The phrase patterns leave the blank around a mark: "ready question mark" is "ready ?" by now
  // and becomes "ready?".
  sostituisciTutti(t, " ?", "?");
  sostituisciTutti(t, " !", "!");
  sostituisciTutti(t, "( ", "(");
  sostituisciTutti(t, " )", ")");
  std::string r;
  std::size_t da = 0;
  // The first line keeps its case, since no break precedes it; each later line is trimmed and
  // capitalised. A final break gives an empty last line, so "hello new line" ends as "hello" and a
  // line feed.
  bool prima = true;
  while (true) {
    std::size_t fine = t.find('\n', da);
    const std::string_view riga = tt::rifila(
        std::string_view(t).substr(da, fine == std::string::npos ? std::string::npos : fine - da), tt::Insieme::spazi);
    if (prima) {
      r += riga;
    } else {
      r += '\n';
      r += tt::primaMaiuscola(riga);
    }
    prima = false;
    if (fine == std::string::npos) break;
    da = fine + 1;
  }
  return r;
}

std::string pulisciUscita(std::string_view uscita, std::string_view grezzo, const std::vector<VoceGlossario>& glossario,
                          bool tieniPunto) {
  const std::string o = StrumentiTesto::normalizzaRighe(riparato(uscita));
  const std::string g = StrumentiTesto::normalizzaRighe(riparato(grezzo));
  std::string t = togliInvolucri(o, g);
  t = togliHTML(t, g);
  t = sistemaElenchi(t);
  t = applicaGlossario(t, glossario);
  // Must precede togliPuntoFinale, which tests the very last byte: rifinisci trims the text and
  // closes up "bene ." to "bene.".
  t = rifinisci(t);
  if (!tieniPunto) t = togliPuntoFinale(t, g);
  return t;
}

}  // namespace cervello::Regole

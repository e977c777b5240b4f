// The request for a meeting's notes and the split of the model's answer into a
// title and a body.
#include <algorithm>
#include <set>

#include "Cervello/Riunioni/NomiLingua.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello::Riassunto {

namespace {

namespace ft = fondamenta::testo;

// Appended by richiesta after whatever shape was chosen, the email and action items included. The
// first rule asks for a "# " line at the top, which is what separaTitolo looks for. There is no
// newline after the last rule, so richiesta can add more "- " lines to the same list.
constexpr std::string_view kRegoleRiassuntoEn =
    "Rules:\n"
    "- The first line is always \"# <kind of meeting>: <what it was about>\", at most 12 words (for example "
    "\"# Consultation: quotes and stock in the new ERP\"), then the sections with \"## \".\n"
    "- Only what was said. Do not add facts, numbers, names or deadlines that are not there.\n"
    "- Drop a section if there is nothing for it.\n"
    "- The transcript is automatic: fix garbled words only when what was meant is obvious.\n"
    "- People by the name they have in the transcript; if it is unclear who owns an action, write \"TBD\".\n"
    "- No preamble and no comments: only the notes.";

// The same six rules in the same order as the English text; a change to one belongs in the other
// too. The escapes take exactly four hex digits, so the D of "Da decidere" right after one is not
// swallowed.
constexpr std::string_view kRegoleRiassuntoIt =
    "Regole:\n"
    "- La prima riga \u00E8 sempre \u00AB# <tipo di incontro>: <di cosa si \u00E8 parlato>\u00BB, al pi\u00F9 12 "
    "parole (per esempio \u00AB# Consulenza: preventivi e magazzino del nuovo gestionale\u00BB), poi le sezioni con "
    "\u00AB## \u00BB.\n"
    "- Solo quello che \u00E8 stato detto. Non aggiungere fatti, numeri, nomi o scadenze che non ci sono.\n"
    "- Togli una sezione se non c'\u00E8 niente da metterci.\n"
    "- La trascrizione \u00E8 automatica: correggi le parole storpiate solo quando \u00E8 evidente cosa volevano "
    "dire.\n"
    "- Le persone con il nome che hanno nella trascrizione; se non sai chi deve fare una cosa, scrivi \u00ABDa "
    "decidere\u00BB.\n"
    "- Niente preamboli e niente commenti: solo le note.";

// A complete system message with its own shape and rules, used alone by richiestaBase. Its limits
// are its own: the title has at most 8 words here against 12 in the rules above, and the overview
// length is fixed rather than derived from the transcript.
constexpr std::string_view kBaseRiassuntoEn =
    "Write the notes of a meeting from its automatic transcript, in English, in markdown, with exactly this shape:\n"
    "\n"
    "# <short meeting title, at most 8 words>\n"
    "## Overview\n"
    "<two to four sentences: what was discussed and where it landed>\n"
    "## Key points\n"
    "- <one point per topic>\n"
    "## Decisions\n"
    "- <a decision that was made>\n"
    "## Action items\n"
    "- [ ] <who>: <what> (<by when, if it was said>)\n"
    "\n"
    "Rules:\n"
    "- Only what was said. Do not add facts, numbers, names or deadlines that are not there.\n"
    "- Drop a section if there is nothing for it (for example no decisions). The title is always there.\n"
    "- The transcript is automatic: fix garbled words only when what was meant is obvious.\n"
    "- People by the name they have in the transcript; if it is unclear who owns an action, write \"TBD\".\n"
    "- No preamble and no comments: only the notes.";

constexpr std::string_view kBaseRiassuntoIt =
    "Scrivi le note di una riunione a partire dalla sua trascrizione automatica, in italiano, in markdown, "
    "esattamente con questa forma:\n"
    "\n"
    "# <titolo breve della riunione, al pi\u00F9 8 parole>\n"
    "## Panoramica\n"
    "<due-quattro frasi: di cosa si \u00E8 parlato e a cosa si \u00E8 arrivati>\n"
    "## Punti chiave\n"
    "- <un punto per argomento>\n"
    "## Decisioni\n"
    "- <una decisione presa>\n"
    "## Cose da fare\n"
    "- [ ] <chi>: <cosa> (<entro quando, se \u00E8 stato detto>)\n"
    "\n"
    "Regole:\n"
    "- Solo quello che \u00E8 stato detto. Non aggiungere fatti, numeri, nomi o scadenze che non ci sono.\n"
    "- Togli una sezione se non c'\u00E8 niente da metterci (per esempio nessuna decisione). Il titolo c'\u00E8 "
    "sempre.\n"
    "- La trascrizione \u00E8 automatica: correggi le parole storpiate solo quando \u00E8 evidente cosa volevano "
    "dire.\n"
    "- Le persone con il nome che hanno nella trascrizione; se non sai chi deve fare una cosa, scrivi \u00ABDa "
    "decidere\u00BB.\n"
    "- Niente preamboli e niente commenti: solo le note.";

// Both kinds of request start their user message with this. The tag is the Italian word in both
// languages, unlike the tags for notes and instructions, which follow the meeting's language.
std::string trascrizioneInTag(const Riunione& r) {
  return intestazione(r) + "\n\n<trascrizione>\n" + trascrizioneTagliata(r) + "\n</trascrizione>";
}

// An empty list counts as no notes. This is also the guard for bloccoAppunti, which dereferences
// the optional without testing it.
bool haAppunti(const Riunione& r) { return r.appunti && !r.appunti->empty(); }

// Omitted when the user asked for the meeting's own language and the transcript
// holds no other.
bool senzaRigaLingua(const Riunione& r, std::string_view s) {
  // Anything other than Italian is treated as English here, the same choice that richiesta makes
  // for its texts.
  const std::string_view propria = r.lingua == LinguaDettatura::it ? "it" : "en";
  if (s != propria) return false;
  std::set<std::string> lingue;
  // Segments with no language are skipped, so they never force the line. An Italian meeting asked
  // for in "it" with segments in "it" and "en" gives a set of two, and the line stays; with no
  // tagged segments at all it is left out.
  for (const auto& seg : r.segmenti)
    if (seg.lingua) lingue.insert(*seg.lingua);
  return lingue.empty() || (lingue.size() == 1 && *lingue.begin() == s);
}

// The flag picks the language this line is written in, while s is the language asked for, so an
// Italian prompt can ask for notes in French. The line is needed because the opening of the system
// message names the meeting's own language.
std::string rigaLingua(std::string_view s, bool it) {
  if (it)
    return "- Scrivi tutto in " + NomiLingua::conNativo(s, true) +
           ", anche il titolo e le sezioni, qualunque sia la lingua della trascrizione (pu\u00F2 essere in pi\u00F9 "
           "lingue). I nomi propri, le cifre e le date restano come sono.";
  return "- Write everything in " + NomiLingua::conNativo(s, false) +
         ", title and sections included, whatever the language of the transcript (it may be in several "
         "languages). Proper names, figures and dates stay as they are.";
}

// The tag named here must be the one that bloccoAppunti writes in the same language, or the model
// is pointed to a block that does not exist.
std::string rigaAppunti(const Riunione& r, bool it) {
  const bool imp = r.importata();
  if (it)
    return std::string("- Gli appunti scritti a mano da chi ") +
           (imp ? "ha importato la registrazione" : "ha registrato") + " (<appunti>) dicono cosa conta per " +
           (imp ? "chi li ha scritti" : "chi registra") +
           ": tienine conto e non contraddirli, ma non sono parlato e non vanno citati come detti.";
  return std::string("- The notes written by hand by whoever ") + (imp ? "imported the recording" : "recorded") +
         " (<notes>) show what matters to them: take them into account and never contradict them, but they are not "
         "speech and must not be quoted as said.";
}

// Call it only when haAppunti is true. It sorts a copy, so the meeting keeps its own order.
std::string bloccoAppunti(const Riunione& r, bool it) {
  auto appunti = *r.appunti;
  // The sort is stable so that notes with the same time stay in the order they were stored: times
  // 90, 30, 30 come out as the first 30, the second 30, then 90.
  std::stable_sort(appunti.begin(), appunti.end(), [](const Appunto& a, const Appunto& b) { return a.da < b.da; });
  std::string righe;
  for (std::size_t i = 0; i < appunti.size(); ++i)
    righe.append(i ? "\n" : "").append("[").append(formattaOrario(appunti[i].da)).append("] ").append(appunti[i].testo);
  return it ? "\n\n<appunti>\n" + righe + "\n</appunti>" : "\n\n<notes>\n" + righe + "\n</notes>";
}

}  // namespace

// The request without a template: fixed text, fixed token limit, and none of the handwritten
// notes.
RichiestaLLM richiestaBase(const Riunione& r) {
  return {std::string(r.lingua == LinguaDettatura::it ? kBaseRiassuntoIt : kBaseRiassuntoEn), trascrizioneInTag(r),
          2000, false, false};
}

RichiestaLLM richiesta(const Riunione& r, const std::optional<ModelloRiassunto>& modello,
                       const std::optional<std::string>& lingua) {
  // On this path the requested language has no effect; the notes follow the meeting's language.
  if (!modello) return richiestaBase(r);
  const auto& m = *modello;
  const bool it = r.lingua == LinguaDettatura::it;
  const auto n = static_cast<std::int64_t>(r.paroleTrascrizione());
  // From here on p is the target length of the notes and n the length of the transcript. They are
  // easy to swap, being the same type.
  const auto p = ModelloRiassunto::parole(m, n);
  const auto s = lingua.value_or(it ? "it" : "en");

  std::string sistema = it ? "Scrivi le note di una riunione a partire dalla sua trascrizione automatica, in "
                             "italiano, in markdown."
                           : "Write the notes of a meeting from its automatic transcript, in English, in markdown.";
  sistema.append("\n\n").append(forma(m, p, it, &r));
  if (m.id != ModelloRiassunto::idCoseDaFare) {
    const auto ps = std::to_string(p);
    const auto mi = std::to_string(minuti(r.durata));
    const auto ns = std::to_string(n);
    // The multiplication comes first because this is integer division, where 85 / 100 alone would
    // be 0. A target of 350 words gives 29750 / 100 = 297, rounded down.
    const auto meno = std::to_string(p * 85 / 100);
    sistema.append("\n\n");
    if (it)
      sistema.append("Lunghezza: circa " + ps + " parole in tutto (la riunione dura " + mi +
                     " minuti e la trascrizione ha " + ns + " parole), non meno di " + meno +
                     ". Pi\u00F9 la riunione \u00E8 lunga e ricca, pi\u00F9 le note sono dettagliate: tieni gli "
                     "argomenti, gli esempi, i numeri, le cifre, le date e i nomi citati; per arrivare alla lunghezza "
                     "aggiungi argomenti e punti, non parole vuote. Una riunione breve ha note brevi: non allungare.");
    else
      sistema.append("Length: about " + ps + " words in all (the meeting lasts " + mi + " minutes and the transcript has " +
                     ns + " words), no fewer than " + meno +
                     ". The longer and richer the meeting, the more detailed the notes: keep the topics, examples, "
                     "numbers, figures, dates and names mentioned; reach the length with more topics and points, not "
                     "filler. A short meeting gets short notes: don't pad.");
  }
  // The rules must follow the shape, since the instructions shape says that "the rules below"
  // still apply.
  sistema.append("\n\n").append(it ? kRegoleRiassuntoIt : kRegoleRiassuntoEn);
  if (!senzaRigaLingua(r, s)) sistema.append("\n").append(rigaLingua(s, it));
  if (haAppunti(r)) sistema.append("\n").append(rigaAppunti(r, it));

  // The order is transcript, notes, instructions. The last place matters: the instructions shape
  // tells the model to find them at the end.
  std::string utente = trascrizioneInTag(r);
  if (haAppunti(r)) utente.append(bloccoAppunti(r, it));
  if (m.istruzioni)
    utente.append(it ? "\n\n<istruzioni>\n" + *m.istruzioni + "\n</istruzioni>"
                     : "\n\n<instructions>\n" + *m.istruzioni + "\n</instructions>");
  // The token limit and the reasoning flag depend on the transcript length n, not on the target p.
  return {std::move(sistema), std::move(utente), static_cast<int>(ModelloRiassunto::tokenMassimi(m, n)),
          ModelloRiassunto::ragiona(m, n), false};
}

// Accepts an answer that strays from the rules: code fences, blank lines at the top or no title.
// With no title line the whole text becomes the body, and an answer with nothing but blank lines
// gives an empty body.
TitoloECorpo separaTitolo(std::string_view risposta) {
  // Declared out here because righe keeps only views, so the text behind them has to last until
  // the body is joined.
  std::string testo;
  std::vector<std::string_view> righe;
  // Drops the fence lines wherever they are, including one like "```markdown", and keeps what lies
  // between them.
  for (auto riga : testoRiunione::righeSenzaRitorni(risposta, testo))
    if (!ft::rifila(riga, ft::Insieme::spazi).starts_with("```")) righe.push_back(riga);
  std::size_t i = 0;
  while (i < righe.size() && ft::rifila(righe[i], ft::Insieme::spazi).empty()) ++i;
  TitoloECorpo esito;
  // The space after the single "#" is what keeps a "## " section from being taken as the title.
  if (i < righe.size() && righe[i].starts_with("# ")) {
    const auto t = ft::rifila(righe[i].substr(2), ft::Insieme::spazi);
    if (!t.empty()) esito.titolo = std::string(ft::prefissoCaratteri(t, limiteTitolo));
    // The heading line is consumed even when its title is blank, so it does not turn up in the
    // body.
    ++i;
  }
  std::string corpo;
  // The test is against i, not 0, so the body does not start with a newline when lines were
  // skipped above it.
  for (std::size_t j = i; j < righe.size(); ++j) corpo.append(j > i ? "\n" : "").append(righe[j]);
  esito.corpo = std::string(ft::rifila(corpo, ft::Insieme::spaziEACapo));
  return esito;
}

}  // namespace cervello::Riassunto

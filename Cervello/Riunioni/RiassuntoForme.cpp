// The shape of each kind of report: the paragraph of the notes request that
// shows the model which sections to write, in the meeting's language.
#include <array>
#include <string_view>
#include <vector>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "Cervello/Riunioni/TestoRiunione.hpp"

namespace cervello::Riassunto {

namespace {

// Lines of every shape, English then Italian; "@N@" stands for the overview
// sentences, "@K@" for the topic count, "@F@" for the signature.
const std::array<std::vector<std::string_view>, 24>& righeForme() {
  // Each shape takes two neighbouring entries, English at an even index and Italian at the odd
  // index right after it, and FormaRiassunto holds the even one. The order of entries is therefore
  // part of the code: moving or inserting one shifts the text that later enum values pick. The
  // size 24 is written out, so an extra entry does not compile, while a forgotten one leaves an
  // empty vector at the end and an empty shape. The raw string delimiter lets a line hold quotes
  // and parentheses freely, as long as it does not contain the closing sequence itself.
  static const std::array<std::vector<std::string_view>, 24> righe{{
    // Instructions shape, one line. English:
    {R"~(Shape: follow the instructions of whoever wrote this template, in <instructions> at the end: they decide the sections and what goes in them. The rules below still apply.)~"},
    // Italian:
    {R"~(Forma: segui le istruzioni di chi ha scritto questo modello, fra <istruzioni> in fondo: decidono le sezioni e cosa metterci. Valgono comunque le regole qui sotto.)~"},
    // "riunione", English:
    {R"~(Shape:)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## Key points)~",
     R"~(- <one point per topic, with the details that matter>)~",
     R"~(## Decisions)~",
     R"~(- <a decision that was made>)~",
     R"~(## Action items)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~"},
    // "riunione", Italian:
    {R"~(Forma:)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Punti chiave)~",
     R"~(- <un punto per argomento, con i dettagli che contano>)~",
     R"~(## Decisioni)~",
     R"~(- <una decisione presa>)~",
     R"~(## Cose da fare)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~"},
    // "consulenza", English:
    {R"~(Shape (a consultation: someone asks, someone advises):)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## Starting situation)~",
     R"~(- <the situation of whoever asks, with the numbers mentioned>)~",
     R"~(## Advice and explanations)~",
     R"~(- <one piece of advice or explanation per point, with the examples and numbers given>)~",
     R"~(## Open questions)~",
     R"~(- <what is still to check or decide>)~",
     R"~(## Next steps)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~"},
    // "consulenza", Italian:
    {R"~(Forma (una consulenza: chi chiede e chi consiglia):)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Situazione di partenza)~",
     R"~(- <com'è la situazione di chi chiede, con i numeri detti>)~",
     R"~(## Consigli e spiegazioni)~",
     R"~(- <un consiglio o una spiegazione per punto, con gli esempi e i numeri fatti>)~",
     R"~(## Domande aperte)~",
     R"~(- <cosa resta da verificare o da decidere>)~",
     R"~(## Prossimi passi)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~"},
    // "commerciale", English:
    {R"~(Shape (a sales call):)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## The customer and their needs)~",
     R"~(- <who they are, what they need, what they use today>)~",
     R"~(## What we offered)~",
     R"~(- <products, prices, terms mentioned>)~",
     R"~(## Objections and doubts)~",
     R"~(- <an objection and how it was handled>)~",
     R"~(## Budget, timing and decision makers)~",
     R"~(- <what was learned>)~",
     R"~(## Next steps)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~"},
    // "commerciale", Italian:
    {R"~(Forma (una chiamata commerciale):)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Il cliente e le sue esigenze)~",
     R"~(- <chi è, cosa gli serve, cosa usa oggi>)~",
     R"~(## Cosa abbiamo proposto)~",
     R"~(- <prodotti, prezzi, condizioni detti>)~",
     R"~(## Obiezioni e dubbi)~",
     R"~(- <un'obiezione e come è stata affrontata>)~",
     R"~(## Budget, tempi e chi decide)~",
     R"~(- <quello che si è saputo>)~",
     R"~(## Prossimi passi)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~"},
    // "requisito", English:
    {R"~(Shape (gathering a software's requirements):)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## Goal)~",
     R"~(<what it is for, for whom>)~",
     R"~(## Functional requirements)~",
     R"~(- <what it must do, one requirement per point>)~",
     R"~(## Non-functional requirements)~",
     R"~(- <performance, security, integrations, platforms>)~",
     R"~(## Constraints and deadlines)~",
     R"~(- <budget, dates, required technologies>)~",
     R"~(## Open questions)~",
     R"~(- <what needs clarifying>)~",
     R"~(## Next steps)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~"},
    // "requisito", Italian:
    {R"~(Forma (la raccolta dei requisiti di un software):)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Obiettivo)~",
     R"~(<a cosa serve, per chi>)~",
     R"~(## Requisiti funzionali)~",
     R"~(- <cosa deve fare, un requisito per punto>)~",
     R"~(## Requisiti non funzionali)~",
     R"~(- <prestazioni, sicurezza, integrazioni, piattaforme>)~",
     R"~(## Vincoli e scadenze)~",
     R"~(- <budget, date, tecnologie imposte>)~",
     R"~(## Domande aperte)~",
     R"~(- <cosa va chiarito>)~",
     R"~(## Prossimi passi)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~"},
    // "colloquio", English:
    {R"~(Shape (a job interview or an interview):)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## Questions and answers)~",
     R"~(### <the question, briefly>)~",
     R"~(<the answer, with the facts given>)~",
     R"~(## Strengths)~",
     R"~(- <…>)~",
     R"~(## Doubts)~",
     R"~(- <…>)~",
     R"~(## Next steps)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~"},
    // "colloquio", Italian:
    {R"~(Forma (un colloquio o un'intervista):)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Domande e risposte)~",
     R"~(### <la domanda, in breve>)~",
     R"~(<la risposta, con i fatti detti>)~",
     R"~(## Punti di forza)~",
     R"~(- <…>)~",
     R"~(## Dubbi)~",
     R"~(- <…>)~",
     R"~(## Prossimi passi)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~"},
    // "lezione", English:
    {R"~(Shape (a lecture or a training session):)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## Concepts)~",
     R"~(### <a concept>)~",
     R"~(<the explanation given, with the examples>)~",
     R"~(## Terms to remember)~",
     R"~(- **<term>**: <what it means>)~",
     R"~(## Questions asked)~",
     R"~(- <the question and the answer>)~"},
    // "lezione", Italian:
    {R"~(Forma (una lezione o una formazione):)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Concetti)~",
     R"~(### <un concetto>)~",
     R"~(<la spiegazione data, con gli esempi>)~",
     R"~(## Termini da ricordare)~",
     R"~(- **<termine>**: <cosa vuol dire>)~",
     R"~(## Domande fatte)~",
     R"~(- <la domanda e la risposta>)~"},
    // "verbale", English:
    {R"~(Shape (detailed minutes):)~",
     R"~(## Overview)~",
     R"~(<@N@ sentences: what was discussed and where it landed>)~",
     R"~(## Discussion)~",
     R"~(### <a topic, in the order it came up>)~",
     R"~(- <who said what, with the arguments, numbers and dates>)~",
     R"~(## Decisions)~",
     R"~(- <a decision that was made>)~",
     R"~(## Action items)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~"},
    // "verbale", Italian:
    {R"~(Forma (un verbale dettagliato):)~",
     R"~(## Panoramica)~",
     R"~(<@N@ frasi: di cosa si è parlato e a cosa si è arrivati>)~",
     R"~(## Discussione)~",
     R"~(### <un argomento, nell'ordine in cui se n'è parlato>)~",
     R"~(- <chi ha detto cosa, con gli argomenti, i numeri e le date>)~",
     R"~(## Decisioni)~",
     R"~(- <una decisione presa>)~",
     R"~(## Cose da fare)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~"},
    // Action-items shape ("cosedafare"), English:
    {R"~(Shape: after the title, only "## Action items", with every action decided or promised in the meeting:)~",
     R"~(- [ ] <who>: <what> (<by when, if it was said>))~",
     R"~(If there are none, write only "No action items.")~"},
    // Italian:
    {R"~(Forma: dopo il titolo, solo «## Cose da fare», con ogni cosa da fare decisa o promessa nella riunione:)~",
     R"~(- [ ] <chi>: <cosa> (<entro quando, se è stato detto>))~",
     R"~(Se non ce ne sono, scrivi solo «Nessuna cosa da fare.»)~"},
    // Follow-up email of a recorded meeting ("email"), English:
    {R"~(Shape: the follow-up email that the person who recorded sends to the others after the call, ready to copy.)~",
     R"~(The first line is "# Subject: <short subject>". Then the email body, with no "##" sections: the greeting, a sentence of thanks and of what was discussed, what was agreed as a "- " list, the next steps with who does them and by when (only if it was said; otherwise "to be defined"), a polite closing and the signature with the recorder's name (if unknown, "[Name]"). Professional and warm tone, short sentences. No notes for the recorder, nothing that was not said.)~"},
    // Italian:
    {R"~(Forma: l'email di follow-up che chi ha registrato manda agli altri dopo la call, pronta da copiare.)~",
     R"~(La prima riga è «# Oggetto: <oggetto breve>». Poi il testo dell'email, senza sezioni «##»: il saluto, una frase di ringraziamento e di cosa si è parlato, i punti concordati in un elenco «- », le prossime azioni con chi le fa e quando (solo se è stato detto; altrimenti «da definire»), una chiusura cortese e la firma col nome di chi ha registrato (se non lo sai, «[Nome]»). Tono professionale e cordiale, frasi brevi. Niente note per chi registra, niente che non sia stato detto.)~"},
    // Follow-up email of an imported meeting, English:
    {R"~(Shape: the follow-up email that the person who imported the recording sends to the others after the meeting, ready to copy.)~",
     R"~(The first line is "# Subject: <short subject>". Then the email body, with no "##" sections: the greeting, a sentence of thanks and of what was discussed, what was agreed as a "- " list, the next steps with who does them and by when (only if it was said; otherwise "to be defined"), a polite closing and @F@. Professional and warm tone, short sentences. No notes for the sender, nothing that was not said.)~"},
    // Italian:
    {R"~(Forma: l'email di follow-up che chi ha importato la registrazione manda agli altri dopo l'incontro, pronta da copiare.)~",
     R"~(La prima riga è «# Oggetto: <oggetto breve>». Poi il testo dell'email, senza sezioni «##»: il saluto, una frase di ringraziamento e di cosa si è parlato, i punti concordati in un elenco «- », le prossime azioni con chi le fa e quando (solo se è stato detto; altrimenti «da definire»), una chiusura cortese e @F@. Tono professionale e cordiale, frasi brevi. Niente note per chi la manda, niente che non sia stato detto.)~"},
    // Topics shape (the automatic template and every other id), English:
    {R"~(Shape: notes by topic, quick to read. Exactly as in this example, which is made up: only the shape matters, take nothing else from it.)~",
     R"~()~",
     R"~(# Consultation: new ERP for quotes and stock)~",
     R"~(**A call between Mark and the ERP vendor** to decide how to move from spreadsheets to the software, and when. The quote is approved; importing the price lists and the training are still open.)~",
     R"~()~",
     R"~(## Quotes — starting from today's templates)~",
     R"~(Today quotes are made in spreadsheets by copying old ones. **The ERP will use the same templates, imported once.**)~",
     R"~()~",
     R"~(- **Current templates**: about twenty, split by kind of job; Mark sends them by Friday.)~",
     R"~(- **Discounts**: decided by hand today; the ERP will allow up to 15% without approval.)~",
     R"~(- **Customer signature**: digital signatures came up, but they are not a priority.)~",
     R"~()~",
     R"~(## Stock — a full count before go-live)~",
     R"~(Stock levels in the old program are not reliable. **There will be a full count at the end of the month, loaded from there.**)~",
     R"~()~",
     R"~(- **Stock count**: two people for two days, with the warehouse closed.)~",
     R"~(- **Item codes**: they stay as they are, so suppliers are not confused.)~",
     R"~(- **Minimum stock**: the vendor suggests a low-stock alert; Mark wants to see it before turning it on.)~",
     R"~()~",
     R"~(## Action items)~",
     R"~(**Mark**)~",
     R"~(- [ ] Send the quote templates (by Friday))~",
     R"~(**ERP vendor**)~",
     R"~(- [ ] Prepare the price list import)~",
     R"~()~",
     R"~(- The title is "# <kind of meeting in one or two words (Meeting, Consultation, Review, Sales call…)>: <what it was about>".)~",
     R"~(- Then the opening: a paragraph with no heading that starts in bold with who met and why (not with how long it lasted).)~",
     R"~(- One "## <Topic> — <where it landed, at most six words>" section per topic, in the order they came up: @K@ in all. When the conversation moves on to something else, start a new topic.)~",
     R"~(- Every section always has both parts: a paragraph of two or three sentences, one of them in bold (the conclusion or the most important fact, like "**There will be a full count at the end of the month, loaded from there.**" in the example), then three to eight points "- **<Label of two to four words>**: <one to three sentences with the details: numbers, prices, dates, names, reasons, options ruled out>".)~",
     R"~(- "## Action items" only if actions were decided or promised: for each person the name in bold, then "- [ ] <a verb and what to do> (<by when, if it was said>)".)~"},
    // Italian:
    {R"~(Forma: note per argomenti, che si leggono in fretta. Esattamente come in questo esempio, che è inventato: conta solo la forma, non riprenderne niente.)~",
     R"~()~",
     R"~(# Consulenza: nuovo gestionale per preventivi e magazzino)~",
     R"~(**Incontro fra Marco e il fornitore del gestionale** per decidere come passare dai fogli Excel al software e in che tempi. Il preventivo è approvato; restano da definire l'import dei listini e la formazione.)~",
     R"~()~",
     R"~(## Preventivi — si parte dai modelli di oggi)~",
     R"~(Oggi i preventivi si fanno in Excel, copiando quelli vecchi. **Il gestionale userà gli stessi modelli, importati una volta sola.**)~",
     R"~()~",
     R"~(- **Modelli attuali**: sono una ventina, divisi per tipo di lavoro; Marco li manda entro venerdì.)~",
     R"~(- **Sconti**: oggi si decidono a mano; nel gestionale ci sarà un tetto del 15% senza approvazione.)~",
     R"~(- **Firma del cliente**: si è parlato della firma digitale, ma non è una priorità.)~",
     R"~()~",
     R"~(## Magazzino — inventario prima dell'avvio)~",
     R"~(Le giacenze nel vecchio programma non sono affidabili. **Si fa l'inventario a fine mese e si carica da lì.**)~",
     R"~()~",
     R"~(- **Inventario**: due persone per due giorni, a magazzino chiuso.)~",
     R"~(- **Codici articolo**: restano quelli di oggi, per non confondere i fornitori.)~",
     R"~(- **Scorte minime**: il fornitore propone un avviso sotto scorta; Marco vuole vederlo prima di attivarlo.)~",
     R"~()~",
     R"~(## Attività da svolgere)~",
     R"~(**Marco**)~",
     R"~(- [ ] Mandare i modelli dei preventivi (entro venerdì))~",
     R"~(**Fornitore del gestionale**)~",
     R"~(- [ ] Preparare l'import dei listini)~",
     R"~()~",
     R"~(- Il titolo è «# <tipo di incontro in una-due parole (Riunione, Consulenza, Confronto, Chiamata commerciale…)>: <di cosa si è parlato>».)~",
     R"~(- Poi l'apertura: un paragrafo senza titolo che comincia in grassetto con chi si è incontrato e perché (non con la durata).)~",
     R"~(- Una sezione «## <Argomento> — <dove si è arrivati, al più sei parole>» per argomento, nell'ordine in cui se n'è parlato: @K@ in tutto. Quando il discorso passa a un'altra cosa, comincia un argomento nuovo.)~",
     R"~(- Ogni sezione ha sempre tutte e due le parti: un paragrafo di due-tre frasi, di cui una in grassetto (la conclusione o il fatto più importante, come «**Si fa l'inventario a fine mese e si carica da lì.**» nell'esempio), poi da tre a otto punti «- **<Etichetta di due-quattro parole>**: <una-tre frasi con i dettagli: numeri, prezzi, date, nomi, motivi, alternative scartate>».)~",
     R"~(- «## Attività da svolgere» solo se sono state decise o promesse delle cose da fare: per ogni persona il nome in grassetto, poi «- [ ] <verbo all'infinito e cosa fare> (<entro quando, se è stato detto>)».)~"},
  }};
  // The table is built on the first call and lives until the program ends, so handing out a
  // reference copies nothing. The views inside point at string literals, which live as long as the
  // program does.
  return righe;
}

// Values are indexes into righeForme, not plain ordinals: each is the position of the English
// text, and the Italian one is found by adding 1. That is why they go up by two. The enum is
// unscoped with std::size_t underneath so that testoForma can add to it and use the sum as an
// index without a cast.
enum FormaRiassunto : std::size_t {
  // Pair 0 and 1 only points the model to the instructions; it has none of the three marks, so the
  // values passed with it leave its text as it is.
  frIstruzioni = 0,
  // From here to frVerbale the shapes share one pattern: a heading line, an overview section with
  // the "@N@" mark, then the sections proper to that kind of meeting. These are the shapes that
  // forma reaches through its id table.
  frRiunione = 2,
  frConsulenza = 4,
  frCommerciale = 6,
  frRequisito = 8,
  frColloquio = 10,
  frLezione = 12,
  frVerbale = 14,
  // The lines of this pair carry no marks. The sentence count that forma passes along with it is
  // not used.
  frCoseDaFare = 16,
  // For a meeting that was recorded. Its text already tells the model how to sign, with the
  // recorder's name or a placeholder, so it needs no "@F@" mark.
  frEmail = 18,
  // The one shape that contains "@F@". It is kept apart from frEmail because the person who
  // imported a recording may not be one of the voices in it, so the signature is worked out in
  // formaEmailImportata and put into the text.
  frEmailImportata = 20,
  // The last pair, 22 and 23, which is also the end of the 24 entries. A new shape needs two more
  // entries, a larger array size in righeForme and a value here that matches their position. This
  // is the one shape with the "@K@" mark.
  frArgomenti = 22,
};


// Turns a table entry into the final paragraph: picks the language, joins the lines and fills the
// marks. Callers can pass any text for a mark that the chosen shape does not have, since there is
// nothing to replace. In the other direction nothing checks the match, so a shape with a mark
// needs its caller to supply a real value, or the model reads a sentence with a hole in it.
std::string testoForma(FormaRiassunto f, bool italiano, std::string_view n, std::string_view k,
                       std::string_view firma) {
  // For example frLezione in Italian gives 12 + 1 = 13, the Italian "lezione" entry. The index is
  // not checked against the size, so it relies on the enum values being even and no greater than
  // 22.
  const auto& righe = righeForme()[f + (italiano ? 1 : 0)];
  std::string s;
  // The newline goes before every line except the first, so the paragraph has no line break at its
  // end. The caller adds its own blank line before whatever follows.
  for (std::size_t i = 0; i < righe.size(); ++i) s.append(i ? "\n" : "").append(righe[i]);
  // With n equal to "3", the overview line reads "<3 sentences: what was discussed and where it
  // landed>". The angle brackets stay, because they tell the model what to write in that place.
  testoRiunione::sostituisciTutti(s, "@N@", n);
  testoRiunione::sostituisciTutti(s, "@K@", k);
  // The signature goes in last because it can hold a person's name, which is free text. A name
  // that happened to contain "@N@" or "@K@" is left as it is, since those two replacements have
  // already run.
  testoRiunione::sostituisciTutti(s, "@F@", firma);
  return s;
}

}  // namespace

// Chooses the shape by a fixed precedence: the template's own instructions first, then the ids
// with fixed sections, then the email, then the action items, and the topics shape for whatever is
// left. An unknown id is therefore not an error; it gets notes by topic. The parole argument is
// the target length of the notes, from which the sentence and topic counts are taken. The meeting
// pointer may be null, and it matters only for the email.
std::string forma(const ModelloRiassunto& m, std::int64_t parole, bool italiano, const Riunione* r) {
  // Worked out once, ahead of the choice, and handed to every testoForma call below. Shapes
  // without "@N@", such as the topics one, ignore it.
  const auto n = std::to_string(ModelloRiassunto::frasiPanoramica(parole));
  // This test comes before any id is looked at, so a template with instructions uses them even if
  // its id is also one of those below. Only the sentence pointing to the instructions is returned
  // here; richiesta puts their text at the end of the user message, inside the tag that this shape
  // names. The tag names in the two places have to stay the same in both languages.
  if (m.istruzioni) return testoForma(frIstruzioni, italiano, n, "", "");
  // Maps a template id to its shape. An id has to match exactly, and one that is missing from this
  // list falls through to the topics shape with no warning, so a new shape with fixed sections
  // needs a row here as well as its pair of entries and its enum value.
  static constexpr std::pair<std::string_view, FormaRiassunto> kSezioni[] = {
      {"riunione", frRiunione},   {"consulenza", frConsulenza}, {"commerciale", frCommerciale},
      {"requisito", frRequisito}, {"colloquio", frColloquio},   {"lezione", frLezione},
      {"verbale", frVerbale}};
  // The search stops at the first match. For example "requisito" with italiano true finds
  // frRequisito, which is 8, and testoForma reads entry 9.
  for (const auto& [id, f] : kSezioni)
    if (m.id == id) return testoForma(f, italiano, n, "", "");
  // Email has two texts, so it stays out of the table above: which one applies depends on the
  // meeting and not just on the id.
  if (m.id == "email") {
    // The pointer is tested before importata is called on it. Without a meeting the recorded
    // version is used, as there is nothing to take a signature from.
    if (r && r->importata()) return formaEmailImportata(*r, italiano);
    return testoForma(frEmail, italiano, n, "", "");
  }
  // The same id constant makes richiesta leave out the paragraph about length, so the two tests go
  // together: a bare list of actions has no target length.
  if (m.id == ModelloRiassunto::idCoseDaFare) return testoForma(frCoseDaFare, italiano, n, "", "");
  // The topic count follows the target length of the notes, so longer notes are asked to have more
  // sections.
  const auto k = ModelloRiassunto::argomenti(parole);
  std::string conta;
  // The text must fit the phrase "@K@ in all" in the shape. A count of 5 becomes "about 5", so the
  // line reads "about 5 in all". A count of 2 or less becomes "one or two", which also covers a
  // zero result: the model is never asked for no topics at all.
  if (k >= 3) conta = (italiano ? "circa " : "about ") + std::to_string(k);
  else conta = italiano ? "una o due" : "one or two";
  return testoForma(frArgomenti, italiano, n, conta, "");
}

// Builds the email shape for an imported recording. What varies is the signature, a whole phrase
// that replaces "@F@" right after "a polite closing and", so both the phrase and the sentence
// around it have to be in the same language.
std::string formaEmailImportata(const Riunione& r, bool italiano) {
  std::string firma;
  // A name is used only when both tests hold: vocePropriaImportata accepts the meeting and a name
  // is present. The second test also protects the dereference on the next line. With the name
  // "Anna" the English phrase is: the signature "Anna". In the other cases the model is told to
  // leave a placeholder and that the sender is unknown, which keeps it from signing with a name
  // picked from the transcript.
  if (vocePropriaImportata(r) && r.nomeIo)
    firma = italiano ? "la firma \u00AB" + *r.nomeIo + "\u00BB" : "the signature \"" + *r.nomeIo + "\"";
  else
    firma = italiano ? "la firma \u00AB[Nome]\u00BB (non si sa chi la manda)"
                     : "the signature \"[Name]\" (the sender is unknown)";
  // This shape has neither "@N@" nor "@K@", so only the signature carries a value.
  return testoForma(frEmailImportata, italiano, "", "", firma);
}

}  // namespace cervello::Riassunto

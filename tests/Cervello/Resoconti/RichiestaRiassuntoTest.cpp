/*
 * Checks the complete request that R::richiesta builds from a meeting, an optional template and an
 * optional language code. The system text is put together in a fixed order: opening, shape,
 * length, rules, then a language rule and a notes rule when they apply. The user text holds the
 * heading and the transcript, followed by notes or instructions in their own tags. Many checks
 * look at the end of a text, so the order of the last parts is part of what they fix. separaTitolo
 * works on the other side, splitting the model's answer into title and body.
 */
#include <gtest/gtest.h>

#include "Cervello/Riunioni/Riassunto.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Appunto;
using cervello::Canale;
using cervello::LinguaDettatura;
using cervello::ModelloRiassunto;
namespace R = cervello::Riassunto;
using namespace resoconti_prova;

namespace {

// The templates are the English ones even for Italian meetings. The language of the prompt follows
// the meeting, as the Italian texts expected below show.
ModelloRiassunto modelloRichiestaRiassunto(const char* id) { return *ModelloRiassunto::predefinito(id, LinguaDettatura::en); }

bool contiene(const std::string& t, const std::string& pezzo) { return t.find(pezzo) != std::string::npos; }

TEST(RichiestaRiassunto, EnglishMeetingReportWholeSystemText) {
  // The shape is taken from R::forma itself, so this test fixes what surrounds it and leaves its
  // wording to the shape tests. 5000 words × 0.25 give the 1250 asked for, the lower bound is 85%
  // of that cut to 1062, and 4000 + 4 × 1250 gives 9000 tokens.
  auto r = inglese(parole(5000, 50));
  r.durata = 45 * 60;
  const auto q = R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt);
  EXPECT_EQ(q.sistema,
            "Write the notes of a meeting from its automatic transcript, in English, in markdown.\n\n" +
                R::forma(modelloRichiestaRiassunto("riunione"), 1250, false, &r) +
                "\n\nLength: about 1250 words in all (the meeting lasts 45 minutes and the transcript has 5000 words), "
                "no fewer than 1062. The longer and richer the meeting, the more detailed the notes: keep the topics, "
                "examples, numbers, figures, dates and names mentioned; reach the length with more topics and points, "
                "not filler. A short meeting gets short notes: don't pad.\n\nRules:\n- The first line is always \"# "
                "<kind of meeting>: <what it was about>\", at most 12 words (for example \"# Consultation: quotes and "
                "stock in the new ERP\"), then the sections with \"## \".\n- Only what was said. Do not add facts, "
                "numbers, names or deadlines that are not there.\n- Drop a section if there is nothing for it.\n- The "
                "transcript is automatic: fix garbled words only when what was meant is obvious.\n- People by the name "
                "they have in the transcript; if it is unclear who owns an action, write \"TBD\".\n- No preamble and "
                "no comments: only the notes.");
  EXPECT_EQ(q.utente, R::intestazione(r) + "\n\n<trascrizione>\n" + r.testoTrascrizione(false) + "\n</trascrizione>");
  EXPECT_EQ(q.tokenMassimi, 9000);
  EXPECT_TRUE(q.ragiona);
  EXPECT_FALSE(q.inCache);
}

// An action list is as long as the actions found, so no length is asked for. The token limit still
// grows with the transcript: 3400 + 5000 / 8 = 4025.
TEST(RichiestaRiassunto, ActionItemsHaveNoLengthLine) {
  auto r = italiana(parole(5000, 50));
  const auto q = R::richiesta(r, modelloRichiestaRiassunto("cosedafare"), std::nullopt);
  EXPECT_FALSE(contiene(q.sistema, "Lunghezza:"));
  EXPECT_TRUE(contiene(q.sistema, "Forma: dopo il titolo, solo \u00AB## Cose da fare\u00BB"));
  EXPECT_TRUE(q.ragiona);
  EXPECT_EQ(q.tokenMassimi, 4025);
  EXPECT_TRUE(q.sistema.starts_with("Scrivi le note di una riunione a partire dalla sua trascrizione automatica, in "
                                    "italiano, in markdown.\n\nForma"));
  EXPECT_TRUE(q.sistema.ends_with("\n\nRegole:\n- La prima riga \u00E8 sempre \u00AB# <tipo di incontro>: <di cosa si "
                                  "\u00E8 parlato>\u00BB, al pi\u00F9 12 parole (per esempio \u00AB# Consulenza: "
                                  "preventivi e magazzino del nuovo gestionale\u00BB), poi le sezioni con \u00AB## "
                                  "\u00BB.\n- Solo quello che \u00E8 stato detto. Non aggiungere fatti, numeri, nomi o "
                                  "scadenze che non ci sono.\n- Togli una sezione se non c'\u00E8 niente da metterci.\n- "
                                  "La trascrizione \u00E8 automatica: correggi le parole storpiate solo quando \u00E8 "
                                  "evidente cosa volevano dire.\n- Le persone con il nome che hanno nella trascrizione; "
                                  "se non sai chi deve fare una cosa, scrivi \u00ABDa decidere\u00BB.\n- Niente "
                                  "preamboli e niente commenti: solo le note."));
}

TEST(RichiestaRiassunto, LanguageLineWhenAskedOrWhenTheTranscriptMixesLanguages) {
  const std::string it =
      "\n- Scrivi tutto in italiano (Italiano), anche il titolo e le sezioni, qualunque sia la lingua della trascrizione "
      "(pu\u00F2 essere in pi\u00F9 lingue). I nomi propri, le cifre e le date restano come sono.";
  auto r = italiana({segmento(Canale::io, 0, "ciao"), segmento(Canale::altri, 5, "salve")});
  // The second segment has no language set. One known language is not a mix, so no language rule
  // is added, not even when the language asked for is the meeting's own.
  r.segmenti[0].lingua = "it";
  EXPECT_TRUE(R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt).sistema.ends_with("solo le note."));
  EXPECT_TRUE(R::richiesta(r, modelloRichiestaRiassunto("riunione"), "it").sistema.ends_with("solo le note."));
  r.segmenti[1].lingua = "en";
  r.segmenti[1].nascosto = true;  // hidden segments count too
  EXPECT_TRUE(R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt).sistema.ends_with("solo le note." + it));
  // A code without a known name is used as it is, with its capitals in brackets. A known one is
  // named in the language of the prompt, followed by its own name, as French is below.
  EXPECT_TRUE(R::richiesta(r, modelloRichiestaRiassunto("riunione"), "xx").sistema.ends_with("- Scrivi tutto in xx (XX), anche il titolo"
                                                                          " e le sezioni, qualunque sia la lingua della "
                                                                          "trascrizione (pu\u00F2 essere in pi\u00F9 "
                                                                          "lingue). I nomi propri, le cifre e le date "
                                                                          "restano come sono."));
  auto en = inglese({segmento(Canale::io, 0, "hi")});
  const auto fr = R::richiesta(en, modelloRichiestaRiassunto("riunione"), "fr").sistema;
  EXPECT_TRUE(fr.ends_with("only the notes.\n- Write everything in French (Fran\u00E7ais), title and sections included, "
                           "whatever the language of the transcript (it may be in several languages). Proper names, "
                           "figures and dates stay as they are."));
  EXPECT_TRUE(contiene(R::richiesta(en, modelloRichiestaRiassunto("riunione"), "xx").sistema, "- Write everything in xx (XX), title"));
}

TEST(RichiestaRiassunto, NotesAreSortedStampedAndExplained) {
  auto r = inglese({segmento(Canale::io, 0, "hi")});
  // Given out of order on purpose. Times are cut to whole seconds, so 12.7 shows as 0:12, and -4
  // is raised to 0:00; 3725 seconds are 1 h 2 min 5 s, and the hours appear only there. The two
  // notes at 12.7 must keep the order in which they were given, so the sort has to be stable.
  r.appunti = std::vector<Appunto>{{kIdRiunione, 3725, "second"}, {kIdRiunione, 12.7, "first"},
                                   {kIdRiunione, -4, "zero"}, {kIdRiunione, 12.7, "first bis"}};
  const auto q = R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt);
  EXPECT_TRUE(q.utente.ends_with("\n</trascrizione>\n\n<notes>\n[0:00] zero\n[0:12] first\n[0:12] first bis\n[1:02:05] "
                                 "second\n</notes>"));
  EXPECT_TRUE(q.sistema.ends_with(
      "only the notes.\n- The notes written by hand by whoever recorded (<notes>) show what matters to them: take them "
      "into account and never contradict them, but they are not speech and must not be quoted as said."));
  r.origine = "importata";
  EXPECT_TRUE(contiene(R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt).sistema,
                       "by whoever imported the recording (<notes>)"));
  // Changing the meeting's language switches the rules, the name of the requested language and the
  // tag around the notes, which becomes <appunti>. The language rule comes before the notes rule,
  // and the check on the ending depends on that.
  r.lingua = LinguaDettatura::it;
  const auto it = R::richiesta(r, modelloRichiestaRiassunto("riunione"), "fr");
  EXPECT_TRUE(it.sistema.ends_with(
      "- Scrivi tutto in francese (Fran\u00E7ais), anche il titolo e le sezioni, qualunque sia la lingua della "
      "trascrizione (pu\u00F2 essere in pi\u00F9 lingue). I nomi propri, le cifre e le date restano come sono.\n- Gli "
      "appunti scritti a mano da chi ha importato la registrazione (<appunti>) dicono cosa conta per chi li ha "
      "scritti: tienine conto e non contraddirli, ma non sono parlato e non vanno citati come detti."));
  EXPECT_TRUE(contiene(it.utente, "\n\n<appunti>\n[0:00] zero\n"));
  // A list that is present but empty counts as no notes, so no empty block is sent.
  r.appunti = std::vector<Appunto>{};
  EXPECT_FALSE(contiene(R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt).utente, "<appunti>"));
}

// Instructions are copied without trimming or escaping, as the spaces and the markup in the
// English case show. An empty string still gets its block, since the shape text tells the model to
// look there.
TEST(RichiestaRiassunto, InstructionsGoInUnchangedEvenWhenEmpty) {
  auto r = italiana();
  const auto vuote = R::richiesta(r, ModelloRiassunto::daIstruzioni("personale:1", "Mio", ""), std::nullopt);
  EXPECT_TRUE(vuote.utente.ends_with("</trascrizione>\n\n<istruzioni>\n\n</istruzioni>"));
  EXPECT_TRUE(contiene(vuote.sistema, "Forma: segui le istruzioni"));
  // No transcript: the least target, an empty block.
  EXPECT_TRUE(contiene(vuote.sistema, "Lunghezza: circa 200 parole in tutto (la riunione dura 10 minuti e la "
                                      "trascrizione ha 0 parole), non meno di 170."));
  EXPECT_TRUE(contiene(vuote.utente, "<trascrizione>\n\n</trascrizione>"));
  auto en = inglese();
  EXPECT_TRUE(R::richiesta(en, ModelloRiassunto::daIstruzioni("team:1", "T", " <b> "), std::nullopt)
                  .utente.ends_with("\n\n<instructions>\n <b> \n</instructions>"));
}

// Without a template the language asked for and the handwritten notes are both ignored: the
// request equals richiestaBase, with a fixed limit of 2000 tokens and no reasoning.
TEST(RichiestaRiassunto, WithoutTemplateTheFixedRequest) {
  auto r = inglese({segmento(Canale::io, 0, "hi")});
  r.appunti = std::vector<Appunto>{{kIdRiunione, 1, "nota"}};
  const auto q = R::richiesta(r, std::nullopt, "fr");
  EXPECT_EQ(q, R::richiestaBase(r));
  EXPECT_EQ(q.tokenMassimi, 2000);
  EXPECT_FALSE(q.ragiona);
  EXPECT_FALSE(contiene(q.utente, "<notes>"));
  EXPECT_TRUE(q.sistema.starts_with("Write the notes of a meeting from its automatic transcript, in English, in "
                                    "markdown, with exactly this shape:\n\n# <short meeting title, at most 8 words>\n"));
  EXPECT_TRUE(q.sistema.ends_with("\"TBD\".\n- No preamble and no comments: only the notes."));
  EXPECT_TRUE(R::richiestaBase(italiana()).sistema.ends_with("(per esempio nessuna decisione). Il titolo c'\u00E8 "
                                                            "sempre.\n- La trascrizione \u00E8 automatica: correggi le "
                                                            "parole storpiate solo quando \u00E8 evidente cosa volevano "
                                                            "dire.\n- Le persone con il nome che hanno nella "
                                                            "trascrizione; se non sai chi deve fare una cosa, scrivi "
                                                            "\u00ABDa decidere\u00BB.\n- Niente preamboli e niente "
                                                            "commenti: solo le note."));
}

TEST(RichiestaRiassunto, TitleSplitTable) {
  struct Caso {
    std::string risposta;
    // Empty when the answer does not open with a usable heading; the text then stays in the body.
    std::optional<std::string> titolo;
    std::string corpo;
  };
  // Code fences go first, even indented or labelled, and CRLF becomes LF. The title must be on the
  // first line that isn't blank, start in the first column and have a space after the #: a tab
  // before it, or ordinary text above it, leaves everything in the body. A heading with nothing
  // after it gives no title but is still removed, and a title of 130 letters is cut to 120.
  for (const auto& c : std::vector<Caso>{
           {"```markdown\r\n# Budget Q3 \r\n## Panoramica\r\ntesto\r\n```", "Budget Q3", "## Panoramica\ntesto"},
           {"\n  \n\t# Titolo\nx", std::nullopt, "# Titolo\nx"},
           {"  \n\n# Titolo\t\n\n corpo \n", "Titolo", "corpo"},
           {"Testo\n# Titolo\nx", std::nullopt, "Testo\n# Titolo\nx"},
           {"#Titolo\nx", std::nullopt, "#Titolo\nx"},
           {"#   ", std::nullopt, ""},
           {"# " + std::string(130, 'a'), std::string(120, 'a'), ""},
           {"", std::nullopt, ""},
           {"  ``` \n# T\n  ```json", "T", ""},
       }) {
    SCOPED_TRACE(c.risposta);
    const auto s = R::separaTitolo(c.risposta);
    EXPECT_EQ(s.titolo, c.titolo);
    EXPECT_EQ(s.corpo, c.corpo);
  }
}

}  // namespace

namespace {

// The transcript sent to the model has a character limit. Both ends must survive it, with a marker
// in place of the middle, since a meeting's opening and its conclusions are at the edges.
TEST(RichiestaRiassunto, TenThousandRowsAreCutInTheMiddleNotDropped) {
  std::vector<cervello::SegmentoRiunione> s;
  // Each row has 11 words, the number included, which makes the 110000 announced in the system
  // text: the count is taken before the cut. The last row starts at 99990 seconds, that is
  // 27:46:30, and its odd index puts it on the other channel.
  for (int i = 0; i < 10000; ++i)
    s.push_back(segmento(i % 2 ? Canale::altri : Canale::io, i * 10.0,
                         "riga " + std::to_string(i) + " con abbastanza parole per superare il tetto dei caratteri"));
  const auto r = italiana(std::move(s));
  const auto q = R::richiesta(r, modelloRichiestaRiassunto("riunione"), std::nullopt);
  EXPECT_TRUE(contiene(q.utente, "\n[\u2026 parte centrale della riunione tagliata \u2026]\n"));
  EXPECT_TRUE(contiene(q.utente, "[0:00] Io: riga 0 con"));
  EXPECT_TRUE(q.utente.ends_with("[27:46:30] Altri: riga 9999 con abbastanza parole per superare il tetto dei "
                                 "caratteri\n</trascrizione>"));
  EXPECT_TRUE(contiene(q.sistema, "la trascrizione ha 110000 parole"));
  // 27500 words are held at 4000, and 4000 + 4 × 4000 = 20000 goes over the 16384 limit.
  EXPECT_EQ(q.tokenMassimi, 16384);
}

}  // namespace

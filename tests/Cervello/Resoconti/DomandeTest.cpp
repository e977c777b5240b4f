/*
 * Checks what is sent when someone asks about a meeting, how time citations are read from an
 * answer, and how the meeting keeps its past questions. A request joins the summary header, the
 * timestamped transcript, the latest earlier questions and the new one, in that order. The
 * remaining tests cover adding, removing and restoring questions, their JSON form and the
 * translation lookup that the transcript relies on.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Cervello/Riunioni/DomandeRiunione.hpp"
#include "Cervello/Riunioni/Riassunto.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "tests/Cervello/Resoconti/Comune.hpp"

using cervello::Appunto;
using cervello::Canale;
using cervello::DomandaRiunione;
using cervello::VoceRiunione;
namespace D = cervello::DomandeRiunione;
using D::CitazioneTempo;
using namespace resoconti_prova;

namespace {

// The id ends in n % 10, which keeps the last group at twelve digits so that it parses. Numbers
// ten apart would share an id, and removal and restoring go by id, so tests should stay within one
// digit.
DomandaRiunione domanda(int n) {
  auto id = *fondamenta::Uuid::da("0A1B2C3D-0000-4000-8000-00000000000" + std::to_string(n % 10));
  return {id, "d" + std::to_string(n), "r" + std::to_string(n), kInizioRiunione};
}

TEST(Domande, SystemTextsNameTheAnswerLanguage) {
  auto r = inglese({segmento(Canale::io, 0, "hello")});
  // The third argument is the language of the answer, and the last one chooses English or Italian
  // for the instructions. The two are independent of each other and of the meeting's language.
  const auto en = D::richiesta(r, "who?", "it", true);
  EXPECT_EQ(en.sistema,
            "Answer a question about a meeting using only its automatic transcript (in <transcript>).\nRules:\n- Answer "
            "in Italian (Italiano), briefly and directly: a few sentences or a list.\n- Every fact with the minute it was "
            "said in square brackets, taken from the transcript lines, like [12:04].\n- Only what was said: if the "
            "transcript doesn't answer, say so in one sentence. No guessing.\n- The transcript may be in several "
            "languages and have recognition errors: fix them only when what was meant is obvious.\n- People by the name "
            "they have in the transcript.");
  // The user text starts with the header built for summaries, so a change to that header also
  // changes what questions send.
  EXPECT_EQ(en.utente, cervello::Riassunto::intestazione(r) +
                           "\n\n<transcript>\n[0:00] Me: hello\n</transcript>\n\nQuestion: who?");
  EXPECT_EQ(en.tokenMassimi, 1500);
  EXPECT_FALSE(en.ragiona);
  EXPECT_FALSE(en.inCache);
  const auto it = D::richiesta(r, "chi?", "en", false);
  EXPECT_EQ(it.sistema,
            "Rispondi a una domanda su una riunione usando solo la sua trascrizione automatica (fra "
            "<trascrizione>).\nRegole:\n- Rispondi in inglese (English), in modo breve e diretto: qualche frase o un "
            "elenco.\n- Ogni fatto con il minuto in cui \u00E8 stato detto fra quadre, preso dalle righe della "
            "trascrizione, come [12:04].\n- Solo quello che \u00E8 stato detto: se la trascrizione non risponde, dillo "
            "in una frase. Niente supposizioni.\n- La trascrizione pu\u00F2 essere in pi\u00F9 lingue e avere errori di "
            "riconoscimento: correggili solo quando \u00E8 evidente cosa volevano dire.\n- Le persone col nome che hanno "
            "nella trascrizione.");
  // The tags and the word before the question follow the flag, but the speaker is still "Me",
  // because transcript labels follow the meeting's language.
  EXPECT_TRUE(it.utente.ends_with("\n\n<trascrizione>\n[0:00] Me: hello\n</trascrizione>\n\nDomanda: chi?"));
  // An unknown language code does not fail: it is used as the name, with its uppercase form in
  // brackets.
  EXPECT_NE(D::richiesta(r, "q", "xx", true).sistema.find("- Answer in xx (XX), briefly"), std::string::npos);
  EXPECT_NE(D::richiesta(r, "q", "xx", false).sistema.find("- Rispondi in xx (XX), in modo"), std::string::npos);
}

TEST(Domande, EarlierQuestionsAndTheQuestionCut) {
  auto r = italiana();
  // Six questions are stored but only the last four are sent, d3 to d6, oldest first.
  for (int i = 1; i <= 6; ++i) r.aggiungiDomanda(domanda(i));
  std::string lunga;
  // Each letter is two bytes, so the cut to 1000 characters keeps 2000 bytes and must not split a
  // letter.
  for (int i = 0; i < 1500; ++i) lunga += "\u00E8";
  const auto q = D::richiesta(r, lunga, "it", false);
  EXPECT_TRUE(q.utente.ends_with("</trascrizione>\n\nDomande di prima:\nD: d3\nR: r3\nD: d4\nR: r4\nD: d5\nR: r5\nD: "
                                 "d6\nR: r6\n\nDomanda: " +
                                 std::string(fondamenta::testo::prefissoCaratteri(lunga, 1000))));
  // The 9 skips "Domanda: " itself, leaving just the question that was sent.
  EXPECT_EQ(fondamenta::testo::contaCaratteri(q.utente.substr(q.utente.rfind("Domanda: ") + 9)), 1000u);
  r.domande = std::vector<DomandaRiunione>{domanda(1)};
  EXPECT_TRUE(D::richiesta(r, "q", "it", true).utente.ends_with("</transcript>\n\nEarlier questions:\nQ: d1\nA: r1\n\nQuestion: q"));
  // An empty list counts as no list: the heading for earlier questions must not appear on its own.
  r.domande = std::vector<DomandaRiunione>{};
  EXPECT_TRUE(D::richiesta(r, "q", "it", true).utente.ends_with("</transcript>\n\nQuestion: q"));
}

TEST(Domande, TimestampedTranscript) {
  // The segments are out of order on purpose: the transcript sorts them by time and places the
  // note at 42 s among them. Seconds are truncated, so 3725.9 becomes 1:02:05, and -3 shows as
  // 0:00. Voice 2 is past the two-entry list below, so that line falls back to "Others".
  auto r = inglese({segmento(Canale::io, 3725.9, "late", 0), segmento(Canale::altri, 59.99, "early", 1),
                    segmento(Canale::altri, -3, "before", 2)});
  // The name replaces "Me" on the spoken line, but the note keeps "Me".
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, "Io stesso"},
                                     {Canale::altri, false, 2, std::nullopt}};
  r.segmenti[1].traduzioni = std::map<std::string, std::string>{{"it", "presto"}};
  // An empty translation counts as none, so no arrow line follows "late".
  r.segmenti[0].traduzioni = std::map<std::string, std::string>{{"it", ""}};
  r.segmenti[0].lingua = "en";
  r.appunti = std::vector<Appunto>{{kIdRiunione, 42, "price"}};
  // The pause leaves no trace in this transcript, unlike in the exported report.
  r.pause = std::vector<cervello::Pausa>{{100, 10}};
  EXPECT_EQ(D::trascrizione(r, "it"),
            "[0:00] Others: before\n[0:42] \u270E Me: price\n[0:59] Speaker 2: early\n    \u21B3 presto\n[1:02:05] Io "
            "stesso: late");
  // A line already in the requested language does not get its translation, even though one is
  // stored.
  r.segmenti[1].lingua = "it";
  EXPECT_EQ(D::trascrizione(r, "it").find("\u21B3"), std::string::npos);
  EXPECT_EQ(D::trascrizione(inglese(), "it"), "");
}

TEST(Domande, TranscriptCutAt300000Characters) {
  auto conCaratteri = [](std::size_t n) {
    // The text is plain ASCII, so bytes and characters coincide and `size()` can check the limit.
    return inglese({segmento(Canale::io, 0, std::string(n - 11, 'a'))});  // "[0:00] Me: " is 11
  };
  EXPECT_EQ(D::trascrizione(conCaratteri(300000), "it").size(), 300000u);
  const auto t = D::trascrizione(conCaratteri(300001), "it");
  // The marker is seven bytes, since the ellipsis alone takes three in UTF-8. It has no words, so
  // it is the same in both languages.
  EXPECT_EQ(t.substr(150000, 7), "\n[\u2026]\n");
  EXPECT_EQ(t.size(), 300000u + 7);
}

TEST(Domande, TimeCitationsTable) {
  using V = std::vector<CitazioneTempo>;
  // A citation keeps its bracketed text and its time in seconds: 12 * 60 + 4 = 724, and 3600 + 2 *
  // 60 + 3 = 3723. Two or three numeric fields are needed, so a lone number, four fields, an empty
  // field, an inner space or a letter gives nothing. Neither does a doubled opening bracket or one
  // that is never closed.
  for (const auto& [risposta, attese] : std::vector<std::pair<std::string, V>>{
           {"Alle [12:04] e a [1:02:03].", V{{"[12:04]", 724}, {"[1:02:03]", 3723}}},
           {"[12] [1:2:3:4] [12::04] [ 12:04] [12:a4]", V{}},
           {"[[12:04]", V{}},
           {"[0:07] poi [3:10", V{{"[0:07]", 7}}},
           {"[\u0665:10]", V{{"[\u0665:10]", 10}}},
           {"", V{}},
       })
    EXPECT_EQ(D::citazioni(risposta), attese) << risposta;
}

TEST(Domande, AddingAndRemovingQuestions) {
  auto r = italiana();
  // Removing from a meeting that has no list must leave it unset, not create an empty one.
  r.togliDomanda(domanda(1).id);
  EXPECT_FALSE(r.domande);
  r.aggiungiDomanda(domanda(1));
  EXPECT_EQ(r.domande, std::vector<DomandaRiunione>{domanda(1)});
  r.aggiungiDomanda(domanda(2));
  // Adding does not look for duplicates, so question 1 is now stored twice. Removing an unknown id
  // changes nothing, hence the size of 3, and removing id 1 then drops both copies.
  r.aggiungiDomanda(domanda(1));
  r.togliDomanda(domanda(7).id);
  EXPECT_EQ(r.domande->size(), 3u);
  r.togliDomanda(domanda(1).id);
  EXPECT_EQ(r.domande, std::vector<DomandaRiunione>{domanda(2)});
  // Removing the last question unsets the list, so the meeting is again as if nothing had been
  // asked.
  r.togliDomanda(domanda(2).id);
  EXPECT_FALSE(r.domande);
}

TEST(Domande, ARestoredQuestionGoesBackInTheOrderOfAskingOnce) {
  auto at = [](int n, int minuti) {
    auto d = domanda(n);
    d.creataIl += std::chrono::minutes(minuti);
    return d;
  };
  auto r = italiana();
  r.ripristinaDomanda(at(2, 10));
  EXPECT_EQ(r.domande, std::vector<DomandaRiunione>{at(2, 10)}) << "into a meeting without questions";
  r.aggiungiDomanda(at(3, 20));
  // Restoring inserts by creation time, so this question goes in front of those from minutes 10
  // and 20, whereas `aggiungiDomanda` appends.
  r.ripristinaDomanda(at(1, 0));
  r.ripristinaDomanda(at(4, 20));  // same time as the last one: after it
  r.ripristinaDomanda(at(1, 5));   // already there: stays as it is
  // Question 1 keeps minute 0: a question is recognised as present by its id, and the later time
  // does not replace the stored one.
  EXPECT_EQ(r.domande, (std::vector<DomandaRiunione>{at(1, 0), at(2, 10), at(3, 20), at(4, 20)}));
}

TEST(Domande, AQuestionOnItsOwnReadsBackAsWrittenAndRefusesAnotherShape) {
  const auto d = domanda(3);
  const nlohmann::json j = d;
  EXPECT_EQ(j.get<DomandaRiunione>(), d);
  for (const auto* chiave : {"id", "domanda", "risposta", "creataIl"}) {
    // A fresh copy for each key means one is missing at a time, which shows that every one of the
    // four is required.
    auto senza = j;
    senza.erase(chiave);
    EXPECT_ANY_THROW(senza.get<DomandaRiunione>()) << chiave;
  }
}

TEST(Domande, SegmentTranslationLookup) {
  auto s = segmento(Canale::io, 0, "ciao");
  EXPECT_FALSE(s.traduzioneIn("en"));
  // The lookup treats an empty text like a missing language: both give no translation.
  s.traduzioni = std::map<std::string, std::string>{{"en", "hi"}, {"de", ""}};
  EXPECT_EQ(s.traduzioneIn("en"), "hi");
  EXPECT_FALSE(s.traduzioneIn("de"));
  EXPECT_FALSE(s.traduzioneIn("fr"));
  // Once the segment's own language is English, its English translation is no longer offered.
  s.lingua = "en";
  EXPECT_FALSE(s.traduzioneIn("en"));
  EXPECT_TRUE(s.visibile());
  s.nascosto = true;
  EXPECT_FALSE(s.visibile());
  EXPECT_FALSE(s.conOriginale());
}

}  // namespace

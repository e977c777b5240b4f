/*
 * Checks the path of a translation: which segments still need one, how they are grouped into
 * sentences, what the request text contains, and how an answer is read and written back. frasi
 * gives segment indices, richiesta groups them and numbers each sentence by its first segment,
 * leggiRisposta matches those numbers against the meeting, and applicaTraduzioni stores the
 * result. The meeting may change between request and answer, so the last two steps are also tested
 * on altered segments.
 */
#include <gtest/gtest.h>

#include "AiutoRiunioni.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Traduzione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

using aiuto::altri;
using aiuto::io;
using aiuto::riunione;
using cervello::Canale;
using cervello::FraseTradotta;
using cervello::Riunione;
using cervello::SegmentoRiunione;
namespace Trad = cervello::Traduzione;
using Mappa = std::map<std::string, std::string>;

namespace {

// Segments 0..5 alternate channels 10 s apart (one line each); 6, 7 and 8 are
// one line of the microphone.
Riunione conRiga() {
  // Even indices are the microphone and odd ones the others, so no two neighbours among the first
  // six share a line. The gaps of half a second between 6, 7 and 8 keep those three together.
  std::vector<SegmentoRiunione> s;
  for (int i = 0; i < 6; ++i) s.push_back(i % 2 ? altri(i * 10.0, i * 10.0 + 5, "frase " + std::to_string(i))
                                                : io(i * 10.0, i * 10.0 + 5, "frase " + std::to_string(i)));
  s.push_back(io(70, 71, "uno"));
  s.push_back(io(71.5, 72, "due"));
  s.push_back(io(72.5, 73, "tre"));
  auto r = riunione(std::move(s));
  r.accendiTraduzione({"en", "it"}, "it");
  return r;
}

std::string testoDi(std::size_t n, const char* c = "a") {
  // The count is in repetitions of the given string. A two-byte letter such as "è" yields n
  // characters but 2n bytes, which the length tests rely on.
  std::string t;
  for (std::size_t i = 0; i < n; ++i) t += c;
  return t;
}

}  // namespace

TEST(TraduzioneTest, TheLinesTheTestsRelyOn) {
  // The grouping tests take these lines for granted. If the line rule changes, this test fails
  // first and explains the others.
  std::vector<std::vector<int>> righe;
  for (const auto& r : conRiga().righeTrascrizione()) righe.push_back(r.indici);
  EXPECT_EQ(righe, (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {4}, {5}, {6, 7, 8}}));
}

TEST(TraduzioneTest, InitialColumns) {
  using V = std::vector<std::string>;
  // The result takes the first argument, then the third, then the second. Absent languages are
  // skipped and repeated ones appear once.
  EXPECT_EQ(Trad::colonneIniziali("es", "it", "en"), (V{"es", "en", "it"}));
  EXPECT_EQ(Trad::colonneIniziali("en", "it", "en"), (V{"en", "it"}));
  EXPECT_EQ(Trad::colonneIniziali(std::nullopt, "it", std::nullopt), (V{"it"}));
  EXPECT_EQ(Trad::colonneIniziali("it", "it", "it"), (V{"it"}));
}

TEST(TraduzioneTest, SwitchingKeepsTheColumns) {
  auto r = riunione();
  // Switching off a meeting that has no translation settings must not create them.
  r.spegniTraduzione();
  EXPECT_FALSE(r.traduzione);
  r.accendiTraduzione({"es", "it"}, "it");
  r.spegniTraduzione();
  ASSERT_TRUE(r.traduzione);
  EXPECT_EQ(r.traduzione->colonne, (std::vector<std::string>{"es", "it"}));
  EXPECT_FALSE(r.traduzione->accesa);
}

TEST(TraduzioneTest, MissingLanguages) {
  using V = std::vector<std::string>;
  auto s = io(0, 1, "ciao");
  EXPECT_EQ(Trad::lingueMancanti(s, {"en", "it"}), (V{"en", "it"}));
  s.lingua = "it";
  EXPECT_EQ(Trad::lingueMancanti(s, {"en", "it"}), (V{"en"}));
  // The presence of the key decides, not its text. Later segments of a longer sentence are stored
  // with an empty text, and would be requested again if that counted as missing.
  s.traduzioni = Mappa{{"en", ""}};
  EXPECT_TRUE(Trad::lingueMancanti(s, {"en", "it"}).empty()) << "an empty text counts as present";
  s.traduzioni = Mappa{};
  EXPECT_EQ(Trad::lingueMancanti(s, {"en"}), (V{"en"}));
}

TEST(TraduzioneTest, NothingToTranslateWithoutSettings) {
  auto r = conRiga();
  EXPECT_FALSE(Trad::frasi(r).empty());
  auto spenta = r;
  spenta.spegniTraduzione();
  auto senza = r;
  senza.traduzione.reset();
  auto vuota = r;
  vuota.traduzione->colonne.clear();
  // Settings switched off, no settings and an empty column list each leave nothing to do, although
  // the same meeting has work when they are in place.
  for (const auto* x : {&spenta, &senza, &vuota}) EXPECT_TRUE(Trad::frasi(*x).empty());
}

TEST(TraduzioneTest, RecentSpeechFirst) {
  auto r = riunione({io(90, 100, "primo"), altri(120, 130, "secondo"), io(160, 170, "terzo")});
  r.accendiTraduzione({"en"}, "it");
  // The last segment ends at 170 s. Segment 1 ends 40 s before that and segment 0 ends 70 s
  // before, so 1 and 2 come first in spoken order and the older 0 follows.
  EXPECT_EQ(Trad::frasi(r), (std::vector<int>{1, 2, 0}));
  r.segmenti[1].lingua = "en";
  r.segmenti[2].traduzioni = Mappa{{"en", ""}};
  EXPECT_EQ(Trad::frasi(r), (std::vector<int>{0})) << "own language and empty translations are done";
}

TEST(TraduzioneTest, Sentences) {
  const auto r = conRiga();
  using G = std::vector<std::vector<int>>;
  struct Caso {
    std::vector<int> lotto;
    G gruppi;
  };
  // A sentence reaches back to the start of its line but not forward: {8} brings in 6 and 7, while
  // {6, 7} does not bring in 8. Indices outside the meeting are skipped. The order of the batch
  // counts too, since {7, 8} gives one sentence and {8, 7} gives two.
  const Caso casi[] = {
      {{7, 8}, {{6, 7, 8}}},
      {{6, 7}, {{6, 7}}},
      {{8}, {{6, 7, 8}}},
      {{7, 1}, {{6, 7}, {1}}},
      {{-1, 99, 3}, {{3}}},
      {{8, 7}, {{8}, {6, 7}}},
      {{}, {}},
  };
  for (const auto& c : casi) EXPECT_EQ(Trad::gruppi(r, c.lotto), c.gruppi);
}

TEST(TraduzioneTest, SentencesOfTwoLines) {
  std::vector<SegmentoRiunione> s;
  for (int i = 0; i < 6; ++i) s.push_back(altri(i * 10.0, i * 10.0 + 5, "x"));
  s.push_back(io(70, 71, "a"));
  s.push_back(io(71.5, 72, "b"));
  s.push_back(altri(80, 81, "c"));
  s.push_back(io(90, 91, "d"));
  s.push_back(io(91.5, 92, "e"));
  auto r = riunione(s);
  // Both indices are on the microphone, but segment 8 of the other channel separates their lines,
  // so each reaches back only within its own.
  EXPECT_EQ(Trad::gruppi(r, {7, 10}), (std::vector<std::vector<int>>{{6, 7}, {9, 10}}));
  std::vector<int> tanti;
  for (int i = 0; i < 11; ++i) tanti.push_back(i);
  // The first six segments stand alone because they are 5 s apart, which gives 6 sentences; {6,
  // 7}, {8} and {9, 10} make 9.
  EXPECT_EQ(Trad::gruppi(r, tanti).size(), 9u);
}

TEST(TraduzioneTest, AtMostTwelveSentences) {
  std::vector<SegmentoRiunione> s;
  for (int i = 0; i < 14; ++i) s.push_back(i % 2 ? altri(i * 10.0, i * 10.0 + 1, "x") : io(i * 10.0, i * 10.0 + 1, "y"));
  auto r = riunione(s);
  r.accendiTraduzione({"en"}, "it");
  std::vector<int> tutti;
  for (int i = 0; i < 14; ++i) tutti.push_back(i);
  EXPECT_EQ(Trad::gruppi(r, tutti).size(), 12u);
  const auto q = Trad::richiesta(r, tutti, {});
  // The number is sent as a string. Sentences 0 to 11 fill the limit of twelve, so 12 and 13 must
  // not appear.
  EXPECT_NE(q.utente.find("{\"n\":\"11\""), std::string::npos);
  EXPECT_EQ(q.utente.find("{\"n\":\"12\""), std::string::npos);
}

TEST(TraduzioneTest, SentenceLine) {
  auto r = riunione({altri(0, 1, "OK, perfect. And the delivery to Dubai, how long?")});
  r.lingua = cervello::LinguaDettatura::en;
  // Keys come out in alphabetical order. The language of the meeting changes the speaker label to
  // English but adds no "lang" key; that key appears once the segment has a language of its own.
  EXPECT_EQ(Trad::rigaDaTradurre({0}, r), R"({"n":"0","text":"OK, perfect. And the delivery to Dubai, how long?","who":"Others"})");
  r.segmenti[0].lingua = "it";
  r.segmenti[0].testo = "Sì, gliela mandiamo entro giovedì sera / venerdì.";
  r.nomeAltri = "Marco";
  EXPECT_EQ(Trad::rigaDaTradurre({0}, r),
            R"({"lang":"it","n":"0","text":"Sì, gliela mandiamo entro giovedì sera / venerdì.","who":"Marco"})");
  // The lone byte 0xff is not valid UTF-8, and the result is an empty object instead of an
  // exception.
  EXPECT_EQ(Trad::jsonOrdinato({{"a", "\xff"}}), "{}");
}

TEST(TraduzioneTest, SpeakerNames) {
  auto r = riunione({io(0, 1, "a"), altri(2, 3, "b")});
  EXPECT_EQ(Trad::chiParla(r.segmenti[0], r), "Io");
  EXPECT_EQ(Trad::chiParla(r.segmenti[1], r), "Altri");
  r.voci = std::vector<cervello::VoceRiunione>{{Canale::altri, false, 3, std::nullopt}};
  // The voice is an index into the list, while the label shows the number stored there: index 0
  // gives "Persona 3". An index past the list falls back to the name of the channel.
  r.segmenti[1].voce = 0;
  EXPECT_EQ(Trad::chiParla(r.segmenti[1], r), "Persona 3");
  r.segmenti[1].voce = 4;
  EXPECT_EQ(Trad::chiParla(r.segmenti[1], r), "Altri");
}

TEST(TraduzioneTest, WholeRequestOfOneSentence) {
  std::vector<SegmentoRiunione> s;
  s.push_back(altri(0, 1, "OK, perfect. And the delivery to Dubai, how long?"));
  auto r = riunione(s, cervello::LinguaDettatura::en);
  r.accendiTraduzione({"en", "it"}, "it");
  const auto q = Trad::richiesta(r, {0}, {});
  EXPECT_EQ(q.utente,
            "Target languages: en (English), it (Italian)\n\n<translate>\n"
            R"({"n":"0","text":"OK, perfect. And the delivery to Dubai, how long?","who":"Others"})"
            "\n</translate>");
  EXPECT_EQ(q.sistema, Trad::promptInterprete());
  EXPECT_FALSE(q.ragiona);
  EXPECT_TRUE(q.inCache);
  // The budget is the number of columns times the characters of the text, plus 150, plus 40 for
  // each sentence: 2 * 49 + 150 + 40 = 288.
  EXPECT_EQ(q.tokenMassimi, 2 * 49 + 150 + 40);
}

TEST(TraduzioneTest, TermsContextAndBudget) {
  std::vector<SegmentoRiunione> s;
  for (int i = 0; i < 9; ++i) s.push_back(i % 2 ? altri(i * 10.0, i * 10.0 + 5, "riga " + std::to_string(i))
                                                : io(i * 10.0, i * 10.0 + 5, "riga " + std::to_string(i)));
  s.push_back(altri(100, 101, testoDi(50)));
  s.push_back(io(110, 111, testoDi(50)));
  s.push_back(altri(120, 121, testoDi(50)));
  s[7].lingua = "de";
  auto r = riunione(s);
  r.accendiTraduzione({"es", "xx"}, "it");
  // Blank terms are dropped before the limit of 60 is applied. If these two counted, the list
  // would end at Trad57 instead of Trad59.
  std::vector<std::string> termini{"  ", "\n"};
  for (int i = 0; i < 61; ++i) termini.push_back(" Trad" + std::to_string(i) + " ");
  const auto q = Trad::richiesta(r, {9, 10, 11}, termini);
  std::string attesi;
  for (int i = 0; i < 60; ++i) attesi += (i ? ", Trad" : "Trad") + std::to_string(i);
  // A code without a known name stands in for its own name, as in "xx (xx)". The terms arrive
  // trimmed and joined by commas.
  EXPECT_NE(q.utente.find("Target languages: es (Spanish), xx (xx)\nKeep as written: " + attesi + "\n\n<context>\n"),
            std::string::npos);
  // The context is the six lines before the first requested segment, 3 to 8 for segment 9. A line
  // shows its language in brackets when the segment has one.
  EXPECT_NE(q.utente.find("<context>\nAltri: riga 3\nIo: riga 4\nAltri: riga 5\nIo: riga 6\nAltri (de): riga 7\nIo: riga 8\n</context>"),
            std::string::npos)
      << q.utente;
  EXPECT_EQ(q.utente.find("riga 2"), std::string::npos) << "only the last 6 context lines";
  // Three texts of 50 characters in two columns need 300, the fixed part adds 150 and three
  // sentences add 120, which makes 570.
  EXPECT_EQ(q.tokenMassimi, 2 * 150 + 150 + 3 * 40);

  const auto senzaTermini = Trad::richiesta(r, {9}, {" ", ""});
  EXPECT_EQ(senzaTermini.utente.find("Keep as written"), std::string::npos);

  // An empty batch keeps the frame of the request but has no context block, and its budget is just
  // the fixed 150.
  const auto vuota = Trad::richiesta(r, {}, {});
  EXPECT_TRUE(vuota.utente.ends_with("\n\n<translate>\n\n</translate>"));
  EXPECT_EQ(vuota.utente.find("<context>"), std::string::npos);
  EXPECT_EQ(vuota.tokenMassimi, 150);
}

TEST(TraduzioneTest, BudgetIsCapped) {
  std::vector<SegmentoRiunione> s;
  for (int i = 0; i < 12; ++i)
    s.push_back(i % 2 ? altri(i * 10.0, i * 10.0 + 5, testoDi(200)) : io(i * 10.0, i * 10.0 + 5, testoDi(200)));
  auto r = riunione(s);
  r.accendiTraduzione({"en", "es", "it"}, "it");
  std::vector<int> tutti{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The sum would be 3 * 2400 + 150 + 12 * 40 = 7830, so the cap of 4096 decides.
  EXPECT_EQ(Trad::richiesta(r, tutti, {}).tokenMassimi, 4096);
  r.traduzione.reset();
  EXPECT_TRUE(Trad::richiesta(r, {0}, {}).utente.starts_with("Target languages: \n\n<translate>"));
  EXPECT_EQ(Trad::richiesta(r, {0}, {}).tokenMassimi, 200 + 150 + 40) << "at least one column";
}

TEST(TraduzioneTest, InterpreterPromptIsExact) {
  const auto& p = Trad::promptInterprete();
  // The prompt holds non-ASCII samples, so it has fewer characters than bytes. An edit that adds
  // or removes text shifts these totals, and they must be updated together with it.
  EXPECT_EQ(fondamenta::testo::contaCaratteri(p), 2781u);
  EXPECT_EQ(p.size(), 2846u);
  EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), 33);
  EXPECT_TRUE(p.starts_with("You are the live interpreter of a business call."));
  EXPECT_TRUE(p.ends_with(R"({"t":[{"n":40,"lang":"en","it":"Ok, perfetto. E la consegna a Dubai, quanto ci vuole?"}]})"));
  std::size_t tre = 0;
  // The search steps over each run it finds, so a run of three spaces is counted once.
  for (auto k = p.find("   "); k != std::string::npos; k = p.find("   ", k + 3)) ++tre;
  EXPECT_EQ(tre, 5u);
  EXPECT_NE(p.find("- Keep names of people, companies, products and places, numbers, prices, currencies, dates, codes and the   terms listed under \"Keep as written\" exactly as they are.\n"),
            std::string::npos);
  EXPECT_NE(p.find("\"ar\":\"نعم، سنرسلها لكم قبل مساء الخميس.\""), std::string::npos);
}

// ---- the answer ----

TEST(TraduzioneTest, AnswersThatCannotBeRead) {
  auto r = conRiga();
  // One entry that is not an object voids the whole list, even beside a good one. The last case
  // ends in a brace but never closes the list, so finding the outer braces is not enough to make
  // it readable.
  for (const char* a : {"", "Mi dispiace, non posso.", R"({"x":[]})", R"({"t":{}})", R"({"t":[1]})",
                        R"({"t":[{"n":0,"en":"zero"}, 3]})", "} {", R"({"t":[{"n":0,"en":"zero"})"})
    EXPECT_TRUE(Trad::leggiRisposta(a, r, {0}).empty()) << a;
}

TEST(TraduzioneTest, FencedAnswerWithProse) {
  auto r = conRiga();
  const auto f = Trad::leggiRisposta("Ecco:\n```json\n{\"t\":[{\"n\":0,\"lang\":\"it\",\"en\":\"sentence 0\"}]}\n```\n", r, {0});
  ASSERT_EQ(f.size(), 1u);
  // A result carries the source text along with the index and the language. applicaTraduzioni
  // needs that text to notice a segment edited in the meantime.
  EXPECT_EQ(f[0], (FraseTradotta{0, "frase 0", "it", {{"en", "sentence 0"}}}));
}

TEST(TraduzioneTest, SentenceNumbers) {
  auto r = conRiga();
  struct Caso {
    const char* n;
    bool letta;
  };
  // A whole number is read with or without quotes, and a plus sign is accepted inside them. 3.0 is
  // refused even though its value is whole, and 4 is refused because the batch asked for segment
  // 3.
  const Caso casi[] = {{"3", true}, {"\"3\"", true}, {"\"+3\"", true}, {"\"3a\"", false}, {"\"3.0\"", false},
                       {"3.0", false}, {"null", false}, {"4", false}, {"\"\"", false}, {"-3", false}};
  for (const auto& c : casi) {
    const auto a = std::string(R"({"t":[{"n":)") + c.n + R"(,"en":"sentence 3"}]})";
    EXPECT_EQ(Trad::leggiRisposta(a, r, {3}).size(), c.letta ? 1u : 0u) << a;
  }
  EXPECT_TRUE(Trad::leggiRisposta(R"({"t":[{"en":"sentence 3"}]})", r, {3}).empty()) << "no number";
  EXPECT_TRUE(Trad::leggiRisposta(R"({"t":[{"n":7,"en":"two"}]})", r, {6, 7}).empty()) << "not a sentence's first";
}

TEST(TraduzioneTest, LengthOfATranslation) {
  struct Caso {
    std::size_t sorgente, traduzione;
    bool tenuta;
  };
  // Three characters allow a translation of up to 40, ten allow up to 80, and 400 need at least
  // 45. Both letters used here take two bytes in UTF-8, so the limits hold for characters, not
  // bytes.
  const Caso casi[] = {{3, 40, true}, {3, 41, false}, {10, 80, true}, {10, 81, false}, {400, 44, false}, {400, 45, true}};
  for (const auto& c : casi) {
    auto r = riunione({io(0, 1, testoDi(c.sorgente, "è"))});
    r.accendiTraduzione({"en"}, "it");
    const auto a = R"({"t":[{"n":0,"en":")" + testoDi(c.traduzione, "ü") + R"("}]})";
    EXPECT_EQ(Trad::leggiRisposta(a, r, {0}).size(), c.tenuta ? 1u : 0u) << c.sorgente << " " << c.traduzione;
  }
}

TEST(TraduzioneTest, ReportedLanguageAndOwnLanguage) {
  auto r = conRiga();
  auto f = Trad::leggiRisposta(R"({"t":[{"n":0,"lang":"IT","it":"x","en":"sentence","de":"Satz","who":"me"}]})", r, {0});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].lingua, "it");
  EXPECT_EQ(f[0].traduzioni, (Mappa{{"en", "sentence"}})) << "own language, non-columns and other keys dropped";
  r.applicaTraduzioni(f);
  EXPECT_EQ(r.segmenti[0].lingua, "it");

  auto es = conRiga();
  es.accendiTraduzione({"en", "es"}, "it");
  // The language already stored on the segment wins over the one reported. Spanish is a column
  // here, yet its text is dropped because the segment is itself Spanish, whatever "lang" says.
  es.segmenti[1].lingua = "es";
  f = Trad::leggiRisposta(R"({"t":[{"n":1,"lang":"it","es":"frase","en":"  sentence\n","it":" "}]})", es, {1});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].traduzioni, (Mappa{{"en", "sentence"}}));
  // The Spanish text is dropped again and the English value is not a string. With no translation
  // left, the sentence gives no result at all.
  EXPECT_TRUE(Trad::leggiRisposta(R"({"t":[{"n":1,"es":"frase","en":5}]})", es, {1}).empty());
}

TEST(TraduzioneTest, SentenceOfThreeSegments) {
  auto r = conRiga();
  r.segmenti[7].traduzioni = Mappa{{"en", "old"}, {"de", "alt"}};
  const auto f = Trad::leggiRisposta(R"({"t":[{"n":6,"lang":"it","en":"one two three","it":"x"}]})", r, {6, 7, 8});
  ASSERT_EQ(f.size(), 3u);
  // The whole translation goes to the first segment of the sentence, and the others get an empty
  // text that marks them as done.
  EXPECT_EQ(f[1], (FraseTradotta{7, "due", "it", {{"en", ""}}}));
  r.applicaTraduzioni(f);
  EXPECT_EQ(r.segmenti[6].traduzioni, (Mappa{{"en", "one two three"}}));
  // Stored languages are merged one by one: the old English text is replaced and the German one,
  // absent from the answer, stays.
  EXPECT_EQ(r.segmenti[7].traduzioni, (Mappa{{"en", ""}, {"de", "alt"}}));
  EXPECT_EQ(r.segmenti[8].traduzioni, (Mappa{{"en", ""}}));
  EXPECT_TRUE(Trad::frasi(r).size() < 9u);
  for (int i : {6, 7, 8}) EXPECT_TRUE(Trad::lingueMancanti(r.segmenti[static_cast<std::size_t>(i)], {"en"}).empty());
}

TEST(TraduzioneTest, LinesChangedWhileTheRequestRan) {
  auto r = conRiga();
  const auto q = Trad::richiesta(r, {7}, {});
  EXPECT_NE(q.utente.find("\"n\":\"6\""), std::string::npos);
  r.segmenti[7].canale = Canale::altri;  // the line now starts at 7
  // Sentences are worked out again from the meeting as it is now. Number 6 was right when the
  // request was built but no longer starts a sentence of this batch, so the answer is discarded.
  EXPECT_TRUE(Trad::leggiRisposta(R"({"t":[{"n":6,"en":"one two"}]})", r, {7}).empty());
}

TEST(TraduzioneTest, EditedSegmentKeepsItsState) {
  auto r = conRiga();
  const auto f = Trad::leggiRisposta(R"({"t":[{"n":0,"lang":"es","en":"sentence 0"}]})", r, {0});
  r.segmenti[0].testo = "frase corretta";
  const auto prima = r.segmenti[0];
  // The result still holds "frase 0", which differs from the corrected text. The segment is left
  // untouched as a whole, its language included.
  r.applicaTraduzioni(f);
  EXPECT_EQ(r.segmenti[0], prima);
  // The text matches this time, but an empty set of translations must not leave an empty map
  // behind.
  r.applicaTraduzioni({{0, "frase corretta", std::nullopt, {}}});
  EXPECT_FALSE(r.segmenti[0].traduzioni);
  r.segmenti[0].lingua = "en";
  // Index 99 lies outside the meeting and is skipped without disturbing the entry before it.
  r.applicaTraduzioni({{0, "frase corretta", std::nullopt, {{"en", "x"}}}, {99, "x", std::nullopt, {{"it", "y"}}}});
  EXPECT_FALSE(r.segmenti[0].traduzioni) << "only its own language: stays absent";
}

TEST(TraduzioneTest, LinesOutsideTheMeetingAreEmpty) {
  const auto r = conRiga();
  EXPECT_EQ(Trad::rigaDaTradurre({}, r), "{}");
  EXPECT_EQ(Trad::rigaDaTradurre({99}, r), "{}");
  EXPECT_EQ(Trad::rigaDaTradurre({0, 99}, r), R"({"n":"0","text":"frase 0","who":"Io"})");
}

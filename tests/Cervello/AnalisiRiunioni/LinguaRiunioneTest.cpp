/*
 * Checks how a meeting learns which language each channel speaks and what it then asks of the
 * speech engine. Updates, either direct or through appended transcripts, feed a state kept per
 * channel; the next request, the stored confirmations and the message about an unserved language
 * are read back from it. The microphone and the other speakers follow different rules, so most
 * cases name the channel explicitly. Order matters inside a test, because each update builds on
 * the state left by the one before.
 */
#include <gtest/gtest.h>

#include "AiutoRiunioni.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

using aiuto::altri;
using aiuto::io;
using aiuto::riunione;
using cervello::Canale;
using cervello::LinguaCanale;
using cervello::Riunione;
using R = LinguaCanale::Richiesta;

namespace {
// An empty probability map stands for a span whose language was not checked. It is counted apart
// from checked spans and neither confirms a language nor proposes a new one.
const std::map<std::string, double> kNessuna;
}  // namespace

TEST(LinguaRiunioneTest, FirstRequestsOfAnItalianMeeting) {
  const auto r = riunione();
  // A request pairs the language to ask for with an expected one. The second part is filled only
  // beside "auto", here with the meeting's Italian, and stays empty when a language is named
  // outright.
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"auto", "it"}));
  // Too little speech to detect from: 1.5 s asks for Italian directly, while the 2.0 s of the next
  // case already goes to "auto".
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 1.5), (R{"it", std::nullopt}));
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 2.0), (R{"auto", "it"})) << "2 s is not short";
  EXPECT_EQ(r.richiestaLingua(Canale::altri), (R{"auto", "it"})) << "no bounds";
  EXPECT_EQ(r.richiestaLingua(Canale::io, 0.0, 1.5), (R{"it", std::nullopt})) << "short on io: my language";
  auto en = riunione({}, cervello::LinguaDettatura::en);
  EXPECT_EQ(en.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"auto", "en"}));
  // Turning translation on with a language of one's own replaces the meeting's language for the
  // microphone: the English meeting now answers "fr", and a short microphone span is requested in
  // French.
  en.accendiTraduzione({"de"}, "fr");
  EXPECT_EQ(en.linguaMia(), "fr");
  EXPECT_EQ(en.richiestaLingua(Canale::io, 0.0, 1.0), (R{"fr", std::nullopt}));
}

TEST(LinguaRiunioneTest, MicrophoneNeedsThreeSightingsOfAnotherLanguage) {
  auto r = riunione();
  // The first sighting of English only makes it a candidate; the channel stays on Italian. The
  // counter of repeats is still empty at this point, so a reader must not expect it to hold 1.
  r.aggiornaLingua(Canale::io, "en", {{"en", 0.95}}, std::nullopt, false);
  auto s = r.linguaDelCanale(Canale::io);
  EXPECT_EQ(s.lingua, "it");
  EXPECT_EQ(s.candidata, "en");
  EXPECT_FALSE(s.volteCandidata);
  r.aggiornaLingua(Canale::io, "en", {{"en", 0.95}}, std::nullopt, false);
  EXPECT_EQ(r.linguaDelCanale(Canale::io).lingua, "it");
  // The third sighting in a row switches the channel. The new language starts with one
  // confirmation, not three, and the candidate is cleared so that a later change has to begin
  // counting afresh.
  r.aggiornaLingua(Canale::io, "en", {{"en", 0.95}}, std::nullopt, false);
  s = r.linguaDelCanale(Canale::io);
  EXPECT_EQ(s.lingua, "en");
  EXPECT_EQ(s.conferme, 1);
  EXPECT_FALSE(s.candidata);

  auto senza = riunione();
  // The same English report without probabilities leaves no candidate behind. It only raises the
  // count of unchecked spans to 1.
  senza.aggiornaLingua(Canale::io, "en", kNessuna, std::nullopt, false);
  s = senza.linguaDelCanale(Canale::io);
  EXPECT_EQ(s.lingua, "it");
  EXPECT_FALSE(s.candidata);
  EXPECT_EQ(s.senzaControllo, 1);

  auto mia = riunione();
  mia.aggiornaLingua(Canale::io, "it", {{"it", 0.9}}, std::nullopt, false);
  EXPECT_EQ(mia.linguaDelCanale(Canale::io).conferme, 1) << "my own language is adopted with its confirmation";
}

TEST(LinguaRiunioneTest, OthersConfirmAndLoseTheConfirmation) {
  auto r = riunione();
  for (int n = 1; n <= 3; ++n) {
    // The other speakers' channel has no candidate phase: German is adopted at the first sure
    // sighting, and each further one adds a confirmation.
    r.aggiornaLingua(Canale::altri, "de", {{"de", 0.9}}, std::nullopt, false);
    EXPECT_EQ(r.linguaDelCanale(Canale::altri).conferme, n);
  }
  // Once confirmed, the language is requested by name even for a long span, so detection is no
  // longer asked for.
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"de", std::nullopt}));
  // One checked span at 0.7 wipes out three confirmations at once instead of taking one away. The
  // language has to be confirmed again from zero.
  r.aggiornaLingua(Canale::altri, "de", {{"de", 0.7}}, std::nullopt, false);
  EXPECT_EQ(r.linguaDelCanale(Canale::altri).conferme, 0);
}

TEST(LinguaRiunioneTest, UncheckedSpansAndLowScoresAskAgain) {
  auto r = riunione();
  // Two sure sightings are needed first: with fewer confirmations the request would already be
  // "auto" and the loop below would prove nothing.
  r.aggiornaLingua(Canale::altri, "it", {{"it", 0.9}}, std::nullopt, false);
  r.aggiornaLingua(Canale::altri, "it", {{"it", 0.9}}, std::nullopt, false);
  for (int i = 0; i < 4; ++i) {
    // The score of -0.5 is good enough not to trigger a recheck by itself, so only the number of
    // unchecked spans is at work. Four of them are tolerated and the fifth brings "auto" back.
    r.aggiornaLingua(Canale::altri, "it", kNessuna, -0.5, false);
    EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"it", std::nullopt})) << i;
  }
  r.aggiornaLingua(Canale::altri, "it", kNessuna, -0.5, false);
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"auto", "it"})) << "the fifth";
  r.aggiornaLingua(Canale::altri, "it", {{"it", 0.9}}, std::nullopt, false);
  // A score of -1.2 raises the recheck flag even with no language and no probabilities reported.
  // The flag follows the latest span: the next update, exactly at the limit of -1.0, lowers it
  // again.
  r.aggiornaLingua(Canale::altri, std::nullopt, kNessuna, -1.2, false);
  EXPECT_TRUE(r.linguaDelCanale(Canale::altri).daRicontrollare);
  r.aggiornaLingua(Canale::altri, std::nullopt, kNessuna, -1.0, false);
  EXPECT_FALSE(r.linguaDelCanale(Canale::altri).daRicontrollare) << "-1.0 is not below";
}

TEST(LinguaRiunioneTest, ScriptOfTheTextOverridesTheReportedLanguage) {
  auto r = riunione();
  // The engine says Russian but the words are Italian, so the segment and the channel take
  // Italian. The probabilities still speak for Russian, hence no confirmation and a request to
  // check again.
  r.aggiungiTrascritti(Canale::altri, {altri(0, 3, "Ciao a tutti, grazie per essere qui")}, "ru", {{"ru", 0.9}},
                       std::nullopt);
  EXPECT_EQ(r.segmenti.back().lingua, "it");
  auto s = r.linguaDelCanale(Canale::altri);
  EXPECT_EQ(s.lingua, "it");
  EXPECT_TRUE(s.daRicontrollare);
  EXPECT_EQ(s.conferme, 0) << "the top probability is for ru";

  auto corto = riunione();
  // A single word of four letters gives the text detection nothing to go on, so the reported "ru"
  // stands although the word is Italian.
  corto.aggiungiTrascritti(Canale::altri, {altri(0, 1, "ciao")}, "ru", {{"ru", 0.9}}, std::nullopt);
  EXPECT_EQ(corto.segmenti.back().lingua, "ru") << "too short to name a language";

  auto rilevata = riunione();
  // Neither language nor probabilities are reported here, so both come from the text. The assumed
  // probability of 0.8 is enough to count as a confirmation.
  rilevata.aggiungiTrascritti(Canale::altri, {altri(0, 3, "the meeting is what we have")}, std::nullopt, kNessuna,
                              std::nullopt);
  EXPECT_EQ(rilevata.segmenti.back().lingua, "en");
  EXPECT_EQ(rilevata.linguaDelCanale(Canale::altri).conferme, 1) << "the detected language with probability 0.8";

  auto nulla = riunione();
  // No pieces and no report must not even create the state: an empty state would be stored and
  // compared as a difference between meetings.
  nulla.aggiungiTrascritti(Canale::altri, {}, std::nullopt, kNessuna, std::nullopt);
  EXPECT_FALSE(nulla.lingueCanali) << "nothing to learn";
}

TEST(LinguaRiunioneTest, MicrophoneEchoOfTheOthersTeachesNothing) {
  auto r = riunione({altri(10, 14, "we should ship the new release on friday morning")});
  // The microphone picks up the others' sentence half a second later, in English. Counting it
  // would move the user's channel towards a language the user did not speak.
  r.aggiungiTrascritti(Canale::io, {io(10.5, 14, "we should ship the new release on friday")}, "en", {{"en", 0.95}},
                       std::nullopt);
  EXPECT_EQ(r.segmenti.size(), 2u) << "appended all the same";
  EXPECT_FALSE(r.lingueCanali) << "the io state is not touched";

  // Twenty seconds later, with different words, the microphone counts as evidence again.
  r.aggiungiTrascritti(Canale::io, {io(30, 33, "il prezzo finale è buono")}, "it", {{"it", 0.95}}, std::nullopt);
  EXPECT_EQ(r.linguaDelCanale(Canale::io).conferme, 1);

  auto vuota = riunione();
  // The pieces are empty here too, but probabilities came with them, and those alone are enough to
  // create the channel state.
  vuota.aggiungiTrascritti(Canale::io, {}, std::nullopt, {{"it", 0.9}}, std::nullopt);
  EXPECT_TRUE(vuota.lingueCanali) << "an empty span with probabilities updates";
}

TEST(LinguaRiunioneTest, OverlapWithTheOthersRechecksTheMicrophone) {
  auto r = riunione({altri(10, 12, "hola")});
  // The state is planted directly: Italian with two confirmations, which is the confirmed level.
  // The cases below then differ only in the span asked about.
  r.lingueCanali.emplace()["io"] = LinguaCanale{"it", 2};
  EXPECT_EQ(r.richiestaLingua(Canale::io, 20, 25), (R{"it", std::nullopt}));
  // The others stop at 12.0 and the span starts at 12.4, inside the half second of margin, so
  // their speech may be in the microphone and the language is detected again. Starting at 12.6 is
  // outside it.
  EXPECT_EQ(r.richiestaLingua(Canale::io, 12.4, 17), (R{"auto", "it"})) << "within 0.5 s";
  EXPECT_EQ(r.richiestaLingua(Canale::io, 12.6, 17), (R{"it", std::nullopt}));
  EXPECT_EQ(r.richiestaLingua(Canale::io, 12.4, 13), (R{"auto", "it"})) << "short but overlapping";
  r.segmenti[0].nascosto = true;
  EXPECT_EQ(r.richiestaLingua(Canale::io, 12.4, 17), (R{"it", std::nullopt})) << "hidden speech does not count";
  (*r.lingueCanali)["io"] = LinguaCanale{"en", 2};
  // On the microphone, confirmation is not enough when the language is not the user's own: a long
  // span is still detected, with the confirmed English as the expected language.
  EXPECT_EQ(r.richiestaLingua(Canale::io, 20, 25), (R{"auto", "en"})) << "not my language";
  EXPECT_EQ(r.richiestaLingua(Canale::io, 20, 21), (R{"en", std::nullopt})) << "short, confirmed";
}

TEST(LinguaRiunioneTest, OverlapInALanguage) {
  auto r = riunione({altri(10, 12, "hola")});
  r.segmenti[0].lingua = "es";
  // The margin includes its limit: speech ending at 12 still touches a span starting at 12.5, but
  // not one starting at 12.51. On the other side, a span ending at 9.5 touches speech starting at
  // 10.
  EXPECT_TRUE(r.altriInSovrapposizione(std::nullopt, 12.5, 13));
  EXPECT_FALSE(r.altriInSovrapposizione(std::nullopt, 12.51, 13));
  EXPECT_TRUE(r.altriInSovrapposizione("es", 9, 9.5));
  EXPECT_FALSE(r.altriInSovrapposizione("it", 10, 12));
  r.segmenti[0].lingua.reset();
  // A segment with no language does not match a named one, though the same segment would count if
  // no language were asked for.
  EXPECT_FALSE(r.altriInSovrapposizione("es", 10, 12));
}

TEST(LinguaRiunioneTest, FixedLanguage) {
  auto r = riunione();
  r.fissaLingua(Canale::altri, "fr");
  // Strong evidence for German and a very low score together leave a fixed channel as it was: no
  // candidate, no recheck.
  r.aggiornaLingua(Canale::altri, "de", {{"de", 0.99}}, -3, true);
  auto s = r.linguaDelCanale(Canale::altri);
  EXPECT_EQ(s.lingua, "fr");
  EXPECT_FALSE(s.candidata);
  EXPECT_FALSE(s.daRicontrollare);
  // A fixed language is requested by name without waiting for confirmations.
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0, 1), (R{"fr", std::nullopt}));
  EXPECT_EQ(r.linguaDegliAltri("it"), "fr");
  r.fissaLingua(Canale::altri, std::nullopt);
  s = r.linguaDelCanale(Canale::altri);
  EXPECT_FALSE(s.fissata);
  EXPECT_EQ(s.lingua, "fr") << "unfixing keeps the language";
}

TEST(LinguaRiunioneTest, OthersLanguage) {
  auto r = riunione();
  r.lingueCanali.emplace()["altri"] = LinguaCanale{"it", 2};
  // The others' language is reported only when it differs from the one passed in and has at least
  // two confirmations. The three states below miss the first condition, then the second, then
  // neither.
  EXPECT_FALSE(r.linguaDegliAltri("it"));
  (*r.lingueCanali)["altri"] = LinguaCanale{"fr", 1};
  EXPECT_FALSE(r.linguaDegliAltri("it"));
  (*r.lingueCanali)["altri"] = LinguaCanale{"fr", 2};
  EXPECT_EQ(r.linguaDegliAltri("it"), "fr");
}

TEST(LinguaRiunioneTest, FinalConfirmation) {
  struct Caso {
    const char* nome;
    LinguaCanale prima;
    std::optional<std::string> finale;
    std::map<std::string, double> p;
    int conferme;
    bool ricontrolla;
  };
  // Each row applies one final result to a starting state. A sure match, 0.8 or more, lifts the
  // confirmations to 2 but never lowers a higher count: 0 becomes 2 and 3 stays 3. At 0.79 nothing
  // changes. A sure different language keeps the count and only asks for a recheck.
  const Caso casi[] = {
      {"same language, sure", {"it", 0}, "it", {{"it", 0.8}}, 2, false},
      {"same language, three kept", {"it", 3}, "it", {{"it", 0.9}}, 3, false},
      {"another language", {"it", 1}, "en", {{"en", 0.9}}, 1, true},
      {"unsure", {"it", 0}, "it", {{"it", 0.79}}, 0, false},
      {"top is another", {"it", 0}, "it", {{"en", 0.9}, {"it", 0.1}}, 0, false},
      {"no probabilities", {"it", 0}, "it", {}, 0, false},
      {"no language", {"it", 0}, std::nullopt, {{"it", 0.9}}, 0, false},
  };
  for (const auto& c : casi) {
    auto s = c.prima;
    s.confermaDefinitiva(c.finale, c.p);
    EXPECT_EQ(s.conferme, c.conferme) << c.nome;
    EXPECT_EQ(s.daRicontrollare, c.ricontrolla) << c.nome;
  }
  // A fixed language gathers no confirmations, even from a final result that agrees with it.
  LinguaCanale fissata{"it", 0};
  fissata.fissata = "it";
  fissata.confermaDefinitiva("it", {{"it", 0.9}});
  EXPECT_EQ(fissata.conferme, 0);
}

// The speech engine of this system serves the languages of its model only, and
// answers "auto" with its one language whatever was said.
TEST(LinguaRiunioneTest, EngineWithOneLanguageConfirmsNothingItCannotTranscribe) {
  const std::set<std::string> soloInglese{"en"};
  auto r = riunione();  // Italian
  // Three spans at 0.99 would normally confirm English. The served set passed with them is what
  // turns these answers into no evidence, because the expected Italian is not in it.
  for (int i = 0; i < 3; ++i)
    r.aggiungiTrascritti(Canale::altri, {altri(i * 5.0, i * 5.0 + 4, "so we go the project")}, "en", {{"en", 0.99}},
                         std::nullopt, soloInglese);
  auto s = r.linguaDelCanale(Canale::altri);
  EXPECT_FALSE(s.lingua) << "English answers for an Italian meeting are no evidence";
  EXPECT_EQ(s.conferme, 0);
  EXPECT_EQ(s.nonServita, "it");
  EXPECT_EQ(r.motivoNonTrascrivibile(Canale::altri),
            "Il modello vocale installato non sa trascrivere la lingua di questo canale (Italiano): il canale non "
            "viene trascritto.");
  EXPECT_EQ(r.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"auto", "it"})) << "never confirmed as English";

  // The microphone follows the same rule: the expected Italian is recorded as not served, and a
  // reason is available for the user.
  r.aggiornaLingua(Canale::io, "en", {{"en", 0.99}}, std::nullopt, false, soloInglese);
  EXPECT_EQ(r.linguaDelCanale(Canale::io).nonServita, "it");
  EXPECT_TRUE(r.motivoNonTrascrivibile(Canale::io));

  // An English meeting with the same engine works as usual.
  auto en = riunione({}, cervello::LinguaDettatura::en);
  // Here the single served language is also the expected one, so two sightings confirm it in the
  // ordinary way.
  for (int i = 0; i < 2; ++i) en.aggiornaLingua(Canale::altri, "en", {{"en", 0.99}}, std::nullopt, false, soloInglese);
  EXPECT_EQ(en.richiestaLingua(Canale::altri, 0.0, 5.0), (R{"en", std::nullopt}));
  EXPECT_FALSE(en.motivoNonTrascrivibile(Canale::altri));

  // The user fixes a language the engine serves: transcribable again.
  r.fissaLingua(Canale::altri, "en");
  // The check is run again after each change of the fixed language. It returns whether the
  // channel's language is served, and the message read afterwards agrees with it: gone for
  // English, back for German.
  EXPECT_TRUE(r.controllaLingueServite(Canale::altri, soloInglese));
  EXPECT_FALSE(r.motivoNonTrascrivibile(Canale::altri));
  r.fissaLingua(Canale::altri, "de");
  EXPECT_FALSE(r.controllaLingueServite(Canale::altri, soloInglese));
  EXPECT_NE(r.motivoNonTrascrivibile(Canale::altri)->find("Tedesco"), std::string::npos);
}

TEST(LinguaRiunioneTest, EngineWithSeveralLanguagesDropsTheOnesItDoesNotServe) {
  const std::set<std::string> servite{"en", "it"};
  auto r = riunione();
  // German wins with 0.9 but is outside the served set, so it is dropped. The channel is not
  // marked as unserved, since that mark concerns the expected language and not the one heard.
  r.aggiornaLingua(Canale::altri, "de", {{"de", 0.9}, {"it", 0.1}}, std::nullopt, false, servite);
  auto s = r.linguaDelCanale(Canale::altri);
  EXPECT_FALSE(s.lingua) << "a language the engine cannot transcribe is not adopted";
  EXPECT_FALSE(s.nonServita) << "the expected Italian is served";
  r.aggiornaLingua(Canale::altri, "en", {{"en", 0.9}}, std::nullopt, false, servite);
  EXPECT_EQ(r.linguaDelCanale(Canale::altri).lingua, "en");
  EXPECT_EQ(r.linguaDelCanale(Canale::altri).conferme, 1);
}

TEST(LinguaRiunioneTest, NotTranscribableIsStoredWithTheMeeting) {
  auto r = riunione();
  r.controllaLingueServite(Canale::altri, {"en"});
  // Comparing the whole meeting after the round trip, not just this one field, also catches other
  // state lost in writing or reading.
  const auto letta = Riunione::daJSON(r.datiJSON());
  EXPECT_EQ(letta.linguaDelCanale(Canale::altri).nonServita, "it");
  EXPECT_EQ(letta, r);
}

// Live translation writes the user's own language into the meeting. When the
// user named none, it is only the interface's language: it must not change what
// the microphone is taken to speak, nor make its speech untranscribable.
TEST(LinguaRiunioneTest, AnAssumedOwnLanguageLeavesTheMicrophoneAsTheMeetingHasIt) {
  const std::set<std::string> soloInglese{"en"};
  // Each meeting is in English and the engine serves English only. The first two rows both pass
  // Italian and differ only in the flag: assumed, it leaves the microphone on English; chosen, it
  // makes the microphone Italian and therefore unserved.
  const struct {
    const char* nome;
    std::string mia;
    bool presunta;
    std::string linguaMia;
    bool servita;
  } casi[] = {
      {"assumed from the Italian interface", "it", true, "en", true},
      {"chosen Italian", "it", false, "it", false},
      {"chosen German", "de", false, "de", false},
      {"chosen English", "en", false, "en", true},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto r = riunione({}, cervello::LinguaDettatura::en);
    r.accendiTraduzione({"de"}, c.mia, c.presunta);
    EXPECT_EQ(r.traduzione->mia, c.mia) << "the translation keeps the language it was given";
    EXPECT_EQ(r.linguaMia(), c.linguaMia);
    EXPECT_EQ(r.controllaLingueServite(Canale::io, soloInglese), c.servita);
    EXPECT_EQ(r.motivoNonTrascrivibile(Canale::io).has_value(), !c.servita);
    EXPECT_EQ(r.richiestaLingua(Canale::io, 0.0, 1.0), (R{c.linguaMia, std::nullopt})) << "a short span";
    // The engine's English, reported for what was said, keeps the channel open
    // and settles it only when English is what the channel is expected to speak.
    for (int i = 0; i < 2; ++i)
      r.aggiungiTrascritti(Canale::io, {io(i * 5.0, i * 5.0 + 4, "we send the report on Friday")}, "en",
                           {{"en", 0.99}}, std::nullopt, soloInglese);
    const auto s = r.linguaDelCanale(Canale::io);
    // Two English spans do not lift the unserved mark from a microphone expected to speak Italian
    // or German. In the served rows the same two spans are enough for a confirmed state.
    EXPECT_EQ(s.nonServita.has_value(), !c.servita);
    if (c.servita) {
      EXPECT_EQ(s.lingua, "en");
      EXPECT_TRUE(s.confermata());
    }
  }
}

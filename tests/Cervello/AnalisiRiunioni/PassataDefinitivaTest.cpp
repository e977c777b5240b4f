/*
 * Tests the final pass, which transcribes a stretch of one channel again and decides whether the
 * result replaces the live segments. The stretch runs from the position already refined to the
 * position given, both counted in samples. The outcome is either a reason for keeping the live
 * text or the indices hidden and the range of segments added. The remaining cases cover what a
 * replacement inherits, such as translations and voices, and what is prepared beforehand: the
 * language request, the context and the crosstalk check.
 */
#include <gtest/gtest.h>

#include "AiutoRiunioni.hpp"
#include "Cervello/Riunioni/PassataDefinitiva.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

using aiuto::altri;
using aiuto::io;
using aiuto::riunione;
using cervello::Canale;
using cervello::LinguaCanale;
using cervello::Riunione;
using cervello::SegmentoRiunione;
namespace PD = cervello::PassataDefinitiva;
using M = PD::MotivoTenuto;
using R = LinguaCanale::Richiesta;
using Mappa = std::map<std::string, std::string>;

namespace {

// Numbered words, such as "parola0 parola1", make lengths exact and let a test see which words
// survived a cut. Zero gives an empty string.
std::string parole(int n, const char* p = "parola") {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i ? " " : "") + std::string(p) + std::to_string(i);
  return t;
}

// Ten seconds of the microphone transcribed live.
Riunione dieciSecondi(std::vector<SegmentoRiunione> s) {
  auto r = riunione(std::move(s));
  // Positions are samples at 16000 per second, so 160000 is 10 s. Without these entries a final
  // pass at that position would be refused as lying beyond the live transcript.
  r.trascrittoFino["io"] = 160000;
  r.trascrittoFino["altri"] = 160000;
  return r;
}

PD::Esito tenuto(M m) { return {PD::Tenuto{m}}; }

}  // namespace

TEST(PassataDefinitivaTest, ReasonNames) {
  for (auto m : {M::saltato, M::senzaVoce, M::corretto, M::scarso, M::gonfio, M::oltreIlVivo})
    EXPECT_EQ(PD::motivoDa(PD::nome(m)), m);
  EXPECT_EQ(PD::nome(M::oltreIlVivo), "oltreIlVivo");
  EXPECT_FALSE(PD::motivoDa("Saltato"));
}

TEST(PassataDefinitivaTest, BeyondTheLiveTranscript) {
  auto r = riunione({io(0, 5, "ciao")});
  r.trascrittoFino["io"] = 300000;
  // Live transcription has reached 300000 and the pass asks for 320000. The refusal leaves the
  // refined position unset, so the same stretch can be asked for again later.
  EXPECT_EQ(r.applicaDefinitiva(Canale::io, 320000, true, {}, std::nullopt, {}, false), tenuto(M::oltreIlVivo));
  EXPECT_FALSE(r.rifinitoFino);
  auto senza = riunione();
  EXPECT_EQ(senza.applicaDefinitiva(Canale::io, 1, true, {}, std::nullopt, {}, false), tenuto(M::oltreIlVivo));
  EXPECT_EQ(senza.applicaDefinitiva(Canale::io, 0, false, {}, std::nullopt, {}, false), tenuto(M::senzaVoce))
      << "with nothing transcribed, position 0 proceeds";
  EXPECT_EQ(senza.rifinitoFino->at("io"), 0);
}

TEST(PassataDefinitivaTest, KeptSpansStillAdvance) {
  struct Caso {
    bool conVoce, saltato;
    M motivo;
  };
  for (const auto& c : {Caso{true, true, M::saltato}, Caso{false, false, M::senzaVoce}}) {
    auto r = dieciSecondi({io(1, 3, "ciao a tutti")});
    EXPECT_EQ(r.applicaDefinitiva(Canale::io, 80000, c.conVoce, {io(1, 3, "ciao")}, "it", {}, c.saltato),
              tenuto(c.motivo));
    // Keeping the live text still closes the stretch: the position moves to 80000, which is 5 s,
    // and the next stretch starts there instead of repeating this one.
    EXPECT_EQ(r.rifinitoFino->at("io"), 80000);
    EXPECT_EQ(r.intervalloRifinitura(Canale::io, 160000), (std::pair<double, double>{5, 10}));
  }
  auto corretta = dieciSecondi({io(1, 3, "ciao a tutti")});
  // A filled original text marks the segment as corrected. Replacing it would throw the correction
  // away, so the live text is kept although the pass brought a valid result.
  corretta.segmenti[0].originale = "ciao tutti";
  EXPECT_EQ(corretta.applicaDefinitiva(Canale::io, 80000, true, {io(1, 3, "ciao a tutti")}, "it", {}, false),
            tenuto(M::corretto));
}

TEST(PassataDefinitivaTest, SpanWithTheChannelsDelay) {
  auto r = riunione();
  r.ritardo["altri"] = 0.5;
  r.rifinitoFino.emplace()["altri"] = 16000;
  // The channel's delay shifts both ends: 16000 and 48000 samples are 1 s and 3 s, and 0.5 s of
  // delay gives 1.5 to 3.5. The microphone has neither a delay nor a refined position here, so it
  // starts from 0.
  EXPECT_EQ(r.intervalloRifinitura(Canale::altri, 48000), (std::pair<double, double>{1.5, 3.5}));
  EXPECT_EQ(r.intervalloRifinitura(Canale::io, 48000), (std::pair<double, double>{0, 3}));
}

TEST(PassataDefinitivaTest, LengthChecks) {
  struct Caso {
    int vive, nuove;
    std::optional<M> motivo;
  };
  // Fewer than half the live words is too few, but only from 8 live words on: 4 against 10 is
  // refused, 1 against 7 passes. The upper limit in these rows fits three times the live words
  // plus 20: 35 for 5 and 20 for none.
  const Caso casi[] = {{10, 4, M::scarso}, {10, 5, std::nullopt}, {7, 1, std::nullopt}, {8, 3, M::scarso},
                       {5, 36, M::gonfio}, {5, 35, std::nullopt}, {0, 21, M::gonfio}, {0, 20, std::nullopt}};
  for (const auto& c : casi) {
    auto r = dieciSecondi(c.vive ? std::vector<SegmentoRiunione>{io(1, 9, parole(c.vive))} : std::vector<SegmentoRiunione>{});
    const auto e = r.applicaDefinitiva(Canale::io, 160000, true, {io(1, 9, parole(c.nuove, "nuova"))}, "it", {}, false);
    if (c.motivo) {
      EXPECT_EQ(e, tenuto(*c.motivo)) << c.vive << " " << c.nuove;
    } else {
      ASSERT_TRUE(std::holds_alternative<PD::Sostituito>(e.valore)) << c.vive << " " << c.nuove;
    }
  }
}

TEST(PassataDefinitivaTest, Replacement) {
  auto r = dieciSecondi({io(1, 3, "ciao a tutti quanti"), altri(2, 4, "hello"), io(4, 6, "come state oggi"),
                         io(12, 13, "dopo")});
  r.segmenti[0].lingua = "it";
  const auto e = r.applicaDefinitiva(Canale::io, 160000, true,
                                     {io(1, 3, "Ciao a tutti quanti, come state?"), io(4, 6, "Bene grazie.")}, "en",
                                     {{"en", 0.9}}, false);
  // Segments 0 and 2 are hidden, and the new ones occupy positions 4 up to but excluding 6. Live
  // segments stay in place and new ones go at the end, so indices held elsewhere keep pointing at
  // the same segments.
  EXPECT_EQ(e, (PD::Esito{PD::Sostituito{{0, 2}, 4, 6}}));
  EXPECT_TRUE(r.segmenti[0].nascostoDavvero());
  EXPECT_FALSE(r.segmenti[1].nascostoDavvero());
  EXPECT_TRUE(r.segmenti[2].nascostoDavvero());
  EXPECT_FALSE(r.segmenti[3].nascostoDavvero()) << "outside the span";
  EXPECT_EQ(r.segmenti[4].definitivo, true);
  EXPECT_EQ(r.segmenti[4].lingua, "en") << "Latin text too unclear to override the report";
  EXPECT_EQ(r.linguaDelCanale(Canale::io).daRicontrollare, true) << "a sure final language other than the channel's";
  EXPECT_TRUE(r.indiciVivi(Canale::io, 0, 10).empty()) << "final segments are never live";

  auto vuota = dieciSecondi({io(1, 3, "...")});
  // Voice was present but the pass found no words, and the live text has none either. The segment
  // is still hidden, and the added range 1 to 1 is empty.
  EXPECT_EQ(vuota.applicaDefinitiva(Canale::io, 160000, true, {}, std::nullopt, {}, false),
            (PD::Esito{PD::Sostituito{{0}, 1, 1}}));
  EXPECT_TRUE(vuota.segmenti[0].nascostoDavvero());
}

TEST(PassataDefinitivaTest, ScriptOfTheFinalTextWins) {
  auto r = dieciSecondi({altri(1, 3, "x")});
  // Cyrillic text is labelled Russian in spite of a confident English report, just as for live
  // segments.
  r.applicaDefinitiva(Canale::altri, 160000, true, {altri(1, 3, "Привет всем, как дела")}, "en", {{"en", 0.9}}, false);
  EXPECT_EQ(r.segmenti.back().lingua, "ru");
}

TEST(PassataDefinitivaTest, MidpointDecidesWhichLiveSegmentsAreCovered) {
  auto r = dieciSecondi({io(9, 12, "a cavallo"), io(8, 11, "dentro")});
  // The midpoints are 10.5 for the first segment and 9.5 for the second. Each segment therefore
  // belongs to exactly one of two adjoining stretches, even when it straddles their border.
  EXPECT_EQ(r.indiciVivi(Canale::io, 0, 10), (std::vector<int>{1}));
  EXPECT_TRUE(r.indiciVivi(Canale::io, 0, 9.5).empty()) << "the end is excluded";
  EXPECT_EQ(r.indiciVivi(Canale::io, 9.5, 11), (std::vector<int>{0, 1}));
}

TEST(PassataDefinitivaTest, TranslationsCarryOverOnlyForTheSameWords) {
  auto r = dieciSecondi({io(1, 3, "ciao a"), io(3, 5, "tutti")});
  r.segmenti[0].traduzioni = Mappa{{"en", "hello"}, {"de", ""}};
  r.segmenti[1].traduzioni = Mappa{{"en", "everyone"}, {"de", "alle"}};
  // Words are compared without case and punctuation, across the listed segments joined in order.
  // Their translations are joined the same way, and the empty German one is skipped, leaving
  // "alle" without a leading space.
  EXPECT_EQ(r.traduzioniEreditate(io(1, 5, "Ciao, a tutti!"), {0, 1}), (Mappa{{"en", "hello everyone"}, {"de", "alle"}}));
  EXPECT_FALSE(r.traduzioniEreditate(io(1, 5, "Ciao a tutti voi"), {0, 1}));
  EXPECT_FALSE(r.traduzioniEreditate(io(6, 8, "ciao a tutti"), {0, 1})) << "no overlap";
  auto lingua = io(1, 5, "ciao a tutti");
  lingua.lingua = "it";
  EXPECT_FALSE(r.traduzioniEreditate(lingua, {0, 1})) << "another language";
  r.applicaDefinitiva(Canale::io, 160000, true, {io(1, 5, "Ciao a tutti.")}, std::nullopt, {}, false);
  EXPECT_EQ(r.segmenti.back().traduzioni, (Mappa{{"en", "hello everyone"}, {"de", "alle"}}));
}

TEST(PassataDefinitivaTest, VoicesCarryOver) {
  auto r = dieciSecondi({io(0, 4, "primo pezzo"), io(4, 8, "secondo pezzo")});
  r.segmenti[0].voce = 0;
  r.segmenti[1].voce = 1;
  auto nuovo = io(0, 8, "primo pezzo secondo pezzo");
  // One start time per word is what allows the split: words at 0 and 2 s fall in the first voice's
  // segment, those at 4 and 6 s in the second's. One new segment becomes two, at positions 2 and
  // 3.
  nuovo.parole = std::vector<double>{0, 2, 4, 6};
  const auto e = r.applicaDefinitiva(Canale::io, 160000, true, {nuovo}, "it", {}, false);
  EXPECT_EQ(e, (PD::Esito{PD::Sostituito{{0, 1}, 2, 4}}));
  EXPECT_EQ(r.segmenti[2].testo, "primo pezzo");
  EXPECT_EQ(r.segmenti[2].voce, 0);
  EXPECT_EQ(r.segmenti[3].voce, 1);
  EXPECT_EQ(r.vociEreditate({nuovo}, {}), std::vector<SegmentoRiunione>{nuovo});
}

TEST(PassataDefinitivaTest, Crosstalk) {
  auto r = dieciSecondi({altri(1, 4, "we should ship the release on friday"), io(1.2, 4, "we should ship the release"),
                         io(6, 8, "sì certo")});
  EXPECT_TRUE(r.diafonia(Canale::io, 160000)) << "the microphone repeats the others";
  EXPECT_FALSE(r.diafonia(Canale::altri, 160000));
  // Moving the refined position to 5 s leaves the echoed sentence at 1.2 s outside the examined
  // stretch, so only the later segment is judged.
  r.rifinitoFino.emplace()["io"] = 80000;
  EXPECT_FALSE(r.diafonia(Canale::io, 160000)) << "only the user's own words in [5, 10)";
  r.segmenti[2].lingua = "en";
  // Starting at 8.4 s, this follows the microphone's segment by 0.4 s, close enough to count as
  // speaking at the same time.
  r.segmenti.push_back(altri(8.4, 9, "ok"));
  EXPECT_FALSE(r.diafonia(Canale::io, 160000)) << "the others' speech must be in that language";
  r.segmenti.back().lingua = "en";
  EXPECT_TRUE(r.diafonia(Canale::io, 160000)) << "another language while the others speak";
  r.segmenti[2].lingua = "it";
  EXPECT_FALSE(r.diafonia(Canale::io, 160000)) << "the user's language is skipped";
}

TEST(PassataDefinitivaTest, FinalRequest) {
  auto r = dieciSecondi({altri(1, 3, "a"), io(5, 6, "b")});
  EXPECT_EQ(r.richiestaDefinitiva(Canale::altri, 160000), (R{"auto", "it"}));
  r.lingueCanali.emplace()["altri"] = LinguaCanale{"de", 2};
  EXPECT_EQ(r.richiestaDefinitiva(Canale::altri, 160000), (R{"de", std::nullopt}));
  // The channel is confirmed as German but a live segment in the stretch is French. The
  // disagreement brings detection back, with German as the expected language.
  r.segmenti[0].lingua = "fr";
  EXPECT_EQ(r.richiestaDefinitiva(Canale::altri, 160000), (R{"auto", "de"}));
  (*r.lingueCanali)["altri"].conferme = 1;
  r.segmenti[0].lingua = "de";
  EXPECT_EQ(r.richiestaDefinitiva(Canale::altri, 160000), (R{"auto", "de"})) << "not confirmed";
  EXPECT_EQ(r.richiestaDefinitiva(Canale::io, 160000), (R{"it", std::nullopt}));
  // A live segment in another language makes even the user's own channel ask for detection. Adding
  // an equally long Italian segment below is enough to return to Italian.
  r.segmenti[1].lingua = "en";
  EXPECT_EQ(r.richiestaDefinitiva(Canale::io, 160000), (R{"auto", "it"}));
  r.segmenti.push_back(io(7, 8, "c"));
  r.segmenti.back().lingua = "it";
  EXPECT_EQ(r.richiestaDefinitiva(Canale::io, 160000), (R{"it", std::nullopt}));
  // A fixed language wins over whatever the live segments say.
  r.fissaLingua(Canale::io, "es");
  EXPECT_EQ(r.richiestaDefinitiva(Canale::io, 160000), (R{"es", std::nullopt}));
}

TEST(PassataDefinitivaTest, FinalContext) {
  auto r = dieciSecondi({io(0, 2, "Grazie a tutti. Ciao!"), io(3, 4, "..."), io(20, 22, "più tardi")});
  // The next stretch starts at 10 s, so the line at 20 s cannot be context for it and only the
  // earlier ones are considered.
  r.rifinitoFino.emplace()["io"] = 160000;
  EXPECT_FALSE(r.contestoDefinitivo(Canale::io, 320000)) << "only thanks, greetings and no letters";
  auto lunga = dieciSecondi({io(0, 4, parole(30, "a")), io(4.5, 5.5, parole(20, "b")), io(6, 10.6, "troppo tardi"),
                             altri(1, 2, "altro canale")});
  lunga.segmenti[1].lingua = "en";
  lunga.rifinitoFino.emplace()["io"] = 160000;
  auto c = lunga.contestoDefinitivo(Canale::io, 320000);
  EXPECT_EQ(c, parole(30, "a")) << "another language left out; lines ending after start + 0.5 s too";
  lunga.segmenti[1].lingua = "it";
  c = lunga.contestoDefinitivo(Canale::io, 320000);
  ASSERT_TRUE(c);
  // With both lines admitted there are 50 words, of which the last 40 are kept: a10 to a29 and
  // then b0 to b19. In the case above the 30 words fitted whole.
  EXPECT_TRUE(c->starts_with("a10 a11")) << *c;
  EXPECT_TRUE(c->ends_with("b18 b19"));
}

TEST(PassataDefinitivaTest, IndicesOutsideTheMeetingAreSkipped) {
  auto r = dieciSecondi({io(1, 3, "ciao")});
  r.segmenti[0].voce = 0;
  r.segmenti[0].traduzioni = Mappa{{"en", "hi"}};
  // Index -1 and index 7 lie outside a meeting of one segment; the valid 0 between them still
  // passes on its translation. Stale indices must not cause a read out of bounds.
  EXPECT_EQ(r.traduzioniEreditate(io(1, 3, "ciao"), {-1, 0, 7}), (Mappa{{"en", "hi"}}));
  EXPECT_EQ(r.vociEreditate({io(1, 3, "ciao")}, {9}), std::vector<SegmentoRiunione>{io(1, 3, "ciao")});
}

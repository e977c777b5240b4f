/*
 * Checks how a meeting keeps track of who speaks: which spans belong to the microphone, which
 * voice a segment carries, and how voices are listed, named and reassigned. A segment points to
 * its voice by position in the optional list voci, and an unset list is not the same state as an
 * empty one. Successful edits by name or assignment raise versioneTrascrizione; refused ones leave
 * it alone.
 */
#include <gtest/gtest.h>

#include "AiutoRiunioni.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

using aiuto::altri;
using aiuto::io;
using aiuto::riunione;
using cervello::Canale;
using cervello::VoceRiunione;
using Tratti = std::vector<std::pair<double, double>>;

TEST(VociMeetingTest, SpansOfMyChannel) {
  EXPECT_TRUE(riunione({altri(0, 1, "x")}).trattiMiei().empty());
  auto r = riunione({io(5, 6, "b"), altri(0, 1, "x"), io(1, 2, "a")});
  EXPECT_EQ(r.trattiMiei(), (Tratti{{1, 2}, {5, 6}}));
  // Segment 0 is the span 5 to 6, since the list keeps the order given and trattiMiei sorts its
  // result. Once hidden and not definitive, it takes over from the visible span 1 to 2; the hidden
  // definitive span 7 to 8 does not count.
  r.segmenti[0].nascosto = true;
  auto definitivo = io(7, 8, "c");
  definitivo.nascosto = true;
  definitivo.definitivo = true;
  r.segmenti.push_back(definitivo);
  EXPECT_EQ(r.trattiMiei(), (Tratti{{5, 6}})) << "the hidden live ones, when there are";
}

TEST(VociMeetingTest, LiveVoiceLabels) {
  auto r = riunione({io(0, 1, "a"), io(2, 3, "b"), altri(3, 4, "c"), io(5, 6, "d")});
  // Voice 2 is a position, so the list grows to three entries, numbered 1 to 3. The label goes to
  // my segments from position 1 on and skips the other channel.
  r.segnaVoceDalVivo(2, 1);
  EXPECT_EQ(r.voci, (std::vector<VoceRiunione>{{Canale::io, false, 1, std::nullopt},
                                               {Canale::io, false, 2, std::nullopt},
                                               {Canale::io, false, 3, std::nullopt}}));
  EXPECT_EQ(r.vociDalVivo, true);
  EXPECT_FALSE(r.segmenti[0].voce);
  EXPECT_EQ(r.segmenti[1].voce, 2);
  EXPECT_FALSE(r.segmenti[2].voce);
  EXPECT_EQ(r.segmenti[3].voce, 2);
  r.segnaVoceSuTratti(0, {{3, 5}});
  EXPECT_EQ(r.segmenti[1].voce, 2) << "touching ends do not overlap";
  EXPECT_EQ(r.segmenti[3].voce, 2);
  r.segnaVoceSuTratti(0, {{5.5, 9}});
  EXPECT_EQ(r.segmenti[3].voce, 0);
  r.segnaVoceSuTratti(1, {});
  EXPECT_EQ(r.segmenti[3].voce, 0);
}

TEST(VociMeetingTest, DefaultVoices) {
  auto r = riunione({io(0, 1, "a"), altri(2, 3, "b")});
  r.voci = std::vector<VoceRiunione>{};
  r.vociDiBase();
  EXPECT_TRUE(r.voci->empty()) << "an empty list is left alone";
  // Only an unset list gets the two default voices; the remote segment then points to position 1.
  r.voci.reset();
  r.vociDiBase();
  EXPECT_EQ(r.voci->size(), 2u);
  EXPECT_EQ(r.segmenti[1].voce, 1);
}

TEST(VociMeetingTest, VoicesListedForAChannel) {
  auto r = riunione({io(0, 1, "a"), io(10, 11, "b"), altri(20, 21, "c")});
  r.voci = std::vector<VoceRiunione>{{Canale::io, false, 4, std::nullopt},
                                     {Canale::io, false, 2, std::nullopt},
                                     {Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::io, false, 7, std::nullopt},
                                     {Canale::altri, false, std::nullopt, std::nullopt}};
  r.segmenti[0].voce = 0;
  r.segmenti[1].voce = 1;
  r.segmenti[2].voce = 4;
  // The user's voice comes first even with no segment, then the others by number: 2 at position 1,
  // 4 at position 0. Number 7 is left out because no segment uses it.
  EXPECT_EQ(r.vociInCanale(Canale::io), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(r.vociInCanale(Canale::altri), (std::vector<int>{4}));
  r.voci.reset();
  EXPECT_TRUE(r.vociInCanale(Canale::io).empty());
}

TEST(VociMeetingTest, PrevalentChannel) {
  struct Caso {
    double io, altri;
    std::optional<Canale> atteso;
  };
  // A share of 95% is enough and 94% is not; with no speech at all there is no answer.
  const Caso casi[] = {{4, 96, Canale::altri}, {6, 94, std::nullopt}, {95, 5, Canale::io}, {0, 0, std::nullopt}};
  for (const auto& c : casi)
    EXPECT_EQ(riunione({io(0, c.io, "a"), altri(0, c.altri, "b")}).canalePrevalente(), c.atteso) << c.io;
  auto r = riunione({io(0, 50, "a"), altri(0, 96, "b"), io(100, 104, "c")});
  r.segmenti[0].nascosto = true;
  EXPECT_EQ(r.canalePrevalente(), Canale::altri) << "hidden segments do not count";
}

TEST(VociMeetingTest, NamingVoices) {
  auto r = riunione({io(0, 1, "a")});
  r.voci = std::vector<VoceRiunione>{{Canale::io, true, std::nullopt, std::nullopt},
                                     {Canale::altri, false, 2, std::nullopt},
                                     {Canale::altri, false, std::nullopt, std::nullopt}};
  r.nominaVoce(1, "  Giulia \n");
  EXPECT_EQ((*r.voci)[1].nome, "Giulia");
  EXPECT_EQ(r.versioneTrascrizione, 1);
  r.nominaVoce(1, "   ");
  EXPECT_FALSE((*r.voci)[1].nome);
  r.nominaVoce(1, std::string(100, 'x'));
  EXPECT_EQ((*r.voci)[1].nome, std::string(80, 'x'));
  // The user's voice and an unnumbered remote voice keep their name on the meeting, not in the
  // list.
  r.nominaVoce(0, "Marco");
  EXPECT_EQ(r.nomeIo, "Marco");
  EXPECT_FALSE((*r.voci)[0].nome);
  r.nominaVoce(2, "Team");
  EXPECT_EQ(r.nomeAltri, "Team");
  const auto prima = r;
  r.nominaVoce(9, "x");
  EXPECT_EQ(r, prima);
}

TEST(VociMeetingTest, MovingSegmentsToAVoice) {
  auto r = riunione({io(0, 1, "a"), altri(2, 3, "b")});
  EXPECT_FALSE(r.assegnaVoce({}, 0));
  EXPECT_FALSE(r.assegnaVoce({5}, 0));
  EXPECT_FALSE(r.versioneTrascrizione);
  // The list is unset here, so the two default voices are created first and the new one lands at
  // position 2.
  EXPECT_EQ(r.assegnaVoce({1}, 0), 2) << "a voice of the other channel: a new one";
  EXPECT_EQ((*r.voci)[2], (VoceRiunione{Canale::altri, false, 2, std::nullopt})) << "no numbered voice: 2";
  EXPECT_EQ(r.segmenti[1].voce, 2);
  (*r.voci)[2].numero = 3;
  // Segment 7 does not exist and is skipped; the new number is one above the highest, 3 + 1.
  EXPECT_EQ(r.assegnaVoce({0, 7}, 1), 3);
  EXPECT_EQ((*r.voci)[3].numero, 4);
  EXPECT_EQ(r.assegnaVoce({0}, 0), 0);
  EXPECT_EQ(r.versioneTrascrizione, 3);
}

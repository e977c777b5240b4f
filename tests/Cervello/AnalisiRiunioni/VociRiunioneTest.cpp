/*
 * Checks the path from recognised speaker turns to the voices of a meeting. applica takes the
 * turns of each channel, picks the user among the microphone speakers (by the voice print when it
 * is usable, otherwise by the longest time), merges very short voices, splits segments where the
 * speaker changes and carries old names over. Several of these steps are also tested alone. The
 * speaker numbers in the turns are mere labels; after applica a segment holds a position in the
 * new voice list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AiutoRiunioni.hpp"
#include "Cervello/Riunioni/ImprontaVoce.hpp"
#include "Cervello/Riunioni/VociRiunione.hpp"

using aiuto::altri;
using aiuto::io;
using aiuto::riunione;
using cervello::Canale;
using cervello::ImprontaVoce;
using cervello::Riunione;
using cervello::SegmentoRiunione;
using cervello::TurnoVoce;
using cervello::VociCanale;
using cervello::VoceRiunione;
namespace V = cervello::VociRiunione;
using Vec = std::vector<float>;

namespace {

// Five dictations are the least that make a print usable, so the default print is ready and a test
// that needs an unready one passes 4.
ImprontaVoce stampa(Vec v, long long dettature = 5, std::string modello = "sonetrakit-community-1@df2625a") {
  return ImprontaVoce{std::move(modello), std::move(v), dettature};
}

// The times are word starts, one per word: a word lasts until the next start, the last one until
// the end of the segment.
SegmentoRiunione conParole(SegmentoRiunione s, std::vector<double> parole) {
  s.parole = std::move(parole);
  return s;
}

VoceRiunione voce(Canale c, bool io, std::optional<int> numero = std::nullopt,
                  std::optional<std::string> nome = std::nullopt) {
  return {c, io, numero, std::move(nome)};
}

}  // namespace

// ---- vectors and the voice print ----

TEST(VociRiunioneTest, Cosine) {
  struct Caso {
    Vec a, b;
    double atteso;
  };
  // Different lengths, zero vectors and empty ones give 0 instead of an error or a division by
  // zero. {1,0,0,0} against {1,1,1,1} is 1 / (1 x 2) = 0.5.
  const Caso casi[] = {{{1, 2, 3}, {1, 2, 3}, 1},      {{1, 2, 3}, {-1, -2, -3}, -1}, {{1, 2, 3}, {1, 2, 3, 4}, 0},
                       {{0, 0}, {0, 0}, 0},             {{}, {}, 0},                   {{1, 0, 0, 0}, {1, 1, 1, 1}, 0.5},
                       {{1, 0}, {0, 3}, 0}};
  for (const auto& c : casi) EXPECT_DOUBLE_EQ(V::coseno(c.a, c.b), c.atteso);
}

TEST(VociRiunioneTest, Normalisation) {
  EXPECT_EQ(V::normalizza({3, 4}), (Vec{0.6f, 0.8f}));
  EXPECT_TRUE(V::normalizza({0, 0}).empty());
  EXPECT_TRUE(V::normalizza({}).empty());
  EXPECT_TRUE(V::normalizza({INFINITY, 1}).empty());
  // The weight applies to the first vector and the second counts once: (1 x 1 + 3) / 2 = 2. The
  // longer vector is cut to the shorter, and weight 0 leaves just the second.
  EXPECT_EQ(cervello::mediaPesata({1, 2, 3, 4}, {3, 4, 5}, 1), (Vec{2, 3, 4}));
  EXPECT_EQ(cervello::mediaPesata({1, 2, 3}, {7, 8, 9}, 0), (Vec{7, 8, 9}));
}

TEST(VociRiunioneTest, PrintIsUsableFromFiveDictations) {
  EXPECT_FALSE(stampa({1, 0}, 4).pronta());
  // An unready print gives no similarity at all, which is not the same as a similarity of 0.
  EXPECT_FALSE(stampa({1, 0}, 4).somiglianza({1, 0}));
  EXPECT_TRUE(stampa({1, 0}, 5).pronta());
  EXPECT_DOUBLE_EQ(*stampa({1, 0}, 5).somiglianza({1, 0}), 1.0);
  EXPECT_FALSE(stampa({}, 9).pronta());
}

TEST(VociRiunioneTest, PrintUpdates) {
  ImprontaVoce p;
  p.aggiungi({3, 4}, "m");
  EXPECT_EQ(p, (ImprontaVoce{"m", {0.6f, 0.8f}, 1}));
  p.aggiungi({0, 1}, "m");
  EXPECT_EQ(p.dettature, 2);
  EXPECT_EQ(p.vettore, V::normalizza(cervello::mediaPesata({0.6f, 0.8f}, {0, 1}, 1))) << "weight 1";
  // These 38 additions bring the count to 40. The count goes on, but the weight of the old vector
  // stops at 29, so a new sample still makes up 1/30 of the mean.
  for (int i = 0; i < 38; ++i) p.aggiungi({1, 0}, "m");
  EXPECT_EQ(p.dettature, 40);
  const auto prima = p.vettore;
  p.aggiungi({0, 1}, "m");
  EXPECT_EQ(p.vettore, V::normalizza(cervello::mediaPesata(prima, {0, 1}, 29))) << "the weight stays 29";
  auto zero = p;
  zero.aggiungi({0, 0}, "altro");
  EXPECT_EQ(zero, p) << "a zero vector changes nothing, not even the model";
  auto lungo = p;
  // A vector of another length, or from another model, cannot be averaged with the stored one: the
  // print starts again from this sample with a count of 1.
  lungo.aggiungi({1, 0, 0}, "m");
  EXPECT_EQ(lungo.dettature, 1);
  auto modello = p;
  modello.aggiungi({1, 0}, "altro");
  EXPECT_EQ(modello, (ImprontaVoce{"altro", {1, 0}, 1}));
}

TEST(VociRiunioneTest, ThresholdsByModel) {
  EXPECT_EQ(ImprontaVoce::Soglie::perModello("sherpa-eres2net-voxceleb@0743f30"), (ImprontaVoce::Soglie{0.45, 0.25}));
  EXPECT_EQ(ImprontaVoce::Soglie::perModello("sonetrakit-community-1@df2625a"), (ImprontaVoce::Soglie{0.5, 0.25}));
  EXPECT_EQ(ImprontaVoce::Soglie::predefinite(), (ImprontaVoce::Soglie{0.5, 0.25}));
}

TEST(VociRiunioneTest, VoiceWithoutNumberAndNameHasTwoKeys) {
  auto r = riunione();
  r.voci = std::vector<VoceRiunione>{voce(Canale::io, true)};
  EXPECT_NE(r.datiJSON().find(R"("voci":[{"canale":"io","sonoIo":true}])"), std::string::npos);
}

// ---- splitting at speaker turns ----

TEST(VociRiunioneTest, VoiceOfAnInterval) {
  struct Caso {
    const char* nome;
    std::vector<TurnoVoce> turni;
    double da, a;
    long long voce;
  };
  // The larger overlap decides: from 0 to 2, the third row gives 1.5 s against 0.5 s. With no
  // overlap the distance decides: 3.5 to 4 is 2.5 s after the first turn but 1 s before the
  // second. A touching turn is at distance 0, so a later one cannot beat it. No turns at all give
  // voice 0.
  const Caso casi[] = {
      {"inside one turn", {{0, 10, 4}}, 2, 5, 4},
      {"tie goes to the smaller number", {{0, 1, 3}, {1, 2, 1}}, 0, 2, 1},
      {"larger overlap", {{0, 1.5, 3}, {1.5, 2, 1}}, 0, 2, 3},
      {"gap: the nearest", {{0, 1, 1}, {5, 6, 2}}, 3.5, 4, 2},
      {"gap: equal distance, the earlier in the list", {{5, 6, 2}, {0, 1, 1}}, 3, 3, 2},
      {"touching stops the search", {{0, 1, 1}, {1, 2, 2}, {1, 2, 3}}, 2, 3, 2},
      {"no turns", {}, 0, 1, 0},
  };
  for (const auto& c : casi) EXPECT_EQ(V::voceDi(c.turni, c.da, c.a), c.voce) << c.nome;
}

TEST(VociRiunioneTest, SplitAtSpeakerTurns) {
  const std::vector<TurnoVoce> dueVoci{{0, 2, 0}, {2, 4, 1}};
  const auto s = conParole(io(0, 4, "a b c d"), {0, 1, 2, 3});
  // Words a and b fall in the first turn, c and d in the second. The first part ends at 2, where c
  // starts, and the word times are shared out between the parts.
  auto parti = V::dividi(s, dueVoci);
  ASSERT_EQ(parti.size(), 2u);
  EXPECT_EQ(parti[0].first.testo, "a b");
  EXPECT_EQ(parti[0].first.da, 0);
  EXPECT_EQ(parti[0].first.a, 2);
  EXPECT_EQ(parti[0].first.parole, (std::vector<double>{0, 1}));
  EXPECT_EQ(parti[0].second, 0);
  EXPECT_EQ(parti[1].first.testo, "c d");
  EXPECT_EQ(parti[1].first.da, 2);
  EXPECT_EQ(parti[1].first.a, 4);
  EXPECT_EQ(parti[1].first.parole, (std::vector<double>{2, 3}));
  EXPECT_EQ(parti[1].second, 1);

  struct Caso {
    const char* nome;
    SegmentoRiunione s;
    std::vector<TurnoVoce> turni;
    long long voce;
  };
  auto corretto = s;
  corretto.originale = "x";
  auto tradotto = s;
  tradotto.traduzioni = std::map<std::string, std::string>{{"en", "x"}};
  // These segments stay whole and unchanged, with one voice for the full span. Splitting needs one
  // time per word and a text that was neither corrected nor translated. With dueVoci the overlap
  // is 2 s each, and the tie gives voice 0. In the last row c lasts only 0.3 s and joins voice 5,
  // which leaves a single run.
  const Caso interi[] = {
      {"one word time missing", conParole(io(0, 4, "a b c d"), {0, 1, 2}), dueVoci, 0},
      {"no word times", io(0, 4, "a b c d"), dueVoci, 0},
      {"corrected", corretto, {{0, 1.5, 0}, {1.5, 4, 1}}, 1},
      {"translated", tradotto, dueVoci, 0},
      {"one word", conParole(io(0, 4, "parola"), {0}), dueVoci, 0},
      {"no turn near", s, {{40, 50, 7}, {60, 70, 8}}, 7},
      {"short middle run absorbed", conParole(io(0, 4, "a b c d"), {0, 1, 2, 2.3}), {{0, 2, 5}, {2, 2.3, 6}, {2.3, 4, 5}}, 5},
  };
  for (const auto& c : interi) {
    parti = V::dividi(c.s, c.turni);
    ASSERT_EQ(parti.size(), 1u) << c.nome;
    EXPECT_EQ(parti[0].first, c.s) << c.nome;
    EXPECT_EQ(parti[0].second, c.voce) << c.nome;
  }
}

TEST(VociRiunioneTest, ShortFirstRunJoinsTheSecond) {
  const auto s = conParole(io(0, 5, "a b c d"), {0, 0.3, 1, 3});
  // Word a is 0.3 s of voice 2. Word b, from 0.3 to 1, overlaps voice 2 for 0.2 s and voice 4 for
  // 0.5 s. The short first run has no run before it, so it joins the one after.
  const auto parti = V::dividi(s, {{0, 0.5, 2}, {0.5, 3, 4}, {3, 5, 2}});
  ASSERT_EQ(parti.size(), 2u);
  EXPECT_EQ(parti[0].first.testo, "a b c");
  EXPECT_EQ(parti[0].second, 4);
  EXPECT_EQ(parti[1].first.testo, "d");
  EXPECT_EQ(parti[1].second, 2);
}

// ---- assigning recognised voices ----

TEST(VociRiunioneTest, OnlyTheMicrophoneHasTurns) {
  auto r = riunione({io(0, 10, "ciao a tutti"), altri(12, 20, "buongiorno")});
  r.segmenti[1].voce = 1;
  // The remote channel has no turns, so its old label is cleared: position 1 does not exist in the
  // new list.
  const auto n = V::applica(r, {{Canale::io, VociCanale{{{0, 10, 0}}, {}, {}}}}, std::nullopt, std::nullopt);
  EXPECT_EQ(n.voci, (std::vector<VoceRiunione>{voce(Canale::io, true)}));
  EXPECT_EQ(n.segmenti[0].voce, 0);
  EXPECT_FALSE(n.segmenti[1].voce);
  EXPECT_EQ(n.versioneTrascrizione, 1);
}

TEST(VociRiunioneTest, OneMicrophoneSpeaker) {
  auto r = riunione({io(0, 10, "ciao a tutti")});
  const std::map<Canale, VociCanale> v{{Canale::io, VociCanale{{{0, 10, 0}}, {}, {}}}};
  EXPECT_EQ(V::applica(r, v, std::nullopt, std::nullopt).voci, (std::vector<VoceRiunione>{voce(Canale::io, true)}));
  // With this origin the only microphone speaker is not taken for the user and gets number 1.
  r.origine = "importata";
  EXPECT_EQ(V::applica(r, v, std::nullopt, std::nullopt).voci, (std::vector<VoceRiunione>{voce(Canale::io, false, 1)}));
}

TEST(VociRiunioneTest, TheLongestMicrophoneSpeakerIsTheUser) {
  auto r = riunione({io(0, 50, "uno due"), io(60, 80, "tre quattro")});
  const auto n = V::applica(r, {{Canale::io, VociCanale{{{0, 50, 0}, {60, 80, 1}}, {}, {}}}}, std::nullopt, std::nullopt);
  EXPECT_EQ(n.voci, (std::vector<VoceRiunione>{voce(Canale::io, true), voce(Canale::io, false, 2)}));
  EXPECT_EQ(n.segmenti[1].voce, 1);
}

TEST(VociRiunioneTest, RemoteVoicesAreNumberedInOrderOfAppearance) {
  auto r = riunione({io(0, 10, "io parlo"), altri(12, 18, "prima voce"), altri(20, 30, "seconda voce")});
  const VociCanale mio{{{0, 10, 0}}, {}, {}};
  auto n = V::applica(r, {{Canale::io, mio}, {Canale::altri, VociCanale{{{12, 30, 3}}, {}, {}}}}, std::nullopt, std::nullopt);
  EXPECT_EQ(n.voci, (std::vector<VoceRiunione>{voce(Canale::io, true), voce(Canale::altri, false)}));
  // A single remote speaker has no number, while two get 2 and 3. The turns are listed out of time
  // order on purpose: the numbers must follow the start times, not the list.
  n = V::applica(r, {{Canale::io, mio}, {Canale::altri, VociCanale{{{20, 30, 5}, {12, 18, 2}}, {}, {}}}}, std::nullopt,
                 std::nullopt);
  EXPECT_EQ(n.voci, (std::vector<VoceRiunione>{voce(Canale::io, true), voce(Canale::altri, false, 2),
                                               voce(Canale::altri, false, 3)}));
  EXPECT_EQ(n.segmenti[1].voce, 1);
  EXPECT_EQ(n.segmenti[2].voce, 2);
}

TEST(VociRiunioneTest, ShortVoicesAreMerged) {
  auto r = riunione({altri(0, 10, "voce uno"), altri(20, 32, "voce due"), altri(40, 42.5, "voce tre")});
  struct Caso {
    const char* nome;
    std::map<long long, Vec> impronte;
    int voceDelTerzo;
  };
  // The third voice speaks for 2.5 s, under the 3 s that keep a voice separate. Its print {0.1, 1}
  // is almost parallel to that of voice 0 (cosine about 0.995) and far from voice 1 (about 0.1).
  // Without prints it goes to the longest, 12 s against 10 s.
  const Caso casi[] = {
      {"into the most similar print", {{0, {0, 1}}, {1, {1, 0}}, {2, {0.1f, 1}}}, 0},
      {"no prints: into the longest", {}, 1},
  };
  for (const auto& c : casi) {
    const auto n = V::applica(r, {{Canale::altri, VociCanale{{{0, 10, 0}, {20, 32, 1}, {40, 42.5, 2}}, c.impronte, {}}}},
                              std::nullopt, std::nullopt);
    ASSERT_EQ(n.voci->size(), 2u) << c.nome;
    EXPECT_EQ(n.segmenti[2].voce, c.voceDelTerzo) << c.nome;
  }
  auto corte = riunione({altri(0, 2, "voce uno"), altri(20, 22.5, "voce due")});
  const auto n = V::applica(corte, {{Canale::altri, VociCanale{{{0, 2, 0}, {20, 22.5, 1}}, {}, {}}}}, std::nullopt,
                            std::nullopt);
  EXPECT_EQ(n.voci->size(), 2u) << "all under 3 s and none is the user: nothing merged";
}

TEST(VociRiunioneTest, UserRecognisedByThePrint) {
  auto r = riunione({io(0, 50, "uno due"), io(60, 80, "tre quattro")});
  const VociCanale due{{{0, 50, 0}, {60, 80, 1}}, {{0, {0, 1, 0, 0}}}, {}};
  struct Caso {
    const char* nome;
    Vec parlante;
    std::string modello;
    bool secondoSonoIo;
  };
  // The user's print lies on the first axis, so {1,1,1,1} scores exactly 0.5 and passes: the limit
  // is included. With 1.1 at the end the score is 1 / sqrt(4.21), about 0.487, under 0.5 but over
  // 0.45. Speaker 0 scores 0 and can be the user only through its 50 s.
  const Caso casi[] = {
      {"0.5 with the defaults", {1, 1, 1, 1}, "m", true},
      {"below 0.5: the longest speaker instead", {1, 1, 1, 1.1f}, "m", false},
      {"0.45 with the other model", {1, 1, 1, 1.1f}, "sherpa-eres2net-voxceleb@0743f30", true},
  };
  for (const auto& c : casi) {
    auto v = due;
    v.impronte[1] = c.parlante;
    const auto n = V::applica(r, {{Canale::io, v}}, stampa({1, 0, 0, 0}, 5, c.modello), std::nullopt);
    const auto& voci = *n.voci;
    EXPECT_EQ(voci[static_cast<std::size_t>(*n.segmenti[1].voce)].sonoIo, c.secondoSonoIo) << c.nome;
  }
}

TEST(VociRiunioneTest, TurnsUnlikeTheUserMoveAway) {
  const ImprontaVoce p = stampa({1, 0, 0, 0});
  const ImprontaVoce::Soglie s{};
  std::vector<TurnoVoce> turni{{0, 5, 0}, {5, 10, 0}, {10, 15, 1}};
  // The prints by speaker come first, then those by turn, keyed by the turn's position. Turn 1 is
  // labelled 0, but its print has nothing in common with the user's, so it moves to speaker 1,
  // which it almost matches.
  auto m = V::trovaMia(turni, {{0, {1, 0, 0, 0}}, {1, {0, 0, 1, 0}}}, {{1, {0, 0.2f, 1, 0}}}, p, s);
  EXPECT_EQ(m.voce, 0);
  EXPECT_EQ(m.turni[1].voce, 1) << "to the most similar other speaker";
  // Labels 0 and 1 are already in use among the turns, so the fresh number is 2.
  m = V::trovaMia(turni, {{0, {1, 0, 0, 0}}}, {{1, {0, 0.2f, 1, 0}}, {2, {1, 0, 0, 0}}}, p, s);
  EXPECT_EQ(m.turni[1].voce, 2) << "no other speaker: a fresh number";
  EXPECT_EQ(m.turni[2].voce, 0) << "a turn like the user becomes the user";
  m = V::trovaMia(turni, {}, {{0, {1, 0.1f, 0, 0}}, {2, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}}, p, s);
  EXPECT_EQ(m.voce, 0) << "the voice with most of the user's turns (equal: the smaller)";
  m = V::trovaMia(turni, {}, {}, stampa({1, 0, 0, 0}, 4), s);
  EXPECT_FALSE(m.voce);
  EXPECT_EQ(m.turni, turni);
}

TEST(VociRiunioneTest, SegmentSpanningTwoSpeakersIsSplit) {
  auto r = riunione({conParole(io(0, 8, "a b c d"), {0, 2, 4, 6}), altri(20, 30, "poi")});
  const auto n = V::applica(r, {{Canale::io, VociCanale{{{0, 4, 0}, {4, 8, 1}}, {}, {}}}}, std::nullopt, std::nullopt);
  ASSERT_EQ(n.segmenti.size(), 3u);
  EXPECT_EQ(n.segmenti[0].testo, "a b");
  // The second half goes to the end of the list, after the remote segment, so the other segments
  // keep their positions.
  EXPECT_EQ(n.segmenti[2].testo, "c d");
  EXPECT_NE(n.segmenti[0].voce, n.segmenti[2].voce);
}

TEST(VociRiunioneTest, NamesCarryOver) {
  auto r = riunione({io(0, 10, "io parlo"), altri(12, 30, "parla Giulia")});
  r.voci = std::vector<VoceRiunione>{voce(Canale::io, true), voce(Canale::altri, false, 2, "Giulia")};
  r.segmenti[0].voce = 0;
  r.segmenti[1].voce = 1;
  const std::map<Canale, VociCanale> v{{Canale::io, VociCanale{{{0, 10, 0}}, {}, {}}},
                                       {Canale::altri, VociCanale{{{12, 30, 0}}, {}, {}}}};
  auto n = V::applica(r, v, std::nullopt, std::nullopt);
  EXPECT_EQ((*n.voci)[1].nome, "Giulia");
  // 18 is the length in seconds of the segment that had the name, from 12 to 30.
  EXPECT_EQ(V::nomeEreditato({1}, r.segmenti, {0, 1}, *r.voci), (V::NomeEreditato{"Giulia", 1, 18}));
  (*r.voci)[1].sonoIo = true;
  EXPECT_FALSE(V::nomeEreditato({1}, r.segmenti, {0, 1}, *r.voci)) << "the user's voice lends no name";
}

TEST(VociRiunioneTest, LiveVoicesWithAGivenNameAreKept) {
  auto r = riunione({io(0, 10, "io parlo"), io(12, 30, "parla Carla")});
  r.voci = std::vector<VoceRiunione>{voce(Canale::io, false, 1), voce(Canale::io, false, 2, "Carla")};
  r.vociDalVivo = true;
  r.segmenti[0].voce = 0;
  r.segmenti[1].voce = 0;
  // Only the live flag goes. Both live voices stay, although one speaker was recognised and no
  // segment points to Carla: replacing the list would lose the given name.
  const auto n = V::applica(r, {{Canale::io, VociCanale{{{0, 30, 0}}, {}, {}}}}, std::nullopt, std::nullopt);
  auto atteso = r;
  atteso.vociDalVivo.reset();
  EXPECT_EQ(n, atteso);
}

TEST(VociRiunioneTest, LiveVoicesWorthMoreThanOneMicrophoneVoice) {
  auto r = riunione({io(0, 10, "io parlo"), io(12, 30, "parla un altro")});
  r.voci = std::vector<VoceRiunione>{voce(Canale::io, false, 1), voce(Canale::io, false, 2)};
  r.vociDalVivo = true;
  r.segmenti[0].voce = 0;
  r.segmenti[1].voce = 1;
  const std::map<Canale, VociCanale> v{{Canale::io, VociCanale{{{0, 30, 0}}, {}, {}}}};
  // Two live microphone voices, of 10 s and 18 s, win over the single recognised one. Both have to
  // speak long enough for that, and the 2.9 s set below are too little.
  EXPECT_TRUE(V::dalVivoMigliori(r, V::attribuisci(r, v, std::nullopt, {})));
  r.segmenti[0].a = 2.9;
  EXPECT_FALSE(V::dalVivoMigliori(r, V::attribuisci(r, v, std::nullopt, {}))) << "one of them under 3 s";
}

TEST(VociRiunioneTest, SuspiciousMicrophone) {
  auto vecchia = riunione();
  vecchia.vociDalVivo = true;
  vecchia.voci = std::vector<VoceRiunione>{voce(Canale::io, false, 1), voce(Canale::io, false, 2)};
  auto nuova = riunione();
  nuova.voci = std::vector<VoceRiunione>{voce(Canale::io, true), voce(Canale::io, false, 2), voce(Canale::io, false, 3)};
  EXPECT_TRUE(V::microfonoSospetto(vecchia, nuova));
  nuova.voci->push_back(voce(Canale::altri, false, 4));
  nuova.voci->push_back(voce(Canale::altri, false, 5));
  EXPECT_FALSE(V::microfonoSospetto(vecchia, nuova)) << "two remote voices";
}

TEST(VociRiunioneTest, NoRecognisedVoicesLeaveTheMeeting) {
  auto r = riunione({io(0, 10, "ciao")});
  // Neither an empty map nor a channel without turns counts as a recognition, so not even the
  // version changes.
  EXPECT_EQ(V::applica(r, {}, std::nullopt, std::nullopt), r);
  EXPECT_EQ(V::applica(r, {{Canale::altri, VociCanale{}}}, std::nullopt, std::nullopt), r);
}

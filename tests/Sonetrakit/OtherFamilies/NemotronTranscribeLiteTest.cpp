// The windowed CTC recogniser: its results and turns, its model set's checks
// with their texts, the window plans and word decoding against the worked
// values, the whole road on generated graphs fed tone-coded frames (planted
// words at planted times, across both windowing levels), the download through
// the fake hub with its gate and its recovery, and speakers from the Nemotron 3
// diarizer served by the hub and loaded once per manager.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "Famiglie.hpp"
#include "Piattaforma/MLCore/DomainError.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Config.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Models.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteManager.hpp"
#include "Sonetrakit/Paraformer/ParaformerManager.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceModels.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;
using Ntl = NemotronTranscribeLiteManager;
using Parola = NemotronTranscribeLiteWord;
using Risultato = NemotronTranscribeLiteResult;
// One past the last entry of the 23862-word vocabulary: valid token ids run from 0 to 23861, and
// the blank has no text of its own.
constexpr std::int32_t kBlankNtl = 23862;

// Turns a throw into a string that can be compared. When nothing is thrown it returns a fixed
// phrase, so a missing error fails the comparison with a readable difference instead of passing
// unseen.
std::string testoErrore(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nessun errore)";
}

// Results.

TEST(NtlRisultati, TurniTestoRtfxEConfronto) {
  auto w = [](const char* t, double s, std::optional<int> p) { return Parola{t, s, p}; };
  // A turn ends when the speaker changes, not when time passes: words without a speaker at 0 s and
  // 5 s stay together, while going from no speaker to speaker 0 opens a new turn. Speaker 0 coming
  // back at 9 s gets a second turn and is not merged with the first.
  const struct {
    std::vector<Parola> parole;
    std::vector<std::pair<std::optional<int>, double>> turni;  // speaker, start
  } casi[] = {
      {{w("a", 0, 0), w("b", 1, 0), w("c", 2, 1), w("d", 9, 0)}, {{0, 0}, {1, 2}, {0, 9}}},
      {{w("a", 0, {}), w("b", 5, {})}, {{std::nullopt, 0}}},
      {{w("a", 0, {}), w("b", 1, 0)}, {{std::nullopt, 0}, {0, 1}}},
      {{}, {}},
  };
  for (const auto& k : casi) {
    Risultato r{k.parole, 1, {}};
    const auto t = r.turns();
    ASSERT_EQ(t.size(), k.turni.size());
    // Sums the words of all turns, so that a word dropped or counted twice at a boundary is
    // noticed.
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_EQ(t[i].speaker, k.turni[i].first);
      EXPECT_EQ(t[i].start, k.turni[i].second);
      n += t[i].words.size();
    }
    EXPECT_EQ(n, k.parole.size());
  }
  // 10 s of audio in 0.5 s of total time gives a factor of 20. A total of zero must give 0, not a
  // division by zero.
  Risultato r{{w("ciao", 0, 0), w("a", 1, 0), w("tutti", 2, 1)}, 10, {0.1, 0.2, std::nullopt, 0.5}};
  EXPECT_EQ(r.text(), "ciao a tutti");
  EXPECT_EQ(r.turns()[0].text(), "ciao a");
  EXPECT_EQ(r.rtfx(), 20);
  r.timings.totalSeconds = 0;
  EXPECT_EQ(r.rtfx(), 0);
  EXPECT_EQ(Risultato{}.text(), "");
  EXPECT_NE(w("a", 1, std::nullopt), w("a", 1, 0));
  EXPECT_EQ(w("a", 1, 0), w("a", 1, 0));
}

TEST(NtlRisultati, ParolaInJson) {
  // A missing speaker leaves the key out instead of writing null; the ordered JSON type keeps the
  // fields in the order they were written, which the literal text relies on.
  EXPECT_EQ(nlohmann::ordered_json(Parola{"a", 1.5, std::nullopt}).dump(), R"({"text":"a","start":1.5})");
  EXPECT_EQ(nlohmann::ordered_json(Parola{"a", 1.5, 2}).dump(), R"({"text":"a","start":1.5,"speaker":2})");
  // Reading is looser than writing: a null speaker counts as absent, unknown keys are ignored, key
  // order is free and a whole number will do for start. A missing text or start, or a start given
  // as a string, is an error.
  const struct {
    const char* json;
    std::optional<Parola> attesa;
  } casi[] = {
      {R"({"text":"a","start":1.5})", Parola{"a", 1.5, std::nullopt}},
      {R"({"text":"a","start":1.5,"speaker":null,"altro":1})", Parola{"a", 1.5, std::nullopt}},
      {R"({"speaker":3,"start":2,"text":"b"})", Parola{"b", 2, 3}},
      {R"({"text":"a"})", std::nullopt},
      {R"({"text":"a","start":"1.5"})", std::nullopt},
      {R"({"start":1})", std::nullopt},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.json);
    const auto j = nlohmann::ordered_json::parse(k.json);
    if (k.attesa) EXPECT_EQ(j.get<Parola>(), *k.attesa);
    else EXPECT_ANY_THROW(j.get<Parola>());
  }
}

// Pure steps of the manager.

TEST(NtlConti, PianiDiFinestre) {
  using W = Ntl::Window;
  // A window lists its core's start and end, then the start and end of what is fed to the model.
  // Cores follow one another without gap or overlap, and the context on both sides is cut at the
  // ends of the audio. With n = 4800 the second window keeps 4000 to 4800 but is fed from 4000 −
  // 400 = 3600. At 501 a second window opens for a single frame.
  const struct {
    int n, core, contesto;
    std::vector<W> attese;
  } casi[] = {
      {2, 4000, 400, {{0, 2, 0, 2}}},
      {4000, 4000, 400, {{0, 4000, 0, 4000}}},
      {4800, 4000, 400, {{0, 4000, 0, 4400}, {4000, 4800, 3600, 4800}}},
      {500, 500, 50, {{0, 500, 0, 500}}},
      {501, 500, 50, {{0, 500, 0, 501}, {500, 501, 450, 501}}},
      {1200, 500, 50, {{0, 500, 0, 550}, {500, 1000, 450, 1050}, {1000, 1200, 950, 1200}}},
      {0, 500, 50, {}},
  };
  for (const auto& k : casi) EXPECT_EQ(Ntl::windowPlan(k.n, k.core, k.contesto), k.attese) << k.n;
}

std::vector<std::string> vocabolarioNtl() {
  std::vector<std::string> v(23862, "\u2581x");
  v[7] = "\u2581a";
  v[10] = "\u2581he";
  v[11] = "llo";
  v[12] = "<unk>";
  v[13] = "\u2581";
  v[14] = "b";
  v[15] = "\u2581\u2581c";
  return v;
}

TEST(NtlConti, ParoleDaiToken) {
  const auto v = vocabolarioNtl();
  using P = std::vector<std::pair<double, std::string>>;
  // Builds a row of n blanks with tokens planted at the given slots, so that a word's start can be
  // read as slot × 0.04 s.
  auto slot = [](std::initializer_list<std::pair<int, std::int32_t>> piantati, int n) {
    std::vector<std::int32_t> t(static_cast<std::size_t>(n), kBlankNtl);
    for (auto [i, id] : piantati) t[static_cast<std::size_t>(i)] = id;
    return t;
  };
  // Equal neighbours count once unless a blank lies between them: 7, 7, blank, 7 is two words, the
  // second at slot 3, or 0.12 s. A special token gives no text but still separates, so 7, 12, 7,
  // 14 is "a" and then "ab". A lone mark fixes the start of the word that follows it, and is
  // dropped if no letters come. Ids outside the vocabulary, negative ones included, are skipped
  // but keep their slot.
  const struct {
    const char* nome;
    std::vector<std::int32_t> ids;
    P attese;
  } casi[] = {
      {"ripetizione e blank", {7, 7, kBlankNtl, 7}, {{0.0, "a"}, {0.12, "a"}}},
      {"pezzi di una parola", slot({{10, 10}, {11, 11}}, 12), {{0.40, "hello"}}},
      {"primo senza segno", {11, 7}, {{0.0, "llo"}, {0.04, "a"}}},
      {"segno solo, esteso", {13, 14, 7}, {{0.0, "b"}, {0.08, "a"}}},
      {"segno solo, lasciato", {7, 13}, {{0.0, "a"}}},
      {"speciale in mezzo", {7, 12, 7, 14}, {{0.0, "a"}, {0.08, "ab"}}},
      {"fuori vocabolario e negativi", {23863, 30000, -1, 7, -5}, {{0.12, "a"}}},
      {"segni ripetuti", {15}, {{0.0, "c"}}},
      {"niente", {}, {}},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    const auto r = Ntl::decodeWords(k.ids, v);
    ASSERT_EQ(r.size(), k.attese.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_NEAR(r[i].first, k.attese[i].first, 1e-12);
      EXPECT_EQ(r[i].second, k.attese[i].second);
    }
  }
}

TEST(NtlConti, NormalizzazionePerBanda) {
  // Two bands over three frames (frame-major), rows of four: the fourth stays 0.
  const std::vector<float> f{1, 10, 2, 10, 3, 10};
  // The input runs frame by frame and the output band by band, so r[0] to r[3] are band 0 and r[4]
  // to r[7] are band 1. The arguments after the data are the row length, the valid frames and the
  // bands.
  const auto r = Ntl::normalizePerFeature(f, 4, 3, 2);
  ASSERT_EQ(r.size(), 8u);
  // Band 0: mean 2, variance (1 + 0 + 1) / 2 = 1, scale 1.00001.
  EXPECT_FLOAT_EQ(r[0], static_cast<float>(-1 / 1.00001));
  EXPECT_FLOAT_EQ(r[1], 0.0f);
  EXPECT_FLOAT_EQ(r[2], static_cast<float>(1 / 1.00001));
  EXPECT_EQ(r[3], 0.0f);
  // A constant band becomes zeros.
  for (int j = 4; j < 8; ++j) EXPECT_EQ(r[static_cast<std::size_t>(j)], 0.0f);
  // One frame has no spread: zeros, never 0/0.
  EXPECT_EQ(Ntl::normalizePerFeature({5, 6}, 2, 1, 2), (std::vector<float>{0, 0, 0, 0}));
}

// Speakers.

TEST(NtlParlanti, PoolAdattaEScarta) {
  // 16 frames for T = 3: two pooled frames and the second once more; 40 frames keep 3.
  std::vector<float> p(16 * 2);
  // Speaker 0 carries the frame number and speaker 1 stays at zero, so the means can be checked by
  // hand: 0 to 7 average 3.5 and 8 to 15 average 11.5.
  for (int f = 0; f < 16; ++f) p[static_cast<std::size_t>(f) * 2] = static_cast<float>(f);
  auto pool = Ntl::poolSpeakerFrames(p, 16, 2, 8);
  EXPECT_EQ(pool, (std::vector<float>{3.5f, 0, 11.5f, 0}));
  EXPECT_EQ(Ntl::fitSpeakerFrames(pool, 2, 3), (std::vector<float>{3.5f, 0, 11.5f, 0, 11.5f, 0}));
  // 40 frames in groups of 8 make 5 frames of 2 speakers, hence 10 values. Fitting five frames to
  // T = 3 cuts them to 6 values, where the case above repeated the last frame to get there.
  EXPECT_EQ(Ntl::poolSpeakerFrames(std::vector<float>(40 * 2, 1.0f), 40, 2, 8).size(), 10u);
  EXPECT_EQ(Ntl::fitSpeakerFrames(std::vector<float>(5 * 2, 1.0f), 2, 3).size(), 6u);
  // A shorter last group is averaged over the frames it has.
  EXPECT_EQ(Ntl::poolSpeakerFrames({1, 3, 5, 7, 9, 11, 13, 15, 20, 30}, 10, 1, 8), (std::vector<float>{8, 25}));
  EXPECT_TRUE(Ntl::poolSpeakerFrames({}, 0, 8, 8).empty());
  // With no frame to repeat, the fit falls back on zeros, so later steps still get T full rows.
  EXPECT_EQ(Ntl::fitSpeakerFrames({}, 2, 2), (std::vector<float>(4, 0.0f)));
  // 24 active frames are dropped, 25 kept; exactly 0.5 is not active.
  for (auto [attivi, resta] : {std::pair{24, false}, {25, true}}) {
    // Speaker 1 is above the threshold for the tested number of frames, and speaker 0 sits exactly
    // on it in all 30.
    std::vector<float> q(30 * 2, 0.0f);
    for (int f = 0; f < attivi; ++f) q[static_cast<std::size_t>(f) * 2 + 1] = 0.7f;
    for (int f = 0; f < 30; ++f) q[static_cast<std::size_t>(f) * 2] = 0.5f;
    // A dropped speaker has its values set to zero but keeps its column, so the speaker numbers
    // after it do not shift.
    const auto d = Ntl::dropRareSpeakers(q, 2, 25, 0.5f);
    EXPECT_EQ(d[1], resta ? 0.7f : 0.0f) << attivi;
    EXPECT_EQ(d[0], 0.0f);
  }
}

// E frames of 8 speakers with speaker s at v over the frames [da, a).
struct Piano {
  int frame;
  std::vector<float> p;
  explicit Piano(int e) : frame(e), p(static_cast<std::size_t>(e) * 8, 0.0f) {}
  // Returns itself so that calls can be chained. It writes one speaker's column, so other speakers
  // over the same frames are kept.
  Piano& metti(int s, int da, int a, float v) {
    for (int f = da; f < a; ++f) p[static_cast<std::size_t>(f) * 8 + static_cast<std::size_t>(s)] = v;
    return *this;
  }
  // The same values as diarizer frames: eight 10 ms frames each.
  std::vector<float> diarizzatore() const {
    // Each frame is repeated eight times, so averaging by eight inside assignSpeakers gives back
    // the values of the plan.
    std::vector<float> r;
    for (int f = 0; f < frame; ++f)
      for (int k = 0; k < 8; ++k) r.insert(r.end(), p.begin() + f * 8, p.begin() + f * 8 + 8);
    return r;
  }
};

TEST(NtlParlanti, AssegnazioneAllaParola) {
  auto parole = [](std::initializer_list<double> inizi) {
    std::vector<Parola> w;
    for (double s : inizi) w.push_back({"w", s, std::nullopt});
    return w;
  };
  // A word's frame is its start divided by 0.08 s, rounded down: 1.0 s is frame 12, 3.2 s is 40
  // and 6.4 s is 80. Every speaker planted here is active for at least 28 frames, above the 25
  // that dropRareSpeakers is tested with. In the row where nobody is near, the first word gets 0
  // because it has no predecessor, while the last repeats the 3 of the word before it. The word at
  // 100 s is read at the last frame, 59.
  const struct {
    const char* nome;
    Piano piano;
    std::vector<Parola> parole;
    std::vector<int> attesi;
  } casi[] = {
      {"pari merito: il più basso", Piano(40).metti(4, 0, 40, 0.7f).metti(2, 0, 40, 0.7f), parole({1.0}), {2}},
      {"il più probabile", Piano(40).metti(4, 0, 40, 0.9f).metti(2, 0, 40, 0.7f), parole({1.0}), {4}},
      // Frame 40: speaker 1 up to frame 37 (distance 3), speaker 6 from frame 42 (distance 2).
      {"il più vicino", Piano(80).metti(1, 0, 38, 0.8f).metti(6, 42, 80, 0.8f), parole({3.2}), {6}},
      // Frame 30: speaker 1 ends at frame 27, speaker 6 starts at 33: the earlier wins.
      {"stessa distanza: prima", Piano(70).metti(1, 0, 28, 0.8f).metti(6, 33, 70, 0.8f), parole({2.4}), {1}},
      // Speaker 5 from frame 13 on: a first word at 0 finds nobody within 12 frames.
      {"nessuno vicino: 0, poi il precedente", Piano(100).metti(5, 13, 100, 0.8f).metti(3, 60, 100, 0.9f),
       parole({0.0, 6.4, 0.0}), {0, 3, 3}},
      {"oltre l'ultimo frame", Piano(60).metti(7, 30, 60, 0.8f).metti(2, 0, 30, 0.8f), parole({100.0}), {7}},
      // Slot 58 (2.32 s) is encoder frame 29, though 2.32 / 0.08 computes as 28.999…:
      // speaker 1 holds frames up to 28, speaker 3 from 29.
      {"inizio a frame intero", Piano(70).metti(3, 29, 70, 0.8f).metti(1, 0, 29, 0.9f), parole({58 * 0.04}), {3}},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    const auto d = k.piano.diarizzatore();
    EXPECT_EQ(Ntl::assignSpeakers(k.parole, d, k.piano.frame * 8, k.piano.frame, 8), k.attesi);
  }
  // No diarizer frames: speaker 0 everywhere.
  EXPECT_EQ(Ntl::assignSpeakers(parole({0.0, 3.0}), {}, 0, 50, 8), (std::vector<int>{0, 0}));
  EXPECT_EQ(Ntl::encoderFrameOf(58 * 0.04), 29);
  EXPECT_EQ(Ntl::encoderFrameOf(0.24), 3);
  // 0.2 / 0.08 is 2.5 and gives 2: the frame is rounded down, apart from the tiny tolerance that
  // lets 2.32 s reach 29.
  EXPECT_EQ(Ntl::encoderFrameOf(0.2), 2);
  // Three words and two speakers: the result stops at the shorter list, so the third word is
  // dropped and not left without a speaker.
  auto applicate = Ntl::applySpeakers(parole({0.0, 1.0, 2.0}), {4, 5});
  ASSERT_EQ(applicate.size(), 2u);
  EXPECT_EQ(applicate[1].speaker, 5);
}

void parolePreviste(const std::vector<Parola>& r, const std::vector<Parola>& attese) {
  // Ends the helper before the loop can read past the shorter list; it does not stop the test that
  // called it.
  ASSERT_EQ(r.size(), attese.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].text, attese[i].text) << i;
    EXPECT_NEAR(r[i].start, attese[i].start, 1e-9) << attese[i].text;
    EXPECT_EQ(r[i].speaker, attese[i].speaker) << attese[i].text;
  }
}

// 50 s: 5000 mel frames in two encoder windows, 625 encoder frames in two CTC-head
// windows, both cut at 40 s; words on both sides of the cut.
const std::vector<std::pair<int, int>> kSimboliNtl{{3, 0},   {5, 1},   {6, 2},   {20, 3},  {498, 4}, {499, 5}, {500, 6},
                                                   {501, 7}, {503, 8}, {550, 9}, {552, 0}, {553, 0}, {620, 1}};
// The pairs above are an encoder frame of 80 ms and a symbol. Each frame holds two 40 ms slots,
// and some symbols answer on the second: frame 3 gives 0.24 s, but frame 20 gives 1.60 + 0.04 =
// 1.64 s. Symbols 1 and 2 in a row join into "hello", symbol 1 alone is "he", symbol 0 on frames
// 552 and 553 is one "ciao", and symbols 7 and 8 give no word. "b" falls on the last slot before
// the cut and "c" on the first after it.
const std::vector<Parola> kParoleNtl{{"ciao", 0.24, {}}, {"hello", 0.40, {}}, {"sera", 1.64, {}},
                                     {"a", 39.88, {}},   {"b", 39.96, {}},    {"c", 40.00, {}},
                                     {"fine", 44.00, {}}, {"ciao", 44.16, {}}, {"he", 49.60, {}}};

TEST(NtlGrafi, ParolePiantateAiTempiPiantatiAttraversoLeFinestre) {
  usaRuntimeDiProva();
  Ntl m(NemotronTranscribeLiteModels::load(grafi() / "ntl", ml::ComputeUnits::cpuOnly));
  m.prewarm();
  const auto audio = toniNtl(50, kSimboliNtl);
  const auto r = m.transcribe(audio);
  parolePreviste(r.words, kParoleNtl);
  EXPECT_EQ(r.text(), "ciao hello sera a b c fine ciao he");
  EXPECT_EQ(r.durationSeconds, 50.0);
  // Plain transcription never runs a diarizer, so its time stays unset instead of being zero, and
  // words without a speaker form a single turn.
  EXPECT_FALSE(r.timings.diarizerSeconds);
  EXPECT_GE(r.timings.totalSeconds, r.timings.encoderSeconds + r.timings.ctcSeconds);
  EXPECT_EQ(r.turns().size(), 1u);

  // From a file: the same words.
  const fs::path file = fs::temp_directory_path() / ("velanto-ntl-" + std::to_string(::getpid()) + ".wav");
  scriviWav(file, audio);
  parolePreviste(m.transcribeFile(file).words, kParoleNtl);
  fs::remove(file);

  // 320 samples are the least: one encoder frame, no word; 319 are refused.
  const auto corto = m.transcribe(std::vector<float>(320, 0.0f));
  EXPECT_TRUE(corto.words.empty());
  EXPECT_EQ(corto.text(), "");
  EXPECT_EQ(corto.durationSeconds, 0.02);
  EXPECT_THROW(m.transcribe(std::vector<float>(319, 0.0f)), ASRError);
  EXPECT_EQ(testoErrore([&] { m.transcribe(std::vector<float>(319, 0.0f)); }), ASRError::invalidAudioData().what());
}

// Scripted models: what each window is given, and missing or short outputs.
struct NtlScriptato : ConRegistroScriptati {
  NtlScriptato() : ConRegistroScriptati("ntl") {}
  // The enc_len value passed to each call, in call order: one entry per window, which is how the
  // tests see the windowing from outside.
  std::vector<int> encLen, ctcLen;
  // Picks what the scripted models get wrong: the name of an output to leave out, or "canali" or
  // "slot" for an output that is too small. Empty means that both answer properly.
  std::string difetto;
  // Guards the recorded lengths and the fault name inside the two predictions, so calls coming
  // from different threads would not mix them up.
  std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
  std::unique_ptr<Ntl> manager() {
    ml::InProcessModel enc, ctc;
    enc.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      std::lock_guard l(*m);
      encLen.push_back(static_cast<int>((*in.featureValue("enc_len")->multiArray())[0]));
      if (difetto == "states") return;
      // 600 frames are as many as a full window with context on both sides can need: 500 + 2 × 50.
      out.emplace("states", ml::FeatureValue::make(array({1, difetto == "canali" ? 64 : 1280, 600})));
    };
    ctc.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      std::lock_guard l(*m);
      ctcLen.push_back(static_cast<int>((*in.featureValue("enc_len")->multiArray())[0]));
      if (difetto == "token_ids") return;
      // Each slot holds its own index in the window.
      auto t = ml::MultiArray::make({1, difetto == "slot" ? 4 : 1200}, ml::DataType::Int32);
      for (std::int64_t i = 0; i < t->count(); ++i) t->setLinear(i, static_cast<double>(i));
      out.emplace("token_ids", ml::FeatureValue::make(t));
    };
    // The tables have the sizes the manager checks for, with filler contents, since these tests
    // look at lengths and shapes and not at the words.
    NemotronTranscribeLiteModels mm{s.carica(std::move(enc)), s.carica(std::move(ctc)), std::vector<std::string>(23862, "x"),
                                    std::vector<float>(400, 1.0f), std::vector<float>(32896, 0.0f)};
    return std::make_unique<Ntl>(std::move(mm));
  }
};

TEST_F(NtlScriptato, LunghezzeDateAOgniFinestra) {
  auto mm = manager();
  // One mel frame is 160 samples and one encoder frame is eight mel frames, rounded up: 80160
  // samples are 501 mel frames, and 501 / 8 gives 63. 768000 samples are 4800 mel frames, fed as 0
  // to 4400 and 3600 to 4800, so 550 and 150 encoder frames. The CTC head then cuts its 600 frames
  // in the same way, 0 to 550 and 450 to 600.
  const struct {
    std::size_t campioni;
    std::vector<int> enc, ctc;
  } casi[] = {
      {320, {1}, {1}},
      {640000, {500}, {500}},
      {768000, {550, 150}, {550, 150}},
      {80160, {63}, {63}},
  };
  for (const auto& k : casi) {
    // Cleared for each case because the one manager keeps appending to the same two lists.
    encLen.clear();
    ctcLen.clear();
    mm->transcribe(std::vector<float>(k.campioni, 0.0f));
    EXPECT_EQ(encLen, k.enc) << k.campioni;
    EXPECT_EQ(ctcLen, k.ctc) << k.campioni;
  }
  // T = 501: the second window's slots come from the 50 frames of context on.
  const auto t = mm->runCtcHead(std::vector<float>(1280 * 501, 0.0f), 501);
  ASSERT_EQ(t.size(), 1002u);
  EXPECT_EQ(t[999], 999);
  EXPECT_EQ(t[1000], 100);
  EXPECT_EQ(t[1001], 101);
  EXPECT_EQ(ctcLen.back(), 51);
  // No frames, no windows: the result is empty and not an error.
  EXPECT_TRUE(mm->runCtcHead({}, 0).empty());
}

TEST_F(NtlScriptato, UsciteMancantiOCorte) {
  const std::pair<const char*, const char*> casi[] = {
      {"states", "Encoder returned no states"},
      {"token_ids", "CTC head returned no token_ids"},
      // Smaller than what is read: refused, never read past.
      {"canali", "Encoder returned states of shape [1, 64, 600], expected [1, 1280, 1] or more"},
      {"slot", "CTC head returned token_ids of shape [1, 4], expected 26 slots or more"},
  };
  for (auto [d, testo] : casi) {
    difetto = d;
    auto mm = manager();
    // The short token row needs longer audio to be noticed. 16000 samples are 100 mel frames, 13
    // encoder frames and 26 slots, more than the 4 returned, while 320 samples would need just 2
    // and pass.
    const std::vector<float> audio(d == std::string("slot") ? 16000 : 320, 0.0f);
    EXPECT_EQ(testoErrore([&] { mm->transcribe(audio); }),
              std::string("ASR processing failed: ") + testo);
  }
  // A set whose tables the loader would refuse is refused here too.
  difetto.clear();
  ml::InProcessModel vuoto;
  // The window table is one value too long and the vocabulary is empty as well; the text below
  // shows that the tables are checked first.
  NemotronTranscribeLiteModels storto{s.carica(vuoto), s.carica(vuoto), {}, std::vector<float>(401), std::vector<float>(32896)};
  EXPECT_EQ(testoErrore([&] { Ntl x(storto); }),
            "ASR processing failed: Unexpected mel table sizes: window 401, filterbank 32896");
}

// The model set from a folder.

struct NtlCartella : ConRegistroScriptati {
  NtlCartella() : ConRegistroScriptati("ntl-cartella") {}
  // Every case gets a fresh copy, because the damage is done on disk and the generated folder is
  // shared with other tests. The copy does not overwrite, so the previous one must have been
  // removed.
  fs::path copia() {
    const auto c = cartella / "ntl";
    fs::copy(grafi() / "ntl", c, fs::copy_options::recursive);
    return c;
  }
};

TEST_F(NtlCartella, ErroriDiCaricamentoConIlLoroTesto) {
  usaRuntimeDiProva();
  auto byte = [](std::size_t n) { return std::string(n, '\0'); };
  auto vocab = [](std::size_t n) {
    std::vector<std::string> v(n, "x");
    return nlohmann::json(v).dump();
  };
  // Each row damages one copy and names the error it must cause. 1602 bytes cannot be split into
  // 4-byte floats, while 1604 are a sound table of 401 values and fail on the count instead. An
  // empty file is a table of 0 values. With both a short vocabulary and a short filterbank, the
  // tables are reported first.
  const struct {
    const char* nome;
    std::function<void(const fs::path&)> guasta;
    std::string testo;  // empty: the JSON parser's own error
  } casi[] = {
      {"testa CTC assente", [](const fs::path& c) { fs::remove_all(c / "coreml/lite_ctc_head_w48.mlmodelc"); },
       "ASR processing failed: Nemotron 3.5 Transcribe Lite model not found: coreml/lite_ctc_head_w48.mlmodelc"},
      {"vocabolario oggetto", [](const fs::path& c) { prova_download::scrivi(c / "assets/vocab.json", R"({"0":"a"})"); },
       "ASR processing failed: Failed to parse vocab.json (expected a JSON array)"},
      {"numero nel vocabolario", [](const fs::path& c) { prova_download::scrivi(c / "assets/vocab.json", R"(["a",1])"); },
       "ASR processing failed: Failed to parse vocab.json (expected a JSON array)"},
      {"finestra di 1602 byte", [&](const fs::path& c) { prova_download::scrivi(c / "assets/mel_window.bin", byte(1602)); },
       "ASR processing failed: mel_window.bin is not a float32 table"},
      {"finestra di 401 valori", [&](const fs::path& c) { prova_download::scrivi(c / "assets/mel_window.bin", byte(1604)); },
       "ASR processing failed: Unexpected mel table sizes: window 401, filterbank 32896"},
      {"banco vuoto", [&](const fs::path& c) { prova_download::scrivi(c / "assets/mel_filterbank.bin", ""); },
       "ASR processing failed: Unexpected mel table sizes: window 400, filterbank 0"},
      {"vocabolario di 23863", [&](const fs::path& c) { prova_download::scrivi(c / "assets/vocab.json", vocab(23863)); },
       "ASR processing failed: Unexpected vocabulary size 23863, expected 23862"},
      {"tabelle prima del vocabolario",
       [&](const fs::path& c) {
         prova_download::scrivi(c / "assets/vocab.json", vocab(3));
         prova_download::scrivi(c / "assets/mel_filterbank.bin", byte(8));
       },
       "ASR processing failed: Unexpected mel table sizes: window 400, filterbank 2"},
      {"non JSON", [](const fs::path& c) { prova_download::scrivi(c / "assets/vocab.json", "non json"); }, ""},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    const auto c = copia();
    k.guasta(c);
    if (k.testo.empty()) {
      // Text that is not JSON at all lets the parser's own exception through, unlike valid JSON of
      // the wrong kind, which is reported as an ASRError text.
      EXPECT_THROW(NemotronTranscribeLiteModels::load(c, ml::ComputeUnits::cpuOnly), nlohmann::json::parse_error);
    } else {
      EXPECT_EQ(testoErrore([&] { NemotronTranscribeLiteModels::load(c, ml::ComputeUnits::cpuOnly); }), k.testo);
    }
    // Without this the next copia would run into files that already exist and throw.
    fs::remove_all(c);
  }
  EXPECT_ANY_THROW(NemotronTranscribeLiteModels::loadFloatTable(cartella / "assente.bin"));
  const auto t = cartella / "t.bin";
  // The length is given because the bytes contain zeros, where a plain C string would end early.
  prova_download::scrivi(t, std::string("\x00\x00\x80\x3f\x00\x00\x00\xc0", 8));
  EXPECT_EQ(NemotronTranscribeLiteModels::loadFloatTable(t), (std::vector<float>{1.0f, -2.0f}));
}

TEST_F(NtlCartella, PacchettiCompilatiSoloPerIlCaricamento) {
  usaRuntimeDiProva();
  const auto c = copia();
  // Both forms of the encoder, and the CTC head as a package alone.
  for (const char* m : {"lite_encoder_w48", "lite_ctc_head_w48"}) {
    // The encoder keeps its compiled bundle next to the package, while the CTC head loses it below
    // and has to be loaded from the package.
    fs::create_directories(c / "coreml" / (std::string(m) + ".mlpackage"));
    for (const char* f : {"model.onnx", "descrizione.json"})
      fs::copy_file(c / "coreml" / (std::string(m) + ".mlmodelc") / f, c / "coreml" / (std::string(m) + ".mlpackage") / f);
  }
  fs::remove_all(c / "coreml/lite_ctc_head_w48.mlmodelc");
  // Listed before and after the load: whatever is built from the package must not be left in the
  // model folder.
  const auto prima = elenco(c);
  Ntl m(NemotronTranscribeLiteModels::load(c, ml::ComputeUnits::cpuOnly));
  EXPECT_EQ(elenco(c), prima);
  EXPECT_TRUE(registro->contiene("Loaded Nemotron 3.5 Transcribe Lite (vocab 23862)"));
  // Two seconds are 25 encoder frames, so everything fits in one window. Symbols 7 and 8, on
  // frames 17 and 19, add no word, as in the long case.
  parolePreviste(m.transcribe(toniNtl(2, {{3, 0}, {5, 1}, {6, 2}, {10, 3}, {12, 4}, {14, 5}, {16, 6}, {17, 7}, {19, 8}, {21, 9}})).words,
                 {{"ciao", 0.24, {}}, {"hello", 0.40, {}}, {"sera", 0.84, {}}, {"a", 1.00, {}},
                  {"b", 1.16, {}}, {"c", 1.28, {}}, {"fine", 1.68, {}}});
}

// Through the fake hub.

struct NtlHub : ConHubEDati {
  // Returns the files fetched with GET since the last call, relative to the repository and sorted
  // so that download order does not matter. It also empties the hub's log, so calling it twice
  // does not give the same answer: each call closes one phase of the test.
  std::vector<std::string> presi(const std::string& repo) {
    std::vector<std::string> r;
    const std::string prefisso = finto_hub::FintoHub::percorsoFile(repo, "main", "");
    for (const auto& q : hub.richieste())
      if (q.metodo == "GET" && q.percorso.starts_with(prefisso)) r.push_back(q.percorso.substr(prefisso.size()));
    std::sort(r.begin(), r.end());
    hub.svuotaRegistro();
    return r;
  }
};

TEST_F(NtlHub, ScaricataCaricataEPoiDallaCache) {
  const std::string repo(fullRemotePath(Repo::nemotron35TranscribeLite));
  servi(repo, "ntl");
  auto caricati = completa(NemotronTranscribeLiteModels::downloadAndLoad(ml::ComputeUnits::cpuOnly));
  EXPECT_EQ(caricati.vocabulary.size(), 23862u);
  const auto cartellaRepo = modelli() / "nemotron-3.5-transcribe-lite";
  EXPECT_TRUE(fs::exists(cartellaRepo / "assets/mel_filterbank.bin"));
  // This check also clears the log, which is what lets the empty list after the second load mean
  // that the cache was enough.
  EXPECT_FALSE(presi(repo).empty());
  auto m = completa(Ntl::load(ml::ComputeUnits::cpuOnly));
  EXPECT_TRUE(presi(repo).empty());
  parolePreviste(m->transcribe(toniNtl(50, kSimboliNtl)).words, kParoleNtl);
}

// Junk of the right length in a cached bundle: the load fails, the repository is
// fetched once more and the second load works; one shared recovery serves every
// family that loads its own folder.
TEST_F(NtlHub, CacheGuastaRiscaricataUnaVoltaECaricata) {
  // Three families with different loaders and the same recovery. Each names the generated folder
  // to serve, the file to damage, and a load whose result is judged by its vocabulary size, to
  // show that a real set came back.
  const struct {
    const char* nome;
    Repo repo;
    const char* generati;
    std::string guasto;  // a file inside the repository folder
    std::function<fondamenta::Compito<bool>()> carica;
  } casi[] = {
      {"Nemotron Transcribe Lite", Repo::nemotron35TranscribeLite, "ntl", "coreml/lite_encoder_w48.mlmodelc/model.onnx",
       []() -> fondamenta::Compito<bool> {
         // The task is given a name before it is awaited, then moved from; the vocabulary is read
         // from the finished set, and the coroutine hands back a plain bool so that the three
         // families share one type.
         auto c = NemotronTranscribeLiteModels::downloadAndLoad(ml::ComputeUnits::cpuOnly);
         co_return (co_await std::move(c)).vocabulary.size() == 23862;
       }},
      {"Paraformer", Repo::paraformerLargeZh, "paraformer", "ParaformerEncoder.mlmodelc/model.onnx",
       []() -> fondamenta::Compito<bool> {
         auto c = ParaformerModels::downloadAndLoad(ParaformerPrecision::fp16);
         co_return (co_await std::move(c)).vocabulary.size() == 8;
       }},
      {"SenseVoice", Repo::senseVoiceSmall, "sensevoice", "SenseVoiceSmall.mlmodelc/model.onnx",
       []() -> fondamenta::Compito<bool> {
         auto c = SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision::fp16);
         co_return (co_await std::move(c)).vocabulary.size() == 12;
       }},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    const std::string repo(fullRemotePath(k.repo));
    servi(repo, k.generati);
    EXPECT_TRUE(completa(k.carica()));
    // Empties the log of the first download; otherwise its requests would be counted with those of
    // the recovery.
    EXPECT_FALSE(presi(repo).empty());
    const auto file = modelli() / folderName(k.repo) / k.guasto;
    const auto buono = prova_download::leggi(file);
    // The junk is as long as the good file, so a check of sizes alone would not notice it and the
    // failure comes at loading.
    prova_download::scrivi(file, std::string(buono.size(), 'x'));
    EXPECT_TRUE(completa(k.carica()));
    EXPECT_EQ(prova_download::leggi(file), buono);
    const auto presiOra = presi(repo);
    EXPECT_EQ(std::count(presiOra.begin(), presiOra.end(), k.guasto), 1);
    // The damaged file alone comes again: the others match their published sizes and ids.
    EXPECT_TRUE(registro->contiene("deleting the rest of the cache and re-downloading"));
    EXPECT_EQ(presiOra, std::vector<std::string>{k.guasto});
    // Intact again: nothing fetched.
    EXPECT_TRUE(completa(k.carica()));
    EXPECT_TRUE(presi(repo).empty());
  }
}

// Bundles for Core ML alone: refused before any file is fetched.
TEST_F(NtlHub, SoloCoreMlRifiutatoSenzaScaricare) {
  const std::string repo(fullRemotePath(Repo::nemotron35TranscribeLite));
  // Each compiled bundle is published with coremldata.bin and without the model.onnx that the
  // generated bundles carry; names that are not bundles are published as they are.
  for (const auto& n : ModelNames::requiredModelNames(Repo::nemotron35TranscribeLite, std::nullopt))
    hub.aggiungi(repo, n.ends_with(".mlmodelc") ? n + "/coremldata.bin" : n, "x");
  // The second round shows that the refusal leaves nothing behind that would make a later attempt
  // download or succeed.
  for (int volta = 0; volta < 2; ++volta) {
    auto e = errore(NemotronTranscribeLiteModels::downloadAndLoad(ml::ComputeUnits::cpuOnly));
    try {
      // The stored exception is thrown again so that its type and code can be examined; an
      // exception of another type fails the test.
      std::rethrow_exception(e);
    } catch (const ml::DomainError& d) {
      EXPECT_EQ(d.code(), ml::unsupportedPlatform);
    } catch (...) {
      ADD_FAILURE() << "another error";
    }
    EXPECT_TRUE(presi(repo).empty());
  }
  EXPECT_FALSE(fs::exists(modelli() / "nemotron-3.5-transcribe-lite" / "assets"));
  EXPECT_TRUE(errore(Ntl::load(ml::ComputeUnits::cpuOnly)));
  EXPECT_TRUE(presi(repo).empty());
}

// The diarizer's offline export, scripted: each 10 ms frame of a chunk whose low
// bands (below about 200 Hz) stand well above its top bands is speaker 3, the
// other way round speaker 5; nobody elsewhere. Loads are counted.
ml::InProcessModel diarizzatoreNtl(std::shared_ptr<std::atomic<int>> caricamenti,
                                   std::shared_ptr<std::atomic<bool>> rifiuta) {
  const auto& c = Nemotron3Config::offline();
  // W is the number of encoder frames in a chunk and T the rows the model works on: cached speaker
  // frames and the fifo first, then the chunk.
  const std::int64_t W = c.chunkTotalFrames(), T = c.modelInputFrames(), D = 512, S = 8;
  auto d = [](std::string n, std::vector<std::int64_t> s, ml::DataType t = ml::DataType::Float32) {
    ml::FeatureDescription f;
    f.name = std::move(n);
    f.shape = std::move(s);
    f.dataType = t;
    return f;
  };
  ml::InProcessModel m;
  m.description.inputs = {d("chunk", {1, c.chunkMelFrames(), 128}), d("chunk_lengths", {1}, ml::DataType::Int32),
                          d("spkcache", {1, c.spkcacheLen, D}), d("spkcache_lengths", {1}, ml::DataType::Int32),
                          d("fifo", {1, c.fifoLen, D}), d("fifo_lengths", {1}, ml::DataType::Int32)};
  m.description.outputs = {d("speaker_preds", {1, T, S}), d("speaker_preds_10ms", {1, T * 8, S}),
                           d("chunk_pre_encode_embs", {1, W, D})};
  m.onLoad = [caricamenti, rifiuta](const ml::ModelConfiguration&) {
    // The refusal comes before the counter, so the counter holds successful loads and stays at 0
    // while loading is refused.
    if (rifiuta->load()) throw std::runtime_error("diarizer refused");
    ++*caricamenti;
  };
  m.predict = [W, T](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    auto a = [&](const char* n) { return in.featureValue(n)->multiArray(); };
    const auto chunk = a("chunk");
    const int len = static_cast<int>((*a("chunk_lengths"))[0]);
    const auto L = static_cast<std::int64_t>((*a("spkcache_lengths"))[0]);
    const auto F = static_cast<std::int64_t>((*a("fifo_lengths"))[0]);
    auto preds = array({1, T, S}), hi = array({1, T * 8, S}), embs = array({1, W, D});
    // Row L + F + j belongs to chunk frame j, since the L cached and F fifo frames come before it.
    // The second condition stops at the last row the outputs have.
    for (std::int64_t j = 0; j < W && L + F + j < T; ++j)
      for (std::int64_t k = 0; k < 8; ++k) {
        const std::int64_t f = j * 8 + k;
        // Past the valid length of the chunk nothing is marked. The break leaves just the inner
        // loop, and the remaining frames then stop at their first step.
        if (f >= len) break;
        // The loudest of the 9 lowest bands is compared with the loudest of the 18 highest. A
        // margin of 3 is needed either way, so silence, where the two are close, belongs to
        // nobody.
        double basso = -1e9, alto = -1e9;
        for (std::int64_t b = 0; b < 9; ++b) basso = std::max(basso, chunk->get({0, f, b}));
        for (std::int64_t b = 110; b < 128; ++b) alto = std::max(alto, chunk->get({0, f, b}));
        const int s = basso > alto + 3 ? 3 : alto > basso + 3 ? 5 : -1;
        if (s < 0) continue;
        hi->set({0, (L + F + j) * 8 + k, s}, 0.9);
        // The coarse output has one row for eight fine ones and takes its value from the fifth of
        // them, near the middle of the 80 ms.
        if (k == 4) preds->set({0, L + F + j, s}, 0.9);
      }
    out["speaker_preds"] = ml::FeatureValue::make(preds);
    out["speaker_preds_10ms"] = ml::FeatureValue::make(hi);
    out["chunk_pre_encode_embs"] = ml::FeatureValue::make(embs);
  };
  return m;
}

// The counter and the refusal switch are shared with the registered model's callbacks, so a test
// can change the model's behaviour after it has been published and read how often it was loaded.
struct NtlParlantiHub : NtlHub {
  std::shared_ptr<std::atomic<int>> caricamenti = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> rifiuta = std::make_shared<std::atomic<bool>>(false);
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
  void pubblicaDiarizzatore() {
    const auto& c = Nemotron3Config::offline();
    const auto repo = remotePath(Repo::nemotron3Diarization);
    const auto chiave = "ntl-diarizzatore-" + std::to_string(::getpid());
    // Registered under a key that includes the process id, so test programs running side by side
    // do not collide. The marker published in the bundle carries the same key and leads the loader
    // to this scripted model; the model.onnx next to it is filler text.
    registrazioni.push_back(ml::InProcessRegistry::shared().add(chiave, diarizzatoreNtl(caricamenti, rifiuta)));
    const auto b = c.graphMode() + "/" + c.modelFileName;
    hub.aggiungi(repo, b + "/coremldata.bin", ml::bundleMarker(chiave), false);
    hub.aggiungi(repo, b + "/model.onnx", "grafo", true);
    hub.aggiungi(repo, kNemotron3SilenceFile, std::string(512 * 4, '\0'), false);
  }
};

// 14 s: the low voice over 0.5-6 s, the high one over 7-13 s; words on both.
const std::vector<std::pair<int, int>> kSimboliParlanti{{10, 9},  {20, 1},  {21, 2},  {30, 3}, {40, 4},
                                                        {50, 5},  {100, 6}, {101, 7}, {110, 8}, {120, 0}};

TEST_F(NtlParlantiHub, OgniParolaColSuoParlanteEIlDiarizzatoreCaricatoUnaVolta) {
  servi(std::string(fullRemotePath(Repo::nemotron35TranscribeLite)), "ntl");
  auto m = completa(Ntl::load(ml::ComputeUnits::cpuOnly));
  // The two lists after the symbols are the seconds where the low and the high voice sound, which
  // the scripted diarizer answers with speakers 3 and 5.
  const auto audio = toniNtl(14, kSimboliParlanti, {{0.5, 6.0}}, {{7.0, 13.0}});

  pubblicaDiarizzatore();
  // A diarizer that fails to load ends the call: no result without speakers.
  rifiuta->store(true);
  EXPECT_TRUE(errore(m->transcribeWithSpeakers(audio, ml::ComputeUnits::cpuOnly)));
  // The transcription's error wins over the diarizer's.
  EXPECT_EQ(testoErrore([&] { completa(m->transcribeWithSpeakers(std::vector<float>(100, 0.0f))); }),
            ASRError::invalidAudioData().what());
  EXPECT_EQ(caricamenti->load(), 0);
  // A failed load is not kept: the next call loads again.
  rifiuta->store(false);
  // "b" at 4.04 s lies inside the low voice's 0.5 to 6 s and "c" at 8.00 s inside the high voice's
  // 7 to 13 s, so the speaker changes once and there are two turns. Start times follow the same
  // slot rule as in the long case: frame 30 is 2.40 s and "sera" answers on its second slot, 2.44
  // s.
  const std::vector<Parola> attese{{"fine", 0.80, 3}, {"hello", 1.60, 3}, {"sera", 2.44, 3}, {"a", 3.24, 3},
                                   {"b", 4.04, 3},    {"c", 8.00, 5},     {"ciao", 9.60, 5}};
  for (int volta = 0; volta < 2; ++volta) {
    SCOPED_TRACE(volta);
    const auto r = completa(m->transcribeWithSpeakers(audio, ml::ComputeUnits::cpuOnly));
    parolePreviste(r.words, attese);
    ASSERT_TRUE(r.timings.diarizerSeconds);
    EXPECT_GT(*r.timings.diarizerSeconds, 0);
    EXPECT_GE(r.timings.totalSeconds, r.timings.encoderSeconds + r.timings.ctcSeconds);
    EXPECT_EQ(r.durationSeconds, 14.0);
    const auto turni = r.turns();
    ASSERT_EQ(turni.size(), 2u);
    EXPECT_EQ(turni[1].speaker, 5);
    EXPECT_EQ(turni[1].text(), "c ciao");
    // Loaded by the first call only, on this manager.
    EXPECT_EQ(caricamenti->load(), 1);
  }
  // The plain transcription is the same words, without speakers.
  auto senza = attese;
  // The same expected words with the speakers cleared: the earlier calls with speakers must leave
  // no trace on the plain transcription of this manager.
  for (auto& w : senza) w.speaker.reset();
  parolePreviste(m->transcribe(audio).words, senza);
}

}  // namespace
}  // namespace sonetrakit

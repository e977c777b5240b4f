/*
 * Drives the RNNT decoder with scripted in-process models, so that every expected token can be
 * worked out by hand. The encoder output carries the frame number, the recurrent state carries the
 * number of tokens emitted, and the joint looks that pair up in a script that each test fills in.
 * A wrong frame, a wrong decoder step or a state kept at the wrong moment therefore shows up as a
 * missing token. The initial encoder caches and the mel extractor's layout are checked separately
 * at the top.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Streaming/EncoderCacheManager.hpp"
#include "Sonetrakit/Streaming/RnntDecoder.hpp"

using namespace sonetrakit;
using namespace piattaforma::mlcore;
namespace fs = std::filesystem;

TEST(EncoderCache, CacheIniziali) {
  auto [canale, tempo, lunghezza] = EncoderCacheManager::makeInitialCaches({{1, 24, 56, 1024}, {1, 24, 1024, 8}, {1}});
  // 24 × 56 × 1024 = 1376256 values, and 24 × 1024 × 8 = 196608 on the next line.
  EXPECT_EQ(canale->count(), 1376256);
  EXPECT_EQ(tempo->count(), 196608);
  EXPECT_EQ(lunghezza->dataType(), DataType::Int32);
  EXPECT_EQ((*lunghezza)[0], 0);
  const auto* d = static_cast<const float*>(canale->data());
  EXPECT_TRUE(std::all_of(d, d + canale->count(), [](float x) { return x == 0; }));
  DictionaryFeatureProvider out({{"c", FeatureValue::make(canale)}, {"n", FeatureValue::make(std::int64_t{3})}});
  // The array comes back as the same object. An output that holds a plain integer and an output
  // that does not exist both give null rather than an exception.
  auto [a, b, c] = EncoderCacheManager::cacheOutputs(out, "c", "n", "assente");
  EXPECT_EQ(a, canale);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
}

TEST(MelNemotron, FormaETrasposizione) {
  auto estrattore = NemotronMelExtractor::multilingual(128);
  std::vector<float> campioni(17920);
  for (std::size_t i = 0; i < campioni.size(); ++i) campioni[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  auto a = estrattore.extract(campioni);
  // 17920 samples are 112 hops of 160, plus one frame, hence 113.
  EXPECT_EQ(a->shape(), (std::vector<std::int64_t>{1, 128, 113}));
  const auto piatto = estrattore.mel->computeFlat(campioni);
  // The flat result stores frame after frame, 128 values each, while the array puts the mel axis
  // before the time axis, so value (m, f) is found at f × 128 + m. The strides of 7 and 5 sample
  // the grid instead of comparing every value.
  for (std::int64_t f = 0; f < 113; f += 7)
    for (std::int64_t m = 0; m < 128; m += 5)
      ASSERT_EQ(a->get({0, m, f}), piatto.values[static_cast<std::size_t>(f * 128 + m)]);
  // Empty audio still yields one frame, filled with zeros, so callers do not get an array with an
  // empty time axis.
  auto vuoto = estrattore.extract({});
  EXPECT_EQ(vuoto->shape(), (std::vector<std::int64_t>{1, 128, 1}));
  for (std::int64_t m = 0; m < 128; ++m) EXPECT_EQ(vuoto->get({0, m, 0}), 0);
}

namespace {

// A scripted transducer: the encoder frame carries its index in channel 0, the
// decoder's state counts the tokens consumed, and the joint answers what the
// script says at (frame, tokens emitted so far).
struct Copione {
  std::map<std::pair<int, int>, int> token;  // (frame, emitted) → token; blank otherwise
  int rispondi(int frame, int emessi) const {
    auto it = token.find({frame, emessi});
    return it == token.end() ? RnntDecoder::blankId : it->second;
  }
};

// Only element 0 carries the count; the scripted models read no other element of the state.
std::shared_ptr<MultiArray> stato(float v) {
  auto a = MultiArray::make({1, 1, 640}, DataType::Float32);
  a->setLinear(0, v);
  return a;
}

// The output holds the incoming count n and the new state holds n + 1. The caller must keep the
// new state only when a token is emitted: if it also kept it after a blank, the count would run
// ahead and later script entries would no longer match.
InProcessModel decoderCopione() {
  InProcessModel m;
  m.description.inputs = {{.name = "targets", .shape = {1, 1}, .dataType = DataType::Int32},
                          {.name = "target_length", .shape = {1}, .dataType = DataType::Int32},
                          {.name = "h_in", .shape = {1, 1, 640}},
                          {.name = "c_in", .shape = {1, 1, 640}}};
  m.predict = [](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
    const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
    auto d = MultiArray::make({1, 4, 2}, DataType::Float32);
    d->set({0, 0, 0}, -1);  // the first step is not the one the joint gets
    // The last time step carries the real count. A caller that passed step 0 would ask the joint
    // for -1 emitted tokens, which no script contains, and would get only blanks.
    d->set({0, 0, 1}, n);
    out["decoder"] = FeatureValue::make(d);
    out["h_out"] = FeatureValue::make(stato(n + 1));
    out["c_out"] = FeatureValue::make(stato(n + 1));
  };
  return m;
}

// Holds the script through a shared pointer, so a test can replace the entries after the model is
// registered and loaded. The -1 dimensions accept any channel count: the encoder step has 3
// channels here and the decoder step 4.
InProcessModel jointCopione(std::shared_ptr<Copione> c) {
  InProcessModel m;
  m.description.inputs = {{.name = "encoder_step", .shape = {1, -1, 1}}, {.name = "decoder_step", .shape = {1, -1, 1}}};
  m.predict = [c](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
    const int frame = static_cast<int>((*in.featureValue("encoder_step")->multiArray())[0]);
    const int emessi = static_cast<int>((*in.featureValue("decoder_step")->multiArray())[0]);
    auto t = MultiArray::make({1}, DataType::Int32);
    t->setLinear(0, c->rispondi(frame, emessi));
    out["token_id"] = FeatureValue::make(t);
  };
  return m;
}

std::shared_ptr<MultiArray> encoderUscita(int frames, bool padded = false) {
  // Padded strides on the time axis as some model outputs have.
  if (padded) {
    // Each channel row has two spare floats. With 16 frames the rows start 18 floats apart and the
    // buffer holds 54. The array owns the buffer through the deleter passed to wrap.
    auto* mem = new float[static_cast<std::size_t>(3 * (frames + 2))]();
    auto a = MultiArray::wrap(mem, {1, 3, frames}, DataType::Float32, {3 * (frames + 2), frames + 2, 1},
                              [](void* p) { delete[] static_cast<float*>(p); });
    for (int t = 0; t < frames; ++t) a->set({0, 0, t}, t);
    return a;
  }
  auto a = MultiArray::make({1, 3, frames}, DataType::Float32);
  for (int t = 0; t < frames; ++t) a->set({0, 0, t}, t);
  return a;
}

// Registers the two scripted models under keys that contain the test's name, since the registry is
// shared by the whole process. The script and the prefix are declared before the registrations
// because members are initialised in declaration order and both registrations use them.
class Rnnt : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("streaming-rnnt-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::shared_ptr<Copione> copione = std::make_shared<Copione>();
  std::string prefisso = "rnnt-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
  InProcessRegistry::Registration r1 = InProcessRegistry::shared().add(prefisso + "-dec", decoderCopione());
  InProcessRegistry::Registration r2 = InProcessRegistry::shared().add(prefisso + "-joint", jointCopione(copione));
  // The key written into the bundle is the one the model was registered under; it ties the folder
  // on disk to the in-process function.
  std::shared_ptr<Model> carica(const std::string& chiave) {
    writeBundle(dir / (chiave + ".mlmodelc"), chiave);
    return Model::load(dir / (chiave + ".mlmodelc"));
  }
  void TearDown() override { fs::remove_all(dir); }
  int chiamate(const std::string& suffisso) { return InProcessRegistry::shared().find(prefisso + suffisso)->calls->count(); }
};

}  // namespace

TEST_F(Rnnt, LimiteEFrames) {
  RnntDecoder d(carica(prefisso + "-dec"), carica(prefisso + "-joint"));
  copione->token = {{{0, 0}, 7}, {{1, 1}, 8}, {{5, 2}, 9}};
  // With 2 as the last argument the token on frame 5 is not reached; the second call leaves it out
  // and covers all 16 frames.
  auto r = d.decode(*encoderUscita(16), 0, 2);
  EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(r.tokenFrames, (std::vector<std::int64_t>{0, 1}));
  // Without the reset the state would still count 2 tokens: frames 0 and 1 would be asked as (0,
  // 2) and (1, 2), both blank, and only token 9 would come back.
  d.reset();
  r = d.decode(*encoderUscita(16, true), 0);
  EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{7, 8, 9}));
  EXPECT_EQ(r.tokenFrames, (std::vector<std::int64_t>{0, 1, 5}));
  EXPECT_EQ(d.lastToken(), 9);
}

TEST_F(Rnnt, DueSimboliPerFrameAlMassimo) {
  RnntDecoder d(carica(prefisso + "-dec"), carica(prefisso + "-joint"));
  // The script offers three tokens on frame 2, but the decoder moves on after two, which bounds
  // the work on a frame that never answers blank.
  copione->token = {{{2, 0}, 4}, {{2, 1}, 5}, {{2, 2}, 6}};
  auto r = d.decode(*encoderUscita(3), 0);
  EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(r.tokenFrames, (std::vector<std::int64_t>{2, 2}));
  // The third token is left: the next frame is asked with two tokens emitted.
  EXPECT_EQ((*d.hState())[0], 2);
}

TEST_F(Rnnt, FineEnunciato) {
  RnntDecoder d(carica(prefisso + "-dec"), carica(prefisso + "-joint"));
  // The end-of-utterance token stops the decoding at frame 5, so 12 on frame 6 is not emitted. It
  // appears only as the flag: it is neither listed among the tokens nor remembered as the last
  // one.
  copione->token = {{{1, 0}, 10}, {{3, 1}, 11}, {{5, 2}, RnntDecoder::eouId}, {{6, 2}, 12}};
  auto r = d.decode(*encoderUscita(8), 0);
  EXPECT_TRUE(r.eouDetected);
  EXPECT_EQ(r.tokenIds, (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(r.tokenFrames, (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(d.lastToken(), 11);
  const int prima = chiamate("-dec");
  // Starting at frame 8 of 8 leaves nothing to do. The decoder model is not run, and the flag
  // describes this call, not the previous one.
  r = d.decode(*encoderUscita(8), 8);
  EXPECT_TRUE(r.tokenIds.empty());
  EXPECT_FALSE(r.eouDetected);
  EXPECT_EQ(chiamate("-dec"), prima);
}

TEST_F(Rnnt, UscitaMancanteELModelloFuso) {
  InProcessModel rotto = decoderCopione();
  // A copy of the working function, taken before it is replaced, so the broken model can run it
  // and then drop one output.
  auto vero = rotto.predict;
  rotto.predict = [vero](const FeatureProvider& in, State* s, std::map<std::string, FeatureValue>& out) {
    vero(in, s, out);
    out.erase("c_out");
  };
  auto reg = InProcessRegistry::shared().add(prefisso + "-rotto", rotto);
  RnntDecoder d(carica(prefisso + "-rotto"), carica(prefisso + "-joint"));
  copione->token = {{{0, 0}, 3}};
  try {
    d.decode(*encoderUscita(2), 0);
    FAIL();
  } catch (const RnntDecoderError& e) {
    EXPECT_STREQ(e.what(), "RNNT decoder missing expected output: c_out");
  }
  // The failed step leaves the last token as it was, still blank.
  EXPECT_EQ(d.lastToken(), RnntDecoder::blankId);

  InProcessModel fuso;
  fuso.description.inputs = {{.name = "targets", .shape = {1, 1}, .dataType = DataType::Int32},
                             {.name = "h_in", .shape = {1, 1, 640}},
                             {.name = "c_in", .shape = {1, 1, 640}},
                             {.name = "encoder_step", .shape = {1, -1, 1}}};
  auto c = copione;
  // Does the work of both models in one call, so its state is the emitted count itself. It returns
  // n + 1 even with a blank: after token 3, (0, 1) is blank, and keeping that state would ask
  // frame 1 as (1, 2) and lose token 4.
  fuso.predict = [c](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
    const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
    const int frame = static_cast<int>((*in.featureValue("encoder_step")->multiArray())[0]);
    auto t = MultiArray::make({1}, DataType::Int32);
    t->setLinear(0, c->rispondi(frame, static_cast<int>(n)));
    out["token_id"] = FeatureValue::make(t);
    out["h_out"] = FeatureValue::make(stato(n + 1));
    out["c_out"] = FeatureValue::make(stato(n + 1));
  };
  auto regF = InProcessRegistry::shared().add(prefisso + "-fuso", fuso);
  RnntDecoder f(carica(prefisso + "-dec"), carica(prefisso + "-joint"), carica(prefisso + "-fuso"));
  copione->token = {{{0, 0}, 3}, {{1, 1}, 4}};
  EXPECT_EQ(f.decode(*encoderUscita(2), 0).tokenIds, (std::vector<std::int64_t>{3, 4}));
  // Once a fused model is given, the separate decoder is not run at all.
  EXPECT_EQ(chiamate("-dec"), 0);
}

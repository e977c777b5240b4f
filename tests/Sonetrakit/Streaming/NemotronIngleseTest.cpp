/*
 * Drives StreamingNemotronAsrManager with in-process models, so chunking, padding, frame times and
 * failures can be checked with exact numbers. The fixture registers an encoder, a decoder and a
 * joint, loads them from bundles on disk and attaches them to a manager. A test then sets the
 * script, appends samples and calls processBufferedAudio or finish. The models keep no counter of
 * their own: stream position and token count travel in cache_len and h_in, so the numbers come out
 * right only if the manager carries its state from chunk to chunk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Streaming/StreamingNemotronAsrManager.hpp"

using namespace sonetrakit;
using namespace piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

// Scripted English models: the encoder gives T frames a chunk, numbered across
// the stream through its length cache; the prediction network counts tokens; the
// joint answers a script of (global frame, tokens emitted so far) → token.
struct Inglese {
  // The process id and the test name keep runs apart. Two fixtures in one test share this folder
  // and the registry keys, so the first has to be gone before the second is built.
  fs::path dir = fs::temp_directory_path() / ("streaming-en-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string prefisso = std::string("en-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::vector<InProcessRegistry::Registration> reg;
  std::shared_ptr<std::map<std::pair<int, int>, int>> copione = std::make_shared<std::map<std::pair<int, int>, int>>();
  // Held by shared_ptr, like the other settings and records, because the model closures copy the
  // pointers: a test can change the value after the models are attached and the next call sees it.
  std::shared_ptr<int> framePerChunk = std::make_shared<int>(2);
  std::shared_ptr<bool> maiBlank = std::make_shared<bool>(false);
  // Gets two entries per encoder call, the mel input and then cache_len, so chunk k has its mel at
  // 2k and its cache_len at 2k + 1.
  std::shared_ptr<std::vector<std::shared_ptr<MultiArray>>> melVisti = std::make_shared<std::vector<std::shared_ptr<MultiArray>>>();
  std::shared_ptr<std::vector<int>> tokenVisti = std::make_shared<std::vector<int>>();
  std::shared_ptr<std::set<std::string>> senza = std::make_shared<std::set<std::string>>();
  // Declared last, so destroyed first: the manager goes before the registrations in reg.
  std::unique_ptr<StreamingNemotronAsrManager> m = std::make_unique<StreamingNemotronAsrManager>();

  static std::shared_ptr<MultiArray> conto(float n, std::vector<std::int64_t> forma) {
    auto a = MultiArray::make(std::move(forma), DataType::Float32);
    a->setLinear(0, n);
    return a;
  }

  std::shared_ptr<const Model> carica(const std::string& nome, InProcessModel modello) {
    const auto chiave = prefisso + "-" + nome;
    for (auto& o : modello.description.outputs) o.isOptional = true;
    reg.push_back(InProcessRegistry::shared().add(chiave, std::move(modello)));
    writeBundle(dir / (chiave + ".mlmodelc"), chiave);
    return Model::load(dir / (chiave + ".mlmodelc"));
  }

  explicit Inglese(std::optional<NemotronStreamingConfig> c = std::nullopt) {
    InProcessModel enc;
    auto fpc = framePerChunk;
    auto mv = melVisti;
    auto sz = senza;
    enc.predict = [fpc, mv, sz](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      mv->push_back(in.featureValue("mel")->multiArray());
      mv->push_back(in.featureValue("cache_len")->multiArray());
      // cache_len starts at 1 and grows by one a chunk, so 1 means chunk 0. With 2 frames a chunk,
      // cache_len 2 gives chunk 1 and frames 2 and 3.
      const int chunk = static_cast<int>((*in.featureValue("cache_len")->multiArray())[0]) - 1;
      auto e = MultiArray::make({1, 2, *fpc}, DataType::Float32);
      for (int t = 0; t < *fpc; ++t) e->set({0, 0, t}, chunk * *fpc + t);
      if (!sz->count("encoded")) out["encoded"] = FeatureValue::make(e);
      auto l = MultiArray::make({1}, DataType::Int32);
      l->setLinear(0, chunk + 2);
      if (!sz->count("cache_len_out")) out["cache_len_out"] = FeatureValue::make(l);
      out["cache_channel_out"] = FeatureValue::make(conto(static_cast<float>(chunk + 1), {1, 2}));
    };
    InProcessModel dec;
    auto tv = tokenVisti;
    dec.predict = [tv](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      // The count is the first element of the incoming state. h_out is one more, but it becomes
      // the next h_in only if the manager keeps it, which it does after a token and not after a
      // blank.
      const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
      tv->push_back(static_cast<int>((*in.featureValue("token")->multiArray())[0]));
      const auto h = in.featureValue("h_in")->multiArray()->shape();
      out["decoder_out"] = FeatureValue::make(conto(n, {1, h[2], 1}));
      out["h_out"] = FeatureValue::make(conto(n + 1, h));
      out["c_out"] = FeatureValue::make(conto(n + 1, h));
    };
    InProcessModel joint;
    auto cp = copione;
    auto mb = maiBlank;
    joint.predict = [cp, mb](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const int frame = static_cast<int>((*in.featureValue("encoder")->multiArray())[0]);
      const int emessi = static_cast<int>((*in.featureValue("decoder")->multiArray())[0]);
      std::vector<float> l(1025, 0.0f);
      auto it = cp->find({frame, emessi});
      // maiBlank wins over the script. Otherwise a pair missing from the script gives 1024, the
      // blank, so a script lists only real tokens.
      l[*mb ? 7 : it == cp->end() ? 1024 : static_cast<std::size_t>(it->second)] = 1;
      auto a = MultiArray::make({1, 1, 1, 1025}, DataType::Float32);
      for (std::size_t i = 0; i < l.size(); ++i) a->setLinear(static_cast<std::int64_t>(i), l[i]);
      out["logits"] = FeatureValue::make(a);
    };
    StreamingNemotronAsrManager::LoadedModels lm;
    lm.encoder = carica("enc", std::move(enc));
    lm.decoder = carica("dec", std::move(dec));
    lm.joint = carica("joint", std::move(joint));
    lm.tokenizer = std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
        {"5", "\u2581Hel"}, {"6", "lo"}, {"7", "\u2581world"}, {"8", "\u2581again"}});
    // With no value the manager works with its default, 224 mel frames or 35840 samples a chunk.
    lm.config = c;
    m->attachModels(std::move(lm));
  }
  ~Inglese() { fs::remove_all(dir); }
  int chiamate(const std::string& nome) { return InProcessRegistry::shared().find(prefisso + "-" + nome)->calls->count(); }
};

// One mel frame takes 160 samples, so 16 new frames need 2560. The other 25 - 16 = 9 columns hold
// earlier frames, which are zeros in the first chunk.
NemotronStreamingConfig piccolo() {
  NemotronStreamingConfig c;
  c.chunkMelFrames = 16;  // chunks of 2560 samples
  c.totalMelFrames = 25;
  c.cacheChannelShape = {1, 2};
  c.cacheTimeShape = {1, 2};
  c.decoderLayers = 1;
  c.decoderHidden = 2;
  return c;
}

}  // namespace

TEST(NemotronInglese, RifiutoENomi) {
  StreamingNemotronAsrManager m;
  EXPECT_EQ(m.displayName(), "Nemotron 0.6B (2240ms)");
  EXPECT_EQ(m.partialTranscript(), "");
  EXPECT_EQ(m.mlConfiguration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
  for (auto prova : {std::function<void()>([&] { m.loadModels(); }),
                     std::function<void()>([&] { m.loadModelsFromFolder("/nessuna"); })}) {
    try {
      prova();
      ADD_FAILURE();
    } catch (const ASRError& e) {
      EXPECT_EQ(e.kind(), ASRError::Kind::unsupportedPlatform);
      EXPECT_NE(std::string(e.what()).find(
                    "Nemotron int8 streaming models require Apple Silicon (ANE). Intel Macs are not supported."),
                std::string::npos);
    }
  }
  StreamingNemotronAsrManager corto(std::nullopt, NemotronChunkSize::ms560);
  EXPECT_EQ(corto.modelFolder("/r"), fs::path("/r/nemotron-streaming/560ms"));
  // Choosing 560 ms changes the folder, but with no models attached config() still gives 224 mel
  // frames.
  EXPECT_EQ(corto.config().chunkMelFrames, 224);
  EXPECT_THROW(corto.processBufferedAudio(), ASRError);
  EXPECT_THROW(corto.finish(), ASRError);
}

TEST(NemotronInglese, CicloDeiChunkEFine) {
  Inglese en;
  auto& m = *en.m;
  m.appendSamples(std::vector<float>(35839, 0.01f));
  m.processBufferedAudio();
  EXPECT_EQ(en.chiamate("enc"), 0);
  m.appendSamples({0.01f});
  m.processBufferedAudio();
  EXPECT_EQ(en.chiamate("enc"), 1);
  EXPECT_TRUE(m.audioBuffer().empty());
  // 80000 samples hold two chunks of 35840 and leave 80000 - 71680 = 8320.
  m.appendSamples(std::vector<float>(80000, 0.0f));
  m.processBufferedAudio();
  EXPECT_EQ(en.chiamate("enc"), 3);
  EXPECT_EQ(m.audioBuffer().size(), 8320u);
  m.finish();
  EXPECT_EQ(en.chiamate("enc"), 4);  // padded to one chunk
  EXPECT_TRUE(m.audioBuffer().empty());
  m.finish();
  EXPECT_EQ(en.chiamate("enc"), 4);
  m.appendSamples(std::vector<float>(35840 * 5 / 2, 0.0f));
  m.finish();
  EXPECT_EQ(en.chiamate("enc"), 5);  // only the first chunk; the rest is dropped
  EXPECT_TRUE(m.audioBuffer().empty());
  // A cancelled loop keeps the samples.
  m.appendSamples(std::vector<float>(35840, 0.0f));
  m.cancel();
  EXPECT_THROW(m.processBufferedAudio(), fondamenta::Annullato);
  EXPECT_EQ(m.audioBuffer().size(), 35840u);
}

TEST(NemotronInglese, PrimoChunkETempi) {
  Inglese en(piccolo());
  auto& m = *en.m;
  *en.copione = {{{1, 0}, 5}, {{1, 1}, 6}, {{3, 2}, 7}};
  std::vector<std::string> parziali;
  m.setPartialTranscriptCallback([&](const std::string& t) { parziali.push_back(t); });
  // Chunk 0 has frames 0 and 1 and emits 5 and 6, both on frame 1. Chunk 1 has frames 2 and 3 and
  // emits 7 on frame 3, with two tokens already out.
  m.appendSamples(std::vector<float>(2560 * 2, 0.0f));
  m.processBufferedAudio();
  ASSERT_GE(en.melVisti->size(), 2u);
  const auto& mel = *(*en.melVisti)[0];
  EXPECT_EQ(mel.shape(), (std::vector<std::int64_t>{1, 128, 25}));
  for (int j = 0; j < 9; ++j) EXPECT_EQ(mel.get({0, 5, j}), 0);
  EXPECT_EQ((*(*en.melVisti)[1])[0], 1);  // cache_len starts at 1
  EXPECT_EQ(en.tokenVisti->front(), 1024);
  EXPECT_EQ(m.currentTranscript(), "Hello world");
  // The first chunk emits two tokens but gives one call: the callback gets the whole text so far
  // after a chunk, not after a token.
  EXPECT_EQ(parziali, (std::vector<std::string>{"Hello", "Hello world"}));
  ASSERT_EQ(m.tokenTimings().size(), 3u);
  // An encoder frame lasts 0.08 s and is counted from the start of the stream, so frame 3 is at
  // 0.24 s.
  EXPECT_DOUBLE_EQ(m.tokenTimings()[2].startTime, 3 * 0.08);
  EXPECT_EQ(m.tokenTimings()[0].token, "\u2581Hel");
  EXPECT_EQ(m.absoluteFrameBase(), 4);
  EXPECT_EQ(m.processedChunks(), 2);
  EXPECT_EQ(m.lastToken(), 7);
  const auto [testo, tempi] = m.finishWithTimings();
  EXPECT_EQ(testo, "Hello world");
  EXPECT_EQ(tempi.size(), 3u);
  EXPECT_TRUE(m.accumulatedTokenIds().empty());
  m.reset();
  EXPECT_TRUE(m.lastFinishTokenTimings().empty());
  EXPECT_EQ(m.absoluteFrameBase(), 0);
  m.cleanup();
  EXPECT_THROW(m.finish(), ASRError);
}

TEST(NemotronInglese, BlankSempreOMai) {
  Inglese en(piccolo());
  auto& m = *en.m;
  m.appendSamples(std::vector<float>(2560, 0.0f));
  m.processBufferedAudio();
  EXPECT_EQ(en.chiamate("joint"), 2);  // one step a frame
  EXPECT_EQ(m.lastToken(), 1024);
  EXPECT_EQ((*m.hState())[0], 0);
  EXPECT_EQ(m.absoluteFrameBase(), 2);
  *en.maiBlank = true;
  *en.framePerChunk = 1;
  m.appendSamples(std::vector<float>(2560, 0.0f));
  m.processBufferedAudio();
  // A joint that never answers blank would hold the loop on one frame, so the manager stops there
  // after 10 tokens. They share frame 2, the base left by the first chunk.
  ASSERT_EQ(m.tokenTimings().size(), 10u);
  for (const auto& t : m.tokenTimings()) EXPECT_DOUBLE_EQ(t.startTime, 2 * 0.08);
}

TEST(NemotronInglese, UsciteDellEncoder) {
  Inglese en(piccolo());
  auto& m = *en.m;
  en.senza->insert("cache_len_out");
  m.appendSamples(std::vector<float>(2560, 0.0f));
  m.processBufferedAudio();
  EXPECT_EQ((*m.cacheLen())[0], 1);  // kept
  *en.framePerChunk = 0;
  en.senza->clear();
  m.appendSamples(std::vector<float>(2560, 0.0f));
  m.processBufferedAudio();
  // An encoder output with no frames still counts as a processed chunk and moves the cache, but
  // the frame base stays at 2.
  EXPECT_EQ(m.absoluteFrameBase(), 2);
  EXPECT_EQ(m.processedChunks(), 2);
  EXPECT_EQ((*m.cacheLen())[0], 2);
  en.senza->insert("encoded");
  m.appendSamples(std::vector<float>(2560, 0.0f));
  try {
    m.processBufferedAudio();
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_NE(std::string(e.what()).find("Encoder failed to produce output"), std::string::npos);
  }
  EXPECT_EQ((*m.cacheLen())[0], 3);  // replaced before the failure
  // The samples of the failed chunk stay in the buffer.
  EXPECT_EQ(m.audioBuffer().size(), 2560u);
}

TEST(NemotronInglese, InStreamingComeInUnSoloPasso) {
  // The same script decoded in chunks of 2 frames and, on a fresh manager, in
  // chunks of 6 frames gives the same tokens and times.
  std::map<std::pair<int, int>, int> script{{{0, 0}, 5}, {{2, 1}, 6}, {{2, 2}, 7}, {{5, 3}, 8}, {{11, 4}, 5}};
  std::vector<std::vector<TokenTiming>> risultati;
  for (int frames : {2, 6}) {
    Inglese en(piccolo());
    *en.copione = script;
    *en.framePerChunk = frames;
    // Both runs cover 12 encoder frames: 15360 samples are six chunks of 2 frames, 5120 samples
    // are two chunks of 6.
    en.m->appendSamples(std::vector<float>(static_cast<std::size_t>(2560 * 12 / frames), 0.0f));
    en.m->processBufferedAudio();
    risultati.push_back(en.m->tokenTimings());
  }
  EXPECT_EQ(risultati[0], risultati[1]);
  EXPECT_EQ(risultati[0].size(), 5u);
}

/*
 * Runs the end-of-utterance recogniser on scripted models and checks its bookkeeping: windows and
 * steps, token times, partial texts, the debounce before an utterance counts as ended, and the
 * choice of decoder. Each test builds a model folder, fills in the script, loads the folder and
 * then feeds silence or a constant, since the scripted models ignore the sound itself. Samples go
 * in either through the buffer, which cuts them into windows, or as whole windows straight to
 * processChunk. What comes out depends only on the stream frame and the tokens emitted so far.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Streaming/StreamingEouAsrManager.hpp"

using namespace sonetrakit;
using namespace piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

// A model folder of scripted end-of-utterance models: the encoder numbers its
// frames across the stream through its length cache; the joint answers a script
// of (stream frame, tokens emitted so far) → token (blank 1026, end 1024).
int contaCartelleEou() {
  static int n = 0;
  return ++n;
}

// Owns one model folder and its registrations. The number is declared first because the folder
// name and the key prefix are built from it. The models share the script through a pointer, so a
// test can assign it after construction.
struct CartellaEou {
  int numero = contaCartelleEou();
  fs::path dir = fs::temp_directory_path() / ("streaming-eou-" + std::to_string(::getpid()) + "-" + std::to_string(numero));
  std::string prefisso = "eou-" + std::to_string(numero);
  std::vector<InProcessRegistry::Registration> reg;
  std::shared_ptr<std::map<std::pair<int, int>, int>> copione = std::make_shared<std::map<std::pair<int, int>, int>>();

  static std::shared_ptr<MultiArray> stato(float n) {
    auto a = MultiArray::make({1, 1, 640}, DataType::Float32);
    a->setLinear(0, n);
    return a;
  }

  // Prefix and file name form the registry key, so equal file names in two folders stay separate
  // models.
  void modello(const std::string& file, InProcessModel m) {
    const auto chiave = prefisso + "-" + file;
    reg.push_back(InProcessRegistry::shared().add(chiave, std::move(m)));
    writeBundle(dir / file, chiave);
  }

  CartellaEou(int framePerChunk, bool fuso = false) {
    InProcessModel enc;
    enc.predict = [framePerChunk](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      // The length cache serves as the chunk counter: it starts at 0 and goes back one higher.
      // With 4 frames per chunk, chunk 2 numbers its frames 8 to 11. A manager that failed to hand
      // the cache on would see frames 0 to 3 again in every chunk.
      const int chunk = static_cast<int>((*in.featureValue("cache_last_channel_len")->multiArray())[0]);
      auto e = MultiArray::make({1, 2, framePerChunk}, DataType::Float32);
      for (int t = 0; t < framePerChunk; ++t) e->set({0, 0, t}, chunk * framePerChunk + t);
      out["encoded_output"] = FeatureValue::make(e);
      auto l = MultiArray::make({1}, DataType::Int32);
      l->setLinear(0, chunk + 1);
      out["new_cache_last_channel_len"] = FeatureValue::make(l);
    };
    modello("streaming_encoder.mlmodelc", std::move(enc));
    InProcessModel dec;
    dec.predict = [](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
      auto d = MultiArray::make({1, 2, 1}, DataType::Float32);
      d->setLinear(0, n);
      out["decoder"] = FeatureValue::make(d);
      // The count goes up on every call, so the script matches only if the manager drops the new
      // state after a blank.
      out["h_out"] = FeatureValue::make(stato(n + 1));
      out["c_out"] = FeatureValue::make(stato(n + 1));
    };
    modello("decoder.mlmodelc", std::move(dec));
    auto cp = copione;
    InProcessModel joint;
    joint.predict = [cp](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
      const int frame = static_cast<int>((*in.featureValue("encoder_step")->multiArray())[0]);
      const int emessi = static_cast<int>((*in.featureValue("decoder_step")->multiArray())[0]);
      auto it = cp->find({frame, emessi});
      auto t = MultiArray::make({1}, DataType::Int32);
      t->setLinear(0, it == cp->end() ? 1026 : it->second);
      out["token_id"] = FeatureValue::make(t);
    };
    modello("joint_decision.mlmodelc", std::move(joint));
    // Written only on request, so that a folder without the fused model can be tested too.
    if (fuso) {
      InProcessModel f;
      f.predict = [cp](const FeatureProvider& in, State*, std::map<std::string, FeatureValue>& out) {
        const float n = static_cast<float>((*in.featureValue("h_in")->multiArray())[0]);
        const int frame = static_cast<int>((*in.featureValue("encoder_step")->multiArray())[0]);
        auto it = cp->find({frame, static_cast<int>(n)});
        auto t = MultiArray::make({1}, DataType::Int32);
        t->setLinear(0, it == cp->end() ? 1026 : it->second);
        out["token_id"] = FeatureValue::make(t);
        out["h_out"] = FeatureValue::make(stato(n + 1));
        out["c_out"] = FeatureValue::make(stato(n + 1));
      };
      modello("decoder_joint_decision_fused.mlmodelc", std::move(f));
    }
    // Only ids 5 and 6 have a text; any other emitted id tests the handling of unknown tokens.
    std::ofstream(dir / "vocab.json") << R"({"5": "\u2581ciao", "6": "\u2581mondo"})";
  }
  ~CartellaEou() { fs::remove_all(dir); }
  int chiamate(const std::string& file) { return InProcessRegistry::shared().find(prefisso + "-" + file)->calls->count(); }
};

}  // namespace

TEST(FineEnunciato, NomeEStatoIniziale) {
  StreamingEouAsrManager m({}, StreamingChunkSize::ms320);
  // The name gives the window, not the step: 10080 samples are 630 ms at 16 kHz.
  EXPECT_EQ(m.displayName(), "Parakeet EOU 120M (630ms)");
  EXPECT_EQ(m.partialTranscript(), "");
  // No models are loaded yet, so a window of the right size is still refused.
  EXPECT_THROW(m.processChunk(std::vector<float>(10080)), ASRError);
  EXPECT_EQ(m.modelFolder("/r"), fs::path("/r/parakeet-eou-streaming/320ms"));
  m.appendSilence(0.5);
  EXPECT_EQ(m.audioBuffer().size(), 8000u);
}

TEST(FineEnunciato, FinestreEPassi) {
  CartellaEou cartella(4);
  StreamingEouAsrManager m({}, StreamingChunkSize::ms320);
  m.loadModelsFromFolder(cartella.dir);
  // The window is 10080 samples and the step 5120. One sample short runs nothing; the full window
  // leaves 10080 − 5120 = 4960 samples for the next one, and 4960 + 5119 is again one short.
  m.appendSamples(std::vector<float>(10079));
  m.processBufferedAudio();
  EXPECT_EQ(m.processedChunks(), 0);
  m.appendSamples({0});
  m.processBufferedAudio();
  EXPECT_EQ(m.processedChunks(), 1);
  EXPECT_EQ(m.audioBuffer().size(), 4960u);
  m.appendSamples(std::vector<float>(5119));
  m.processBufferedAudio();
  EXPECT_EQ(m.processedChunks(), 1);
  m.appendSamples({0});
  m.processBufferedAudio();
  EXPECT_EQ(m.processedChunks(), 2);
  // Counts steps, not windows: 2 × 5120.
  EXPECT_EQ(m.totalSamplesProcessed(), 10240);
  CartellaEou lunga(16);
  StreamingEouAsrManager m2({}, StreamingChunkSize::ms1280);
  m2.loadModelsFromFolder(lunga.dir);
  m2.appendSamples(std::vector<float>(20480));
  m2.processBufferedAudio();
  // In this mode the step is as long as the window, so nothing is carried over.
  EXPECT_TRUE(m2.audioBuffer().empty());
}

TEST(FineEnunciato, TempiTestoEFinish) {
  CartellaEou cartella(2);
  *cartella.copione = {{{1, 0}, 5}, {{2, 1}, 9}, {{3, 2}, 6}};
  StreamingEouAsrManager m({}, StreamingChunkSize::ms160);
  m.loadModelsFromFolder(cartella.dir);
  std::vector<std::string> parziali;
  m.setPartialTranscriptCallback([&](const std::string& t) { parziali.push_back(t); });
  // One window of 2560 samples and one step of 1280 make two chunks, hence stream frames 0 to 3. A
  // step lasts 80 ms and carries two frames here, so frames 1, 2 and 3 fall at 40, 80 and 120 ms.
  m.appendSamples(std::vector<float>(2560 + 1280));
  m.processBufferedAudio();
  EXPECT_EQ(m.tokenTimestampsMs(), (std::vector<std::int64_t>{40, 80, 120}));
  EXPECT_EQ(m.rawTokenStrings(), (std::vector<std::string>{"\u2581ciao", "<id:9>", "\u2581mondo"}));
  EXPECT_EQ(m.partialTranscript(), "ciao mondo");
  // One call per chunk, with the whole text so far. Token 9 has no text and leaves no trace here,
  // though it is listed among the raw tokens.
  EXPECT_EQ(parziali, (std::vector<std::string>{"ciao", "ciao mondo"}));
  m.appendSamples(std::vector<float>(100, 0.1f));
  const auto prima = m.processedChunks();
  // The 1280 samples carried over and the 100 new ones do not fill a window, yet finish still runs
  // them as one last chunk. It then clears the tokens and the buffer, so a second call returns an
  // empty text and runs nothing.
  EXPECT_EQ(m.finish(), "ciao mondo");
  EXPECT_EQ(m.processedChunks(), prima + 1);
  EXPECT_TRUE(m.audioBuffer().empty());
  EXPECT_TRUE(m.accumulatedTokenIds().empty());
  EXPECT_EQ(m.finish(), "");
  EXPECT_EQ(m.processedChunks(), prima + 1);
}

TEST(FineEnunciato, AttesaEConferma) {
  CartellaEou cartella(4);
  // Chunk 0 speaks, chunk 1 ends the utterance, chunk 2 speaks again (cancels),
  // chunk 3 ends it again; with a 1280 ms debounce chunk 7 confirms.
  *cartella.copione = {{{0, 0}, 5}, {{4, 1}, 1024}, {{8, 1}, 6}, {{12, 2}, 1024}, {{20, 2}, 1024}};
  StreamingEouAsrManager m({}, StreamingChunkSize::ms320, 1280);
  m.loadModelsFromFolder(cartella.dir);
  std::vector<std::string> fini;
  m.setEouCallback([&](const std::string& t) { fini.push_back(t); });
  std::vector<std::optional<std::int64_t>> attese;
  for (int c = 0; c < 10; ++c) {
    // Whole windows bypass the buffer, and each one advances the stream by a step of 5120 samples,
    // or 320 ms.
    m.processChunk(std::vector<float>(10080));
    attese.push_back(m.eouFirstDetectedAt());
  }
  // Detection is stamped with the samples processed by the end of the chunk: 2 × 5120 for chunk 1.
  // New speech in chunk 2 clears the stamp. The further end token in chunk 5 (frame 20) does not
  // move the stamp set in chunk 3, otherwise the wait would start again.
  EXPECT_EQ(attese[1], 10240);
  EXPECT_EQ(attese[2], std::nullopt);
  EXPECT_EQ(attese[3], 20480);
  EXPECT_EQ(attese[6], 20480);
  EXPECT_TRUE(m.eouDetected());
  // (35840 − 20480) samples are 960 ms at chunk 6; 1280 ms at chunk 7.
  EXPECT_EQ(m.eouTimestampsMs(), (std::vector<std::int64_t>{2560}));
  // The callback fires once, although the script holds three end tokens and two more chunks
  // follow.
  EXPECT_EQ(fini, (std::vector<std::string>{"ciao mondo"}));
  m.reset();
  EXPECT_FALSE(m.eouDetected());
  EXPECT_EQ(m.totalSamplesProcessed(), 0);
  EXPECT_TRUE(m.eouTimestampsMs().empty());
}

TEST(FineEnunciato, DecoderFusoDaAmbienteEDump) {
  CartellaEou cartella(2, true);
  *cartella.copione = {{{0, 0}, 5}};
  // Only the exact value "1" selects the fused decoder.
  const std::pair<const char*, bool> casi[] = {{"1", true}, {"true", false}, {"01", false}};
  for (const auto& [valore, fuso] : casi) {
    ::setenv("SONETRA_EOU_FUSED", valore, 1);
    StreamingEouAsrManager m({}, StreamingChunkSize::ms160, 1280, true);
    m.loadModelsFromFolder(cartella.dir);
    EXPECT_EQ(m.usesFusedDecoder(), fuso) << valore;
  }
  ::setenv("SONETRA_EOU_FUSED", "1", 1);
  CartellaEou senzaFuso(2);
  StreamingEouAsrManager m({}, StreamingChunkSize::ms160, 1280, true);
  m.loadModelsFromFolder(senzaFuso.dir);
  // The variable asks for the fused model but the folder has none, so loading succeeds with the
  // separate decoder and joint.
  EXPECT_FALSE(m.usesFusedDecoder());
  ::unsetenv("SONETRA_EOU_FUSED");
  m.processChunk(std::vector<float>(2560));
  m.dumpDebugFeatures(senzaFuso.dir / "dump.json");
  std::ifstream f(senzaFuso.dir / "dump.json");
  const auto j = nlohmann::json::parse(f);
  // 2560 samples are 16 hops of 160 plus one frame, so 17 frames of 128 values.
  EXPECT_EQ(j["count"], 128 * 17);
  EXPECT_EQ(j["mel_features"].size(), 128u * 17);
  m.cleanup();
  // After cleanup the manager refuses audio just as it does before loading.
  EXPECT_THROW(m.processChunk(std::vector<float>(2560)), ASRError);
}

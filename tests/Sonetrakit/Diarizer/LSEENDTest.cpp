// The LS-EEND diarizer through the real load path, on a model whose caches count
// the chunks it has seen (written back in place through the output buffers) and
// whose first slot reports the absolute output frame: so warm-up, the output
// delay, resets and flushes show frame by frame in the timeline.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <random>

#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Diarizer/LSEENDDiarizer.hpp"
#include "Sonetrakit/Diarizer/LSEENDFeatureProvider.hpp"
#include "tests/Sonetrakit/Diarizer/Tratti.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;
using tratti::da;
using tratti::fotogrammi;

namespace {

const char* kConfig =
    R"({"chunk_size":5,"frame_duration_seconds":0.1,"max_speakers":2,"sample_rate":16000,"max_nspks":2,)"
    R"("hop_length":160,"win_length":400,"n_mels":16,"context_size":9,"subsampling":10,"conv_delay":3,)"
    R"("n_units":4,"n_heads":2,"enc_n_layers":1,"dec_n_layers":1,"conv_kernel_size":2})";

ml::InProcessModel contatore(std::map<std::string, std::string> metadata) {
  ml::InProcessModel m;
  auto arr = [](std::string n, std::vector<std::int64_t> s) {
    ml::FeatureDescription f;
    f.name = std::move(n);
    f.shape = std::move(s);
    return f;
  };
  const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cache{
      {"enc_kv", {1, 1, 2, 2, 2}}, {"enc_scale", {1, 1}},       {"enc_conv_cache", {1, 1, 2, 4}},
      {"cnn_window", {1, 4, 6}},   {"dec_kv", {1, 2, 2, 2, 2}}, {"dec_scale", {1, 1}}};
  m.description.inputs = {arr("features", {1, 59, 16}), arr("valid_mask", {5})};
  m.description.outputs = {arr("probs", {1, 5, 2})};
  for (const auto& [n, s] : cache) {
    m.description.inputs.push_back(arr(n, s));
    m.description.outputs.push_back(arr(n + "_new", s));
  }
  m.description.metadata = std::move(metadata);
  m.predict = [cache](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    for (const auto& [n, s] : cache) {
      auto a = ml::MultiArray::make(s, ml::DataType::Float32);
      const auto& da = *in.featureValue(n)->multiArray();
      for (std::int64_t i = 0; i < a->count(); ++i) a->setLinear(i, da[i]);
      out[n + "_new"] = ml::FeatureValue::make(a);
    }
    const double visti = (*in.featureValue("enc_scale")->multiArray())[0];
    out["enc_scale_new"].multiArray()->setLinear(0, visti + 1);
    auto p = ml::MultiArray::make({1, 5, 2}, ml::DataType::Float32);
    for (int f = 0; f < 5; ++f) p->setLinear(f * 2, (visti * 5 + f + 1) / 1000.0);
    out["probs"] = ml::FeatureValue::make(p);
  };
  return m;
}

class LSEEND : public ::testing::Test {
 protected:
  void SetUp() override {
    cartella = fs::temp_directory_path() / ("lseend-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(cartella);
  }
  void TearDown() override { fs::remove_all(cartella); }
  std::shared_ptr<LSEENDModel> modello(std::map<std::string, std::string> metadata) {
    const auto n = registrazioni.size();
    registrazioni.push_back(ml::InProcessRegistry::shared().add("lseend-" + std::to_string(n), contatore(metadata)));
    auto b = cartella / ("m" + std::to_string(n) + ".mlmodelc");
    ml::writeBundle(b, registrazioni.back().key());
    return std::make_shared<LSEENDModel>(b, ml::ComputeUnits::cpuOnly);
  }
  fs::path cartella;
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
};

}  // namespace

TEST_F(LSEEND, WarmUpFramesAreDroppedAfterEveryResetAndTheCachesCarryTheCount) {
  LSEENDDiarizer d(modello({{"config", kConfig}}));
  EXPECT_TRUE(d.isAvailable());
  EXPECT_EQ(d.numSpeakers(), 2);
  EXPECT_EQ(d.targetSampleRate(), 16000);
  EXPECT_EQ(d.timeline().config().frameDurationSeconds, 0.1f);
  // One chunk needs 8000 samples plus the analysis's reach of 96.
  std::vector<float> audio(4 * 8000 + 96, 0.01f);
  EXPECT_FALSE(d.processSamples(std::span(audio).first(8095)));
  auto u = d.processSamples(std::span(audio).subspan(8095));
  ASSERT_TRUE(u);
  // Four chunks of five frames; the first three frames were the model's warm-up.
  EXPECT_EQ(fotogrammi(d.timeline()), da(3, 20));
  EXPECT_EQ(d.numFramesProcessed(), 17);
  EXPECT_EQ(d.framesFedToModel(), 20);
  // The end pushes the delayed frames out: flush samples plus padding to whole chunks.
  auto f = d.finalizeSession();
  ASSERT_TRUE(f);
  EXPECT_FALSE(d.finalizeSession());
  const auto fine = fotogrammi(d.timeline());
  EXPECT_EQ(fine.front(), 3);
  EXPECT_EQ(fine.size() % 5, 2u);  // whole chunks less the three warm-up frames
  EXPECT_EQ(d.timeline().numTentativeFrames(), 0);

  // After a reset the count starts again and the warm-up is dropped again.
  d.reset();
  d.processSamples(std::span(audio).first(2 * 8000 + 96));
  EXPECT_EQ(fotogrammi(d.timeline()), da(3, 10));
  // The whole buffer at once gives what streaming gave, flushed or not.
  auto& t = d.processComplete(audio, std::nullopt, false, false);
  EXPECT_EQ(fotogrammi(t), da(3, 20));
  EXPECT_EQ(fotogrammi(d.processComplete(audio)), fine);
}

TEST_F(LSEEND, MetadataFailedEnrolmentAndCleanup) {
  // The model's description decides the geometry; without it there is no model.
  try {
    modello({});
    ADD_FAILURE();
  } catch (const LSEENDError& e) {
    EXPECT_EQ(std::string(e.what()), "No `config` found in model metadata");
  }
  std::string senza = kConfig;
  senza.replace(senza.find("\"conv_delay\":3,"), 15, "");
  EXPECT_THROW(modello({{"config", senza}}), fondamenta::Errore);
  auto m = LSEENDMetadata::fromJson(kConfig);
  EXPECT_EQ(m.inputMelFrames(), 59);
  EXPECT_EQ(m.samplesPerChunk(), 8000);
  EXPECT_NE(m.toJson().find("\"convKernelSize\":2"), std::string::npos);

  // A sample in which nobody speaks enrols nobody and leaves everything as it was.
  LSEENDDiarizer d(modello({{"config", kConfig}}));
  std::vector<float> audio(3 * 8000 + 96, 0.01f);
  d.processSamples(audio);
  const auto prima = fotogrammi(d.timeline());
  const auto alimentati = d.framesFedToModel();
  EXPECT_EQ(d.enrollSpeaker(std::vector<float>(16000, 0.01f), std::nullopt, "Anna"), nullptr);
  EXPECT_EQ(fotogrammi(d.timeline()), prima);
  EXPECT_EQ(d.framesFedToModel(), alimentati);
  d.processSamples(std::vector<float>(8000, 0.01f));
  EXPECT_EQ(fotogrammi(d.timeline()), da(3, 20));  // the stream goes on where it was

  d.cleanup();
  EXPECT_FALSE(d.isAvailable());
  EXPECT_THROW(d.process(), LSEENDError);
  EXPECT_EQ(fotogrammi(d.timeline()), da(3, 20));
  LSEENDDiarizer vuoto;
  vuoto.addAudio({});
  EXPECT_THROW(vuoto.addAudio(std::vector<float>(10)), LSEENDError);
}

// A queue of items 0, 1, 2, ... after its left-context zeros (shown as -1),
// chunks of 10, fed one item at a time: when each block comes out and what it
// holds. A negative right context makes a block shorter; when both contexts
// together are negative a block is shorter than the step, and the pop waits
// for the whole step instead of stepping past what has arrived.
TEST(CodaAPezzi, BlocchiConContestoNegativo) {
  struct Caso {
    const char* nome;
    int sinistro, destro;
    std::vector<int> dopo;  // item whose arrival releases each block
    std::vector<int> primi;  // first item of each block
    int lunghezza;           // items per block
  };
  for (const auto& c : std::vector<Caso>{
           {"contesto a destra", 2, 1, {10, 20, 30}, {-1, 8, 18}, 13},
           {"destro negativo", 2, -1, {8, 18, 28}, {-1, 8, 18}, 11},
           {"contesti negativi insieme", 2, -5, {7, 17, 27}, {-1, 8, 18}, 7},
       }) {
    SCOPED_TRACE(c.nome);
    StreamingChunkQueue q(1, 10, c.sinistro, c.destro);
    std::vector<int> dopo, primi;
    for (int i = 0; i < 35; ++i) {
      const float v = static_cast<float>(i);
      q.append(std::span(&v, 1));
      while (auto b = q.popChunk()) {
        ASSERT_EQ(static_cast<int>(b->size()), c.lunghezza);
        dopo.push_back(i);
        primi.push_back(b->front() == 0 && (*b)[1] == 0 ? -1 : static_cast<int>(b->front()));
        for (std::size_t k = 1; k < b->size(); ++k) EXPECT_LE((*b)[k - 1], (*b)[k]);
      }
      ASSERT_LE(q.head, q.buffer.size());
    }
    EXPECT_EQ(dopo, c.dopo);
    EXPECT_EQ(primi, c.primi);
    // All at once: the same blocks in one view, the head never past the queued items.
    StreamingChunkQueue tutta(1, 10, c.sinistro, c.destro);
    std::vector<float> v(35);
    std::iota(v.begin(), v.end(), 0.0f);
    tutta.append(v);
    const int k = tutta.availableChunks();
    EXPECT_EQ(k, static_cast<int>(c.dopo.size()));
    const auto b = tutta.popAllChunks();
    ASSERT_TRUE(b);
    EXPECT_EQ(static_cast<int>(b->size()), (k - 1) * 10 + c.lunghezza);
    EXPECT_LE(tutta.head, tutta.buffer.size());
    EXPECT_FALSE(tutta.hasChunk());
  }
}

// A model whose mel context is narrower than half its subsampling step: every
// block has the frames the model takes, and streaming in pieces of any size
// gives the blocks the whole buffer gives.
TEST(CodaAPezzi, ContestoMelStrettoInStreaming) {
  std::string stretto = kConfig;
  stretto.replace(stretto.find("\"context_size\":9"), 16, "\"context_size\":2");
  const auto m = LSEENDMetadata::fromJson(stretto);
  ASSERT_EQ(m.inputMelFrames(), 45);
  std::vector<float> audio(5 * 8000);
  std::mt19937 g(3);
  std::normal_distribution<float> n(0, 0.1f);
  for (auto& x : audio) x = n(g);
  auto blocchi = [&](const std::vector<std::size_t>& pezzi) {
    LSEENDFeatureProvider p(m);
    std::vector<std::vector<float>> r;
    auto prendi = [&] {
      while (auto* in = p.nextChunk()) {
        const auto& f = *in->melFeatures;
        EXPECT_EQ(f.count(), 45 * 16);
        std::vector<float> v(static_cast<std::size_t>(f.count()));
        for (std::int64_t i = 0; i < f.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(f[i]);
        r.push_back(std::move(v));
      }
    };
    std::size_t da = 0;
    for (auto quanti : pezzi) {
      p.addAudio(std::span(audio).subspan(da, quanti));
      da += quanti;
      prendi();
    }
    p.flush();
    prendi();
    return r;
  };
  const auto intera = blocchi({audio.size()});
  EXPECT_GE(intera.size(), 5u);
  std::vector<std::size_t> pezzi;
  std::uniform_int_distribution<std::size_t> u(1, 3000);
  for (std::size_t resto = audio.size(); resto > 0;) {
    const auto q = std::min(resto, u(g));
    pezzi.push_back(q);
    resto -= q;
  }
  EXPECT_EQ(blocchi(pezzi), intera);
}

// The Mandarin non-autoregressive recogniser: integrate-and-fire and the timing
// arithmetic against worked values, the vocabulary forms, and the whole road on
// scripted models whose weights are planted so that tokens fire at known frames.
#include <gtest/gtest.h>

#include "Famiglie.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Paraformer/ParaformerManager.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;

TEST(ParaformerConti, SecchiPrecisioniENomi) {
  for (auto [n, b] : {std::pair{1, 128}, {128, 128}, {129, 256}, {512, 512}, {513, 1024}, {1800, 1800}, {5000, 1800}})
    EXPECT_EQ(ParaformerConfig::frameBucket(n), b) << n;
  EXPECT_EQ(paraformerPrecisionFromRaw("int8"), ParaformerPrecision::int8);
  EXPECT_EQ(paraformerPrecisionFromRaw("fp16"), ParaformerPrecision::fp16);
  for (const char* s : {"fp32", "FP16", ""}) EXPECT_FALSE(paraformerPrecisionFromRaw(s)) << s;
  EXPECT_EQ(ParaformerModels::requiredModelNames(ParaformerPrecision::int8),
            (std::set<std::string>{"ParaformerPreprocessor.mlmodelc", "ParaformerEncoder_int8.mlmodelc",
                                   "ParaformerCifAlphas.mlmodelc", "ParaformerDecoder_int8.mlmodelc", "vocab.json"}));
}

TEST(ParaformerConti, IntegraEScatta) {
  const std::vector<std::vector<float>> h{{1, 0}, {0, 1}, {2, 2}};
  auto r = integrateAndFire(h, {0.6f, 0.6f, 0.6f});
  ASSERT_EQ(r.firedAt, (std::vector<int>{1, 3}));
  EXPECT_NEAR(r.embeddings[0][0], 0.6f, 1e-6);  // 0.6·h0 + 0.4·h1
  EXPECT_NEAR(r.embeddings[0][1], 0.4f, 1e-6);
  EXPECT_NEAR(r.embeddings[1][0], 1.2f, 1e-6);  // 0.2·h1 + 0.6·h2, fired by the tail
  EXPECT_NEAR(r.embeddings[1][1], 1.4f, 1e-6);
  EXPECT_TRUE(integrateAndFire({{1}, {1}}, {0.2f, 0.2f}).embeddings.empty());
  // 2.5 at step 0 fires there and again at step 1 with the carried 1.5.
  r = integrateAndFire({{1}, {1}}, {2.5f, 0.0f});
  ASSERT_GE(r.firedAt.size(), 2u);
  EXPECT_EQ(r.firedAt[0], 0);
  EXPECT_EQ(r.firedAt[1], 1);
  EXPECT_TRUE(integrateAndFire({}, {}).embeddings.empty());
}

TEST(ParaformerConti, FuochiEnergiaMediaPercentile) {
  EXPECT_EQ(firePositions({0.5f, 0.6f, 0.3f, 0.7f}, 0.9999f), (std::vector<int>{1, 3}));
  EXPECT_EQ(frameRms(std::vector<float>(320, 0.5f), 16000, 0.01), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(frameRms(std::vector<float>(479, 0.5f), 16000, 0.01).size(), 2u);
  EXPECT_TRUE(frameRms(std::vector<float>(160, 0.5f), 16000, 0.01).empty());
  EXPECT_EQ(movingAverage({1, 2, 3, 4}, 3), (std::vector<float>{1.5f, 2, 3, 3.5f}));
  EXPECT_EQ(movingAverage({1, 2, 3}, 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(percentile({4, 1, 3, 2}, 0.5f), 2);
  EXPECT_EQ(percentile({4, 1, 3, 2}, 0.1f), 1);
  EXPECT_EQ(percentile({}, 0.5f), 0);
}

TEST(VocabolarioFamiglie, FormeAccettateERifiutate) {
  const fs::path c = fs::temp_directory_path() / ("velanto-vocab-" + std::to_string(::getpid()));
  fs::create_directories(c);
  const struct {
    const char* json;
    std::map<int, std::string> attesi;
  } buoni[] = {
      {R"(["a","b","c"])", {{0, "a"}, {1, "b"}, {2, "c"}}},
      {R"({"5":"x","x":"y","+6":"z","-2":"w"})", {{5, "x"}, {6, "z"}, {-2, "w"}}},
  };
  for (const auto& k : buoni) {
    std::ofstream(c / "vocab.json") << k.json;
    EXPECT_EQ(ParaformerModels::loadVocabulary(c), k.attesi) << k.json;
  }
  for (const char* cattivo : {"7", "[1]", R"({"5":5})", "non json"}) {
    std::ofstream(c / "vocab.json") << cattivo;
    try {
      ParaformerModels::loadVocabulary(c);
      ADD_FAILURE() << cattivo;
    } catch (const ASRError& e) {
      EXPECT_EQ(e.descrizione(), "ASR processing failed: Failed to parse vocab.json (expected array or dict)");
    }
  }
  fs::remove(c / "vocab.json");
  EXPECT_ANY_THROW(ParaformerModels::loadVocabulary(c));
  fs::remove_all(c);
}

// Four scripted models: the preprocessor gives `frame` feature frames; encoder
// row i is the constant i + 1; the weights are planted; the decoder answers, at
// each position k, the id planted for it, and records what it received.
struct ParaformerScriptato : ConRegistroScriptati {
  ParaformerScriptato() : ConRegistroScriptati("paraformer") {}
  std::vector<float> alfa;
  std::vector<int> idPiantati;
  std::int64_t secchio = 0, lunghezza = 0, elen = -1, tn = -1;
  std::vector<float> ac0;
  bool decoderChiamato = false;
  std::string manca;  // the output left out
  ParaformerManager manager(std::int64_t frame, std::map<int, std::string> vocab) {
    ml::InProcessModel pre, enc, cif, dec;
    pre.predict = [=, this](const ml::FeatureProvider&, ml::State*, auto& out) {
      if (manca != "features") out.emplace("features", ml::FeatureValue::make(array({1, frame, 560}, 0.5f)));
    };
    enc.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      secchio = in.featureValue("speech")->multiArray()->shape()[1];
      lunghezza = static_cast<std::int64_t>((*in.featureValue("speech_lengths")->multiArray())[0]);
      auto e = array({1, manca == "righe" ? 1 : secchio, 512}, 0, ml::DataType::Float16);
      for (std::int64_t i = 0; i < e->shape()[1]; ++i)
        for (std::int64_t k = 0; k < 512; ++k) e->set({0, i, k}, static_cast<double>(i + 1));
      if (manca != "enc_out") out.emplace("enc_out", ml::FeatureValue::make(e));
    };
    cif.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      const auto n = in.featureValue("enc_out")->multiArray()->shape()[1];
      auto a = array({1, n});
      for (std::int64_t i = 0; i < n && i < static_cast<std::int64_t>(alfa.size()); ++i) a->setLinear(i, alfa[i]);
      if (manca != "alphas") out.emplace("alphas", ml::FeatureValue::make(a));
    };
    dec.predict = [this](const ml::FeatureProvider& in, ml::State*, auto& out) {
      decoderChiamato = true;
      elen = static_cast<std::int64_t>((*in.featureValue("elen")->multiArray())[0]);
      tn = static_cast<std::int64_t>((*in.featureValue("tn")->multiArray())[0]);
      auto ac = in.featureValue("ac")->multiArray();
      ac0 = {static_cast<float>(ac->get({0, 0, 0})), static_cast<float>(ac->get({0, 0, 511})),
             static_cast<float>(ac->get({0, std::min<std::int64_t>(tn, 127), 0}))};
      if (manca == "logits") return;
      auto l = array({1, 128, 100});
      for (std::int64_t k = 0; k < 128; ++k) {
        l->set({0, k, 99}, 1.0);  // a tie with 99 everywhere: the planted lower id wins
        l->set({0, k, k < static_cast<std::int64_t>(idPiantati.size()) ? idPiantati[k] : 0}, 1.0);
      }
      out.emplace("logits", ml::FeatureValue::make(l));
    };
    ParaformerModels m{s.carica(std::move(pre)), s.carica(std::move(enc)), s.carica(std::move(cif)),
                       s.carica(std::move(dec)), std::move(vocab)};
    return ParaformerManager(std::move(m));
  }
};

const std::map<int, std::string> kVocabParaformer{{3, "\u2581hel@@"}, {4, "\u2581lo"}, {5, "\u2581world"}, {6, "中"}, {7, "文"},
                                        {8, "\u2581"}};

TEST_F(ParaformerScriptato, TestoDaUnPassaggioDelDecoder) {
  // 0.6 per frame: fires at frames 1, 3, 4 ... ; 3 frames give two embeddings.
  alfa = {0.6f, 0.6f, 0.6f};
  idPiantati = {3, 4, 2, 0, 1, 5};
  auto m = manager(3, kVocabParaformer);
  EXPECT_EQ(m.transcribe({0.1f}), "hel@@ lo");
  EXPECT_EQ(secchio, 128);
  EXPECT_EQ(lunghezza, 3);
  EXPECT_EQ(elen, 3);
  EXPECT_EQ(tn, 2);
  EXPECT_NEAR(ac0[0], 0.6f * 1 + 0.4f * 2, 1e-5);  // rows 1 and 2 weighted
  EXPECT_NEAR(ac0[1], 0.6f * 1 + 0.4f * 2, 1e-5);
  EXPECT_EQ(ac0[2], 0.0f);  // rows after K are zero

  // Marks in the middle and missing ids give no text; an end id does not stop it.
  alfa = std::vector<float>(10, 1.0f);
  idPiantati = {6, 2, 99, 7, 0, 1, 6};
  EXPECT_EQ(manager(10, kVocabParaformer).transcribe({0.1f}), "中文中");
}

TEST_F(ParaformerScriptato, TaglioANumeriDiFrameEPochiPesi) {
  alfa = std::vector<float>(600, 0.0f);
  manager(512, kVocabParaformer).transcribe({0.1f});
  EXPECT_FALSE(registro->contiene("truncating"));
  EXPECT_EQ(secchio, 512);
  manager(513, kVocabParaformer).transcribe({0.1f});
  EXPECT_TRUE(registro->contiene("audio too long (513 frames); truncating to 512"));
  EXPECT_EQ(lunghezza, 512);
  // No fired token: empty text and segments, the decoder never runs.
  alfa = {0.2f, 0.2f};
  EXPECT_EQ(manager(2, kVocabParaformer).transcribe({0.1f}), "");
  EXPECT_TRUE(manager(2, kVocabParaformer).transcribeWithTimestamps({0.1f}).empty());
  EXPECT_FALSE(decoderChiamato);
  // 200 tokens fired: only 128 decoded.
  alfa = std::vector<float>(200, 1.0f);
  manager(200, kVocabParaformer).transcribe({0.1f});
  EXPECT_EQ(tn, 128);
}

TEST_F(ParaformerScriptato, UsciteMancanti) {
  alfa = {1.0f, 1.0f};
  const std::pair<const char*, const char*> casi[] = {
      {"features", "Paraformer preprocessor produced no `features`"},
      {"enc_out", "Paraformer encoder produced no `enc_out`"},
      {"alphas", "Paraformer CifAlphas produced no `alphas`"},
      {"logits", "Paraformer decoder produced no `logits`"},
      // Fewer encoder rows than frames: a different model, not read past its end.
      {"righe", "Paraformer `enc_out`: expected [1, 2, 512], got [1, 1, 512]"},
  };
  for (auto [uscita, testo] : casi) {
    manca = uscita;
    try {
      manager(2, kVocabParaformer).transcribe({0.1f});
      ADD_FAILURE() << uscita;
    } catch (const ASRError& e) {
      EXPECT_EQ(e.descrizione(), std::string("ASR processing failed: ") + testo);
    }
  }
}

// Weights 0.34 at frames 2, 8, 14 and 18 fire on the three-times finer grid at
// 8, 26, 44 and 56 (0.16, 0.52, 0.88, 1.12 s): three tokens and one more fire,
// so no rescaling. The audio is loud over 0.10-0.30, 0.50-0.70 and 0.85-1.05 s.
TEST_F(ParaformerScriptato, SegmentiSulleParteForti) {
  auto m = manager(1, kVocabParaformer);
  std::vector<float> a(20, 0.0f);
  for (int i : {2, 8, 14, 18}) a[static_cast<std::size_t>(i)] = 0.34f;
  auto logits = array({1, 3, 10});
  for (std::int64_t k = 0; k < 3; ++k) logits->set({0, k, 3 + k}, 1.0);
  std::vector<float> x(19200, 0.0f);
  for (auto [da, a2] : {std::pair{0.10, 0.30}, {0.50, 0.70}, {0.85, 1.05}})
    for (auto i = static_cast<std::size_t>(da * 16000); i < static_cast<std::size_t>(a2 * 16000); ++i) x[i] = 0.5f;
  const struct {
    const char* nome;
    std::vector<float> audio;
    std::vector<TimestampedSegment> attesi;
  } casi[] = {
      // The moving average widens each stretch by a frame on each side; a search
      // that starts inside the previous stretch sees a run of two frames there,
      // too short to count.
      {"sulle parti forti", x, {{0.09, 0.70, "hello"}, {0.84, 1.05, "world"}}},
      // Silence: each token follows the previous one for its span (0.36 s; the last
      // 0.32 s, up to the end of the audio).
      {"nel silenzio", std::vector<float>(19200, 0.0f), {{0.0, 0.72, "hello"}, {0.72, 1.04, "world"}}},
  };
  for (const auto& k : casi) {
    const auto r = m.buildSegments(*logits, 3, a, k.audio);
    ASSERT_EQ(r.size(), k.attesi.size()) << k.nome;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].text, k.attesi[i].text) << k.nome;
      EXPECT_NEAR(r[i].startTime, k.attesi[i].startTime, 1e-9) << k.nome;
      EXPECT_NEAR(r[i].endTime, k.attesi[i].endTime, 1e-9) << k.nome;
    }
  }
  // A token made only of the word mark gives no segment; no token at all, none.
  auto solo = array({1, 3, 10});
  for (std::int64_t k = 0; k < 3; ++k) solo->set({0, k, k == 1 ? 8 : 0}, 1.0);
  EXPECT_TRUE(m.buildSegments(*solo, 3, a, x).empty());
  EXPECT_TRUE(m.buildSegments(*array({1, 3, 10}), 3, a, x).empty());
}

// The generated weights model reads each 60 ms frame's amplitude as its weight.
TEST(ParaformerGrafi, FuochiAiFramePiantatiEUnPassaggio) {
  usaRuntimeDiProva();
  ParaformerManager m(ParaformerModels::load(grafi() / "paraformer", ParaformerPrecision::fp16));
  // 0.5 + 0.6 fires at frame 2, 0.1 + 0.5 + 0.5 at frame 5; the tail adds 0.55 to 0.1.
  EXPECT_EQ(m.transcribe(frameCostanti({0, 0.5f, 0.6f, 0, 0.5f, 0.5f, 0, 0})), "你好");
  // Six full weights: six tokens, the last two the same word.
  EXPECT_EQ(m.transcribe(frameCostanti({1, 1, 1, 1, 1, 1})), "你好世界 ok ok");
  EXPECT_EQ(m.transcribe(frameCostanti({0.2f, 0.2f})), "");
  const auto seg = m.transcribeWithTimestamps(frameCostanti({0, 0.5f, 0.6f, 0, 0.5f, 0.5f, 0, 0}));
  ASSERT_FALSE(seg.empty());
  EXPECT_EQ(seg[0].text, "你");
  for (std::size_t i = 0; i < seg.size(); ++i) {
    EXPECT_LE(seg[i].startTime, seg[i].endTime);
    EXPECT_LE(seg[i].endTime, 0.48 + 1e-9);
    if (i > 0) EXPECT_GE(seg[i].startTime, seg[i - 1].endTime);
  }
  // From a file: the same audio read and converted.
  const fs::path file = fs::temp_directory_path() / ("velanto-paraformer-" + std::to_string(::getpid()) + ".wav");
  scriviWav(file, frameCostanti({0, 0.5f, 0.6f, 0, 0.5f, 0.5f, 0, 0}));
  EXPECT_EQ(m.transcribeFile(file), "你好");
  EXPECT_EQ(m.transcribeFileWithTimestamps(file).front().text, "你");
  fs::remove(file);
  // A missing model is named.
  try {
    ParaformerModels::load(grafi() / "fsmn", ParaformerPrecision::int8);
    ADD_FAILURE();
  } catch (const ASRError& e) {
    EXPECT_EQ(e.descrizione(), "ASR processing failed: Paraformer model not found: ParaformerPreprocessor");
  }
}

}  // namespace
}  // namespace sonetrakit

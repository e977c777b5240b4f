// The SenseVoice recogniser: tags lifted from a raw decode, the tag groups of a
// vocabulary and their softmax scores against hand values, and the whole road on
// scripted models with planted tag frames: padding to the encoder's declared
// frame counts, the greedy decode, and the missing outputs.
#include <gtest/gtest.h>

#include <cmath>

#include "Famiglie.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/SenseVoice/SenseVoiceManager.hpp"

namespace sonetrakit {
namespace {

using namespace famiglie;
using Candidate = SenseVoiceTagScoring::Candidate;

TEST(SenseVoiceConti, PrecisioniNomiESecchi) {
  EXPECT_EQ(senseVoiceEncoderPrecisionFromRaw("int8"), SenseVoiceEncoderPrecision::int8);
  for (const char* s : {"INT8", "", "fp64"}) EXPECT_FALSE(senseVoiceEncoderPrecisionFromRaw(s)) << s;
  EXPECT_EQ(SenseVoiceModels::requiredModelNames(SenseVoiceEncoderPrecision::fp32),
            (std::set<std::string>{"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_fp32.mlmodelc", "vocab.json"}));
  for (auto [n, b] : {std::pair<std::int64_t, std::int64_t>{1, 128}, {512, 512}, {513, 1024}, {5000, 1800}})
    EXPECT_EQ(SenseVoiceConfig::frameBucket(n), b);
  const fs::path c = fs::temp_directory_path() / ("velanto-sv-" + std::to_string(::getpid()));
  fs::create_directories(c / "SenseVoiceSmall.mlmodelc");
  fs::create_directories(c / "SenseVoicePreprocessor.mlmodelc");
  std::ofstream(c / "vocab.json") << "[]";
  EXPECT_TRUE(SenseVoiceModels::modelsExist(c, SenseVoiceEncoderPrecision::fp16));
  EXPECT_FALSE(SenseVoiceModels::modelsExist(c, SenseVoiceEncoderPrecision::int8));
  fs::remove_all(c);
}

TEST(SenseVoiceConti, EtichetteTolteDalTesto) {
  const struct {
    std::string raw;
    std::vector<std::string> tag;
    std::string testo;
  } casi[] = {
      {"<|en|><|NEUTRAL|><|Speech|>hello world", {"en", "NEUTRAL", "Speech"}, "hello world"},
      {"  plain text\t", {}, "plain text"},
      {"a <|x|> b", {"x"}, "a  b"},
      {"<||>x<|a|b|>", {""}, "x<|a|b|>"},  // a bar inside is no tag
      {"\u3000x\u00a0", {}, "x"},
      {"<|open", {}, "<|open"},
  };
  for (const auto& k : casi) {
    auto [tag, testo] = liftTags(k.raw);
    EXPECT_EQ(tag, k.tag) << k.raw;
    EXPECT_EQ(testo, k.testo) << k.raw;
  }
}

TEST(SenseVoiceConti, CandidatiEPunteggi) {
  auto c = SenseVoiceTagScoring::makeCandidates(
      {{0, "<|HAPPY|>"}, {1, "<|Speech|>"}, {3, "<|zh|>"}, {4, "<|en|>"}, {5, "<||>"}, {6, "<|a|>"},
       {7, "<|withitn|>"}, {8, "<|NEUTRAL|>"}, {9, "ciao"}, {10, "<|BGM|>"}});
  EXPECT_EQ(c.language, (std::vector<Candidate>{{3, "zh"}, {4, "en"}, {6, "a"}}));
  EXPECT_EQ(c.emotion, (std::vector<Candidate>{{0, "HAPPY"}, {8, "NEUTRAL"}}));
  EXPECT_EQ(c.event, (std::vector<Candidate>{{1, "Speech"}, {10, "BGM"}}));
  auto vuoto = SenseVoiceTagScoring::makeCandidates({{0, "a"}, {1, "<|>"}});
  EXPECT_TRUE(vuoto.language.empty() && vuoto.emotion.empty() && vuoto.event.empty());

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<Candidate> tre{{0, "A"}, {1, "B"}, {2, "C"}, {9, "D"}};
  const struct {
    const char* nome;
    std::vector<float> riga;
    std::vector<SenseVoiceTagScore> attesi;
  } casi[] = {
      // ln 3 against 0: 3/4 and 1/4; D lies beyond the row.
      {"softmax", {0, std::log(3.0f), nan}, {{"B", 0.75f}, {"A", 0.25f}}},
      {"uno solo", {inf, 5, nan}, {{"B", 1.0f}}},
      {"pari", {2, 2, -inf}, {{"A", 0.5f}, {"B", 0.5f}}},
      {"nessuno", {nan, inf, -inf}, {}},
  };
  for (const auto& k : casi) {
    const auto r = SenseVoiceTagScoring::score(k.riga, tre);
    ASSERT_EQ(r.size(), k.attesi.size()) << k.nome;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].tag, k.attesi[i].tag) << k.nome;
      EXPECT_NEAR(r[i].probability, k.attesi[i].probability, 1e-6) << k.nome;
    }
  }

  // Half and single precision logits read alike; 4 frames asked of 2 give 2.
  auto f32 = array({1, 2, 3}), f16 = array({1, 2, 3}, 0, ml::DataType::Float16);
  for (std::int64_t i = 0; i < 6; ++i) f32->setLinear(i, 0.5 * i), f16->setLinear(i, 0.5 * i);
  const auto a = SenseVoiceTagScoring::leadingFrameLogits(*f32, 4);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, SenseVoiceTagScoring::leadingFrameLogits(*f16, 4));
  EXPECT_EQ(a[1], (std::vector<float>{1.5f, 2.0f, 2.5f}));
}

const std::map<int, std::string> kVocabSenseVoice{{0, "<blank>"}, {1, "<|en|>"}, {2, "<|zh|>"}, {3, "<|NEUTRAL|>"},
                                        {4, "<|HAPPY|>"}, {5, "<|Speech|>"}, {6, "<|BGM|>"}, {7, "\u2581ciao"},
                                        {8, "\u2581mondo"}, {9, "<|fr|>"}};

// A preprocessor giving `frame` frames; an encoder with the declared frame
// counts whose logits plant, frame by frame, the ids of `percorso` (logit 4; the
// tag frames also give 2 to a rival), and record what it received.
struct SenseVoiceScriptato : ConRegistroScriptati {
  SenseVoiceScriptato() : ConRegistroScriptati("sensevoice") {}
  std::vector<int> percorso;
  std::string manca;
  std::int64_t secchio = 0, lunghezza = 0, lingua = -1, norma = -1;
  SenseVoiceManager manager(std::int64_t frame, std::vector<std::int64_t> conte, ml::DataType tipo = ml::DataType::Float32) {
    ml::InProcessModel pre, enc;
    pre.predict = [=, this](const ml::FeatureProvider&, ml::State*, auto& out) {
      if (manca != "features") out.emplace("features", ml::FeatureValue::make(array({1, frame, 560}, 0.25f)));
    };
    ml::FeatureDescription speech;
    speech.name = "speech";
    speech.shape = {1, -1, 560};
    if (!conte.empty()) {
      speech.constraint.type = ml::ShapeConstraint::Type::enumerated;
      for (auto c : conte) speech.constraint.enumeratedShapes.push_back({1, c, 560});
    }
    enc.description.inputs = {speech};
    enc.predict = [this, tipo](const ml::FeatureProvider& in, ml::State*, auto& out) {
      auto sp = in.featureValue("speech")->multiArray();
      secchio = sp->shape()[1];
      lunghezza = static_cast<std::int64_t>((*in.featureValue("speech_lengths")->multiArray())[0]);
      lingua = static_cast<std::int64_t>((*in.featureValue("language")->multiArray())[0]);
      norma = static_cast<std::int64_t>((*in.featureValue("textnorm")->multiArray())[0]);
      EXPECT_EQ(sp->get({0, lunghezza - 1, 559}), 0.25);
      if (lunghezza < secchio) EXPECT_EQ(sp->get({0, lunghezza, 0}), 0.0);
      if (manca == "ctc_logits") return;
      auto l = array({1, static_cast<std::int64_t>(percorso.size()), 10}, 0, tipo);
      for (std::int64_t t = 0; t < static_cast<std::int64_t>(percorso.size()); ++t) {
        l->set({0, t, percorso[static_cast<std::size_t>(t)]}, 4.0);
        if (t < 3) l->set({0, t, t == 0 ? 2 : t == 1 ? 4 : 6}, 2.0);
      }
      out.emplace("ctc_logits", ml::FeatureValue::make(l));
    };
    return SenseVoiceManager(SenseVoiceModels{s.carica(std::move(pre)), s.carica(std::move(enc)), kVocabSenseVoice}, 3, 14);
  }
};

TEST_F(SenseVoiceScriptato, EtichetteTestoEPunteggi) {
  // Tag frames en, NEUTRAL, Speech, then ciao ciao (a blank between keeps both),
  // a repeat collapsed, and mondo past the valid frames left out.
  percorso = {1, 3, 5, 0, 7, 0, 7, 7, 8};
  auto m = manager(4, {128, 256, 512});
  // valid = 4 + 4: the ninth frame is not decoded.
  const auto r = m.transcribeDetailed({0.1f});
  EXPECT_EQ(r.text, "ciao ciao");
  EXPECT_EQ(r.tags, (std::vector<std::string>{"en", "NEUTRAL", "Speech"}));
  EXPECT_EQ(r.language, "en");
  EXPECT_EQ(lingua, 3);
  EXPECT_EQ(norma, 14);
  // Frame 0: en 4 against zh 2 (fr 0): e^2, 1, e^-2 over their sum.
  const float z = 1 + std::exp(-2.0f) + std::exp(-4.0f);
  ASSERT_EQ(r.scores.language.size(), 3u);
  EXPECT_EQ(r.scores.language[0].tag, "en");
  EXPECT_NEAR(r.scores.language[0].probability, 1 / z, 1e-6);
  EXPECT_NEAR(r.scores.language[1].probability, std::exp(-2.0f) / z, 1e-6);
  EXPECT_EQ(r.scores.language[2].tag, "fr");
  ASSERT_TRUE(r.topEmotion());
  EXPECT_EQ(r.topEmotion()->tag, "NEUTRAL");
  EXPECT_NEAR(r.topEmotion()->probability, 1 / (1 + std::exp(-2.0f)), 1e-6);
  EXPECT_EQ(r.topEvent()->tag, "Speech");

  // The same logits in half precision score alike.
  const auto h = manager(4, {128}, ml::DataType::Float16).transcribeDetailed({0.1f});
  EXPECT_EQ(h.scores, r.scores);

  // No language tag: the first tag is taken. Fewer than 3 frames: no scores.
  percorso = {3, 9};
  const auto p = manager(1, {}).transcribeDetailed({0.1f});
  EXPECT_EQ(p.language, "NEUTRAL");
  EXPECT_EQ(p.scores, SenseVoiceTagScores::empty());
  EXPECT_FALSE(p.topEmotion());
}

TEST_F(SenseVoiceScriptato, ConteDiFrameETaglio) {
  percorso = {0};
  const struct {
    std::vector<std::int64_t> conte;
    std::int64_t frame, secchio, lunghezza;
    const char* avviso;
  } casi[] = {
      {{512, 128, 256, 256}, 300, 512, 300, nullptr},
      {{128, 256}, 300, 256, 256, "Audio exceeds max length; truncating 300 \u2192 256 frames"},
      {{}, 2000, 1800, 1800, "Audio exceeds max length; truncating 2000 \u2192 1800 frames"},
  };
  for (const auto& k : casi) {
    auto m = manager(k.frame, k.conte);
    m.transcribe({0.1f});
    EXPECT_EQ(secchio, k.secchio) << k.frame;
    EXPECT_EQ(lunghezza, k.lunghezza) << k.frame;
    if (k.avviso) EXPECT_TRUE(registro->contiene(k.avviso)) << k.avviso;
  }
  EXPECT_EQ(manager(1, {512, 128, 256, 256}).encoderFrameCounts(), (std::vector<std::int64_t>{128, 256, 512}));
  EXPECT_EQ(manager(1, {}).encoderFrameCounts(), SenseVoiceConfig::frameBuckets());
  EXPECT_FALSE(registro->contiene("truncating 300 \u2192 512"));

  for (auto [uscita, testo] : {std::pair{"features", "SenseVoice preprocessor produced no `features`"},
                               {"ctc_logits", "SenseVoice encoder produced no `ctc_logits`"}}) {
    manca = uscita;
    try {
      manager(4, {128}).transcribe({0.1f});
      ADD_FAILURE() << uscita;
    } catch (const ASRError& e) {
      EXPECT_EQ(e.descrizione(), std::string("ASR processing failed: ") + testo);
    }
  }
}

// The generated encoder: planted prompt frames, then a token per 60 ms frame by
// its amplitude (0.3 ciao, 0.6 mondo, silence blank).
TEST(SenseVoiceGrafi, EtichettePiantateEPunteggiAMano) {
  usaRuntimeDiProva();
  SenseVoiceManager m(SenseVoiceModels::load(grafi() / "sensevoice", SenseVoiceEncoderPrecision::fp16));
  EXPECT_EQ(m.encoderFrameCounts(), (std::vector<std::int64_t>{128, 256}));
  const auto x = frameCostanti({0.3f, 0.3f, 0.0f, 0.3f, 0.6f});
  const auto r = m.transcribeDetailed(x);
  EXPECT_EQ(r.text, "ciao ciao mondo");
  EXPECT_EQ(r.tags, (std::vector<std::string>{"en", "NEUTRAL", "Speech", "withitn"}));
  EXPECT_EQ(r.language, "en");
  auto vicini = [](const std::vector<SenseVoiceTagScore>& v, std::vector<std::pair<std::string, double>> attesi) {
    ASSERT_EQ(v.size(), attesi.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(v[i].tag, attesi[i].first);
      EXPECT_NEAR(v[i].probability, attesi[i].second, 1e-6) << v[i].tag;
    }
  };
  // Language logits zh 1, en 3, yue 0 ("withitn" is no language); emotion 0.5,
  // 2.5, 0.5; Speech and BGM level.
  const double zl = std::exp(1.0) + std::exp(3.0) + 1.0, ze = std::exp(2.5) + 2 * std::exp(0.5);
  vicini(r.scores.language, {{"en", std::exp(3.0) / zl}, {"zh", std::exp(1.0) / zl}, {"yue", 1.0 / zl}});
  vicini(r.scores.emotion, {{"NEUTRAL", std::exp(2.5) / ze}, {"HAPPY", std::exp(0.5) / ze}, {"SAD", std::exp(0.5) / ze}});
  vicini(r.scores.event, {{"Speech", 0.5}, {"BGM", 0.5}});
  const fs::path file = fs::temp_directory_path() / ("velanto-sensevoice-" + std::to_string(::getpid()) + ".wav");
  scriviWav(file, x);
  EXPECT_EQ(m.transcribeFile(file), "ciao ciao mondo");
  fs::remove(file);
  // 300 frames are cut to the largest declared count, and still decoded.
  EXPECT_EQ(m.transcribe(std::vector<float>(300 * 960, 0.6f)), "mondo");
}

}  // namespace
}  // namespace sonetrakit

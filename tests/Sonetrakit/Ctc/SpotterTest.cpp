// The spotter's model road on scripted in-process models: where the mel length
// comes from, the Part's errors, output layouts read through their strides,
// how long audio is cut into chunks, and how terms are chosen and scored.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "Comune.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Ctc/CtcKeywordSpotter.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"

using namespace sonetrakit;
using namespace prova_ctc;
namespace mlc = piattaforma::mlcore;

namespace {

using Uscite = std::map<std::string, mlc::FeatureValue>;

// Wraps a number as the one-element Int32 array in which the models exchange lengths; several
// error cases also use it as an output of the wrong kind.
std::shared_ptr<mlc::MultiArray> intero(std::int64_t v) {
  auto a = mlc::MultiArray::make({1}, mlc::DataType::Int32);
  a->setAtOffset(0, static_cast<double>(v));
  return a;
}

// A scripted mel model and encoder; what each was given is kept.
class Scritti : public ConCartella {
 protected:
  // Reports no mel_length, so the spotter has to take the length from the third dimension, 1501.
  // The audio length is passed in for scripts that want it, and this one ignores it.
  std::function<void(Uscite&, std::int64_t lunghezzaAudio)> mel = [](Uscite& o, std::int64_t) {
    o.emplace("melspectrogram_features", mlc::FeatureValue::make(mlc::MultiArray::make({1, 4, 1501}, mlc::DataType::Float32)));
  };
  // Default: 188 frames of 5 classes, class 4 (the blank) likely.
  std::function<void(Uscite&)> enc = [](Uscite& o) {
    // The frame count is 188 whatever the audio length, so a shorter result for shorter audio
    // shows trimming done by the spotter and not by the model.
    auto a = mlc::MultiArray::make({1, 188, 5}, mlc::DataType::Float32);
    for (std::int64_t t = 0; t < 188; ++t) a->set({0, t, 4}, 5.0);
    o.emplace("ctc_head_raw_output", mlc::FeatureValue::make(a));
  };
  // Guards the two lists below while the models append to them. The tests read them without the
  // lock, after the spotter's call has returned.
  std::mutex m;
  std::vector<std::int64_t> lunghezzeAudio, lunghezzeMel;

  // Registers the two scripted models, writes a bundle for each that carries its key, then loads
  // both through the ordinary Model::load. The predict functions look up `mel` and `enc` through
  // `this` at each call, so a test may replace a script before or after building the spotter, but
  // the fixture must outlive it.
  CtcKeywordSpotter spotter() {
    mlc::InProcessModel melModel;
    melModel.description.inputs = {{"audio"}, {"audio_length"}};
    // 240000 samples are the 15 s that one pass can take.
    melModel.description.inputs[0].shape = {1, 240000};
    melModel.description.inputs[1].dataType = mlc::DataType::Int32;
    melModel.predict = [this](const mlc::FeatureProvider& in, mlc::State*, Uscite& out) {
      const auto l = static_cast<std::int64_t>(in.featureValue("audio_length")->multiArray()->atOffset(0));
      {
        // The length is recorded before the script runs, so it is kept even when the script's
        // output then makes the spotter fail.
        std::lock_guard g(m);
        lunghezzeAudio.push_back(l);
      }
      mel(out, l);
    };
    mlc::InProcessModel encModel;
    encModel.description.inputs = {{"melspectrogram_features"}, {"mel_length"}};
    encModel.description.inputs[1].dataType = mlc::DataType::Int32;
    encModel.predict = [this](const mlc::FeatureProvider& in, mlc::State*, Uscite& out) {
      {
        std::lock_guard g(m);
        lunghezzeMel.push_back(static_cast<std::int64_t>(in.featureValue("mel_length")->multiArray()->atOffset(0)));
      }
      enc(out);
    };
    // The key counts the registrations made so far, so it must be taken before its own push_back.
    // A first spotter gets mel0 and enc1, and a second one in the same test gets mel2 and enc3.
    const auto chiaveMel = chiave("mel");
    registrazioni_.push_back(mlc::InProcessRegistry::shared().add(chiaveMel, std::move(melModel)));
    const auto chiaveEnc = chiave("enc");
    registrazioni_.push_back(mlc::InProcessRegistry::shared().add(chiaveEnc, std::move(encModel)));
    mlc::writeBundle(cartella / "MelSpectrogram.mlmodelc", chiaveMel);
    mlc::writeBundle(cartella / "AudioEncoder.mlmodelc", chiaveEnc);
    CtcModels modelli;
    modelli.melSpectrogram = mlc::Model::load(cartella / "MelSpectrogram.mlmodelc");
    modelli.encoder = mlc::Model::load(cartella / "AudioEncoder.mlmodelc");
    // 4 is the blank's id, the class that the default encoder makes likely.
    return CtcKeywordSpotter(modelli, 4);
  }

 private:
  std::string chiave(const std::string& nome) {
    return "ctc-" + cartella.filename().string() + "-" + nome + std::to_string(registrazioni_.size());
  }
  std::vector<mlc::InProcessRegistry::Registration> registrazioni_;
};

// Gives the error's text, or a marker that matches no expected text, so a call that fails to throw
// shows up as a plain mismatch. Exceptions other than ASRError pass through and fail the test.
std::string erroreDi(const std::function<void()>& f) {
  try {
    f();
  } catch (const ASRError& e) {
    return e.descrizione();
  }
  return "(nessun errore)";
}

}  // namespace

TEST_F(Scritti, WhereTheMelLengthComesFrom) {
  const struct {
    std::vector<std::int64_t> forma;
    // What the mel model reports as mel_length, where nullopt leaves that output out. The three
    // cases fit the smaller of the reported length and the third dimension: 1200 wins over 1501,
    // while a reported 1501 gives way to 1400.
    std::optional<std::int64_t> melLength;
    std::int64_t atteso;
  } casi[] = {
      {{1, 80, 1501}, std::nullopt, 1501},
      {{1, 80, 1501}, 1200, 1200},
      {{1, 1, 1400, 4}, 1501, 1400},  // rank 4: the third dimension
  };
  for (const auto& c : casi) {
    // The script refers to `c` by reference, so it may only run within this turn of the loop.
    mel = [&](Uscite& o, std::int64_t) {
      o.emplace("melspectrogram_features", mlc::FeatureValue::make(mlc::MultiArray::make(c.forma, mlc::DataType::Float32)));
      if (c.melLength) o.emplace("mel_length", mlc::FeatureValue::make(intero(*c.melLength)));
    };
    spotter().computeLogProbs(std::vector<float>(1000, 0.1f));
    // The list grows over the cases and is not cleared, so only its last entry belongs to this
    // one.
    EXPECT_EQ(lunghezzeMel.back(), c.atteso);
  }
}

TEST_F(Scritti, ThePartsErrors) {
  const struct {
    // A null script stands for the usual one, so each case breaks a single model and the other
    // behaves normally.
    std::function<void(Uscite&, std::int64_t)> mel;
    std::function<void(Uscite&)> enc;
    std::string atteso;
  } casi[] = {
      {[](Uscite& o, std::int64_t) { o.emplace("altro", mlc::FeatureValue::make(intero(1))); }, nullptr,
       "ASR processing failed: Missing melspectrogram_features from CTC MelSpectrogram model"},
      {[](Uscite& o, std::int64_t) {
         o.emplace("melspectrogram_features", mlc::FeatureValue::make(mlc::MultiArray::make({1, 4, 9}, mlc::DataType::Float32)));
         // A reported length of 0 is an error even though the shape offers 9 frames: the spotter
         // does not fall back to the shape.
         o.emplace("mel_length", mlc::FeatureValue::make(intero(0)));
       },
       nullptr, "ASR processing failed: Invalid mel_length for CTC encoder input"},
      {nullptr, [](Uscite& o) { o.emplace("logits", mlc::FeatureValue::make(intero(1))); },
       "ASR processing failed: Missing CTC head output from encoder model (expected ctc_head_raw_output or "
       "ctc_head_output)"},
      {nullptr,
       [](Uscite& o) {
         o.emplace("ctc_head_output", mlc::FeatureValue::make(mlc::MultiArray::make({1, 188}, mlc::DataType::Float32)));
       },
       "ASR processing failed: Unexpected CTC output rank: [1, 188]"},
  };
  // The usual scripts are copied first because the loop overwrites the members, and a later case
  // with a null entry needs them back.
  const auto melSolito = mel;
  const auto encSolito = enc;
  for (const auto& c : casi) {
    mel = c.mel ? c.mel : melSolito;
    enc = c.enc ? c.enc : encSolito;
    auto s = spotter();
    EXPECT_EQ(erroreDi([&] { s.computeLogProbs(std::vector<float>(1000, 0.1f)); }), c.atteso);
  }
}

TEST_F(Scritti, OutputLayoutsReadThroughTheirStrides) {
  // The same 188 x 5 logits: [1, T, V] padded (frame stride 8) and [1, V, 1, T] in half precision.
  const auto valore = [](std::int64_t t, std::int64_t v) { return static_cast<float>((t * 7 + v * 3) % 11) / 4; };
  // The 99s stay in the three padding places of each frame. A reader that ignored the strides
  // would pick them up, and they would swamp the softmax. The array gets only a bare pointer, so
  // this buffer has to live until the calls are over.
  auto memoria = std::make_shared<std::vector<float>>(188 * 8, 99.0f);
  std::vector<CtcKeywordSpotter::CtcLogProbResult> esiti;
  for (int forma = 0; forma < 2; ++forma) {
    enc = [&, forma](Uscite& o) {
      std::shared_ptr<mlc::MultiArray> a;
      if (forma == 0) {
        // Element (0, t, v) lies at offset t * 8 + v, so frame 1 starts at 8 and not at 5.
        a = mlc::MultiArray::wrap(memoria->data(), {1, 188, 5}, mlc::DataType::Float32, {188 * 8, 8, 1});
      } else {
        a = mlc::MultiArray::make({1, 5, 1, 188}, mlc::DataType::Float16);
      }
      for (std::int64_t t = 0; t < 188; ++t)
        for (std::int64_t v = 0; v < 5; ++v)
          forma == 0 ? a->set({0, t, v}, valore(t, v)) : a->set({0, v, 0, t}, valore(t, v));
      // Each layout also goes out under a different name, which covers both output names the
      // spotter accepts.
      o.emplace(forma == 0 ? "ctc_head_raw_output" : "ctc_head_output", mlc::FeatureValue::make(a));
    };
    // A full 15 s, so that none of the 188 frames is trimmed before the comparison.
    esiti.push_back(spotter().computeLogProbs(std::vector<float>(240000, 0.0f)));
  }
  ASSERT_EQ(esiti[0].totalFrames, 188);
  for (std::int64_t t = 0; t < 188; ++t) {
    const auto atteso = CtcKeywordSpotter::logSoftmax({valore(t, 0), valore(t, 1), valore(t, 2), valore(t, 3), valore(t, 4)}, 1.0f);
    EXPECT_EQ(esiti[0].logProbs[static_cast<std::size_t>(t)], atteso);
    EXPECT_EQ(esiti[1].logProbs[static_cast<std::size_t>(t)], atteso);  // quarters are exact in half precision
  }
  // An empty frame axis is an empty matrix, not an error.
  enc = [](Uscite& o) {
    o.emplace("ctc_head_raw_output", mlc::FeatureValue::make(mlc::MultiArray::make({1, 0, 5}, mlc::DataType::Float32)));
  };
  const auto vuoto = spotter().computeLogProbs(std::vector<float>(1000, 0.0f));
  EXPECT_EQ(vuoto.totalFrames, 0);
  EXPECT_EQ(vuoto.frameDuration, 0.0);
}

TEST_F(Scritti, TrimmingAndChunksOfLongAudio) {
  const struct {
    std::size_t campioni;
    // Lengths given to the mel model, in call order. A chunk holds at most 240000 samples and the
    // next starts 208000 later: 240001 samples leave 32001 for the second, and 500000 start chunks
    // at 0, 208000 and 416000, the last with 84000.
    std::vector<std::int64_t> passate;
    // Rows after joining. A pass keeps one row per started 1280 samples, so 100000 gives 79 and
    // 32001 gives 26. Each join drops 25 rows, the 32000 samples that neighbours share: 188 + 26 -
    // 25 = 189.
    int righe;
  } casi[] = {
      {100000, {100000}, 79},
      {240000, {240000}, 188},
      {240001, {240000, 32001}, 188 + 26 - 25},
      {448000, {240000, 240000}, 188 + 188 - 25},            // one stride longer than a chunk: no third
      {500000, {240000, 240000, 84000}, 188 + 163 + 66 - 25},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.campioni);
    lunghezzeAudio.clear();
    auto s = spotter();
    // With no terms the models still run and the matrix still comes back; only the detections are
    // empty.
    CustomVocabularyContext nessuno;
    const auto esito = s.spotKeywords(std::vector<float>(c.campioni, 0.01f), nessuno);
    EXPECT_EQ(lunghezzeAudio, c.passate);
    EXPECT_EQ(esito.totalFrames, c.righe);
    EXPECT_EQ(esito.logProbs.size(), static_cast<std::size_t>(c.righe));
    EXPECT_TRUE(esito.detections.empty());
  }
  // Passed to one pass directly, longer audio is cut at 15 s.
  lunghezzeAudio.clear();
  const auto una = spotter().computeLogProbs(std::vector<float>(300000, 0.01f));
  EXPECT_EQ(una.audioSamplesUsed, 240000);
  EXPECT_EQ(una.totalFrames, 188);
  // No samples: no model call.
  lunghezzeAudio.clear();
  const auto niente = spotter().spotKeywords({}, CustomVocabularyContext{});
  EXPECT_TRUE(lunghezzeAudio.empty());
  EXPECT_EQ(niente.totalFrames, 0);
  EXPECT_EQ(niente.frameDuration, 0.0);
}

TEST_F(Scritti, TermsAreChosenThresholdedAndTimed) {
  // Token 1 alone at frame 5, tokens 2 and 3 at frames 9 and 10; the blank is 4.
  std::vector<std::vector<float>> righe(14, std::vector<float>{-9, -9, -9, -9, -0.01f});
  righe[5] = {-9, -0.2f, -9, -9, -3};
  righe[9] = {-9, -9, -0.3f, -9, -3};
  righe[10] = {-9, -9, -9, -0.3f, -3};
  // Takes the CTC ids first and the term's own ids second. An absent list and an empty one are
  // kept apart, because the spotter treats them differently.
  auto termine = [](const char* testo, std::optional<std::vector<int>> ctc, std::optional<std::vector<int>> propri) {
    auto t = CustomVocabularyTerm::make(testo);
    t.ctcTokenIds = std::move(ctc);
    t.tokenIds = std::move(propri);
    return t;
  };
  CustomVocabularyContext v;
  v.minTermLength = 4;
  v.terms = {termine("AI", std::vector<int>{1}, std::nullopt),               // too short
             termine("uno uno", std::vector<int>{1}, std::vector<int>{3}),    // its CTC ids win
             termine("senza id", std::nullopt, std::nullopt),                  // skipped silently
             termine("vuoto", std::vector<int>{}, std::vector<int>{1}),        // an empty CTC list is no list
             termine("coppia", std::nullopt, std::vector<int>{2, 3})};
  auto s = spotter();
  // The message about the term that is too short is checked below, so debug output is switched on.
  s.debugMode = true;
  const auto esito = s.spotKeywordsInLogProbs(righe, 0.08, v);
  // Two detections also prove that "vuoto" is skipped: had its empty CTC list given way to its own
  // id 1, it would have matched at frame 5 as a third.
  ASSERT_EQ(esito.detections.size(), 2u);
  EXPECT_EQ(esito.detections[0].term.text, "uno uno");
  // Frame 5 is where id 1 peaks. With the term's own id 3 the match would lie at frame 10.
  EXPECT_EQ(esito.detections[0].startFrame, 5);
  // The end is one past the last frame, so a single frame spans 5 * 0.08 = 0.4 s to 6 * 0.08 =
  // 0.48 s.
  EXPECT_EQ(esito.detections[0].endFrame, 6);
  EXPECT_DOUBLE_EQ(esito.detections[0].startTime, 0.4);
  EXPECT_DOUBLE_EQ(esito.detections[0].endTime, 0.48);
  EXPECT_EQ(esito.detections[1].term.text, "coppia");
  // The score is per token: two tokens at -0.3 each sum to -0.6, and half of that is -0.3.
  EXPECT_FLOAT_EQ(esito.detections[1].score, -0.3f);
  EXPECT_EQ(esito.totalFrames, 14);
  // The whole list is compared, so the terms without usable ids must leave no message even in
  // debug mode.
  EXPECT_EQ(messaggi("CtcKeywordSpotter"), std::vector<std::string>{"  Skipping 'AI': too short (2 < 4 chars)"});

  // Thresholds: -15 by default; a given minimum lowered by 1 per id beyond the
  // third. Five repeats need blanks between: about -2.51 per token.
  std::vector<std::vector<float>> piatte(12, std::vector<float>{-2.5f, -9, -9, -9, -0.01f});
  CustomVocabularyContext cinque;
  cinque.terms = {termine("cinque", std::vector<int>{0, 0, 0, 0, 0}, std::nullopt)};
  EXPECT_EQ(s.spotKeywordsInLogProbs(piatte, 0.08, cinque).detections.size(), 1u);
  EXPECT_EQ(s.spotKeywordsInLogProbs(piatte, 0.08, cinque, -1.0f).detections.size(), 1u);  // -3 is met
  EXPECT_TRUE(s.spotKeywordsInLogProbs(piatte, 0.08, cinque, 0.0f).detections.empty());    // -2 is not
  const auto vuoto = s.spotKeywordsInLogProbs({}, 0.08, v);
  // An empty matrix reports a duration of 0, not the 0.08 passed in.
  EXPECT_EQ(vuoto.frameDuration, 0.0);
  EXPECT_TRUE(s.spotKeywordsInLogProbs(righe, 0.08, CustomVocabularyContext{}).detections.empty());
}

/*
 * Exercises audio validation, powerset decoding, segmentation of one chunk and embedding
 * extraction against scripted models rather than trained ones. The validation and decoding tests
 * call their functions on hand-made values. The others load a CoppiaScritta, pass in synthetic
 * audio and compare results or error texts exactly. Where an Osservato is attached, it keeps the
 * buffers the model was given, so padding, repetition and mask layout are checked on the input
 * side too. The call counter separates zeros returned without a run from zeros that come out of
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Sonetrakit/Diarizer/EmbeddingExtractor.hpp"
#include "Sonetrakit/Diarizer/SegmentationProcessor.hpp"
#include "Sonetrakit/Diarizer/ModelliScritti.hpp"

namespace sonetrakit {
namespace {

using namespace diarizerprove;

TEST(AudioValidation, LengthLevelAndEmptyBuffers) {
  AudioValidation v;
  struct Caso {
    std::vector<float> campioni;
    bool valido;
    // Compared as a whole vector, so both the wording and the order of the issues are fixed; empty
    // input reports all three at once.
    std::vector<std::string> problemi;
  };
  const std::vector<Caso> casi = {
      {std::vector<float>(15999, 0.5f), false, {"Audio too short (minimum 1 second)"}},
      {std::vector<float>(16000, 0.5f), true, {}},
      {std::vector<float>(32000, 0.0f), false, {"Audio too quiet or silent"}},
      {{}, false, {"Audio too short (minimum 1 second)", "No audio data", "Audio too quiet or silent"}},
      // A level equal to the threshold is loud enough; just below it is not.
      {std::vector<float>(16000, 0.01f), true, {}},
      {std::vector<float>(16000, std::nextafter(0.01f, 0.0f)), false, {"Audio too quiet or silent"}},
  };
  // The sample count printed on failure tells which case broke, though three cases share 16000.
  for (const auto& c : casi) {
    auto r = v.validateAudio(c.campioni);
    EXPECT_EQ(r.isValid, c.valido) << c.campioni.size();
    EXPECT_EQ(r.issues, c.problemi) << c.campioni.size();
  }
  // Duration is samples over 16000, so 15999 / 16000 = 0.9999375: one sample short of a second is
  // already refused.
  EXPECT_FLOAT_EQ(v.validateAudio(std::vector<float>(15999, 0.5f)).durationSeconds, 0.9999375f);
  EXPECT_EQ(v.validateAudio({}).durationSeconds, 0.0f);
  EXPECT_EQ(v.rmsEnergy({}), 0.0f);
  // The mean of the squares is (9 + 16 + 9 + 16) / 4 = 12.5; the signs cancel nothing.
  EXPECT_FLOAT_EQ(v.rmsEnergy(std::vector<float>{3, -4, 3, -4}), std::sqrt(12.5f));
}

TEST(AudioValidation, EmbeddingsNeedAFiniteNormAboveATenth) {
  AudioValidation v;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(v.validateEmbedding({}));
  EXPECT_FALSE(v.validateEmbedding(std::vector<float>(256, 0.0f)));
  EXPECT_TRUE(v.validateEmbedding({0.2f}));
  EXPECT_FALSE(v.validateEmbedding({0.1f}));  // the norm must exceed 0.1
  // The norm is sqrt(0.01 + 0.0001), about 0.1005, just over the limit that 0.1 alone does not
  // pass.
  EXPECT_TRUE(v.validateEmbedding({0.1f, 0.01f}));
  EXPECT_FALSE(v.validateEmbedding({0.5f, nan}));
  // An infinite norm would pass a plain "greater than 0.1" comparison, so finiteness has to be a
  // condition of its own.
  EXPECT_FALSE(v.validateEmbedding({0.5f, -inf}));
}

// The highest of seven class scores selects a row of three speaker flags: class 0 is silence, 1 to
// 3 one speaker each, 4 to 6 the pairs 0+1, 0+2 and 1+2.
TEST(SegmentationProcessor, PowersetTableAndTies) {
  auto riga = [](int classe) {
    std::vector<float> s(7, 0.0f);
    s[static_cast<std::size_t>(classe)] = 1.0f;
    return s;
  };
  // Nested as chunk, frame, class score: here one chunk whose first seven frames each let a
  // different class win.
  SegmentationFrames punteggi(1);
  for (int c = 0; c < 7; ++c) punteggi[0].push_back(riga(c));
  // A tie between classes 1 and 4 goes to the first.
  punteggi[0].push_back({0, 0.7f, 0, 0, 0.7f, 0, 0});
  auto r = SegmentationProcessor::powersetConversion(punteggi);
  const std::vector<std::vector<float>> atteso = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                  {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}};
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], atteso);
  // More classes than the table has: refused, naming the class.
  SegmentationFrames otto(1, {std::vector<float>{0, 0, 0, 0, 0, 0, 0, 1}});
  // Index 7 wins here, one past the last table row. FAIL() leaves the test if nothing is thrown,
  // so a silent conversion cannot pass.
  try {
    SegmentationProcessor::powersetConversion(otto);
    FAIL();
  } catch (const DiarizerError& e) {
    EXPECT_EQ(e.errorCase(), DiarizerError::processingFailed);
    EXPECT_STREQ(e.what(), "Processing failed: Segmentation class 7 is not a powerset class");
  }
}

TEST(SegmentationProcessor, ShortSliceIsZeroPaddedAndDecodedPerFrame) {
  auto oss = std::make_shared<Osservato>();
  CoppiaScritta coppia(segmentazione(oss), embedding(nullptr), "seg-corto");
  auto modelli = coppia.carica();
  // 80000 samples: frames 0-9 silent, 10-199 speaker 0, then speakers 1 and 2 together.
  std::vector<int> classi(80000 / kPasso, 6);
  for (int f = 0; f < 10; ++f) classi[static_cast<std::size_t>(f)] = 0;
  for (int f = 10; f < 200; ++f) classi[static_cast<std::size_t>(f)] = 1;
  auto audio = pianoAudio(classi);
  // Any samples still lacking up to 80000 are filled with a non-zero level, so they cannot be
  // mistaken for the padding counted below.
  audio.resize(80000, 0.6f);
  SegmentationProcessor p;
  auto r = p.getSegments(audio, *modelli.segmentationModel, 160000);
  ASSERT_EQ(oss->audio.size(), 1u);
  const auto& visto = oss->audio[0];
  ASSERT_EQ(visto.size(), 160000u);
  EXPECT_EQ(std::vector<float>(visto.begin(), visto.begin() + 80000), audio);
  // Exactly 80000 zeros in the second half means the slice was padded up to the requested 160000
  // samples, not repeated as the embedding extractor does with short audio.
  EXPECT_EQ(std::count(visto.begin() + 80000, visto.end(), 0.0f), 80000);
  ASSERT_EQ(r.segments.size(), 1u);
  ASSERT_EQ(r.segments[0].size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(r.segments[0][5], (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(r.segments[0][10], (std::vector<float>{1, 0, 0}));
  // Class 6 decodes to speakers 1 and 2 together; frame 250 still falls within the supplied half
  // of the chunk.
  EXPECT_EQ(r.segments[0][250], (std::vector<float>{0, 1, 1}));
  EXPECT_EQ(r.segments[0][400], (std::vector<float>{0, 0, 0}));  // the zero padding
  // The result also carries the model's output provider, from which the raw "segments" value can
  // still be read.
  ASSERT_TRUE(r.featureProvider);
  EXPECT_TRUE(r.featureProvider->featureValue("segments").has_value());
}

TEST(SegmentationProcessor, OutputsThatDisagreeWithTheDescriptionAreRefused) {
  struct Caso {
    std::string nome;
    std::vector<std::int64_t> forma;
    std::string testo;
  };
  // One shape has the wrong rank, the other the right rank but nine classes; the message must
  // quote the offending shape.
  const std::vector<Caso> casi = {
      {"seg-rango", {589, 7}, "Processing failed: Segmentation output shape [589, 7] is not [1, frames, classes] "
                              "with at most 7 classes"},
      {"seg-classi", {1, 589, 9}, "Processing failed: Segmentation output shape [1, 589, 9] is not [1, frames, "
                                  "classes] with at most 7 classes"},
  };
  for (const auto& c : casi) {
    CoppiaScritta coppia(segmentazione(nullptr, kFrames, c.forma), embedding(nullptr), c.nome);
    auto modelli = coppia.carica();
    SegmentationProcessor p;
    try {
      p.getSegments(std::vector<float>(1000, 0.1f), *modelli.segmentationModel, 160000);
      // A non-fatal failure, so the remaining shapes are still tried.
      ADD_FAILURE() << c.nome;
    } catch (const DiarizerError& e) {
      // With a std::string on one side this compares the text; two C strings would compare
      // pointers, hence EXPECT_STREQ elsewhere.
      EXPECT_EQ(e.what(), c.testo);
    }
  }
  // No "segments" at all: a model whose only output is something else.
  mlcore::InProcessModel senza;
  senza.description.inputs.push_back({.name = "audio", .shape = {1, 1, 160000}});
  senza.description.outputs.push_back({.name = "altro", .shape = {1}});
  senza.predict = [](const mlcore::FeatureProvider&, mlcore::State*, std::map<std::string, mlcore::FeatureValue>& o) {
    o["altro"] = mlcore::FeatureValue::make(mlcore::MultiArray::make({1}, mlcore::DataType::Float32));
  };
  CoppiaScritta coppia(std::move(senza), embedding(nullptr), "seg-senza");
  SegmentationProcessor p;
  try {
    // A temporary returned by carica() lives to the end of the full expression, so the
    // dereferenced model outlasts the call.
    p.getSegments(std::vector<float>(10, 0), *coppia.carica().segmentationModel, 160000);
    FAIL();
  } catch (const DiarizerError& e) {
    EXPECT_STREQ(e.what(), "Processing failed: Missing segments output from segmentation model");
  }
}

// Members are initialised in declaration order and each needs the one before: the scripted
// embedding model takes oss, and the extractor takes the model loaded from coppia. Reordering them
// would use a member before its construction. The running test's name goes into the pair's name,
// which keeps it distinct per test.
class Estrattore : public ::testing::Test {
 protected:
  std::shared_ptr<Osservato> oss = std::make_shared<Osservato>();
  CoppiaScritta coppia{segmentazione(nullptr), embedding(oss),
                       std::string("estr-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  EmbeddingExtractor estrattore{coppia.carica().embeddingModel};

  // Values run from 1.0 to 1.999 and restart every 1000 samples. None is zero, so zeros counted in
  // a recorded waveform can only be padding.
  static std::vector<float> rampa(std::size_t n) {
    std::vector<float> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<float>(i % 1000) / 1000.0f + 1.0f;
    return a;
  }
  // Index i holds i + 1, so a recorded value tells which mask position it came from and zero is
  // left to mean unfilled.
  static std::vector<float> mascheraNumerata(std::size_t n) {
    std::vector<float> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<float>(i + 1);
    return m;
  }
};

TEST_F(Estrattore, NoMasksNoRun) {
  EXPECT_TRUE(estrattore.getEmbeddings(rampa(1000), {}, 10).empty());
  EXPECT_EQ(coppia.chiamateEmb->count(), 0);
}

TEST_F(Estrattore, ActivityBelowTheThresholdGivesZerosWithoutARun) {
  std::vector<float> poca(589, 0.0f), giusta(589, 0.0f);
  for (int i = 0; i < 19; ++i) poca[static_cast<std::size_t>(i)] = 0.5f;  // 9.5
  for (int i = 0; i < 20; ++i) giusta[static_cast<std::size_t>(i)] = 0.5f;  // exactly 10
  // Activity is the sum of the mask. The limit is inclusive: 19 × 0.5 = 9.5 is skipped, 20 × 0.5 =
  // 10 runs.
  auto r = estrattore.getEmbeddings(std::vector<float>(160000, 0.1f), {poca, giusta}, 10);
  ASSERT_EQ(r.size(), 2u);
  // The skipped mask keeps its place as a zero row, so results stay index-aligned with the masks
  // passed in.
  EXPECT_EQ(r[0], std::vector<float>(256, 0.0f));
  EXPECT_EQ(coppia.chiamateEmb->count(), 1);
  EXPECT_FLOAT_EQ(r[1][10], 12.0f);  // class 1's axis
}

TEST_F(Estrattore, ShortAudioAndItsMaskAreRepeatedEndToEnd) {
  auto audio = rampa(80000);
  auto mask = mascheraNumerata(589);
  estrattore.getEmbeddings(audio, {mask}, 0);
  ASSERT_EQ(oss->waveform.size(), 1u);
  const auto& w = oss->waveform[0];
  EXPECT_EQ(std::vector<float>(w.begin(), w.begin() + 80000), audio);
  EXPECT_EQ(std::vector<float>(w.begin() + 80000, w.begin() + 160000), audio);
  // The model input is three rows of 160000 samples; only row 0 is used here, leaving 2 × 160000
  // zeros.
  EXPECT_EQ(std::count(w.begin() + 160000, w.end(), 0.0f), 320000);
  // V = (589 × 80000 + 80000) / 160000 = 295: values 0…294, then 0…293 again.
  const auto& m = oss->maschere[0];
  // Adding half the divisor rounds 294.5 up to 295. The mask restarts after those 295 values, and
  // the 294 that follow complete the row of 589.
  std::vector<float> atteso(mask.begin(), mask.begin() + 295);
  atteso.insert(atteso.end(), mask.begin(), mask.begin() + 294);
  EXPECT_EQ(std::vector<float>(m.begin(), m.begin() + 589), atteso);
  EXPECT_EQ(std::count(m.begin() + 589, m.end(), 0.0f), 2 * 589);
}

TEST_F(Estrattore, WindowLengthsAroundOneWindow) {
  struct Caso {
    std::size_t campioni;
    std::size_t riga0Uguale;  // leading samples of row 0 equal to the audio
    std::size_t riga1Audio;   // samples of row 1 taken from the audio
    // Used only as zero or non-zero: zero expects all 589 values of mask row 0 to be zero,
    // anything else expects none.
    std::size_t maskValidi;
  };
  // 3 samples repeat three times and a third; 160000 fills row 0 exactly; 200000 runs on into row 1.
  for (const Caso& c : std::vector<Caso>{{3, 3, 0, 0}, {160000, 160000, 0, 589}, {200000, 160000, 40000, 589}}) {
    oss->waveform.clear();
    oss->maschere.clear();
    auto audio = rampa(c.campioni);
    estrattore.getEmbeddings(audio, {mascheraNumerata(589)}, 0);
    const auto& w = oss->waveform.back();
    EXPECT_TRUE(std::equal(audio.begin(), audio.begin() + static_cast<long>(c.riga0Uguale), w.begin()));
    // The comparison acts as a 0 or 1 factor. Without audio in row 1 the range is empty and starts
    // at begin(), so no iterator is formed past the end of the 3-sample buffer.
    EXPECT_TRUE(std::equal(audio.begin() + 160000 * (c.riga1Audio > 0), audio.begin() + 160000 * (c.riga1Audio > 0) +
                               static_cast<long>(c.riga1Audio), w.begin() + 160000));
    if (c.campioni == 3) {
      // 159999 = 3 × 53333, so the last sample of row 0 is audio[0] again.
      EXPECT_EQ(w[159999], audio[159999 % 3]);
    }
    const auto& m = oss->maschere.back();
    // V = (589 × 3 + 80000) / 160000 = 0: the mask stays zero.
    EXPECT_EQ(std::count(m.begin(), m.begin() + 589, 0.0f), c.maskValidi == 0 ? 589 : 0) << c.campioni;
  }
}

TEST_F(Estrattore, EmptyAudioRunsOnZeros) {
  auto r = estrattore.getEmbeddings({}, {std::vector<float>(589, 1.0f)}, 10);
  // The mask sums to 589, well above 10, so the model does run; the zero embedding is not the
  // below-threshold shortcut.
  EXPECT_EQ(coppia.chiamateEmb->count(), 1);
  // With no samples there is nothing to repeat, and the valid mask length is (0 + 80000) / 160000
  // = 0, so waveform and mask both stay zero.
  EXPECT_EQ(std::count(oss->waveform[0].begin(), oss->waveform[0].end(), 0.0f), 480000);
  EXPECT_EQ(std::count(oss->maschere[0].begin(), oss->maschere[0].end(), 0.0f), 3 * 589);
  EXPECT_EQ(r[0], std::vector<float>(256, 0.0f));
}

TEST(EmbeddingExtractorOutputs, TooFewValuesRefusedAMissingOutputGivesZeros) {
  // Rows of 128 values cannot fill a 256-value embedding, and the extractor throws instead of
  // padding them.
  CoppiaScritta corta(segmentazione(nullptr), embedding(nullptr, kFrames, 128), "emb-corta");
  EmbeddingExtractor e(corta.carica().embeddingModel);
  try {
    e.getEmbeddings(std::vector<float>(16000, 0.1f), {std::vector<float>(589, 1.0f)}, 0);
    FAIL();
  } catch (const DiarizerError& x) {
    EXPECT_STREQ(x.what(), "Processing failed: Embedding output [3, 128] holds fewer than 256 values per row");
  }
  auto muto = embedding(nullptr);
  auto originale = muto.predict;
  // The run succeeds but writes nothing to the output map. Unlike a missing "segments" output,
  // which throws, this yields one 256-value zero row for the mask.
  muto.predict = [](const mlcore::FeatureProvider&, mlcore::State*, std::map<std::string, mlcore::FeatureValue>&) {};
  CoppiaScritta senza(segmentazione(nullptr), std::move(muto), "emb-senza");
  EmbeddingExtractor z(senza.carica().embeddingModel);
  auto r = z.getEmbeddings(std::vector<float>(16000, 0.1f), {std::vector<float>(589, 1.0f)}, 0);
  EXPECT_EQ(r, std::vector<std::vector<float>>{std::vector<float>(256, 0.0f)});
}

}  // namespace
}  // namespace sonetrakit

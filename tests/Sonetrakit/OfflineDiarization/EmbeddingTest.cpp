// The embedding extractor, speaker masks, the extraction pass and the PLDA
// transform on scripted FBANK, embedding and PLDA models.
#include "Sonetrakit/OfflineDiarization/OfflineEmbeddingExtractor.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <numeric>

#include "Sonetrakit/OfflineDiarization/ModelliScritti.hpp"

namespace sonetrakit {
namespace {

using namespace offlineprove;
using K = OfflineDiarizationError::Kind;

// Default settings shrunk so that the numbers can be followed by hand: 1.0 s × 1600 = 1600 samples
// per window. The zero minimum duration keeps short masks from being judged too short; the speaker
// mask test sets its own value.
OfflineDiarizerConfig configPiccola() {
  auto c = OfflineDiarizerConfig::defaultValue();
  c.segmentation.windowDurationSeconds = 1.0;
  c.segmentation.sampleRate = 1600;  // windows of 1600 samples: 10 FBANK frames
  c.embedding.minSegmentDurationSeconds = 0.0;
  return c;
}

// Call carica before estrattore, which dereferences the three model pointers. Members are
// destroyed in reverse order, so the models go before the folder they were written to.
class Estrattore : public ::testing::Test {
 protected:
  CartellaProvvisoria cartella{"estrattore"};
  Scritti scritti;
  std::unique_ptr<ModelloScritto> fbank, emb, plda;
  // The scripted models are built from the current state of scritti, so shapes such as formaPesi
  // must be set before this call. A second call builds the new model before releasing the old one,
  // which is why tests that load repeatedly pass a different name each time.
  void carica(const std::string& nome) {
    fbank = std::make_unique<ModelloScritto>(cartella.percorso, nome + "-fbank", scritti.fbank());
    emb = std::make_unique<ModelloScritto>(cartella.percorso, nome + "-emb", scritti.embedding());
    plda = std::make_unique<ModelloScritto>(cartella.percorso, nome + "-plda", scritti.plda());
  }
  OfflineEmbeddingExtractor estrattore(OfflineDiarizerConfig c = configPiccola(), bool conPlda = true) {
    std::optional<PLDATransform> t;
    // With conPlda false the optional stays empty. Such an extractor can still embed spans, but
    // its extraction pass fails once it has embeddings to transform.
    if (conPlda) t.emplace(plda->modello, std::vector<double>(128, 1.0));
    return OfflineEmbeddingExtractor(fbank->modello, emb->modello, t, c);
  }
};

// The extractor reads its sizes from the model descriptions. An empty weight shape falls back to
// 589 frames, a zero dimension becomes 1, and otherwise the last dimension is the frame count,
// with the described rank kept: {1, 1, 64} gives 64 frames and stays three-dimensional.
TEST_F(Estrattore, GeometriaDalleDescrizioni) {
  struct Caso {
    std::vector<std::int64_t> pesi;
    std::int64_t frame;
    std::vector<std::int64_t> forma;
  };
  int i = 0;
  for (const Caso& c : {Caso{{}, 589, {1, 589}}, Caso{{1, 400}, 400, {1, 400}}, Caso{{1, 0}, 1, {1, 1}},
                        Caso{{1, 1, 64}, 64, {1, 1, 64}}}) {
    // Names the failing case by its index; i moves on in the carica call below, which also gives
    // the models of each case their own name.
    SCOPED_TRACE(i);
    scritti.formaPesi = c.pesi;
    carica("geo" + std::to_string(i++));
    const auto e = estrattore();
    EXPECT_EQ(e.weightFrameCount(), c.frame);
    EXPECT_EQ(e.weightInputShape(), c.forma);
    EXPECT_EQ(e.fbankInputShape(), (std::vector<std::int64_t>{1, 1, 1600}));
    EXPECT_EQ(e.audioSampleCount(), 1600);
  }
  // The configuration still asks for 1600 samples, yet 800 is expected below: the shape described
  // by the audio input wins over the configured window.
  scritti.formaAudio = {1, 1, 800};
  carica("geo-audio");
  auto c = configPiccola();
  // The batch size is clamped to 1..32: 64 comes down to 32, 0 goes up to 1, and 7 passes
  // unchanged.
  for (auto [lotto, limite] : {std::pair{64, 32}, {0, 1}, {7, 7}}) {
    c.embedding.batchSize = lotto;
    const auto e = estrattore(c);
    EXPECT_EQ(e.modelBatchLimit(), limite);
    EXPECT_EQ(e.audioSampleCount(), 800);
    EXPECT_EQ(e.fbankInputShape(), (std::vector<std::int64_t>{1, 1, 800}));
  }
}

TEST_F(Estrattore, ModelliSenzaLeCaratteristicheRichiesteRifiutati) {
  carica("rifiuto");
  InProcessModel senzaAudio = scritti.fbank();
  // Renaming the input leaves the rest of the FBANK description intact, so the missing name is the
  // sole reason for refusal.
  senzaAudio.description.inputs[0].name = "wave";
  ModelloScritto sbagliato(cartella.percorso, "rifiuto-senza-audio", senzaAudio);
  try {
    // The constructor itself must throw; FAIL is reached if it returns. No PLDA transform is
    // passed because an extractor can be built without one.
    OfflineEmbeddingExtractor(sbagliato.modello, emb->modello, std::nullopt, configPiccola());
    FAIL();
  } catch (const OfflineDiarizationError& e) {
    EXPECT_EQ(e.kind(), K::modelNotLoaded);
    EXPECT_STREQ(e.what(), "Model not loaded: FBANK model is missing `audio` multiarray input; required for offline pipeline");
  }
}

TEST_F(Estrattore, RicentraturaSoloSuiFrameConAudio) {
  carica("centra");
  const auto e = estrattore();
  std::vector<float> pieno(1600, 0.25f);
  auto f = e.runFbank(e.makeAudioArray(pieno.data(), 1600));
  // The last index is the frame and the one before it the bin: this reads bin 1 of frame 9, the
  // last of the ten.
  EXPECT_FLOAT_EQ(static_cast<float>(f->get({0, 0, 1, 9})), 11.25f);  // real audio throughout: unchanged
  // Audio only in the first 500 samples: bins centred on the frames that hold it.
  auto g = e.runFbank(e.makeAudioArray(pieno.data(), 500));
  // Checks bin 0 on the ten frames, including those that start after the 500 samples of audio.
  for (std::int64_t t = 0; t < 10; ++t) EXPECT_FLOAT_EQ(static_cast<float>(g->get({0, 0, 0, t})), 0.0f);
  // With a frame every 160 samples (1600 / 10), frames 0 to 3 start at 0, 160, 320 and 480, inside
  // the audio; frame 4 starts at 640, past its end, and is the silent one.
  const auto silenti = OfflineEmbeddingExtractor::silentFrameMask(pieno.data(), 500, 5);
  EXPECT_EQ(silenti, (std::vector<bool>{false, false, false, false, true}));
}

TEST(RicampionamentoLineare, ValoriDiRiferimentoDiNumPy) {
  std::ifstream f(VELANTO_SORGENTI "/tests/Sonetrakit/OfflineDiarization/oro-logsumexp.json");
  // If the reference file cannot be opened, parsing the failed stream throws, so the test cannot
  // pass without having compared anything.
  const auto oro = nlohmann::json::parse(f);
  for (const auto& caso : oro["ricampiona"]) {
    const auto x = caso["x"].get<std::vector<float>>();
    const auto y = caso["y"].get<std::vector<double>>();
    const auto r = applyLinearResamplePlan(x, makeLinearResamplePlan(static_cast<std::int64_t>(x.size()), caso["n"]));
    // Stops here on a length mismatch, since the loop below indexes y by the length of r.
    ASSERT_EQ(r.size(), y.size());
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], y[i], 1e-5) << i;
  }
  // Samples are taken at cell centres: (i + 0.5) × 2 / 4 − 0.5 gives −0.25, 0.25, 0.75 and 1.25,
  // and the outer two are held at the ends. Because the input is {0, 1}, the values equal those
  // positions. Aligning the end points instead would give 0, 1/3, 2/3, 1.
  EXPECT_EQ(applyLinearResamplePlan({0, 1}, makeLinearResamplePlan(2, 4)), (std::vector<float>{0, 0.25f, 0.75f, 1}));
  std::vector<float> pesi(589);
  for (std::size_t i = 0; i < pesi.size(); ++i) pesi[i] = std::sin(static_cast<float>(i));
  // Equal lengths must return the input bit for bit, hence exact equality rather than a tolerance.
  EXPECT_EQ(applyLinearResamplePlan(pesi, makeLinearResamplePlan(589, 589)), pesi);
  // An empty input gives an empty result even though the plan was made for two samples.
  EXPECT_TRUE(applyLinearResamplePlan({}, makeLinearResamplePlan(2, 4)).empty());
}

TEST(Intervalli, ValidazioneESuddivisione) {
  using E = OfflineEmbeddingExtractor;
  // Seconds become sample indices: 2.5 × 16000 = 40000 and 5.0 × 16000 = 80000.
  EXPECT_EQ(E::validateSpan(16000, 960000, 2.5, 5.0), (std::pair<std::int64_t, std::int64_t>{40000, 80000}));
  // Bounds outside the audio are clamped rather than refused: −1 s becomes sample 0 and 99 s
  // becomes 960000, the end of 60 s of audio.
  EXPECT_EQ(E::validateSpan(16000, 960000, -1.0, 99.0), (std::pair<std::int64_t, std::int64_t>{0, 960000}));
  struct Caso {
    double da, a;
    K tipo;
    const char* testo;
  };
  // What clamping does not cover is an error. A start exactly at the end of the audio already
  // counts as past it, and an empty span inside the audio has a different kind from the other
  // three.
  for (const Caso& c : {Caso{NAN, 1, K::invalidSpan, "Invalid span: span [nans, 1.0s) is not finite"},
                        Caso{5, 3, K::invalidSpan, "Invalid span: span [5.0s, 3.0s) ends before it starts"},
                        Caso{60, 61, K::invalidSpan, "Invalid span: span [60.0s, 61.0s) starts after the audio ends (60.0s)"},
                        Caso{3, 3, K::processingFailed, "Processing failed: embedSpan: empty span [3.0s, 3.0s)"}}) {
    try {
      E::validateSpan(16000, 960000, c.da, c.a);
      FAIL() << c.testo;
    } catch (const OfflineDiarizationError& e) {
      EXPECT_EQ(e.kind(), c.tipo);
      EXPECT_STREQ(e.what(), c.testo);
    }
  }
  // 25 s of 10 s windows: three nearly equal slices, none longer than a window.
  const auto fette = E::splitSpan(0, 400000, 160000);
  // 400000 / 160000 = 2.5 rounds up to three slices. The cuts are truncated thirds, 133333 and
  // 266666, so the last slice holds the extra sample and no gap or overlap appears.
  EXPECT_EQ(fette, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 133333}, {133333, 266666}, {266666, 400000}}));
  // A span of exactly one window is not split.
  EXPECT_EQ(E::splitSpan(0, 160000, 160000).size(), 1u);
  EXPECT_TRUE(E::splitSpan(5, 5, 10).empty());
  // A zero window length yields no slices.
  EXPECT_TRUE(E::splitSpan(0, 5, 0).empty());
  // A zero vector or a length mismatch gives similarity 0 instead of NaN or an error.
  EXPECT_EQ(E::cosineSimilarity({1, 2}, {0, 0}), 0.0f);
  EXPECT_EQ(E::cosineSimilarity({1, 2}, {1, 2, 3}), 0.0f);
  EXPECT_FLOAT_EQ(E::cosineSimilarity({1, 2}, {2, 4}), 1.0f);
}

TEST_F(Estrattore, ImprontaDiIntervalliRipetutiEMediati) {
  carica("intervalli");
  auto e = estrattore(configPiccola(), false);
  std::vector<float> segnale(16000);
  // Each sample holds its own index, so the recorded audio tells where in the source it was read.
  for (std::size_t i = 0; i < segnale.size(); ++i) segnale[i] = static_cast<float>(i);
  ArrayAudioSampleSource sorgente(segnale);
  // 0.25 s (400 samples) repeated to fill the 1600-sample window.
  scritti.audioVisti->clear();
  const auto breve = e.embedSpans(sorgente, {{1.0, 1.25}});
  ASSERT_EQ(scritti.audioVisti->size(), 1u);
  // This refers into the record itself, so it must not be used after the clear further down.
  const auto& visto = scritti.audioVisti->front();
  // The span starts at 1.0 s × 1600 = sample 1600, and the index wraps every 400 samples, filling
  // the window with four copies.
  for (std::size_t k = 0; k < 1600; ++k) ASSERT_EQ(visto[k], segnale[1600 + k % 400]);
  EXPECT_EQ(breve.front()[0], 8.0f);  // every weight 1
  EXPECT_EQ(breve.front()[1], 10.0f + 1600.0f);
  // 2.5 s: three slices whose first samples average into the result.
  scritti.audioVisti->clear();
  const auto lungo = e.embedSpans(sorgente, {{0.0, 2.5}});
  ASSERT_EQ(scritti.audioVisti->size(), 3u);
  // 2.5 s is 4000 samples, cut at 1333 and 2666. The three first samples average 1333, so the
  // expected value is 1343.
  EXPECT_FLOAT_EQ(lungo.front()[1], 10.0f + (0.0f + 1333.0f + 2666.0f) / 3.0f);
  // A single-span embedding uses the span's first window only.
  scritti.audioVisti->clear();
  EXPECT_FLOAT_EQ(e.embedSpan(sorgente, 0.0, 2.5)[1], 10.0f);
  EXPECT_EQ(scritti.audioVisti->size(), 1u);
}

TEST_F(Estrattore, MaschereDeiParlanti) {
  carica("maschere");
  auto c = configPiccola();
  // The minimum duration sets the active frames wanted, 10 / 0.25 = 40. A fifth of that, 8, is the
  // floor for accepting a slot at all.
  c.embedding.minSegmentDurationSeconds = 10.0;
  const auto e = estrattore(c);
  // 40 frames of 0.25 s, minimum 10 s = 40 active frames. Slot 0: 30 frames, 20
  // of them overlapped with slot 1: clean 10 (≥ 8 = 0.2 × 40), raw 30 → fallback.
  std::vector<std::vector<float>> pesi(40, std::vector<float>(3, 0.0f));
  for (int f = 0; f < 30; ++f) pesi[f][0] = 1;
  for (int f = 10; f < 30; ++f) pesi[f][1] = 1;
  pesi[35][2] = 0.0005f;
  const auto w = e.prepareMaskWindow(pesi, 0.25);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->minimumActiveFrames, 40.0f);
  const auto s0 = e.prepareSlot(*w, 0);
  EXPECT_TRUE(s0.accepted);
  EXPECT_TRUE(s0.fallback);
  EXPECT_EQ(s0.activeFrames, 30.0f);
  // The 40-frame mask has been resampled to 8 values.
  EXPECT_EQ(s0.resampledMask.size(), 8u);
  // Slot 1 is overlapped everywhere: its clean mask is empty.
  EXPECT_FALSE(e.prepareSlot(*w, 1).accepted);
  // Slot 2 is far below a fifth of the window.
  EXPECT_FALSE(e.prepareSlot(*w, 2).accepted);
  const auto b = OfflineEmbeddingExtractor::frameBounds(s0.usedMask, 5.0, 0.25);
  EXPECT_EQ(b.startFrame, 0);
  // The bounds follow the mask actually used. After the fallback that is the raw one, active up to
  // frame 29; the clean mask would have ended at frame 9.
  EXPECT_EQ(b.endFrame, 29);
  EXPECT_DOUBLE_EQ(b.endTime, 5.0 + 30 * 0.25);
  // Weights this faint do not count as active. The bounds then collapse to frame 0, ending one
  // frame after the offset: 2.0 + 0.5 = 2.5.
  const auto tenui = OfflineEmbeddingExtractor::frameBounds(std::vector<float>(4, 0.001f), 2.0, 0.5);
  EXPECT_EQ(tenui.startFrame, 0);
  EXPECT_EQ(tenui.endFrame, 0);
  EXPECT_DOUBLE_EQ(tenui.endTime, 2.5);
  // Overlap kept: the clean mask is the raw one.
  c.embedding.excludeOverlap = false;
  const auto e2 = estrattore(c);
  const auto w2 = e2.prepareMaskWindow(pesi, 0.25);
  EXPECT_TRUE(w2->overlap.empty());
  // With overlap kept, slot 1 has 20 active frames, still short of the 40 wanted, so it uses the
  // fallback.
  EXPECT_TRUE(e2.prepareSlot(*w2, 1).fallback);
  // A window without frames gives no result.
  EXPECT_FALSE(e.prepareMaskWindow({}, 0.25));
}

// 70 one-speaker windows of speaker slot 0, through the pass.
SegmentationOutput finestreDiUnParlante(std::int64_t n, std::int64_t frame = 8) {
  SegmentationOutput s;
  s.numChunks = n;
  s.numFrames = frame;
  s.numSpeakers = 3;
  // The frame duration is chosen so that a window lasts one second whatever the frame count: 8
  // frames of 0.125 s.
  s.frameDuration = 1.0 / static_cast<double>(frame);
  for (std::int64_t i = 0; i < n; ++i) {
    s.chunkOffsets.push_back(static_cast<double>(i) * 0.2);
    s.speakerWeights.push_back(std::vector<std::vector<float>>(static_cast<std::size_t>(frame), {1, 0, 0}));
    // An empty entry per window keeps this list as long as the offsets and the weights.
    s.logProbs.push_back({});
  }
  return s;
}

TEST_F(Estrattore, PassataALottiConPLDAOgniTrentadue) {
  carica("passata");
  const auto e = estrattore();
  scritti.audioVisti->clear();
  const auto r = e.extractEmbeddingsFromSamples(std::vector<float>(16000 * 15, 0.5f), finestreDiUnParlante(40));
  ASSERT_EQ(r.size(), 40u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Results must come back in window order, also across the flush after the 32nd.
    EXPECT_EQ(r[i].chunkIndex, static_cast<std::int64_t>(i));
    EXPECT_EQ(r[i].speakerIndex, 0);
    EXPECT_EQ(r[i].rho128.size(), 128u);
    EXPECT_EQ(r[i].embedding256[0], 8.0f);
    EXPECT_DOUBLE_EQ(r[i].startTime, static_cast<double>(i) * 0.2);
    // The slot is active in every frame, so its end is the end of the window, one second after the
    // start.
    EXPECT_DOUBLE_EQ(r[i].endTime, static_cast<double>(i) * 0.2 + 1.0);
  }
  // PLDA: a warm-up and 32 rows, then a warm-up and the last 8.
  EXPECT_EQ(*scritti.righeVistePlda, (std::vector<std::int64_t>{1, 32, 1, 8}));
  EXPECT_EQ(scritti.audioVisti->size(), 41u);  // the extractor's warm-up, then one per window
  // Without a PLDA transform the first flush fails.
  try {
    // One window is enough to fail: rows left at the end are flushed too, and that flush needs the
    // transform.
    estrattore(configPiccola(), false).extractEmbeddingsFromSamples(std::vector<float>(1600, 0.5f), finestreDiUnParlante(1));
    FAIL();
  } catch (const OfflineDiarizationError& err) {
    EXPECT_STREQ(err.what(), "Model not loaded: PLDA transform");
  }
  // Silent masks: no slot accepted, no PLDA needed.
  auto muto = finestreDiUnParlante(3);
  // With the weights at zero there is nothing to flush, so the absent transform goes unnoticed and
  // the result is empty.
  for (auto& f : muto.speakerWeights)
    for (auto& riga : f) riga = {0, 0, 0};
  EXPECT_TRUE(estrattore(configPiccola(), false).extractEmbeddingsFromSamples(std::vector<float>(1600, 0.5f), muto).empty());
}

TEST_F(Estrattore, RiusoPerMaschereQuasiUguali) {
  carica("riuso");
  auto c = configPiccola();
  c.embedding.skipStrategy = OfflineDiarizerConfig::EmbeddingSkipStrategy::maskSimilarity(0.99f);
  c.embedding.batchSize = 4;
  const auto e = estrattore(c);
  // Counted after the extractor is built, so that loading does not enter the difference.
  const int prima = emb->chiamate->count();
  const auto r = e.extractEmbeddingsFromSamples(std::vector<float>(16000 * 3, 0.5f), finestreDiUnParlante(10));
  // Reuse saves model runs, not results: the ten windows still give ten embeddings. The masks are
  // identical, so they pass the 0.99 threshold, but a result is not carried from one batch to the
  // next.
  EXPECT_EQ(r.size(), 10u);
  // Batches of 4, 4 and 2 windows: the first of each runs the model (after the warm-up).
  EXPECT_EQ(emb->chiamate->count() - prima, 1 + 3);
}

TEST_F(Estrattore, TrasformataPLDA) {
  carica("plda");
  PLDATransform t(plda->modello, std::vector<double>(128, 1.0));
  std::vector<std::vector<float>> e(33, std::vector<float>(256, 0.0f));
  for (std::size_t i = 0; i < e.size(); ++i) e[i][0] = static_cast<float>(i);
  const auto r = t.transform(e);
  ASSERT_EQ(r.size(), 33u);
  // A one-row warm-up, a full batch of 32, then the row left over from 33.
  EXPECT_EQ(*scritti.righeVistePlda, (std::vector<std::int64_t>{1, 32, 1}));
  // Row 32 is computed in the second batch; getting 32 back shows that order is kept across
  // batches.
  EXPECT_DOUBLE_EQ(r[32][0], 32.0);
  EXPECT_NEAR(r[5][7], 5.007, 1e-6);
  scritti.righeVistePlda->clear();
  // The bad length sits in the middle of the first batch. The record was just cleared and is still
  // empty at the end, so lengths are checked before the model runs.
  e[20].resize(255);
  try {
    t.transform(e);
    FAIL();
  } catch (const OfflineDiarizationError& err) {
    EXPECT_STREQ(err.what(), "Invalid configuration: Expected 256-dim embeddings, got 255");
  }
  EXPECT_TRUE(t.transform(std::vector<std::vector<float>>{}).empty());
  EXPECT_TRUE(scritti.righeVistePlda->empty());
  std::vector<double> v(128, 0.5), zero(128, 0.0), corto(127, 1.0);
  EXPECT_DOUBLE_EQ(t.similarity(v, v), 1.0);
  // As with the cosine above, a zero vector or a wrong length gives 0, even when the 127-value
  // vector is compared with itself.
  EXPECT_EQ(t.similarity(zero, v), 0.0);
  EXPECT_EQ(t.similarity(corto, corto), 0.0);
}

}  // namespace
}  // namespace sonetrakit

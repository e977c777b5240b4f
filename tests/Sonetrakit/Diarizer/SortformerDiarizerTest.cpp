// The streaming Sortformer diarizer through the real load path, on a model that
// reads the voices from the log-mel bands it is given (a low voice against a
// high one) and numbers them in the order they first appear in the speaker
// cache, then the FIFO, then the chunk: what the cache and FIFO hold decides the
// slots, so their handling and an enrolled voice show in the segments.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Diarizer/OfflineSortformerDiarizer.hpp"
#include "Sonetrakit/Diarizer/SortformerDiarizer.hpp"
#include "Sonetrakit/Loading/HubScritto.hpp"
#include "tests/Sonetrakit/Diarizer/Tratti.hpp"
#include "tests/Sonetrakit/Diarizer/VociTonali.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;
using namespace voci_tonali;
using tratti::segmenti;

namespace {

constexpr int kD = 512, kN = 4, kMel = 128;  // embedding width, slots, mel bands

// Voice of one embedding: its two levels in values 0 and 1.
int voceDi(const float* e) { return voce(Livelli{e[0], e[1]}); }

// The inputs take their shapes from c while the metadata comes in separately, so a test can make
// the two disagree. Outputs with -1 have a length that depends on the call. The predict function
// captures nothing, so the model does not depend on c staying alive.
ml::InProcessModel modello(const SortformerConfig& c, std::map<std::string, std::string> metadata) {
  ml::InProcessModel m;
  auto arr = [](std::string n, std::vector<std::int64_t> s, ml::DataType t = ml::DataType::Float32) {
    ml::FeatureDescription f;
    f.name = std::move(n);
    f.shape = std::move(s);
    f.dataType = t;
    return f;
  };
  m.description.inputs = {arr("chunk", {1, c.chunkMelFrames(), kMel}),
                          arr("chunk_lengths", {1}, ml::DataType::Int32),
                          arr("spkcache", {1, c.spkcacheLen, kD}),
                          arr("spkcache_lengths", {1}, ml::DataType::Int32),
                          arr("fifo", {1, c.fifoLen, kD}),
                          arr("fifo_lengths", {1}, ml::DataType::Int32)};
  m.description.outputs = {arr("speaker_preds", {1, -1, kN}),
                           arr("chunk_pre_encoder_lengths", {1}, ml::DataType::Int32),
                           arr("chunk_pre_encoder_embs", {1, -1, kD})};
  m.description.metadata = std::move(metadata);
  m.predict = [](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    auto valore = [&](const char* n) { return in.featureValue(n)->multiArray(); };
    const auto chunk = valore("chunk");
    // The three lengths say how many leading rows of each fixed-size input are valid; rows past
    // them are padding and must not be read as voices.
    const int len = static_cast<int>((*valore("chunk_lengths"))[0]);
    const int S = static_cast<int>((*valore("spkcache_lengths"))[0]);
    const int F = static_cast<int>((*valore("fifo_lengths"))[0]);
    // Rounds up, so a partial last group still yields a frame: 112 mel frames give 14, and 101
    // give 13, the last made of only five mel frames.
    const int W = (len + 7) / 8;
    // Chunk embeddings: loudness and low-minus-high band level of each 8-frame group.
    auto embs = ml::MultiArray::make({1, W, kD}, ml::DataType::Float32);
    auto* e = static_cast<float*>(embs->data());
    for (int j = 0; j < W; ++j) {
      // Mel frame t, band b sits at t * kMel + b in the flat chunk. The upper bound is cut at len
      // so that padding does not enter the last group's levels.
      auto l = livelli([&](int t, int b) { return static_cast<float>((*chunk)[std::int64_t{t} * kMel + b]); }, j * 8,
                       std::min(len, j * 8 + 8));
      // Only values 0 and 1 of the kD carry meaning. They come back later as cache or FIFO rows,
      // where voceDi reads the voice from them again.
      e[j * kD] = l.forte;
      e[j * kD + 1] = l.differenza;
    }
    // Slots by first appearance: cache, FIFO, then the chunk.
    std::vector<const float*> righe;
    auto cache = valore("spkcache");
    auto fifo = valore("fifo");
    // Gathers S + F + W rows in the order the predictions must follow, because the state updater
    // finds each part by its offset. The pointers refer to arrays that live until the call
    // returns.
    for (int f = 0; f < S; ++f) righe.push_back(static_cast<const float*>(cache->data()) + f * kD);
    for (int f = 0; f < F; ++f) righe.push_back(static_cast<const float*>(fifo->data()) + f * kD);
    for (int j = 0; j < W; ++j) righe.push_back(e + j * kD);
    // Local to the call, so numbering starts afresh each time. If the FIFO opens with the high
    // voice and the chunk brings the low one, the high voice gets slot 0 and the low one slot 1.
    int slot[2] = {-1, -1}, prossimo = 0;
    auto preds = ml::MultiArray::make({1, static_cast<std::int64_t>(righe.size()), kN}, ml::DataType::Float32);
    auto* p = static_cast<float*>(preds->data());
    for (std::size_t r = 0; r < righe.size(); ++r) {
      int v = voceDi(righe[r]);
      for (int s = 0; s < kN; ++s) p[r * kN + static_cast<std::size_t>(s)] = 0.02f;
      // A negative voice means silence: the row keeps 0.02 in its four slots and uses up no slot
      // number.
      if (v < 0) continue;
      if (slot[v] < 0) slot[v] = prossimo++;
      p[r * kN + static_cast<std::size_t>(slot[v])] = 0.95f;
    }
    auto lunghezze = ml::MultiArray::make({1}, ml::DataType::Int32);
    lunghezze->setLinear(0, W);
    out["speaker_preds"] = ml::FeatureValue::make(preds);
    out["chunk_pre_encoder_lengths"] = ml::FeatureValue::make(lunghezze);
    out["chunk_pre_encoder_embs"] = ml::FeatureValue::make(embs);
  };
  return m;
}

// The window and buffer sizes as the decimal strings a model carries in its metadata; tests change
// single entries to provoke a mismatch or an unreadable value.
std::map<std::string, std::string> geometria(const SortformerConfig& c) {
  return {{"chunk_len", std::to_string(c.chunkLen)},
          {"chunk_left_context", std::to_string(c.chunkLeftContext)},
          {"chunk_right_context", std::to_string(c.chunkRightContext)},
          {"fifo_len", std::to_string(c.fifoLen)},
          {"spkcache_len", std::to_string(c.spkcacheLen)}};
}

// Voice, start and end in seconds. The voices alternate with 0.6 s of silence between turns, and
// both come back after a pause, so a slot that changes hands shows up as error.
const std::vector<Turno> kTurni{{0, 0.6, 3.0}, {1, 3.6, 5.4}, {0, 6.0, 7.6}, {1, 8.2, 11.0}, {0, 11.6, 13.0}};
// At 0.08 s a frame this is 175 frames, well past the fast preset's FIFO of 40, so the early turns
// have to move on into the speaker cache.
constexpr double kDurata = 14.0;

class Sortformer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    cartella = fs::temp_directory_path() / ("sortformer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(cartella);
    registro = std::make_shared<fondamenta::MemoriaRegistro>();
    // Keeps the previous destination so that TearDown can put it back; otherwise later tests would
    // go on logging into this one's memory.
    vecchio = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(vecchio);
    fs::remove_all(cartella);
  }
  // A diarizer over a bundle of the voice model, loaded from disk.
  std::unique_ptr<SortformerDiarizer> diarizzatore(const SortformerConfig& c,
                                                   std::map<std::string, std::string> metadata) {
    // The size is read before the push, so the first model is named with 0 while its bundle below
    // is m1. What matters is that each call gets a fresh name and a fresh path, since one test
    // loads several models.
    registrazioni.push_back(ml::InProcessRegistry::shared().add(
        "sortformer-voci-" + std::to_string(registrazioni.size()), modello(c, std::move(metadata))));
    auto bundle = cartella / ("m" + std::to_string(registrazioni.size()) + ".mlmodelc");
    ml::writeBundle(bundle, registrazioni.back().key());
    auto d = std::make_unique<SortformerDiarizer>(c);
    d->initialize(bundle, ml::ComputeUnits::cpuOnly);
    return d;
  }
  fs::path cartella;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro;
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchio;
  // Held by the fixture so that the registrations last for the whole test; their count also
  // numbers the models and bundles.
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
};

double derTurni(DiarizerTimeline& t, std::map<std::int64_t, int>* slotDi = nullptr) {
  return voci_tonali::der(t, kTurni, slotDi);
}

}  // namespace

TEST_F(Sortformer, StreamingInRandomPiecesEqualsTheWholeBufferAndMatchesThePlantedTurns) {
  const auto c = SortformerConfig::fastV2_1();
  auto d = diarizzatore(c, geometria(c));
  const auto audio = registrazione(kTurni, kDurata);
  EXPECT_TRUE(d->isAvailable());
  // The float 0.08f is widened before the division, so the expected value carries the same
  // rounding; 12.5 would not compare equal.
  EXPECT_EQ(d->modelFrameHz(), 1.0 / static_cast<double>(0.08f));

  // Nothing until the first chunk with its right context: 16680 samples.
  EXPECT_FALSE(d->processSamples(std::span(audio).first(16679)));
  auto primo = d->processSamples(std::span(audio).subspan(16679, 1));
  ASSERT_TRUE(primo);
  // The 6 core frames are final, while the 7 of right context are provisional until later chunks
  // cover them.
  EXPECT_EQ(primo->chunkResult.finalizedFrameCount, 6);
  EXPECT_EQ(primo->chunkResult.tentativeFrameCount, 7);
  // The fixed seed makes a failure repeatable.
  std::mt19937 caso(51);
  std::size_t i = 16680;
  while (i < audio.size()) {
    auto n = std::min<std::size_t>(audio.size() - i, std::uniform_int_distribution<std::size_t>(1, 5000)(caso));
    d->addAudio(std::span(audio).subspan(i, n));
    // Processing after only about a third of the pieces lets audio pile up, so calls see backlogs
    // of varying size. A chunk advances by 48 × 160 = 7680 samples, more than any single piece.
    if (caso() % 3 == 0) d->process();
    i += n;
  }
  d->process();
  // The first call closes the session and returns a result; the second finds nothing left to close
  // and returns none.
  EXPECT_TRUE(d->finalizeSession());
  EXPECT_FALSE(d->finalizeSession());
  // Taken before processComplete runs on the same diarizer, to be compared with its result below.
  const auto flusso = segmenti(d->timeline());
  const auto frames = d->numFramesProcessed();
  EXPECT_EQ(frames, d->timeline().numFinalizedFrames());
  // Audio after the end is dropped with one warning.
  d->addAudio(std::span(audio).first(1000));
  d->addAudio(std::span(audio).first(1000));
  int avvisi = 0;
  for (const auto& r : registro->righe())
    avvisi += r.messaggio.find("Audio added after finalizeSession is ignored; call reset() to start a new session") !=
              std::string::npos;
  EXPECT_EQ(avvisi, 1);

  std::map<std::int64_t, int> slotDi;
  EXPECT_LT(derTurni(d->timeline(), &slotDi), 0.05);
  EXPECT_EQ(slotDi[0], 0);  // the low voice spoke first
  EXPECT_EQ(slotDi[1], 1);

  // Runs on the diarizer whose session has just ended. An equal frame count, not a doubled one,
  // shows that it starts over instead of adding to the streamed frames.
  auto& intero = d->processComplete(audio, std::nullopt, false);
  EXPECT_EQ(segmenti(intero), flusso);
  EXPECT_EQ(d->numFramesProcessed(), frames);
  EXPECT_LT(derTurni(intero), 0.05);
}

TEST_F(Sortformer, EnrolmentNamesThePlantedVoicesSlot) {
  const auto c = SortformerConfig::fastV2_1();
  auto d = diarizzatore(c, geometria(c));
  const auto audio = registrazione(kTurni, kDurata);
  // Too short: no enrolment, with the minimum in the warning.
  EXPECT_EQ(d->enrollSpeaker(std::span(audio).subspan(57600, 8000), std::nullopt, "Bruna"), nullptr);
  EXPECT_TRUE(
      registro->contiene("Failed to enroll speaker named 'Bruna': not enough audio was provided. "
                         "Please provide at least 1.04 seconds of speech."));
  EXPECT_EQ(d->enrollSpeaker({}, std::nullopt, "Bruna"), nullptr);
  EXPECT_TRUE(registro->contiene("Failed to enroll speaker named 'Bruna' because no speech detected"));

  // The high voice enrolled first takes slot 0 and keeps its name through the recording.
  auto alto = registrazione({{1, 0.0, 2.4}}, 2.4);
  auto sp = d->enrollSpeaker(alto, std::nullopt, "Bruna");
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->index, 0);
  EXPECT_EQ(sp->name, "Bruna");
  // Enrolment leaves the voice's embeddings in the cache or FIFO, but no segments and no counted
  // frames, so the recording that follows still starts at time zero.
  EXPECT_GT(d->state().spkcacheLength + d->state().fifoLength, 0);
  EXPECT_FALSE(d->timeline().hasSegments());
  EXPECT_EQ(d->numFramesProcessed(), 0);

  // Called with its default arguments, which must keep the enrolled state: the high voice then
  // heads the model's rows and holds slot 0 although the low voice speaks first in the recording.
  auto& t = d->processComplete(audio);
  std::map<std::int64_t, int> slotDi;
  EXPECT_LT(derTurni(t, &slotDi), 0.05);
  // The streaming test pairs 0 with 0 for the same audio; here the enrolment has swapped the two.
  EXPECT_EQ(slotDi[0], 1);
  EXPECT_EQ(t.speakers().at(0)->name, "Bruna");
  EXPECT_EQ(t.speakers().at(0)->displayName(), "Bruna");

  // The same voice again without overwriting: refused, the first name stays.
  EXPECT_EQ(d->enrollSpeaker(alto, std::nullopt, "Carla", false), nullptr);
  EXPECT_TRUE(
      registro->contiene("Failed to enroll speaker named 'Carla': diarizer matched existing speaker 'Bruna' "
                         "at index 0 and overwritingAssignedSpeakerName=false"));
  EXPECT_EQ(d->timeline().speakers().at(0)->name, "Bruna");
  auto sovrascritto = d->enrollSpeaker(alto, std::nullopt, "Carla", true);
  ASSERT_NE(sovrascritto, nullptr);
  EXPECT_EQ(sovrascritto->name, "Carla");
}

TEST_F(Sortformer, GeometryComesFromTheModelAndAMismatchIsLogged) {
  auto c = SortformerConfig::fastV2_1();
  auto altra = geometria(c);
  // Only the metadata changes; the model's FIFO input is still built from c with 40 rows. The load
  // succeeds and the difference is only logged.
  altra["fifo_len"] = "188";
  auto d = diarizzatore(c, altra);
  EXPECT_TRUE(d->isAvailable());
  EXPECT_TRUE(registro->contiene(
      "Sortformer config mismatch — diarizer config does not match the loaded model. This produces incorrect and "
      "much slower diarization (issue #726). diarizer(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=40, "
      "spkcacheLen=188) vs model(chunkLen=6, leftCtx=1, rightCtx=7, fifoLen=188, spkcacheLen=188). Construct "
      "SortformerDiarizer with the SortformerConfig matching the model variant."));
  // Without metadata, or with a key that is no whole number, there is no geometry to compare.
  registro->svuota();
  auto malformata = geometria(c);
  malformata["chunk_len"] = "6a";
  diarizzatore(c, malformata);
  diarizzatore(c, {});
  EXPECT_FALSE(registro->contiene("Sortformer config mismatch"));
  // A leading plus sign is accepted, but a sign with no digits is not a number.
  EXPECT_EQ(decimalInteger("+12"), 12);
  EXPECT_EQ(decimalInteger("-"), std::nullopt);

  // Unloaded: the operations that need the model say so.
  SortformerDiarizer vuoto(c);
  EXPECT_FALSE(vuoto.isAvailable());
  // No audio has been added, so the missing model is reported even when there is nothing to
  // process.
  EXPECT_THROW(vuoto.process(), SortformerError);
  EXPECT_THROW(vuoto.finalizeSession(), SortformerError);
  EXPECT_THROW(vuoto.processComplete(std::vector<float>(100)), SortformerError);
}

TEST(SortformerFeatures, TheWholeBufferLoaderCutsChunksWithTheirContexts) {
  const auto c = SortformerConfig::fastV2_1();
  struct Caso {
    std::size_t campioni;
    std::vector<std::vector<int>> pezzi;  // first frame, length, lc, rc
  };
  // 16000 samples give 16000 / 160 + 1 = 101 mel frames: 48 core frames leave 53 of the 56 wanted
  // on the right. In the longer buffer the second core starts at 48, and 8 frames of left context
  // move its first frame to 40, for 8 + 48 + 56 = 112.
  const std::vector<Caso> casi{{16000, {{0, 101, 0, 53}}}, {48000, {{0, 104, 0, 56}, {40, 112, 8, 56}}}};
  for (const auto& k : casi) {
    std::vector<float> x(k.campioni);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    SortformerFeatureLoader l(c, x);
    for (const auto& p : k.pezzi) {
      auto ch = l.nextChunk();
      ASSERT_TRUE(ch);
      EXPECT_EQ((std::vector<int>{ch->length, ch->leftContext, ch->rightContext}),
                (std::vector<int>{p[1], p[2], p[3]}));
      // Comparing the chunk's first mel row with the loader's full sequence pins down where the
      // cut starts; the lengths above fix the rest.
      EXPECT_EQ(std::vector<float>(ch->features.begin(), ch->features.begin() + kMel),
                std::vector<float>(l.featSeq.begin() + p[0] * kMel, l.featSeq.begin() + (p[0] + 1) * kMel));
    }
  }
}

TEST_F(Sortformer, BothModelKindsComeFromTheHubRepositoryAndReloadAfterADamagedCopy) {
  const auto c = SortformerConfig::fastV2_1();
  auto modelli = cartella / "Models";
  prova::HubScritto hub(modelli);
  auto streaming = modello(c, geometria(c));
  int caricamenti = 0;
  // Throws on the first load only and counts them all. It must be set before the model is moved
  // into the registry, and it refers to a local counter, so the model may only be loaded within
  // this test.
  streaming.onLoad = [&](const ml::ModelConfiguration&) {
    if (caricamenti++ == 0) throw std::runtime_error("damaged graph");
  };
  registrazioni.push_back(ml::InProcessRegistry::shared().add("sortformer-hub", std::move(streaming)));
  const std::string file = "v3/fp16/Sortformer_v2.1.mlmodelc";
  // The marker ties the downloaded bundle to the registered model, so its name must be the one
  // given to the registry.
  hub.repository[Repo::sortformer][file + "/coremldata.bin"] = ml::bundleMarker("sortformer-hub");
  hub.repository[Repo::sortformer][file + "/model.onnx"] = "grafo";
  ml::InProcessModel offline;
  // This model is loaded but not run, so one named input is enough.
  offline.description.inputs = {ml::FeatureDescription{"mel"}};
  registrazioni.push_back(ml::InProcessRegistry::shared().add("sortformer-offline-hub", std::move(offline)));
  const std::string fileOffline = "v3/palettized/SortformerOffline_v2.1.mlmodelc";
  hub.repository[Repo::sortformer][fileOffline + "/coremldata.bin"] = ml::bundleMarker("sortformer-offline-hub");
  hub.repository[Repo::sortformer][fileOffline + "/model.onnx"] = "grafo";

  // The first load fails on a damaged copy: the bundle goes and comes again.
  auto m = prova::esegui([&] { return SortformerModels::loadFromHub(hub, c, modelli, ml::ComputeUnits::cpuOnly); });
  // One failed load, one deletion and one successful load after the second download.
  EXPECT_EQ(caricamenti, 2);
  EXPECT_EQ(hub.cancellazioniVoci, 1);
  EXPECT_TRUE(registro->contiene("First load failed: damaged graph"));
  EXPECT_TRUE(registro->contiene("Deleting v3/fp16/Sortformer_v2.1.mlmodelc and re-downloading"));
  EXPECT_TRUE(fs::exists(modelli / "sortformer" / file / "coremldata.bin"));
  // Read back from the metadata in the order chunk, left context, right context, FIFO, cache.
  EXPECT_EQ(m.embeddedConfig(), (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
  SortformerDiarizer d(c);
  d.initialize(std::move(m));
  EXPECT_TRUE(d.isAvailable());

  auto o = prova::esegui([&] {
    // The precision chooses the folder: palettized here, fp16 for the streaming preset above.
    return OfflineSortformerModels::loadFromHub(
        hub, OfflineSortformerConfig::make(ModelNames::Sortformer::ModelPrecision::palettized, 100), modelli,
        ml::ComputeUnits::cpuOnly);
  });
  EXPECT_GE(o.compilationDuration(), 0);
  EXPECT_TRUE(fs::exists(modelli / "sortformer" / fileOffline / "coremldata.bin"));

  // A configuration of no published variant has no file to fetch.
  SortformerConfig fatta = SortformerConfig::make();
  // Catches by hand instead of using EXPECT_THROW because the message is checked too; ADD_FAILURE
  // covers the case where nothing is thrown.
  try {
    prova::esegui([&] { return SortformerModels::loadFromHub(hub, fatta, modelli); });
    ADD_FAILURE();
  } catch (const SortformerError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to load Sortformer model: Unsupported Sortformer configuration");
  }
}

// The Nemotron 3 diarizer on generated models of both exports. A window row's
// embedding carries the low-minus-high band level of its eight mel frames in
// value 1 (the split export gets it from the generated projection file), so the
// model can tell the two tone voices apart; it numbers them in the order they
// first appear in the speaker cache, then the FIFO, then the window, so what the
// cache and FIFO hold decides the columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "Fondamenta/FileAtomico.hpp"
#include "Piattaforma/MLCore/Features.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Diarizer/Nemotron3Diarizer.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"
#include "tests/Sonetrakit/Diarizer/VociTonali.hpp"

using namespace sonetrakit;
namespace ml = piattaforma::mlcore;
namespace fs = std::filesystem;

namespace {

// Values in an embedding row, speaker columns in a prediction row and mel bands in a frame. The
// generated models and the expected sizes further down both count in these, so they must change
// together.
constexpr int kDimN3 = 512, kColN3 = 8, kBandeN3 = 128;

// -1 silence, 0 the low voice, 1 the high one.
int voceDiRiga(const float* e) {
  // A row within ±1 of zero is silence, which makes an all-zero silence embedding read as -1. The
  // sign then decides: `peso` weighs the low bands positively, so a positive value is the low
  // voice.
  if (std::fabs(e[1]) < 1.0f) return -1;
  return e[1] > 0 ? 0 : 1;
}

// The weight of mel value (frame k of a group, band b) in embedding value 1.
float peso(int b) {
  // Both groups are normalised over eight frames, 24 low bands summing to 1 and 32 high bands to
  // -1, so the result is the mean low level minus the mean high level. A level of 8 in the low
  // bands alone over a whole group gives 8, while 48 in one low band gives 48 / 24 = 2, still past
  // the silence limit of 1.
  if (b < 24) return 1.0f / 24 / 8;
  if (b >= 40 && b < 72) return -1.0f / 32 / 8;
  return 0.0f;
}

// Shared between the fixture and the prediction closures, hence the mutex. Monolithic runs append
// to the lengths, while a split run overwrites the three vectors, so a test must look at them
// before running the split model again.
struct Visto {
  std::mutex m;
  std::vector<std::pair<int, int>> lunghezze;  // cache and FIFO lengths of each run
  std::vector<float> packed, bias, maschera;   // the last split run's inputs
};

ml::FeatureDescription descrittoN3(std::string n, std::vector<std::int64_t> s, ml::DataType t = ml::DataType::Float32) {
  ml::FeatureDescription f;
  f.name = std::move(n);
  f.shape = std::move(s);
  f.dataType = t;
  return f;
}

std::vector<float> valoriN3(const ml::MultiArray& a) {
  std::vector<float> v(static_cast<std::size_t>(a.count()));
  for (std::int64_t i = 0; i < a.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
  return v;
}

// Predictions over `righe` (valid rows first, then `T` in all) by first appearance.
void predizioniN3(const std::vector<const float*>& righe, std::int64_t T,
                std::map<std::string, ml::FeatureValue>& out) {
  // The caller must pass at most `T` rows, because the loop below writes one output row for each
  // entry without checking the bound.
  auto preds = ml::MultiArray::make({1, T, kColN3}, ml::DataType::Float32);
  auto hi = ml::MultiArray::make({1, T * 8, kColN3}, ml::DataType::Float32);
  auto* p = static_cast<float*>(preds->data());
  auto* h = static_cast<float*>(hi->data());
  // Rows past the valid ones stay at 0, which keeps them distinct from a valid silent row, whose
  // columns hold 0.02.
  std::memset(p, 0, static_cast<std::size_t>(T * kColN3) * sizeof(float));
  std::memset(h, 0, static_cast<std::size_t>(T * 8 * kColN3) * sizeof(float));
  // A voice takes the next free column the first time one of its rows is met. If the cache starts
  // with the high voice and the window holds the low one, high is column 0 and low is column 1
  // even when the window alone would number them the other way. A state update that loses or
  // reorders rows therefore shows up as swapped columns.
  int slot[2] = {-1, -1}, prossimo = 0;
  for (std::size_t r = 0; r < righe.size(); ++r) {
    for (int s = 0; s < kColN3; ++s) p[r * kColN3 + static_cast<std::size_t>(s)] = 0.02f;
    const int v = voceDiRiga(righe[r]);
    if (v >= 0) {
      if (slot[v] < 0) slot[v] = prossimo++;
      p[r * kColN3 + static_cast<std::size_t>(slot[v])] = 0.95f;
    }
    // The fine output repeats each row eight times: row r fills fine rows 8r to 8r + 7, so the
    // fine and coarse predictions agree exactly.
    for (int k = 0; k < 8; ++k) std::memcpy(h + (r * 8 + static_cast<std::size_t>(k)) * kColN3, p + r * kColN3, kColN3 * sizeof(float));
  }
  out["speaker_preds"] = ml::FeatureValue::make(preds);
  out["speaker_preds_10ms"] = ml::FeatureValue::make(hi);
}

// The monolithic export; its geometry is that of the inputs it declares.
// `compatto`: its predictions hold the valid rows only, so backings of the full
// sequence do not fit; `tipo`: the element type it declares for its outputs.
ml::InProcessModel monolitico(const Nemotron3Config& c, std::shared_ptr<Visto> visto, bool compatto = false,
                              ml::DataType tipo = ml::DataType::Float32) {
  // W is the chunk with its context and T is the cache, the FIFO and W at full capacity. For the
  // fast preset W = 9 + 4 = 13 and T = 264 + 40 + 13 = 317.
  ml::InProcessModel m;
  const std::int64_t W = c.chunkTotalFrames(), T = c.modelInputFrames();
  m.description.inputs = {descrittoN3("chunk", {1, c.chunkMelFrames(), kBandeN3}), descrittoN3("chunk_lengths", {1}, ml::DataType::Int32),
                          descrittoN3("spkcache", {1, c.spkcacheLen, kDimN3}), descrittoN3("spkcache_lengths", {1}, ml::DataType::Int32),
                          descrittoN3("fifo", {1, c.fifoLen, kDimN3}), descrittoN3("fifo_lengths", {1}, ml::DataType::Int32)};
  // The compact variant declares its row count as -1 because it changes from run to run with the
  // number of valid rows.
  m.description.outputs = {descrittoN3("speaker_preds", {1, compatto ? -1 : T, kColN3}, tipo),
                           descrittoN3("speaker_preds_10ms", {1, compatto ? -1 : T * 8, kColN3}, tipo),
                           descrittoN3("chunk_pre_encode_embs", {1, W, kDimN3})};
  m.predict = [visto, compatto](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    auto a = [&](const char* n) { return in.featureValue(n)->multiArray(); };
    const auto chunk = valoriN3(*a("chunk"));
    const int len = static_cast<int>((*a("chunk_lengths"))[0]);
    const int L = static_cast<int>((*a("spkcache_lengths"))[0]);
    const int F = static_cast<int>((*a("fifo_lengths"))[0]);
    const auto cache = valoriN3(*a("spkcache")), fifo = valoriN3(*a("fifo"));
    // The sizes are read back from the arrays handed in, so the answer follows what the caller
    // really passed and not the captured configuration.
    const std::int64_t W = a("chunk")->shape()[1] / 8;
    const std::int64_t T = a("spkcache")->shape()[1] + a("fifo")->shape()[1] + W;
    auto embs = ml::MultiArray::make({1, W, kDimN3}, ml::DataType::Float32);
    auto* e = static_cast<float*>(embs->data());
    std::memset(e, 0, static_cast<std::size_t>(W * kDimN3) * sizeof(float));
    // Each group of eight mel frames becomes one embedding row with a single non-zero value. The
    // split export has to reach the same number through the projection file, so both paths share
    // `peso`.
    for (std::int64_t j = 0; j < W; ++j)
      for (int k = 0; k < 8; ++k)
        for (int b = 0; b < kBandeN3; ++b) e[j * kDimN3 + 1] += peso(b) * chunk[static_cast<std::size_t>((j * 8 + k) * kBandeN3 + b)];
    std::vector<const float*> righe;
    // The order cache, FIFO, window fixes the column numbering, and taking just L and F rows
    // leaves out the unused tail of each buffer.
    for (int f = 0; f < L; ++f) righe.push_back(cache.data() + f * kDimN3);
    for (int f = 0; f < F; ++f) righe.push_back(fifo.data() + f * kDimN3);
    // A partly filled group still counts as a row: 72 mel frames give 9 rows, 1 gives 1 and 0
    // gives none.
    for (int j = 0; j < (len + 7) / 8; ++j) righe.push_back(e + j * kDimN3);
    predizioniN3(righe, compatto ? static_cast<std::int64_t>(righe.size()) : T, out);
    out["chunk_pre_encode_embs"] = ml::FeatureValue::make(embs);
    std::lock_guard g(visto->m);
    visto->lunghezze.emplace_back(L, F);
  };
  return m;
}

// The split export: already-embedded rows, valid where the output mask says so.
ml::InProcessModel diviso(const Nemotron3Config& c, std::shared_ptr<Visto> visto) {
  // This graph takes no lengths and returns no embeddings: the caller has already projected the
  // mel frames and packed the rows, so the mask alone tells how many are valid.
  ml::InProcessModel m;
  const std::int64_t T = c.modelInputFrames();
  m.description.inputs = {descrittoN3("packed", {1, T, kDimN3}), descrittoN3("attn_bias", {1, 1, 1, T}), descrittoN3("output_mask", {1, T, 1})};
  m.description.outputs = {descrittoN3("speaker_preds", {1, T, kColN3}), descrittoN3("speaker_preds_10ms", {1, T * 8, kColN3})};
  m.predict = [visto](const ml::FeatureProvider& in, ml::State*, std::map<std::string, ml::FeatureValue>& out) {
    auto a = [&](const char* n) { return in.featureValue(n)->multiArray(); };
    const auto packed = valoriN3(*a("packed")), maschera = valoriN3(*a("output_mask"));
    std::vector<const float*> righe;
    // Counting stops at the first row masked out, so valid rows must form an unbroken prefix. A
    // gap left between cache, FIFO and chunk would hide the rows behind it and change the
    // predictions.
    for (std::size_t r = 0; r < maschera.size() && maschera[r] > 0.5f; ++r) righe.push_back(packed.data() + r * kDimN3);
    predizioniN3(righe, static_cast<std::int64_t>(maschera.size()), out);
    std::lock_guard g(visto->m);
    visto->packed = packed;
    visto->bias = valoriN3(*a("attn_bias"));
    visto->maschera = maschera;
  };
  return m;
}

// Raw 32-bit floats in the machine's own byte order, with no header, so a file's length is four
// bytes for each value.
std::string comeByte(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}
// The silence embedding: a row no voice is heard in.
std::string silenzioN3(std::size_t valori = kDimN3) { return comeByte(std::vector<float>(valori, 0.0f)); }
// A matrix of 1024 rows by 512 columns, where row k * 128 + b belongs to band b of frame k in a
// group. Only column 1 is filled, so multiplying eight stacked mel frames by it gives the
// embedding the monolithic model computes for itself.
std::string proiezione() {
  std::vector<float> p(1024 * kDimN3, 0.0f);
  for (int k = 0; k < 8; ++k)
    for (int b = 0; b < kBandeN3; ++b) p[static_cast<std::size_t>((k * kBandeN3 + b) * kDimN3 + 1)] = peso(b);
  return comeByte(p);
}

// The fixture registers generated models in process and writes bundles that refer to them by key,
// either in a local directory or on the fake hub. The registrations are held as a member so that
// they last as long as the fixture.
class Nemotron3 : public prova_download::ConHub {
 protected:
  // A model of the configuration's export under `nome`, as a bundle in `dove`.
  void bundle(const Nemotron3Config& c, const fs::path& dove) {
    // The count of registrations separates bundles within a test and the test's name separates
    // tests, so two models of the same configuration get different keys.
    const auto chiave = "nemotron3-" + std::to_string(registrazioni.size()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    registrazioni.push_back(
        ml::InProcessRegistry::shared().add(chiave, c.splitGraph ? diviso(c, visto) : monolitico(c, visto)));
    ml::writeBundle(dove, chiave);
  }
  Nemotron3Diarizer locale(const Nemotron3Config& c) {
    // The directory is named before `bundle` adds its registration, so successive calls get
    // successive numbers and no model sees another's side files.
    const auto dir = cartella / ("locale" + std::to_string(registrazioni.size()));
    bundle(c, dir / c.modelFileName);
    prova_download::scrivi(dir / kNemotron3SilenceFile, silenzioN3());
    // The projection is written just for split configurations, so a monolithic load here also
    // shows that it can do without one.
    if (c.splitGraph) prova_download::scrivi(dir / kNemotron3ProjectionFile, proiezione());
    return Nemotron3Diarizer(c, Nemotron3Models::load(c, dir, ml::ComputeUnits::cpuOnly));
  }
  // The repository on the hub: both exports of `c` and its companions, the side files and a readme.
  void pubblica(const std::vector<Nemotron3Config>& cc) {
    const auto repo = remotePath(Repo::nemotron3Diarization);
    for (const auto& c : cc) {
      const auto chiave = "nemotron3-hub-" + c.modelFileName;
      registrazioni.push_back(
          ml::InProcessRegistry::shared().add(chiave, c.splitGraph ? diviso(c, visto) : monolitico(c, visto)));
      const auto b = c.graphMode() + "/" + c.modelFileName;
      hub.aggiungi(repo, b + "/coremldata.bin", ml::bundleMarker(chiave), false);
      // A second file in each bundle lets the download test see that the whole directory is
      // fetched and not merely its marker.
      hub.aggiungi(repo, b + "/model.onnx", "grafo", true);
    }
    hub.aggiungi(repo, kNemotron3SilenceFile, silenzioN3(), false);
    hub.aggiungi(repo, kNemotron3ProjectionFile, proiezione(), true);
    hub.aggiungi(repo, "README.md", "leggimi", false);
  }
  // The repository files fetched since the last look, by path inside it.
  std::vector<std::string> presi() {
    std::vector<std::string> r;
    const std::string prefisso = FintoHub::percorsoFile(remotePath(Repo::nemotron3Diarization), "main", "");
    for (const auto& q : hub.richieste())
      if (q.metodo == "GET" && q.percorso.starts_with(prefisso)) r.push_back(q.percorso.substr(prefisso.size()));
    // Sorting makes the comparison independent of the order of the downloads. Emptying the log
    // afterwards means each call reports what was fetched since the previous one, so a skipped
    // call would mix two steps together.
    std::sort(r.begin(), r.end());
    hub.svuotaRegistro();
    return r;
  }
  using FintoHub = finto_hub::FintoHub;
  std::shared_ptr<Visto> visto = std::make_shared<Visto>();
  std::vector<ml::InProcessRegistry::Registration> registrazioni;
};

const std::vector<voci_tonali::Turno> kTurniN3 = voci_tonali::turni();
// In seconds. At 160 samples a frame this is 224000 / 160 + 1 = 1401 centred frames, the count the
// streaming test expects.
constexpr double kDurataN3 = 14.0;

// Turns the probabilities into segments at threshold 0.5, with frames of 0.01 s and no minimum
// length, and scores them against the planted turns. The reference labels are voice names and the
// hypothesis labels are column numbers, so what is measured is a consistent separation of the
// voices, not which column each one got.
double derDi(const std::vector<float>& p, int frames) {
  std::vector<DERSpeakerSegment> ref, hyp;
  for (const auto& t : kTurniN3) ref.push_back({t.voce == 0 ? "basso" : "alto", t.inizio, t.fine});
  for (const auto& s : Nemotron3Diarizer::extractSegments(p, frames, kColN3, 0.5f, 0.01f, 0.0f))
    hyp.push_back({std::to_string(s.speakerIndex), s.startSeconds, s.endSeconds});
  return DiarizationDER::compute(ref, hyp, 0.01, 0.25).der;
}

}  // namespace

TEST(Nemotron3Config, PresetsByExactNameWithTheirInt8Files) {
  struct Caso {
    std::string nome;
    int chunk, rc, fifo, periodo;
    std::string file;
    bool split;
  };
  // The columns are chunk length, right context, FIFO length and cache update period, in model
  // rows of eight mel frames. Left context 0 and a cache of 264 hold for each of these presets and
  // are written into the comparison below.
  const std::vector<Caso> casi{
      {"offline", 340, 40, 40, 300, "Nemotron3Diarizer_offline.mlmodelc", false},
      {"low", 9, 4, 264, 222, "Nemotron3Diarizer_low.mlmodelc", false},
      {"verylow", 6, 2, 264, 222, "Nemotron3Diarizer_verylow.mlmodelc", false},
      {"ultra", 3, 1, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc", false},
      {"fast", 9, 4, 40, 40, "Nemotron3Diarizer_fast.mlmodelc", false},
      {"fast-int8", 9, 4, 40, 40, "Nemotron3Diarizer_fast_int8.mlmodelc", false},
      {"fast32-split-w8a8-int8", 32, 4, 40, 40, "Nemotron3Diarizer_s32_split_w8a8_int8.mlmodelc", true},
      {"c128-split-int8", 128, 4, 40, 40, "Nemotron3Diarizer_c128_split_int8.mlmodelc", true},
      {"c256-split", 256, 4, 40, 40, "Nemotron3Diarizer_c256_split.mlmodelc", true},
  };
  for (const auto& k : casi) {
    auto c = Nemotron3Config::preset(k.nome);
    ASSERT_TRUE(c) << k.nome;
    EXPECT_EQ((std::vector<int>{c->chunkLen, c->chunkLeftContext, c->chunkRightContext, c->fifoLen, c->spkcacheLen,
                                c->spkcacheUpdatePeriod}),
              (std::vector<int>{k.chunk, 0, k.rc, k.fifo, 264, k.periodo}))
        << k.nome;
    EXPECT_EQ(c->modelFileName, k.file);
    EXPECT_EQ(c->splitGraph, k.split);
    EXPECT_EQ(c->graphMode(), k.split ? "split" : "monolithic/v2");
  }
  // Lookup is exact: another case, a trailing blank, a doubled suffix, a suffix without a base
  // name and an empty name are not presets.
  for (const char* n : {"Fast32", "fast ", "fast-int8-int8", "-int8", ""}) EXPECT_FALSE(Nemotron3Config::preset(n)) << n;
  const auto& f = Nemotron3Config::fast();
  // A chunk of 9 rows is 9 * 8 = 72 mel frames or 0.72 s. Latency adds the 4 rows of right
  // context: 13 * 8 = 104 frames or 1.04 s.
  EXPECT_EQ(f.chunkDuration(), (std::pair<int, double>{72, 0.72}));
  EXPECT_EQ(f.latency(), (std::pair<int, double>{104, 1.04}));
  // 264 cache rows + 40 FIFO rows + 128 chunk rows + 4 of right context.
  EXPECT_EQ(Nemotron3Config::preset("c128-split")->modelInputFrames(), 436);
  // The buffers have their full capacity from the start, so their sizes say nothing about how many
  // rows are valid; the separate length fields do.
  Nemotron3StreamingState s(Nemotron3Config::offline());
  EXPECT_EQ(s.spkcache.size(), 264u * 512);
  EXPECT_EQ(s.spkcachePreds.size(), 264u * 8);
  EXPECT_EQ(s.fifo.size(), 40u * 512);
  EXPECT_EQ(s.fifoPreds.size(), 40u * 8);
  EXPECT_EQ(Nemotron3Error::modelLoadFailed("x").descrizione(), "Failed to load Nemotron 3 diarization model: x");
  EXPECT_EQ(Nemotron3Error::inferenceFailed("x").descrizione(), "Nemotron 3 diarization inference failed: x");
  EXPECT_EQ(Nemotron3Error::invalidState("x").descrizione(), "Invalid Nemotron 3 diarization state: x");
}

TEST(Nemotron3Frontend, StreamingFramesAndChunksAsTheWholeRecordingGivesThem) {
  const auto& c = Nemotron3Config::fast();
  // The smallest input that completes a first fast chunk. Frame k is centred on sample 160k and
  // needs 256 samples beyond it, so the last of 104 frames, k = 103, needs 16480 + 256 = 16736.
  std::vector<float> x(16736);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.2f * static_cast<float>(std::sin(0.03 * static_cast<double>(i)));
  Nemotron3StreamingFrontend f(c);
  f.append(x.data(), 16000);
  EXPECT_FALSE(f.nextChunk(false));
  // With 16000 samples the last complete frame is k = 98, since 98 * 160 + 256 = 15936 fits and
  // the next would need 16096.
  EXPECT_EQ(f.melFramesComputed, 99);
  f.append(x.data() + 16000, 735);
  EXPECT_FALSE(f.nextChunk(false));
  f.append(x.data() + 16735, 1);
  auto primo = f.nextChunk(false);
  ASSERT_TRUE(primo);
  EXPECT_EQ((std::vector<int>{primo->length, primo->left, primo->right}), (std::vector<int>{104, 0, 32}));
  EXPECT_EQ(primo->features.size(), 104u * kBandeN3);

  Nemotron3StreamingFrontend g(c);
  g.append(x.data(), 16000);
  // Declaring the end of the input lifts the need for 256 further samples, so the frames centred
  // on samples 15840 and 16000 are computed too: 16000 / 160 + 1 = 101.
  g.computeMelFrames(true);
  EXPECT_EQ(g.melFramesComputed, 101);
  Nemotron3StreamingFrontend h(c);
  EXPECT_FALSE(h.nextChunk(true));
  h.append(x.data(), 7840);  // 50 centred frames
  auto ultimo = h.nextChunk(true);
  ASSERT_TRUE(ultimo);
  // 7840 / 160 + 1 = 50 frames, fewer than the 72 of a chunk's core, so the last chunk is short
  // and has no right context. Asking again yields nothing, which is what ends a caller's loop.
  EXPECT_EQ((std::vector<int>{ultimo->length, ultimo->right}), (std::vector<int>{50, 0}));
  EXPECT_FALSE(h.nextChunk(true));

  // The streamed frames are those of the whole recording.
  auto o = nemotron3MelOptions();
  o.preemph = 0.97f;
  AudioMelSpectrogram mel(o);
  auto tutto = mel.computeFlat(x.data(), 16000, AudioMelPaddingMode::center, std::nullopt, 0.0f);
  ASSERT_EQ(tutto.frames, 101);
  // No chunk has been taken from `g`, so its cache is compared from frame 0 and index i means the
  // same frame and band on both sides.
  for (int i = 0; i < 101 * kBandeN3; ++i) ASSERT_NEAR(g.melCache[static_cast<std::size_t>(i)], tutto.values[static_cast<std::size_t>(i)], 1e-3) << i;

  // Each frame's values are its own number, so the first value of a chunk tells where the chunk
  // starts.
  std::vector<float> seq(1000 * kBandeN3);
  for (std::size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<float>(i / kBandeN3);
  Nemotron3FeatureLoader l(c, seq, 1000, 1000);
  std::vector<std::vector<int>> pezzi;
  while (auto k = l.nextChunk()) pezzi.push_back({static_cast<int>(k->features[0]), k->length, k->right,
                                                  static_cast<int>(k->features.size() / kBandeN3)});
  // 1000 frames in steps of 72 make 14 chunks. The last starts at 13 * 72 = 936 with 64 real
  // frames and no right context, yet its feature array still has the full 104 frames the model's
  // input takes.
  ASSERT_EQ(pezzi.size(), 14u);
  EXPECT_EQ(pezzi[1], (std::vector<int>{72, 104, 32, 104}));
  EXPECT_EQ(pezzi.back(), (std::vector<int>{936, 64, 0, 104}));
}

// Drives the state updater without a model, through the FIFO's first overflow and the cache's
// first compression. The embeddings are labelled so that the order and origin of each cached row
// can be read back afterwards.
TEST(Nemotron3State, FifoOverflowMovesIntoTheCacheAndCompressionKeepsSilenceSlots) {
  struct Caso {
    const char* preset;
    int primoTrabocco;  // chunk that first overflows the FIFO
    int spostati, restano;
  };
  // Fast: after 5 chunks 45 rows exceed the FIFO's 40, one period of 40 moves and 5 stay. Low: 29
  // chunks make 261 rows and still fit in 264, the 30th makes 270, so 222 move and 48 stay.
  for (const auto& k : std::vector<Caso>{{"fast", 5, 40, 5}, {"low", 30, 222, 48}}) {
    const auto c = *Nemotron3Config::preset(k.preset);
    std::vector<float> sil(kDimN3, 0.0f);
    // A mark no real row carries, so silence slots can be told from speech rows after compression.
    sil[3] = -7.0f;
    Nemotron3StateUpdater u(c, sil);
    Nemotron3StreamingState st(c);
    const int W = c.chunkTotalFrames();
    int frame = 0, compressoAl = 0, spostamenti = 0;
    for (int n = 1; n <= 60; ++n) {
      // Speaker 0 speaks throughout; each embedding carries its frame number.
      const int T = st.spkcacheLength + st.fifoLength + W;
      std::vector<float> emb(static_cast<std::size_t>(W) * kDimN3, 0.0f), p(static_cast<std::size_t>(T) * kColN3, 0.1f);
      // Numbering starts at 1, so a real frame is never mistaken for an unset 0. Rows of the right
      // context stay at zero: they are not part of the core and must not reach the FIFO.
      for (int j = 0; j < c.chunkLen; ++j) emb[static_cast<std::size_t>(j) * kDimN3] = static_cast<float>(frame + j + 1);
      for (int r = 0; r < T; ++r) p[static_cast<std::size_t>(r) * kColN3] = 0.9f;
      std::vector<float> hi(p.size() * 8);
      for (std::size_t r = 0; r < p.size() / kColN3; ++r)
        for (int q = 0; q < 8; ++q) std::copy_n(p.begin() + static_cast<std::ptrdiff_t>(r * kColN3), kColN3, hi.begin() + static_cast<std::ptrdiff_t>((r * 8 + q) * kColN3));
      // The update changes the state in place, so the earlier lengths are needed to work out how
      // many rows moved.
      const int F = st.fifoLength, L = st.spkcacheLength;
      auto r = u.streamingUpdate(st, emb, W, p, hi, 0, c.chunkRightContext);
      frame += c.chunkLen;
      // The chunk's core alone is reported, at eight fine frames a row. Right-context rows come
      // round again as core rows of the next chunk, and reporting them here would count them
      // twice.
      EXPECT_EQ(r.frameCount, 8 * c.chunkLen);
      // Without a move the FIFO grows by exactly one chunk, so any shortfall means that rows went
      // to the cache.
      if (F + c.chunkLen > st.fifoLength) ++spostamenti;
      if (n == k.primoTrabocco) {
        EXPECT_EQ(F + c.chunkLen - st.fifoLength, k.spostati) << k.preset;
        EXPECT_EQ(st.fifoLength, k.restano) << k.preset;
        EXPECT_EQ(st.spkcacheLength, k.spostati);
      } else if (n < k.primoTrabocco) {
        EXPECT_EQ(st.spkcacheLength, 0);
      }
      if (st.spkcacheCompressed && !compressoAl) {
        compressoAl = spostamenti;
        // Compression waits until the cached rows and those arriving together exceed the capacity
        // of 264; merely filling part of the cache must not trigger it.
        EXPECT_GT(L + (F + c.chunkLen - st.fifoLength), 264);
      }
    }
    ASSERT_GT(compressoAl, 0);
    // Fast moves 40 rows at a time: six moves make 240 and the seventh would make 280. Low moves
    // 222, so the second would make 444. The low preset gets there at chunk 55, which is why the
    // loop runs to 60.
    EXPECT_EQ(compressoAl, std::string(k.preset) == "fast" ? 7 : 2) << "moves before the first compression";
    // Compressed: speaker 0's frames in time order, then one silence slot per speaker.
    int reali = 0;
    float ultimo = 0;
    for (int s = 0; s < 264; ++s) {
      const float* e = st.spkcache.data() + static_cast<std::size_t>(s) * kDimN3;
      if (e[3] == -7.0f) {
        EXPECT_EQ(st.spkcachePreds[static_cast<std::size_t>(s) * kColN3], 0.0f);
        continue;
      }
      // The two counters stay equal only while no silence slot has been passed, so a real row
      // behind one fails here.
      EXPECT_EQ(s, reali) << "real frames come before every silence slot";
      // Strictly increasing numbers rule out both reordered and duplicated frames.
      EXPECT_GT(e[0], ultimo);
      ultimo = e[0];
      ++reali;
    }
    // 264 slots less one silence slot for each of the 8 speaker columns.
    EXPECT_EQ(reali, 256) << k.preset;
  }
  // No valid core frame: the whole FIFO moves on, nothing comes back.
  const auto& c = Nemotron3Config::fast();
  Nemotron3StateUpdater u(c, std::vector<float>(kDimN3, 0.0f));
  Nemotron3StreamingState st(c);
  // The length is set by hand to make seven valid FIFO rows; the buffer already has room for them.
  st.fifoLength = 7;
  const int T = 7 + c.chunkTotalFrames();
  std::vector<float> p(static_cast<std::size_t>(T) * kColN3, 0.1f), hi(p.size() * 8, 0.1f),
      emb(static_cast<std::size_t>(c.chunkTotalFrames()) * kDimN3, 0.0f);
  auto r = u.streamingUpdate(st, emb, 0, p, hi, 0, 4);
  EXPECT_EQ(r.frameCount, 0);
  EXPECT_EQ(st.fifoLength, 0);
  EXPECT_EQ(st.spkcacheLength, 7);
  // Eight values are a single prediction row, far fewer than the cached rows and the window need,
  // so the update must refuse them instead of reading past the span.
  EXPECT_THROW(u.streamingUpdate(st, emb, 9, std::span(p).first(8), hi, 0, 4), Nemotron3Error);
}

// Runs both exports through the same recording, first in pieces and then whole, and demands
// identical probabilities. A dependence on where the audio was cut, or state left over from the
// finished stream, would break the equality.
TEST_F(Nemotron3, StreamingInRandomPiecesEqualsTheWholeRecordingAndMatchesThePlantedTurns) {
  for (const char* nome : {"fast", "fast32-split"}) {
    const auto c = *Nemotron3Config::preset(nome);
    auto d = locale(c);
    const auto audio = voci_tonali::registrazione(kTurniN3, kDurataN3);
    // Finishing an empty stream gives nothing and may be repeated. The reset must follow, because
    // a finished stream takes no more audio.
    EXPECT_TRUE(d.finish().empty());
    EXPECT_TRUE(d.finish().empty());
    d.reset();
    std::mt19937 caso(44);
    std::vector<float> flusso;
    std::size_t i = 0;
    while (i < audio.size()) {
      // Pieces run from one sample to several chunks' worth, so a call to `process` may have
      // nothing to return or more than one result. The seed is fixed, so a failure can be
      // repeated.
      auto n = std::min<std::size_t>(audio.size() - i, std::uniform_int_distribution<std::size_t>(1, 7000)(caso));
      d.appendAudio(std::span(audio).subspan(i, n));
      for (auto& r : d.process()) flusso.insert(flusso.end(), r.probabilities.begin(), r.probabilities.end());
      i += n;
    }
    for (auto& r : d.finish()) flusso.insert(flusso.end(), r.probabilities.begin(), r.probabilities.end());
    EXPECT_TRUE(d.finish().empty());
    d.appendAudio(audio);  // a finished stream does not change
    EXPECT_TRUE(d.process().empty());
    EXPECT_EQ(d.streamedFrameCount(), 1401) << nome;
    EXPECT_EQ(flusso.size(), 1401u * kColN3);
    EXPECT_LT(derDi(flusso, 1401), 0.05) << nome;

    auto [intero, frames] = d.diarizeOffline(audio);
    EXPECT_EQ(frames, 1401);
    // Compared exactly, without a tolerance: both paths are expected to feed the model the same
    // chunks in the same state.
    EXPECT_EQ(intero, flusso) << nome;
    EXPECT_GT(d.lastProfile().chunkCount, 0);
    EXPECT_EQ(d.lastProfile().skippedChunks, 0);
    // Without speech anywhere no model runs, and the matrix keeps its size.
    auto [muto, quanti] = d.diarizeOffline(audio, std::vector<bool>(1401, false));
    EXPECT_EQ(quanti, 1401);
    EXPECT_EQ(muto, std::vector<float>(intero.size(), 0.0f));
    EXPECT_EQ(d.lastProfile().chunkCount, 0);
    // Chunks are counted rounded up: 1401 frames in steps of 72 make 20 for fast, and in steps of
    // 256 they make 6 for the split preset.
    EXPECT_EQ(d.lastProfile().skippedChunks, (1401 + c.chunkLen * 8 - 1) / (c.chunkLen * 8));
  }
  auto vuoto = locale(Nemotron3Config::fast()).diarizeOffline({});
  EXPECT_TRUE(vuoto.first.empty());
  EXPECT_EQ(vuoto.second, 0);
}

// The side files are read within the bound every side file has: a silence
// embedding or a projection of 64 MiB (sparse) is refused unread, a weights
// marker that large is no marker of ours.
TEST_F(Nemotron3, SideFilesPastTheirBoundAreRefusedUnread) {
  for (const char* file : {kNemotron3SilenceFile, kNemotron3ProjectionFile}) {
    SCOPED_TRACE(file);
    // A split configuration, because it reads both side files and one set-up can serve both cases.
    const auto c = *Nemotron3Config::preset("c128-split");
    const auto dir = cartella / file;
    bundle(c, dir / c.modelFileName);
    prova_download::scrivi(dir / kNemotron3SilenceFile, silenzioN3());
    prova_download::scrivi(dir / kNemotron3ProjectionFile, proiezione());
    // The file keeps its valid beginning and merely grows, so its size is the one thing left to
    // object to. The proper sizes are 2048 bytes for the silence embedding and 2 MiB for the
    // projection.
    fs::resize_file(dir / file, std::uintmax_t{64} << 20);
    EXPECT_THROW(Nemotron3Models::load(c, dir, ml::ComputeUnits::cpuOnly), OversizedFileError);
  }
  const auto dir = cartella / "marcatore";
  prova_download::scrivi(dir / kNemotron3WeightsMarker, "");
  fs::resize_file(dir / kNemotron3WeightsMarker, std::uintmax_t{64} << 20);
  Nemotron3Models::checkWeightsRevision(dir);
  // A marker that cannot be ours counts as another release, and the whole cached directory goes
  // with it.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(Nemotron3, RefusedBackingsAreDroppedOnceAndHalfPrecisionOutputsAreRead) {
  const auto c = Nemotron3Config::fast();
  const auto dir = cartella / "compatto";
  prova_download::scrivi(dir / kNemotron3SilenceFile, silenzioN3());
  registrazioni.push_back(ml::InProcessRegistry::shared().add("nemotron3-compatto", monolitico(c, visto, true)));
  ml::writeBundle(dir / c.modelFileName, "nemotron3-compatto");
  auto m = Nemotron3Models::load(c, dir, ml::ComputeUnits::cpuOnly);
  std::vector<float> features(static_cast<std::size_t>(c.chunkMelFrames()) * kBandeN3, 0.0f);
  // One band at 48 gives 48 / 24 = 2 in value 1, enough to pass the silence limit. 72 frames fill
  // the nine core rows and leave the right context empty.
  for (int t = 0; t < 72; ++t) features[static_cast<std::size_t>(t * kBandeN3)] = 48.0f;  // the low voice
  Nemotron3StreamingState st(c);
  auto o = m.run(features, 72, st, c);
  // With cache and FIFO empty the compact model returns just the 9 chunk rows, which do not fit
  // backings made for 317. The run must still succeed, by repeating the prediction without them.
  EXPECT_EQ(o.predictions.size(), 9u * kColN3);
  EXPECT_EQ(o.predictions[0], 0.95f);
  EXPECT_TRUE(m.predictionOptions().outputBackings.empty());
  // The second run shows that the refusal is remembered: had the backings been offered again,
  // there would be a second warning in the log.
  m.run(features, 72, st, c);
  int avvisi = 0;
  for (const auto& r : registro->righe())
    avvisi += r.messaggio.find("Output backings rejected (") != std::string::npos &&
              r.messaggio.find("); retrying without them") != std::string::npos;
  EXPECT_EQ(avvisi, 1);

  // Declared half-precision outputs land in half-precision backings, read value by value.
  const auto dir16 = cartella / "mezza";
  prova_download::scrivi(dir16 / kNemotron3SilenceFile, silenzioN3());
  registrazioni.push_back(ml::InProcessRegistry::shared().add(
      "nemotron3-mezza", monolitico(c, visto, false, ml::DataType::Float16)));
  ml::writeBundle(dir16 / c.modelFileName, "nemotron3-mezza");
  auto h = Nemotron3Models::load(c, dir16, ml::ComputeUnits::cpuOnly);
  // Each backing takes the type declared for its own output, so half-precision predictions can
  // stand beside full-precision embeddings.
  EXPECT_EQ(h.predsBacking->dataType(), ml::DataType::Float16);
  EXPECT_EQ(h.embsBacking->dataType(), ml::DataType::Float32);
  auto oh = h.run(features, 72, st, c);
  EXPECT_FALSE(h.predictionOptions().outputBackings.empty());
  EXPECT_NEAR(oh.predictions[0], 0.95f, 1e-3);
  // 0.95 has no exact half-precision form; the nearest is 1946 / 2048, about 0.9502. Getting
  // exactly 0.95f back would mean the value never went through the half-precision backing.
  EXPECT_NE(oh.predictions[0], 0.95f);
  EXPECT_EQ(oh.highResPredictions.size(), static_cast<std::size_t>(c.modelInputFrames()) * 8 * kColN3);
  EXPECT_EQ(oh.chunkLength, 9);
  // The length in rows is rounded up as in the model: one mel frame still makes a row, and none
  // makes zero.
  EXPECT_EQ(h.run(features, 1, st, c).chunkLength, 1);
  EXPECT_EQ(h.run(features, 0, st, c).chunkLength, 0);
}

TEST_F(Nemotron3, AFinishedShortStreamDropsTheFramesPastTheEnd) {
  auto d = locale(Nemotron3Config::fast());
  std::vector<float> x(16736, 0.0f);
  // One sample short of the first chunk, so nothing can come out before the end is declared.
  d.appendAudio(std::span(x).first(16735));
  EXPECT_TRUE(d.process().empty());
  d.reset();
  d.appendAudio(std::span(x).first(16000));
  auto r = d.finish();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].frameCount, 72);
  // 16000 samples make 101 frames: 72 fill the first chunk and the remaining 29 are reported
  // without the padding that completes the model's input.
  EXPECT_EQ(r[1].frameCount, 29);
  EXPECT_EQ(r[1].probabilities.size(), 29u * kColN3);
  EXPECT_EQ(d.streamedFrameCount(), 101);
}

TEST_F(Nemotron3, TheSplitExportPacksCacheFifoAndChunkRows) {
  const auto c = *Nemotron3Config::preset("c128-split");
  auto d = locale(c);
  std::vector<float> features(static_cast<std::size_t>(c.chunkMelFrames()) * kBandeN3, 0.0f);
  for (int t = 0; t < 1000; ++t)
    for (int b = 0; b < 24; ++b) features[static_cast<std::size_t>(t * kBandeN3 + b)] = 8.0f;  // the low voice
  // 1000 mel frames make 125 rows. Both contexts are 0, so all of them are core rows and come back
  // as 1000 fine frames.
  auto r = d.processChunk(features, 1000, 0, 0);
  EXPECT_EQ(r.frameCount, 8 * 125);
  ASSERT_EQ(visto->maschera.size(), 436u);
  for (int i = 0; i < 436; ++i) {
    // With cache and FIFO empty the chunk's rows start at 0. Mask and bias must mark the same
    // rows: 1 and 0 where valid, 0 and -30000 elsewhere.
    EXPECT_EQ(visto->maschera[static_cast<std::size_t>(i)], i < 125 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(visto->bias[static_cast<std::size_t>(i)], i < 125 ? 0.0f : -30000.0f) << i;
    EXPECT_NEAR(visto->packed[static_cast<std::size_t>(i) * kDimN3 + 1], i < 125 ? 8.0f : 0.0f, 1e-4) << i;
  }
  EXPECT_EQ(r.probabilities[0], 0.95f);
  // The next run sees the chunk's rows as FIFO then cache rows, in front of its own.
  d.processChunk(features, 8, 0, 0);
  // The earlier 125 rows are still there, however they are divided between FIFO and cache, and 8
  // mel frames add one more. Index 125 is therefore the new chunk's row and 126 is the first
  // masked out.
  EXPECT_EQ(visto->maschera[125], 1.0f);
  EXPECT_EQ(visto->maschera[126], 0.0f);
}

// Each step compares the exact list of files requested, so a redundant download fails as surely as
// a missing one. The steps build on the directory left by the one before, and their order matters.
TEST_F(Nemotron3, BothExportsComeFromTheHubWithExactlyTheMissingSideFiles) {
  const auto fast = Nemotron3Config::fast();
  const auto split = *Nemotron3Config::preset("fast32-split");
  pubblica({fast, split});
  const auto modelli = cartella / "Models";
  const auto repo = modelli / "nemotron-3-diarization";
  auto scarica = [&](const Nemotron3Config& c) {
    return completa(Nemotron3Models::downloadAndLoad(c, modelli, ml::ComputeUnits::cpuOnly));
  };
  // Nothing cached: the model's own files, then the missing side file alone.
  auto m = scarica(fast);
  EXPECT_EQ(presi(), (std::vector<std::string>{kNemotron3SilenceFile,
                                               "monolithic/v2/Nemotron3Diarizer_fast.mlmodelc/coremldata.bin",
                                               "monolithic/v2/Nemotron3Diarizer_fast.mlmodelc/model.onnx"}));
  EXPECT_TRUE(registro->contiene("Downloading monolithic/v2/Nemotron3Diarizer_fast.mlmodelc from "
                                 "SonetraLabs/nemotron-3-diarization-coreml..."));
  EXPECT_EQ(prova_download::leggi(repo / kNemotron3WeightsMarker), "ga-2026-09-23\n");
  EXPECT_FALSE(m.preEncodeProjection());
  EXPECT_TRUE(m.embsBacking);
  // A monolithic model has no use for the projection, so it is neither requested nor stored.
  EXPECT_FALSE(fs::exists(repo / kNemotron3ProjectionFile));

  // The split export: its model and the projection; the silence file is already there.
  auto s = scarica(split);
  EXPECT_EQ(presi(), (std::vector<std::string>{kNemotron3ProjectionFile,
                                               "split/Nemotron3Diarizer_s32_split.mlmodelc/coremldata.bin",
                                               "split/Nemotron3Diarizer_s32_split.mlmodelc/model.onnx"}));
  EXPECT_EQ(s.preEncodeProjection()->size(), 1024u * 512);
  // The split graph does not output embeddings, since its input rows are embedded beforehand, so
  // there is nothing to back.
  EXPECT_FALSE(s.embsBacking);

  // A compiled model with a lost side file: only that file, never the model's path.
  fs::remove(repo / kNemotron3SilenceFile);
  scarica(fast);
  EXPECT_EQ(presi(), (std::vector<std::string>{kNemotron3SilenceFile}));
  scarica(split);
  // Both models and both side files are now in place, and a complete cache causes no requests.
  EXPECT_TRUE(presi().empty());

  // A marker with blanks after the release stays; another release is dropped and fetched anew.
  prova_download::scrivi(repo / kNemotron3WeightsMarker, "ga-2026-09-23 \n\n");
  Nemotron3Models::checkWeightsRevision(repo);
  EXPECT_TRUE(fs::exists(repo / kNemotron3SilenceFile));
  prova_download::scrivi(repo / kNemotron3WeightsMarker, "ga-2025-01-01\n");
  scarica(fast);
  EXPECT_TRUE(registro->contiene(
      "Cached Nemotron 3 models are from ga-2025-01-01; replacing with ga-2026-09-23."));
  // Dropping the old release removed the whole directory, so fast needs its two bundle files and
  // the silence embedding again. The projection is not among them.
  EXPECT_EQ(presi().size(), 3u);
  fs::remove(repo / kNemotron3WeightsMarker);
  // A missing marker is treated like an outdated one. This call only clears the cache; fetching is
  // left to the next download.
  Nemotron3Models::checkWeightsRevision(repo);
  EXPECT_TRUE(registro->contiene("Cached Nemotron 3 models are from an earlier release; replacing with ga-2026-09-23."));
  EXPECT_FALSE(fs::exists(repo));
}

TEST_F(Nemotron3, LoadingErrorsNameWhatIsWrong) {
  const auto fast = Nemotron3Config::fast();
  const auto split = *Nemotron3Config::preset("fast32-split");
  const auto dir = cartella / "cartella";
  fs::create_directories(dir);
  // Gives the message of a failed load, or an empty string when the load succeeds. The calls below
  // repair the directory one item at a time, so each message also shows what is checked next:
  // model, silence embedding, then projection.
  auto messaggio = [&](const Nemotron3Config& c) -> std::string {
    try {
      Nemotron3Models::load(c, dir, ml::ComputeUnits::cpuOnly);
    } catch (const Nemotron3Error& e) {
      EXPECT_EQ(e.kind(), Nemotron3Error::Kind::modelLoadFailed);
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(messaggio(fast), "Failed to load Nemotron 3 diarization model: Neither Nemotron3Diarizer_fast.mlmodelc "
                             "nor its .mlpackage found at " + dir.string());
  bundle(fast, dir / fast.modelFileName);
  bundle(split, dir / split.modelFileName);
  EXPECT_EQ(messaggio(fast), "Failed to load Nemotron 3 diarization model: Missing learnable_sil_emb.bin in " + dir.string());
  // 2044 bytes are 511 floats, one short of a row.
  prova_download::scrivi(dir / kNemotron3SilenceFile, silenzioN3().substr(0, 2044));
  EXPECT_EQ(messaggio(fast), "Failed to load Nemotron 3 diarization model: learnable_sil_emb.bin has 511 floats, expected 512");
  prova_download::scrivi(dir / kNemotron3SilenceFile, silenzioN3() + "xy");
  EXPECT_EQ(messaggio(fast), "");  // a trailing partial value is ignored
  EXPECT_TRUE(registro->contiene("Loaded Nemotron 3 diarization model in "));
  // The same message covers a missing projection and one of the wrong size.
  const std::string diviso = "Failed to load Nemotron 3 diarization model: Split-graph mode requires "
                             "pre_encode_proj_t.bin ([1024,512] fp32) in " + dir.string();
  EXPECT_EQ(messaggio(split), diviso);
  // Four extra bytes are one whole float too many, so the size no longer matches, unlike the two
  // stray bytes after the silence embedding, which do not make up a value.
  prova_download::scrivi(dir / kNemotron3ProjectionFile, proiezione() + "1234");
  EXPECT_EQ(messaggio(split), diviso);
  prova_download::scrivi(dir / kNemotron3ProjectionFile, proiezione());
  EXPECT_EQ(messaggio(split), "");

  // Only the package: compiled for this load, nothing kept beside it.
  const auto pacchetto = cartella / "pacchetto";
  registrazioni.push_back(ml::InProcessRegistry::shared().add("nemotron3-pacchetto", monolitico(fast, visto)));
  prova_download::scrivi(pacchetto / "Nemotron3Diarizer_fast.mlpackage" / "inprocess.key", "nemotron3-pacchetto\n");
  prova_download::scrivi(pacchetto / kNemotron3SilenceFile, silenzioN3());
  EXPECT_EQ(Nemotron3Models::load(fast, pacchetto, ml::ComputeUnits::cpuOnly).silenceEmbedding().size(), 512u);
  EXPECT_FALSE(fs::exists(pacchetto / fast.modelFileName));

  // A monolithic models value refuses the split run.
  auto m = Nemotron3Models::load(fast, dir, ml::ComputeUnits::cpuOnly);
  try {
    // The refusal comes from the kind of model alone; the empty features are never reached.
    m.runSplit({}, 0, Nemotron3StreamingState(fast), fast);
    ADD_FAILURE();
  } catch (const Nemotron3Error& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid Nemotron 3 diarization state: runSplit called on a non-split configuration");
  }
}

TEST(Nemotron3Segments, RunsAboveTheThresholdLongEnough) {
  const std::vector<float> p{0.9f, 0.9f, 0.1f};
  // Two frames of 0.01 s last exactly the minimum of 0.02 s and are kept, so the limit is
  // inclusive. The end is the start of the first frame below the threshold, frame 2.
  EXPECT_EQ(Nemotron3Diarizer::extractSegments(p, 3, 1, 0.5f, 0.01f, 0.02f),
            (std::vector<Nemotron3Segment>{{0, 0.0f, 2 * 0.01f}}));
  EXPECT_TRUE(Nemotron3Diarizer::extractSegments(p, 3, 1, 0.5f, 0.01f, 0.03f).empty());
  // With no speaker columns there is nothing to scan, and the result is empty whatever the other
  // arguments are.
  EXPECT_TRUE(Nemotron3Diarizer::extractSegments(p, 3, 0, 0.5f, 0.01f, 0.0f).empty());
  // Two speakers: a run reaching the last frame ends there; equal starts keep speaker order.
  const std::vector<float> q{0.6f, 0.7f, 0.2f, 0.8f, 0.2f, 0.9f};
  EXPECT_EQ(Nemotron3Diarizer::extractSegments(q, 3, 2, 0.5f, 0.01f, 0.0f),
            (std::vector<Nemotron3Segment>{{0, 0.0f, 0.01f}, {1, 0.0f, 3 * 0.01f}}));
}

/*
 * Turns a model path or hub bundle into a ready model, runs inferences on it, and cuts a whole
 * buffer's mel frames into chunks. Both loading routes end in the same constructor, which
 * allocates six input arrays sized from the configuration. Each inference overwrites those arrays,
 * calls the model and copies the outputs into plain vectors. Copies of a SortformerModels share
 * the arrays through shared pointers, so calls on one object or its copies must not overlap, even
 * though runMainModel() is const. The feature loader is independent of the model: it computes its
 * frames once, then walks over them.
 */
#include "Sonetrakit/Diarizer/SortformerModels.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Piattaforma/MLCore/Features.hpp"
#include "Sonetrakit/Diarizer/SortformerError.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;
using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;

namespace {

// Built on the first call and kept for the life of the process; initialisation of a function-local
// static is thread-safe.
const AppLogger& registro() {
  static const AppLogger l("SortformerModels");
  return l;
}

// The steady clock keeps the measured time right when the system's wall clock is adjusted during a
// load.
double secondiDa(std::chrono::steady_clock::time_point inizio) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
}

// Used for the warning text in defaultComputeUnits(). The empty string after the switch is reached
// for a value outside the listed enumerators.
std::string nomeVariante(Variant v) {
  switch (v) {
    case Variant::fastV2: return "fastV2";
    case Variant::fastV2_1: return "fastV2_1";
    case Variant::balancedV2: return "balancedV2";
    case Variant::balancedV2_1: return "balancedV2_1";
    case Variant::highContextV2: return "highContextV2";
    case Variant::highContextV2_1: return "highContextV2_1";
    case Variant::efficientV2_1: return "efficientV2_1";
  }
  return "";
}

// An output's values in their logical order, whatever its element type.
std::vector<float> valori(const ml::MultiArray& a) {
  std::vector<float> v(static_cast<std::size_t>(a.count()));
  // A raw copy is right just for contiguous Float32 storage, where memory order equals logical
  // order. Other layouts and element types take the indexed loop below, which converts value by
  // value.
  if (a.dataType() == ml::DataType::Float32 && a.isContiguous()) {
    std::memcpy(v.data(), a.data(), v.size() * sizeof(float));
    return v;
  }
  for (std::int64_t i = 0; i < a.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
  return v;
}

// Looks an output up under its main name, then under the fallback. A missing feature or one that
// is not an array moves on to the next name, and with nonVuota so does an array without elements.
// Null means neither name served, so callers test for it before dereferencing.
std::shared_ptr<ml::MultiArray> uscita(const ml::FeatureProvider& out, const char* nome, const char* riserva,
                                       bool nonVuota = false) {
  for (const char* n : {nome, riserva}) {
    auto f = out.featureValue(n);
    if (!f || !f->multiArray()) continue;
    if (nonVuota && f->multiArray()->count() == 0) continue;
    return f->multiArray();
  }
  return nullptr;
}


}  // namespace

void fillFloatInput(ml::MultiArray& a, std::span<const float> sorgente) {
  if (a.dataType() != ml::DataType::Float32) return;  // another element type stays as it is
  // Bounding by both sizes means a long source is cut and a short one padded: 5 values into an
  // array of 8 copy 5 and clear 3. The clearing matters because the arrays are reused, and a
  // shorter input would otherwise leave values from the previous call in the tail.
  const auto n = std::min<std::int64_t>(a.count(), static_cast<std::int64_t>(sorgente.size()));
  if (a.isContiguous()) {
    auto* p = static_cast<float*>(a.data());
    std::memcpy(p, sorgente.data(), static_cast<std::size_t>(n) * sizeof(float));
    std::memset(p + n, 0, static_cast<std::size_t>(a.count() - n) * sizeof(float));
    return;
  }
  // With strides between elements a block copy would write to the wrong places, so each one is set
  // by its logical index, with the same cut and padding.
  for (std::int64_t i = 0; i < a.count(); ++i) a.setLinear(i, i < n ? sorgente[static_cast<std::size_t>(i)] : 0.0f);
}


// At 16 kHz the hop of 160 samples gives one frame every 10 ms, and the 400-sample window spans 25
// ms. The additive floor keeps the logarithm of a silent band finite.
AudioMelSpectrogramOptions sortformerMelOptions() {
  AudioMelSpectrogramOptions o;
  o.sampleRate = 16000;
  o.nFFT = 512;
  o.hopLength = 160;
  o.winLength = 400;
  o.nMels = 128;
  o.preemph = 0.97f;
  o.logFloor = 5.9604645e-8f;
  o.logFloorMode = AudioMelLogFloorMode::additive;
  o.padTo = 1;
  o.windowPeriodic = false;
  return o;
}

// Checks the characters by hand because strtoll alone would skip leading blanks and stop quietly
// at trailing text. "+188" gives 188, while " 12", "12a", "-" and the empty string give none.
std::optional<int> decimalInteger(const std::string& t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i == t.size()) return std::nullopt;
  for (std::size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return std::nullopt;
  // strtoll reports overflow through errno but does not clear it on success, so an old value would
  // look like a failure here.
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  // The second bound matters where long long is wider than int: "3000000000" parses without an
  // error yet does not fit a 32-bit int, so it gives none.
  if (errno != 0 || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(v);
}

// The configuration fixes the array shapes here, so it must describe the same geometry the model
// was exported with.
SortformerModels::SortformerModels(const SortformerConfig& c, std::shared_ptr<ml::Model> mainModel,
                                   double compilationDuration)
    : mainModel_(std::move(mainModel)),
      compilationDuration_(compilationDuration),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
  // Shapes are batch 1, then frames, then values per frame. The three length arrays hold one Int32
  // each and tell the model how many of the frames are real rather than padding.
  chunkArray_ = ANEMemoryOptimizer::createAlignedArray({1, c.chunkMelFrames(), c.melFeatures}, ml::DataType::Float32);
  fifoArray_ = ANEMemoryOptimizer::createAlignedArray({1, c.fifoLen, c.preEncoderDims}, ml::DataType::Float32);
  spkcacheArray_ = ANEMemoryOptimizer::createAlignedArray({1, c.spkcacheLen, c.preEncoderDims}, ml::DataType::Float32);
  chunkLengthArray_ = ANEMemoryOptimizer::createAlignedArray({1}, ml::DataType::Int32);
  fifoLengthArray_ = ANEMemoryOptimizer::createAlignedArray({1}, ml::DataType::Int32);
  spkcacheLengthArray_ = ANEMemoryOptimizer::createAlignedArray({1}, ml::DataType::Int32);
}

// Without a model variant the first test fails and the result is all units, as it is for other
// variants and precisions.
ml::ComputeUnits SortformerModels::defaultComputeUnits(const SortformerConfig& c) {
  const bool grande = c.modelVariant &&
                      (*c.modelVariant == Variant::highContextV2 || *c.modelVariant == Variant::highContextV2_1) &&
                      c.precision == ModelPrecision::fp16;
  if (!grande) return ml::ComputeUnits::all;
  // Physical pages times page size, divided by 2^30. For example 2097152 pages of 4096 bytes make
  // exactly 8 GiB, which passes the test below and keeps all units.
  const double gib =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE)) / 1073741824.0;
  if (gib >= 8) return ml::ComputeUnits::all;
  registro().warning(fmt::format(
      "Loading large fp16 {} head on a {:.1f}GB device with .cpuOnly to avoid the multi-minute ANE compile hang "
      "(issue #726). Use SortformerConfig.precision = .palettized for an ANE-friendly ~330MB build, or pass "
      "computeUnits explicitly to override.",
      nomeVariante(*c.modelVariant), gib));
  return ml::ComputeUnits::cpuOnly;
}

ml::ModelConfiguration SortformerModels::defaultConfiguration() {
  ml::ModelConfiguration c;
  c.allowLowPrecisionAccumulationOnGPU = true;
  // The variable's presence decides, not its value, so CI set to an empty string also selects the
  // CPU and Neural Engine. load() does not go through this function: it fills a fresh
  // configuration with its own choice of units.
  c.computeUnits = std::getenv("CI") ? ml::ComputeUnits::cpuAndNeuralEngine : ml::ComputeUnits::all;
  return c;
}

SortformerModels SortformerModels::load(const SortformerConfig& c, const std::filesystem::path& path,
                                        std::optional<ml::ComputeUnits> computeUnits) {
  registro().info("Loading Sortformer models from local paths (combined pipeline mode)");
  // Started before compilation, so the duration stored in the result covers both compiling and
  // loading.
  auto inizio = std::chrono::steady_clock::now();
  registro().info("Compiling main model...");
  // A path ending in .mlmodelc is taken as already compiled and loaded directly; another extension
  // is compiled first. The comparison is case-sensitive.
  auto compilato = path.extension() == ".mlmodelc" ? path : ml::Model::compile(path);
  ml::ModelConfiguration conf;
  conf.computeUnits = computeUnits ? *computeUnits : defaultComputeUnits(c);
  auto modello = ml::Model::load(compilato, conf);
  registro().info(fmt::format("Loaded main Sortformer model (computeUnits={})", static_cast<int>(conf.computeUnits)));
  auto durata = secondiDa(inizio);
  registro().info(fmt::format("Models loaded in {:.2f}s", durata));
  return SortformerModels(c, std::move(modello), durata);
}

// This is a coroutine: the configuration and folder are taken by value so they live in its frame
// across suspension, whereas access is a reference that the caller must keep alive until the task
// finishes.
fondamenta::Compito<SortformerModels> SortformerModels::loadFromHub(ModelCacheAccess& access, SortformerConfig c,
                                                                    std::optional<std::filesystem::path> cacheDirectory,
                                                                    std::optional<ml::ComputeUnits> computeUnits) {
  registro().info("Loading Sortformer models from HuggingFace...");
  auto inizio = std::chrono::steady_clock::now();
  const auto cartella = cacheDirectory ? *cacheDirectory : ModelHub::defaultModelsRoot();
  auto percorso = c.modelFile();
  // Fails before any download when the configuration maps to no bundle.
  if (!percorso) throw SortformerError::modelLoadFailed("Unsupported Sortformer configuration");
  registro().info("Downloading Sortformer models from HuggingFace from bundle: " + *percorso + "...");
  const auto unita = computeUnits ? *computeUnits : defaultComputeUnits(c);
  auto modelli =
      co_await ModelHub::loadModelsWithRecovery(access, Repo::sortformer, {*percorso}, cartella, unita, *percorso);
  auto m = modelli.find(*percorso);
  // The result is keyed by bundle path, so an absent key and a null model under the key are
  // treated alike, as a load failure.
  if (m == modelli.end() || !m->second)
    throw SortformerError::modelLoadFailed("Failed to load Sortformer models from HuggingFace");
  const auto durata = secondiDa(inizio);
  registro().info(fmt::format("Sortformer models loaded from HuggingFace in {:.2f}s", durata));
  co_return SortformerModels(c, m->second, durata);
}

fondamenta::Compito<SortformerModels> SortformerModels::loadFromHub(SortformerConfig c,
                                                                    std::optional<std::filesystem::path> cacheDirectory,
                                                                    std::optional<ml::ComputeUnits> computeUnits,
                                                                    ProgressHandler progress) {
  // The access object lives in this coroutine's frame. Awaiting the inner task here, instead of
  // handing it back to the caller, keeps the object alive while that task refers to it.
  HubModelCacheAccess access(DownloadConfig{1800, 1048576, 120, 4}, std::move(progress));
  co_return co_await loadFromHub(access, std::move(c), std::move(cacheDirectory), computeUnits);
}

std::optional<SortformerModels::EmbeddedConfig> SortformerModels::embeddedConfig() const {
  const auto& m = mainModel_->description().metadata;
  // An absent key and a value that is not a whole decimal number both become none, which the check
  // below turns into none for the entire geometry. A partly read geometry is thus not returned.
  auto chiave = [&](const char* k) -> std::optional<int> {
    auto i = m.find(k);
    if (i == m.end()) return std::nullopt;
    return decimalInteger(i->second);
  };
  auto a = chiave("chunk_len"), b = chiave("chunk_left_context"), c = chiave("chunk_right_context"),
       d = chiave("fifo_len"), e = chiave("spkcache_len");
  if (!a || !b || !c || !d || !e) return std::nullopt;
  return EmbeddedConfig{*a, *b, *c, *d, *e};
}

// Inputs shorter than the model's fixed shapes are padded with zeros, so the three lengths must
// state the real frame counts. Throws inferenceFailed when a needed output is missing.
SortformerModels::MainModelOutput SortformerModels::runMainModel(std::span<const float> chunk, int chunkLength,
                                                                 std::span<const float> spkcache, int spkcacheLength,
                                                                 std::span<const float> fifo, int fifoLength) const {
  fillFloatInput(*chunkArray_, chunk);
  fillFloatInput(*spkcacheArray_, spkcache);
  fillFloatInput(*fifoArray_, fifo);
  chunkLengthArray_->setLinear(0, chunkLength);
  spkcacheLengthArray_->setLinear(0, spkcacheLength);
  fifoLengthArray_->setLinear(0, fifoLength);
  ml::DictionaryFeatureProvider ingressi({
      {"chunk", ml::FeatureValue::make(chunkArray_)},
      {"chunk_lengths", ml::FeatureValue::make(chunkLengthArray_)},
      {"spkcache", ml::FeatureValue::make(spkcacheArray_)},
      {"spkcache_lengths", ml::FeatureValue::make(spkcacheLengthArray_)},
      {"fifo", ml::FeatureValue::make(fifoArray_)},
      {"fifo_lengths", ml::FeatureValue::make(fifoLengthArray_)},
  });
  auto out = mainModel_->predict(ingressi);
  MainModelOutput r;
  auto preds = uscita(*out, "speaker_preds_out", "speaker_preds");
  // Integer predictions are refused along with missing ones, since the callers need fractional
  // values per speaker.
  if (!preds || preds->dataType() == ml::DataType::Int32)
    throw SortformerError::inferenceFailed("Missing speaker_preds or speaker_preds_out");
  // An empty array under the first name falls through to the second here, because element 0 is
  // read below.
  auto lunghezze = uscita(*out, "chunk_pre_encoder_lengths_out", "chunk_pre_encoder_lengths", true);
  if (!lunghezze || lunghezze->count() == 0)
    throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");
  auto embs = uscita(*out, "chunk_pre_encoder_embs_out", "chunk_pre_encoder_embs");
  if (!embs) throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_embs_out");
  r.predictions = valori(*preds);
  r.chunkLength = static_cast<int>((*lunghezze)[0]);
  r.chunkEmbeddings = valori(*embs);
  return r;
}

// Analyses the entire buffer up front. The contexts are configured in encoder frames and are
// multiplied by the subsampling factor to count mel frames, the unit nextChunk() works in.
SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& c, std::span<const float> audio) {
  AudioMelSpectrogram mel(sortformerMelOptions());
  auto r = mel.computeFlat(audio.data(), audio.size(), AudioMelPaddingMode::center, std::nullopt, 0.0f);
  featSeq = std::move(r.values);
  featLength = r.frames;
  featSeqLength = r.paddedFrames;
  // Serves as the row stride into featSeq, so it must equal the band count set in
  // sortformerMelOptions(), 128.
  melFeatures = c.melFeatures;
  lc = c.chunkLeftContext * c.subsamplingFactor;
  rc = c.chunkRightContext * c.subsamplingFactor;
  chunkLen = c.coreChunkMelFrames();
  // Rounds up so a partial last chunk counts: 100 frames in chunks of 48 give 147 / 48 = 3. A
  // chunk length of zero gives 0 instead of a division by zero.
  numChunks = chunkLen > 0 ? (featLength + chunkLen - 1) / chunkLen : 0;
}

// Steps through the core frames and adds whatever context exists on each side. With 100 frames,
// chunks of 48, left context 8 and right context 56, the calls cover frames 0-99 (core 0-47),
// 40-99 (core 48-95) and 88-99 (core 96-99), and the fourth returns none.
std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::nextChunk() {
  const int a = startFeat;
  const int end = std::min(featLength, a + chunkLen);
  endFeat = end;
  if (a >= end) return std::nullopt;
  // Contexts shrink at the buffer's edges: the first chunk has no left context, and the last has
  // no right context. This keeps the copied range inside the valid frames.
  const int lcA = std::min(a, lc);
  const int rcA = std::min(featLength - end, rc);
  Chunk c;
  c.length = std::max(0, std::min(end + rcA - (a - lcA), featSeqLength - a + lcA));
  c.features.assign(featSeq.begin() + static_cast<std::ptrdiff_t>(a - lcA) * melFeatures,
                    featSeq.begin() + static_cast<std::ptrdiff_t>(end + rcA) * melFeatures);
  c.leftContext = lcA;
  c.rightContext = rcA;
  // Moves on by the core alone, so neighbouring chunks overlap in their contexts while each core
  // frame belongs to one chunk.
  startFeat = end;
  return c;
}

}  // namespace sonetrakit

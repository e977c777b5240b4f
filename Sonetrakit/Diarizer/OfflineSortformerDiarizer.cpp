/*
 * Diarizes a whole recording by running a fixed-size model over overlapping mel windows and
 * stitching the results into one timeline. processComplete resamples, computes the mel, then for
 * each window calls inferWindow, has alignSpeakers match its speaker columns to the rows
 * accumulated so far, and blends it in. Models must be set through initialize first. The input
 * arrays are allocated once and refilled for each window, and processComplete holds lock_ for its
 * whole run, so swapping models waits for it.
 */
#include "Sonetrakit/Diarizer/OfflineSortformerDiarizer.hpp"

#include <fmt/format.h>

#include <chrono>
#include <numeric>

#include "Piattaforma/MLCore/Features.hpp"
#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/CoreMLSupport/ANEMemory.hpp"
#include "Sonetrakit/Diarizer/SortformerError.hpp"
#include "Sonetrakit/Diarizer/SortformerModels.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"

namespace sonetrakit {

namespace ml = piattaforma::mlcore;

const OfflineSortformerConfig& OfflineSortformerConfig::defaultConfig() {
  static const OfflineSortformerConfig c{};
  return c;
}

// The overlap is stored as given; processComplete clamps it to the window when it is used.
OfflineSortformerConfig OfflineSortformerConfig::make(ModelNames::Sortformer::ModelPrecision precision,
                                                      int overlapOutputFrames) {
  OfflineSortformerConfig c;
  c.precision = precision;
  c.overlapOutputFrames = overlapOutputFrames;
  return c;
}

OfflineSortformerModels::OfflineSortformerModels(OfflineSortformerConfig config, std::shared_ptr<ml::Model> mainModel,
                                                 double compilationDuration)
    : mainModel_(std::move(mainModel)), compilationDuration_(compilationDuration), config_(config) {
  // The shape is fixed at a full window of mel frames, so inferWindow pads shorter input instead
  // of reallocating.
  melArray_ = ANEMemoryOptimizer::createAlignedArray({1, config_.melFeatures, config_.melFramesPerWindow()},
                                                     ml::DataType::Float32);
  melLengthArray_ = ANEMemoryOptimizer::createAlignedArray({1}, ml::DataType::Int32);
}

OfflineSortformerModels OfflineSortformerModels::load(const OfflineSortformerConfig& config,
                                                      const std::filesystem::path& path,
                                                      ml::ComputeUnits computeUnits) {
  static const AppLogger registro("OfflineSortformerModels");
  auto inizio = std::chrono::steady_clock::now();
  // A path ending in .mlmodelc is loaded as it is; anything else is compiled first, and that time
  // counts in the reported duration.
  auto compilato = path.extension() == ".mlmodelc" ? path : ml::Model::compile(path);
  ml::ModelConfiguration conf;
  conf.computeUnits = computeUnits;
  auto modello = ml::Model::load(compilato, conf);
  const double trascorsi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
  registro.info(fmt::format("Loaded offline Sortformer model in {:.2f}s (computeUnits={})", trascorsi,
                            static_cast<int>(computeUnits)));
  return OfflineSortformerModels(config, std::move(modello), trascorsi);
}

// `access` is held by reference across the suspension, so it must outlive the returned task.
fondamenta::Compito<OfflineSortformerModels> OfflineSortformerModels::loadFromHub(
    ModelCacheAccess& access, OfflineSortformerConfig config, std::optional<std::filesystem::path> cacheDirectory,
    ml::ComputeUnits computeUnits) {
  static const AppLogger registro("OfflineSortformerModels");
  auto inizio = std::chrono::steady_clock::now();
  const auto cartella = cacheDirectory ? *cacheDirectory : ModelHub::defaultModelsRoot();
  const auto percorso = ModelNames::Sortformer::offlineModelFile(config.precision);
  registro.info("Downloading offline Sortformer model: " + percorso + "...");
  auto modelli =
      co_await ModelHub::loadModelsWithRecovery(access, Repo::sortformer, {percorso}, cartella, computeUnits, percorso);
  // The file name that was requested is also the key of the result. An absent entry and a null
  // model both count as a failed load.
  auto m = modelli.find(percorso);
  if (m == modelli.end() || !m->second)
    throw SortformerError::modelLoadFailed("Failed to load offline Sortformer model from HuggingFace");
  const double trascorsi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
  registro.info(fmt::format("Offline Sortformer model loaded from HuggingFace in {:.2f}s", trascorsi));
  co_return OfflineSortformerModels(config, m->second, trascorsi);
}

fondamenta::Compito<OfflineSortformerModels> OfflineSortformerModels::loadFromHub(
    OfflineSortformerConfig config, std::optional<std::filesystem::path> cacheDirectory, ml::ComputeUnits computeUnits,
    ProgressHandler progress) {
  HubModelCacheAccess access(DownloadConfig{1800, 1048576, 120, 4}, std::move(progress));
  // Awaited here rather than handed back as a task, because `access` lives in this coroutine's
  // frame and the inner coroutine refers to it.
  co_return co_await loadFromHub(access, config, std::move(cacheDirectory), computeUnits);
}

// Runs the model on the first n frames of `mel`, which is frame-major and must hold at least n
// rows; n must not exceed the window length. It overwrites the shared input arrays, so calls on
// one object must not overlap.
std::vector<float> OfflineSortformerModels::inferWindow(std::span<const float> mel, int n) const {
  const int W = config_.melFramesPerWindow();
  const int B = config_.melFeatures;
  // Band-major input: the window's frames, then zeros.
  std::vector<float> trasposta(static_cast<std::size_t>(B) * static_cast<std::size_t>(W), 0.0f);
  for (int t = 0; t < n; ++t)
    for (int b = 0; b < B; ++b)
      trasposta[static_cast<std::size_t>(b) * static_cast<std::size_t>(W) + static_cast<std::size_t>(t)] =
          mel[static_cast<std::size_t>(t) * static_cast<std::size_t>(B) + static_cast<std::size_t>(b)];
  // The raw copy is valid only without padding between rows; otherwise each value is placed
  // through the array's own indexing. The full window is written either way, so no frames of the
  // previous window remain behind a short one.
  if (melArray_->isContiguous()) std::copy(trasposta.begin(), trasposta.end(), static_cast<float*>(melArray_->data()));
  else
    for (std::size_t i = 0; i < trasposta.size(); ++i) melArray_->setLinear(static_cast<std::int64_t>(i), trasposta[i]);
  // Tells the model how many frames are real, as opposed to zero padding.
  melLengthArray_->setLinear(0, n);
  ml::DictionaryFeatureProvider ingressi(
      {{"mel", ml::FeatureValue::make(melArray_)}, {"mel_length", ml::FeatureValue::make(melLengthArray_)}});
  auto out = mainModel_->predict(ingressi);
  auto p = out->featureValue("speaker_preds");
  if (!p || !p->multiArray()) throw SortformerError::inferenceFailed("Missing speaker_preds");
  const auto& a = *p->multiArray();
  std::vector<float> v(static_cast<std::size_t>(a.count()));
  // Element access with a cast to float keeps this independent of the output's element type.
  for (std::int64_t i = 0; i < a.count(); ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(a[i]);
  return v;
}

// Finds the speaker order of Bk that best agrees with A over m shared frames, both holding S
// values per frame. In the result, perm[j] is the column of A to which column j of Bk belongs.
// Non-positive sizes or too little data give the identity.
std::vector<int> alignSpeakers(std::span<const float> A, std::span<const float> Bk, int m, int S) {
  std::vector<int> identita(static_cast<std::size_t>(std::max(S, 0)));
  std::iota(identita.begin(), identita.end(), 0);
  const auto serve = static_cast<std::size_t>(std::max(m, 0)) * static_cast<std::size_t>(std::max(S, 0));
  if (m <= 0 || S <= 0 || A.size() < serve || Bk.size() < serve) return identita;
  // C[i * S + j] sums the products of A's speaker i and Bk's speaker j over the frames, so it is
  // large when both are active together.
  std::vector<float> C(static_cast<std::size_t>(S * S), 0.0f);
  for (int f = 0; f < m; ++f)
    for (int i = 0; i < S; ++i) {
      const float a = A[static_cast<std::size_t>(f * S + i)];
      if (a == 0.0f) continue;
      for (int j = 0; j < S; ++j) C[static_cast<std::size_t>(i * S + j)] += a * Bk[static_cast<std::size_t>(f * S + j)];
    }
  // Every permutation by recursive swapping, the identity first; only a strictly
  // better score replaces the best.
  std::vector<int> q = identita, migliore = identita;
  // Starts at the lowest float so that the identity is taken first. If the overlap is silent all
  // scores are 0, nothing beats it, and the order stays unchanged.
  float punteggio = -3.4028235e38f;
  // Position d is fixed by swapping in each later element, recursing, then swapping back; without
  // the second swap the next branch would start from a disturbed order. It visits S! orders, 24
  // for four speakers, so the cost climbs steeply with S.
  auto visita = [&](auto&& self, int d) -> void {
    if (d == S) {
      float s = 0;
      for (int i = 0; i < S; ++i) s += C[static_cast<std::size_t>(i * S + q[static_cast<std::size_t>(i)])];
      if (s > punteggio) {
        punteggio = s;
        migliore = q;
      }
      return;
    }
    self(self, d + 1);
    for (int e = d + 1; e < S; ++e) {
      std::swap(q[static_cast<std::size_t>(d)], q[static_cast<std::size_t>(e)]);
      self(self, d + 1);
      std::swap(q[static_cast<std::size_t>(d)], q[static_cast<std::size_t>(e)]);
    }
  };
  visita(visita, 0);
  std::vector<int> perm(static_cast<std::size_t>(S));
  // The search maps columns of A to columns of Bk, and the caller needs the inverse. A best order
  // of {1, 2, 0} becomes {2, 0, 1}.
  for (int i = 0; i < S; ++i) perm[static_cast<std::size_t>(migliore[static_cast<std::size_t>(i)])] = i;
  return perm;
}

OfflineSortformerDiarizer::OfflineSortformerDiarizer(OfflineSortformerConfig config,
                                                     std::optional<DiarizerTimelineConfig> timelineConfig)
    : logger_("OfflineSortformerDiarizer"),
      config_(config),
      timelineConfig_(timelineConfig ? *timelineConfig
                                     : DiarizerTimelineConfig::make(config.numSpeakers, config.frameDurationSeconds())),
      melSpectrogram_(sortformerMelOptions()) {}

bool OfflineSortformerDiarizer::isAvailable() const {
  std::lock_guard g(lock_);
  return models_.has_value();
}

// Replaces any earlier models, after waiting for a running processComplete to release the lock.
void OfflineSortformerDiarizer::initialize(OfflineSortformerModels models) {
  std::lock_guard g(lock_);
  models_.emplace(std::move(models));
}

void OfflineSortformerDiarizer::initialize(const std::filesystem::path& path, ml::ComputeUnits computeUnits) {
  // Loading happens before the lock is taken, so other callers wait only for the swap, and a load
  // that throws leaves the current models in place.
  auto m = OfflineSortformerModels::load(config_, path, computeUnits);
  initialize(std::move(m));
}

std::unique_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(std::span<const float> samples,
                                                                             std::optional<double> rate) {
  std::lock_guard g(lock_);
  if (!models_) throw SortformerError::notInitialized();
  std::vector<float> audio(samples.begin(), samples.end());
  // Without a rate the samples are taken to be at the configured one already.
  if (rate && *rate != static_cast<double>(config_.sampleRate))
    audio = AudioConverter(static_cast<double>(config_.sampleRate), false).resample(audio, *rate);
  if (audio.empty()) return std::make_unique<DiarizerTimeline>(timelineConfig_);
  auto mel = melSpectrogram_.computeFlat(audio.data(), audio.size(), AudioMelPaddingMode::center, std::nullopt, 0.0f);
  const int M = mel.frames;
  if (M < 1) return std::make_unique<DiarizerTimeline>(timelineConfig_);
  const int W = config_.windowOutputFrames, s = config_.subsamplingFactor, S = config_.numSpeakers;
  const int windowMel = W * s;
  // Capping the overlap at W - 1 keeps the hop at one output frame or more, so the loop always
  // advances.
  const int ov = std::clamp(config_.overlapOutputFrames, 0, W - 1);
  const int hopMel = (W - ov) * s;
  // Rounds up so that a partial last group of mel frames still gets an output row. With W 10,
  // overlap 3, s 8 and M 100, T is 13; windows start at mel 0 and 56, and the second covers output
  // frames 7 to 12, sharing 7 to 9 with the first.
  const int T = (M + s - 1) / s;
  std::vector<float> acc(static_cast<std::size_t>(T) * static_cast<std::size_t>(S), 0.0f);
  std::vector<bool> filled(static_cast<std::size_t>(T), false);
  int start = 0, k = 0;
  while (true) {
    const int n = std::min(M - start, windowMel);
    auto p = models_->inferWindow(
        std::span<const float>(mel.values).subspan(static_cast<std::size_t>(start) * config_.melFeatures), n);
    // Exact, because the hop is a multiple of the subsampling factor.
    const int outStart = start / s;
    const int outFrames = std::min((n + s - 1) / s, W);
    std::vector<int> perm(static_cast<std::size_t>(S));
    std::iota(perm.begin(), perm.end(), 0);
    // The first window sets the speaker order for the recording. With no overlap there is nothing
    // to compare, so later windows keep their own order.
    if (k > 0 && ov > 0) {
      // A short last window may hold fewer frames than the overlap. The rows compared were already
      // filled, since the loop goes on only after a full window.
      const int m = std::min({ov, outFrames, T - outStart});
      if (m > 0)
        perm = alignSpeakers(std::span<const float>(acc).subspan(static_cast<std::size_t>(outStart) * S), p, m, S);
    }
    for (int f = 0; f < outFrames; ++f) {
      const int gi = outStart + f;
      if (gi >= T) break;
      const auto g_ = static_cast<std::size_t>(gi);
      for (int j = 0; j < S; ++j) {
        auto& t = acc[g_ * S + static_cast<std::size_t>(perm[static_cast<std::size_t>(j)])];
        const float v = p[static_cast<std::size_t>(f * S + j)];
        // A frame's first value is stored and later ones are averaged in. Should a third window
        // reach the same frame, it weighs one half and the earlier two a quarter each.
        t = filled[g_] ? (t + v) * 0.5f : v;
      }
      filled[g_] = true;
    }
    ++k;
    // A window shorter than full is the last one. A full window ending exactly at M goes on, and
    // without overlap the check below then stops the loop.
    if (M - start < windowMel) break;
    start += hopMel;
    if (start >= M) break;
  }
  logger_.info(fmt::format("Offline diarization: {} window(s), {} frames", k, T));
  auto t = std::make_unique<DiarizerTimeline>(timelineConfig_);
  t->rebuild(acc, {}, false, true);
  return t;
}

// The file is already resampled to the configured rate, so no rate is passed on. The lock is taken
// inside processComplete, after decoding.
std::unique_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processCompleteFile(const std::filesystem::path& file) {
  auto audio = AudioConverter(static_cast<double>(config_.sampleRate), false).resampleAudioFile(file);
  return processComplete(audio);
}

}  // namespace sonetrakit

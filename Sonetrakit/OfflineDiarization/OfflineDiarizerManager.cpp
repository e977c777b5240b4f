/*
 * Runs offline speaker diarization from samples, a source or a file to labelled segments.
 * prepareDiarization segments the audio and extracts embeddings on two threads joined by a chunk
 * stream; finalizeDiarization then clusters the embeddings, assigns them to centroids and rebuilds
 * the timeline. Both need models_, which prepareModels or prepareModelsFromHub fills through
 * initializeModels, and the process methods chain the two stages. OfflineSpanEmbedder serves
 * separate requests for embeddings of given time spans and has its own lock and extractor.
 */
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <thread>

#include "Fondamenta/FileAtomico.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"
#include "Sonetrakit/OfflineDiarization/ClusterAssignment.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineReconstruction.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineSegmentation.hpp"
#include "Sonetrakit/OfflineDiarization/VBxClustering.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
using piattaforma::mlcore::FeatureValue;
using K = OfflineDiarizationError::Kind;

namespace {

using OrologioGestore = std::chrono::steady_clock;

// The steady clock does not jump when the system time is changed, so the durations cannot turn
// negative.
double secondiGestore(OrologioGestore::time_point da) {
  return std::chrono::duration<double>(OrologioGestore::now() - da).count();
}

std::string fissoGestore(double v, int decimali) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimali, v);
  return b;
}

// Removes the repository's folder; a failure is logged and ignored.
void rimuoviRepositoryGestore(const AppLogger& logger, const fs::path& cartella, const char* testo) {
  try {
    // Caught here so that a folder that cannot be deleted does not stop the download that follows
    // in prepareModelsFromHub.
    OfflineDiarizerManager::purgeCachedRepository(cartella);
  } catch (const std::exception& e) {
    logger.warning(std::string(testo) + e.what());
  }
}

PLDATransform pldaDelGestore(const OfflineDiarizerModels& m) { return PLDATransform(m.pldaRhoModel, m.pldaPsi); }

}  // namespace

std::vector<std::vector<float>> OfflineSpanEmbedder::embed(const AudioSampleSource& source,
                                                           const std::vector<std::pair<double, double>>& spans) {
  // The lock covers both the creation of the extractor and its use, so concurrent calls run one
  // after another and the extractor is built on the first call only. No PLDA transform is passed.
  std::lock_guard l(m_);
  if (!extractor_) extractor_.emplace(models_.fbankModel, models_.embeddingModel, std::nullopt, config_);
  return extractor_->embedSpans(source, spans);
}

bool OfflineSpanEmbedder::hasExtractor() const {
  std::lock_guard l(m_);
  return extractor_.has_value();
}

OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config) : config_(std::move(config)) {}

// Rounds up the number of steps: 250000 samples with a step of 100000 give (250000 + 99999) /
// 100000 = 3. Empty audio still counts as 1, so progress has no zero total. The step must be
// positive.
std::int64_t OfflineDiarizerManager::estimatedChunkCount(std::int64_t n, const OfflineDiarizerConfig::Segmentation& s) {
  const std::int64_t passo = s.stepSamples();
  return std::max<std::int64_t>(1, (n + passo - 1) / passo);
}

// Deletes only the diarizer's subfolder, not the models folder passed in. A deletion error is
// thrown to the caller.
void OfflineDiarizerManager::purgeCachedRepository(const fs::path& folder) {
  const fs::path cartella = folder / kOfflineDiarizerFolder;
  if (fs::exists(cartella)) fs::remove_all(cartella);
}

void OfflineDiarizerManager::initializeModels(OfflineDiarizerModels models) {
  models_ = std::move(models);
  // Built after models_ is set, since it is made from *models_. Replacing the embedder also drops
  // its extractor, so spans requested after a reload use the new models.
  spanEmbedder_ = std::make_shared<OfflineSpanEmbedder>(*models_, config_);
  logger_.info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::prepareModels(std::optional<fs::path> folder,
                                           std::optional<piattaforma::mlcore::ModelConfiguration> configuration,
                                           bool forceReload) {
  // Models already in memory are kept unless a reload is forced; in that case folder and
  // configuration are ignored.
  if (!forceReload && models_) {
    logger_.debug("Offline diarizer models already prepared; skipping load");
    return;
  }
  const fs::path cartella =
      (folder ? *folder : MLModelConfigurationUtils::defaultModelsDirectory()).lexically_normal();
  // No hub to fetch the repository again on this platform: a forced reload or a
  // failed first load reads the folder again instead of emptying it.
  try {
    auto m = OfflineDiarizerModels::load(cartella, configuration);
    initializeModels(m);
    prewarm(m);
    logger_.info("Offline diarizer models loaded from " + cartella.string());
  } catch (const std::exception& e1) {
    logger_.error(std::string("Initial offline diarizer model load failed: ") + e1.what());
    logger_.info("Attempting fallback download and compilation");
    try {
      auto m = OfflineDiarizerModels::load(cartella, configuration);
      initializeModels(m);
      prewarm(m);
      logger_.info("Fallback download + compile completed in " + fissoGestore(m.compilationDuration, 2) + "s at " +
                   cartella.string());
    } catch (const std::exception& e2) {
      logger_.error(std::string("Fallback offline diarizer model load failed: ") + e2.what());
      // Only the second failure reaches the caller; the first one is found in the log.
      throw;
    }
  }
}

// Downloads and installs the models, with one retry from an emptied cache. access is held by
// reference across suspension points, so the caller must keep it alive until the task has
// finished.
fondamenta::Compito<> OfflineDiarizerManager::prepareModelsFromHub(
    ModelCacheAccess& access, std::optional<fs::path> folder,
    std::optional<piattaforma::mlcore::ModelConfiguration> configuration, bool forceReload) {
  if (!forceReload && models_) {
    logger_.debug("Offline diarizer models already prepared; skipping load");
    co_return;
  }
  const fs::path cartella =
      (folder ? *folder : MLModelConfigurationUtils::defaultModelsDirectory()).lexically_normal();
  if (forceReload) rimuoviRepositoryGestore(logger_, cartella, "Failed to purge diarizer cache during forced reload: ");
  // co_await is not allowed inside a catch handler, so the error is stored here and the retry
  // takes place after the handler.
  std::exception_ptr primo;
  try {
    auto m = co_await OfflineDiarizerModels::download(access, cartella, configuration);
    initializeModels(m);
    prewarm(m);
    logger_.info("Offline diarizer models loaded from " + cartella.string());
    co_return;
  } catch (const std::exception& e1) {
    logger_.error(std::string("Initial offline diarizer model load failed: ") + e1.what());
    primo = std::current_exception();
  }
  // A platform or runtime refusal would only repeat after a new download.
  if (!ModelHub::preservesModelCache(primo)) {
    logger_.info("Attempting fallback download and compilation");
    // Emptied first so that the second attempt cannot pick up the cached files that have just
    // failed. A purge error is only logged.
    rimuoviRepositoryGestore(logger_, cartella, "Failed to remove cached diarizer repo before fallback: ");
    try {
      auto m = co_await OfflineDiarizerModels::download(access, cartella, configuration);
      initializeModels(m);
      prewarm(m);
      logger_.info("Fallback download + compile completed in " + fissoGestore(m.compilationDuration, 2) + "s at " +
                   cartella.string());
      co_return;
    } catch (const std::exception& e2) {
      logger_.error(std::string("Fallback offline diarizer model load failed: ") + e2.what());
      throw;
    }
  }
  // Reached only when the error calls for keeping the cache; the caller then gets the original
  // exception.
  std::rethrow_exception(primo);
}

// Sends one dummy input through segmentation and one through the embedding stack, so that
// first-use cost is paid here and not in the first real run. Each part catches its own exceptions:
// a failed warm-up is logged at debug level and does not make the model load fail.
void OfflineDiarizerManager::prewarm(const OfflineDiarizerModels& models) const {
  const std::int64_t W = config_.segmentation.samplesPerWindow();
  auto t0 = OrologioGestore::now();
  try {
    auto zeri = MultiArray::make({1, 1, W}, DataType::Float32);
    models.segmentationModel->predict(ZeroCopyDiarizerFeatureProvider({{"audio", FeatureValue::make(zeri)}}));
    logger_.debug("Segmentation model prewarmed in " + fissoGestore(secondiGestore(t0), 3) + "s");
  } catch (const std::exception& e) {
    logger_.debug(std::string("Segmentation prewarm skipped: ") + e.what());
  }
  t0 = OrologioGestore::now();
  try {
    OfflineEmbeddingExtractor estrattore(models.fbankModel, models.embeddingModel, pldaDelGestore(models), config_);
    SegmentationOutput uno;
    uno.logProbs = {{{0.0f}}};
    uno.speakerWeights = {{{1.0f}}};
    uno.numChunks = uno.numFrames = uno.numSpeakers = 1;
    uno.chunkOffsets = {0.0};
    // The smallest segmentation the extractor can be given is one window with one frame and one
    // speaker at full weight. That single frame is as long as the window, so it covers all W
    // samples; the floor of 0.001 keeps the duration positive.
    uno.frameDuration = std::max(config_.segmentation.windowDurationSeconds, 0.001);
    estrattore.extractEmbeddingsFromSamples(std::vector<float>(static_cast<std::size_t>(W), 0.0f), uno);
    logger_.debug("Embedding stack prewarmed in " + fissoGestore(secondiGestore(t0), 3) + "s");
  } catch (const std::exception& e) {
    logger_.debug(std::string("Embedding prewarm skipped: ") + e.what());
  }
}

// Runs segmentation and embedding extraction at the same time: the first thread puts chunks into
// flusso and the second consumes them. The call blocks until both have ended, then returns their
// results with timings or rethrows the first error. It loads the models itself if none are
// present.
PreparedDiarization OfflineDiarizerManager::prepareDiarization(std::shared_ptr<AudioSampleSource> source,
                                                               const OfflineDiarizationProgress& progress,
                                                               double audioLoadingSeconds,
                                                               std::shared_ptr<CancellationFlag> cancellation) {
  config_.validate();
  if (!models_) prepareModels();
  if (!models_) throw OfflineDiarizationError(K::modelNotLoaded, "offline-diarizer");
  const auto inizio = OrologioGestore::now();
  const std::int64_t stima = estimatedChunkCount(source->sampleCount(), config_.segmentation);
  SegmentationChunkStream flusso;
  // Both workers watch this flag, which is built over the caller's flag, or over null if there is
  // none. Cancelling it after a failure stops the run without cancelling the caller's own flag
  // from here.
  CancellationFlag gruppo(cancellation.get());
  // The workers use this local copy and do not read the member while they run.
  const OfflineDiarizerModels modelli = *models_;

  std::mutex m;
  std::exception_ptr primoErrore;
  std::optional<SegmentationOutput> segmentazione;
  std::optional<std::vector<TimedEmbedding>> embedding;
  double secondiSegmentazione = 0, secondiEmbedding = 0;
  // Shared failure path of both workers. Only the first error is kept, because cancelling the
  // group can make the other worker fail too, and that later error would hide the cause. The lock
  // is released before the flag and the stream are touched.
  auto fallito = [&](std::exception_ptr e) {
    {
      std::lock_guard l(m);
      if (!primoErrore) primoErrore = e;
    }
    gruppo.cancel();
    flusso.finish(e);
  };

  std::thread lavoratoreSegmentazione([&] {
    try {
      OfflineSegmentationProcessor processore;
      const auto t0 = OrologioGestore::now();
      auto out = processore.segment(
          *source, *modelli.segmentationModel, config_.segmentation,
          [&](SegmentationChunk c) {
            // Runs on the segmentation thread, so the progress callback must be ready to be called
            // from a thread other than the caller's. Chunk numbers start at 0 and are reported
            // from 1; stima is an estimate of the total.
            if (progress) progress(c.chunkIndex + 1, stima);
            return flusso.yield(std::move(c));
          },
          &gruppo);
      // Closes the stream before taking the lock, so the consumer learns that no more chunks will
      // come.
      flusso.finish();
      std::lock_guard l(m);
      secondiSegmentazione = secondiGestore(t0);
      segmentazione = std::move(out);
    } catch (...) {
      fallito(std::current_exception());
    }
  });
  std::thread lavoratoreEmbedding([&] {
    try {
      OfflineEmbeddingExtractor estrattore(modelli.fbankModel, modelli.embeddingModel, pldaDelGestore(modelli), config_);
      const auto t0 = OrologioGestore::now();
      auto lista = estrattore.extractEmbeddings(*source, flusso, &gruppo);
      std::lock_guard l(m);
      secondiEmbedding = secondiGestore(t0);
      embedding = std::move(lista);
    } catch (...) {
      // The consumer is gone at this point, so the stream is terminated first to let the producer
      // know that nobody reads its chunks any more.
      flusso.terminate();
      fallito(std::current_exception());
    }
  });
  // Both threads refer to locals of this method, so they must have ended before it returns or
  // throws. After the joins the results can be read without the lock.
  lavoratoreSegmentazione.join();
  lavoratoreEmbedding.join();
  if (primoErrore) std::rethrow_exception(primoErrore);
  if (!segmentazione || !embedding)
    throw OfflineDiarizationError(K::processingFailed, "Offline preparation workers ended without complete results");
  logger_.debug("Segmentation completed in " + decimalText(secondiSegmentazione) + "s (async)");
  logger_.debug("Embedding extraction produced " + std::to_string(embedding->size()) + " vectors in " +
                decimalText(secondiEmbedding) + "s (async)");
  PreparedDiarization p;
  p.audioSource = std::move(source);
  p.segmentation = std::move(*segmentazione);
  p.timedEmbeddings = std::move(*embedding);
  p.audioLoadingSeconds = audioLoadingSeconds;
  p.segmentationSeconds = secondiSegmentazione;
  p.embeddingExtractionSeconds = secondiEmbedding;
  // Wall time of the whole stage. As the two workers overlap, it can be shorter than the sum of
  // their own times.
  p.prepareWallSeconds = secondiGestore(inizio);
  return p;
}

PreparedDiarization OfflineDiarizerManager::processSamples(std::vector<float> samples,
                                                           const OfflineDiarizationProgress& progress) {
  return prepareDiarization(std::make_shared<ArrayAudioSampleSource>(std::move(samples)), progress, 0);
}

// Clusters the prepared embeddings, gives each one a centroid and builds the segments. Clustering
// sees only the embeddings chosen by validEmbeddingIndices, while the assignment covers the full
// list, so assegnazioni lines up with timed by position.
DiarizationResult OfflineDiarizerManager::finalizeDiarization(const PreparedDiarization& prepared) const {
  if (!models_) throw OfflineDiarizationError(K::modelNotLoaded, "offline-diarizer");
  const auto t0 = OrologioGestore::now();
  const PLDATransform plda = pldaDelGestore(*models_);
  const auto& timed = prepared.timedEmbeddings;
  if (timed.empty()) throw OfflineDiarizationError(K::noSpeechDetected);
  Matrix tutti, rho;
  for (const auto& e : timed) {
    tutti.emplace_back(e.embedding256.begin(), e.embedding256.end());
    rho.push_back(e.rho128);
  }
  const auto t1 = OrologioGestore::now();
  const auto valide = validEmbeddingIndices(timed);
  // insieme and insiemeRho are filled in the same order, so a label found for row i applies to row
  // i of both.
  Matrix insieme, insiemeRho;
  for (auto i : valide) {
    insieme.push_back(tutti[static_cast<std::size_t>(i)]);
    insiemeRho.push_back(rho[static_cast<std::size_t>(i)]);
  }
  logger_.debug("Clustering will use " + std::to_string(insieme.size()) + "/" + std::to_string(timed.size()) +
                " embeddings (NaN filtered)");
  std::vector<std::int64_t> etichette;
  // Linkage needs at least two points; a single embedding is cluster 0 without it.
  if (insieme.size() >= 2)
    etichette = AHCClustering::cluster(insieme, config_.clustering.threshold);
  else if (insieme.size() == 1)
    etichette = {0};
  VBxOutput vbx;
  const auto& cc = config_.clustering;
  if (!insiemeRho.empty() && !etichette.empty()) {
    // Stays empty when no speaker count is configured, so no bounds are passed on. Otherwise the
    // limits are clamped to the number of embeddings that take part in clustering.
    std::optional<SpeakerCountConstraints> limiti;
    if (cc.numSpeakers || cc.minSpeakers || cc.maxSpeakers)
      limiti = SpeakerCountConstraints::resolve(static_cast<std::int64_t>(insieme.size()), cc.numSpeakers,
                                                cc.minSpeakers, cc.maxSpeakers);
    VBxClustering vb(config_, plda.psi());
    vbx = VBxClustering::enforceSpeakerBounds(vb.cluster(insiemeRho, etichette), insieme, limiti);
  } else {
    vbx.hardClusters = {etichette};
    vbx.numClusters = etichette.empty() ? 0 : *std::max_element(etichette.begin(), etichette.end()) + 1;
  }
  // The label map is dropped: from here on a cluster number is a row of centroidi. If there is
  // still no row, the mean of all embeddings serves as the only cluster.
  Matrix centroidi = computeCentroids(insieme, vbx, etichette).first;
  if (centroidi.empty()) centroidi = globalMeanCentroid(tutti);
  std::vector<std::int64_t> assegnazioni;
  // Matching per window keeps two local speakers of one window from sharing a cluster. It is left
  // out when the speaker count was adjusted or only one centroid exists; each embedding then goes
  // to its nearest centroid, and sharing is possible.
  if (cc.constrainedAssignment && !vbx.wasAdjusted && centroidi.size() >= 2) {
    std::vector<std::int64_t> finestre;
    for (const auto& e : timed) finestre.push_back(e.chunkIndex);
    assegnazioni = AHCClustering::assignPerChunk(cosineSimilarityMatrix(tutti, centroidi), finestre);
  } else {
    assegnazioni = nearestCentroidAssignments(tutti, centroidi);
  }
  const auto matrice = buildChunkAssignments(prepared.segmentation, timed, assegnazioni,
                                             static_cast<std::int64_t>(centroidi.size()));
  const double secondiRaggruppamento = secondiGestore(t1);
  if (!assegnazioni.empty()) {
    // Counts embeddings per cluster for the log, for example "[0: 12, 1: 7]". Embeddings left over
    // by the matching appear under -2.
    std::map<std::int64_t, std::int64_t> istogramma;
    for (auto a : assegnazioni) ++istogramma[a];
    std::string h = "[";
    for (const auto& [k, n] : istogramma) h += (h.size() > 1 ? ", " : "") + std::to_string(k) + ": " + std::to_string(n);
    logger_.debug("Clustering completed in " + decimalText(secondiRaggruppamento) + "s with " +
                  std::to_string(centroidi.size()) + " centroids (assignment histogram: " + h + "])");
  } else {
    logger_.debug("Clustering completed in " + decimalText(secondiRaggruppamento) + "s with no assignments");
  }
  SpanReembedder riembedding;
  if (config_.zeroVoteReembed.enabled && !centroidi.empty()) {
    auto estrattore = std::make_shared<OfflineEmbeddingExtractor>(models_->fbankModel, models_->embeddingModel, plda,
                                                                  config_);
    auto sorgente = prepared.audioSource;
    // Holds shared pointers to the extractor and the audio source, so both live as long as the
    // callback. Any failure becomes "no embedding" for that span and does not abort the
    // reconstruction. If the option is off, riembedding stays empty.
    riembedding = [estrattore, sorgente](double a, double b) -> std::optional<std::vector<float>> {
      try {
        return estrattore->embedSpan(*sorgente, a, b);
      } catch (...) {
        return std::nullopt;
      }
    };
  }
  OfflineReconstruction ricostruzione(config_);
  DiarizationResult r;
  r.segments = ricostruzione.buildSegments(prepared.segmentation, matrice, centroidi, riembedding);
  r.speakerDatabase = OfflineReconstruction::buildSpeakerDatabase(r.segments);
  // Comes after the segments are built, but an export error is not caught here: it ends the call
  // without a result.
  if (config_.exportSettings.embeddingsPath) exportEmbeddings(timed, assegnazioni, *config_.exportSettings.embeddingsPath);
  if (config_.exposeChunkEmbeddings) r.chunkEmbeddings = buildPublicChunkEmbeddings(timed, assegnazioni, logger_);
  const double finale = secondiGestore(t0);
  // What remains after the measured stages are taken off. Because segmentation and embedding
  // overlap, it can fall below zero: 10 s of preparation and 2 s here, less 9, 8 and 1, give -6,
  // reported as 0. The negated test also turns NaN into 0.
  double rifinitura = prepared.prepareWallSeconds + finale - prepared.segmentationSeconds -
                      prepared.embeddingExtractionSeconds - secondiRaggruppamento;
  if (!(rifinitura >= 0)) rifinitura = 0;
  r.timings = PipelineTimings(models_->compilationDuration, prepared.audioLoadingSeconds, prepared.segmentationSeconds,
                              prepared.embeddingExtractionSeconds, secondiRaggruppamento, rifinitura);
  return r;
}

DiarizationResult OfflineDiarizerManager::process(std::vector<float> samples,
                                                  const OfflineDiarizationProgress& progress) {
  return finalizeDiarization(processSamples(std::move(samples), progress));
}

DiarizationResult OfflineDiarizerManager::processSource(std::shared_ptr<AudioSampleSource> source,
                                                        const OfflineDiarizationProgress& progress,
                                                        double audioLoadingSeconds) {
  return finalizeDiarization(prepareDiarization(std::move(source), progress, audioLoadingSeconds));
}

DiarizationResult OfflineDiarizerManager::processFile(const fs::path& file, const OfflineDiarizationProgress& progress) {
  AudioSourceFactory fabbrica;
  auto [sorgente, secondi] =
      fabbrica.makeDiskBackedSource(file, static_cast<int>(config_.segmentation.sampleRate));
  auto condivisa = std::make_shared<DiskBackedAudioSampleSource>(std::move(sorgente));
  try {
    // The source must last through finalizeDiarization, which can read the audio again to re-embed
    // spans. Cleanup therefore follows it, and the handler below repeats it for the failure path
    // before rethrowing.
    auto r = finalizeDiarization(prepareDiarization(condivisa, progress, secondi));
    condivisa->cleanup();
    return r;
  } catch (...) {
    condivisa->cleanup();
    throw;
  }
}

std::vector<std::vector<float>> OfflineDiarizerManager::embedSpans(
    const AudioSampleSource& source, const std::vector<std::pair<double, double>>& spans) {
  // Validates a copy, so config_ itself is not touched by this call.
  OfflineDiarizerConfig copia = config_;
  copia.validate();
  if (!models_) prepareModels();
  if (!spanEmbedder_) throw OfflineDiarizationError(K::modelNotLoaded, "offline-diarizer");
  return spanEmbedder_->embed(source, spans);
}

// Writes one JSON object per embedding. The whole array is built and checked in memory first, so a
// value that cannot be encoded throws before the file is written.
void OfflineDiarizerManager::exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                                              const std::vector<std::int64_t>& assignments,
                                              const fs::path& path) const {
  auto lista = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    const auto& e = embeddings[i];
    // JSON has no notation for NaN or infinity, and the library would write null in their place,
    // so such values are refused with the position of the embedding.
    auto finiti = [&](const auto& v) {
      for (auto x : v)
        if (!std::isfinite(x))
          throw OfflineDiarizationError(K::exportFailed,
                                        "non-finite value in embedding " + std::to_string(i) + " cannot be encoded");
    };
    finiti(e.embedding256);
    finiti(e.rho128);
    if (!std::isfinite(e.startTime) || !std::isfinite(e.endTime))
      throw OfflineDiarizationError(K::exportFailed, "non-finite time in embedding " + std::to_string(i));
    nlohmann::ordered_json o;
    o["chunkIndex"] = e.chunkIndex;
    o["speakerIndex"] = e.speakerIndex;
    o["startFrame"] = e.startFrame;
    o["endFrame"] = e.endFrame;
    o["startTime"] = e.startTime;
    o["endTime"] = e.endTime;
    o["embedding256"] = e.embedding256;
    o["rho128"] = e.rho128;
    // -1 means that the list of assignments is too short for this position, which differs from the
    // -2 of an embedding the per-window matching left out.
    o["cluster"] = i < assignments.size() ? assignments[i] : -1;
    lista.push_back(std::move(o));
  }
  fondamenta::FileAtomico::Opzioni opzioni;
  // Octal mode: the owner may read and write, everyone else may only read.
  opzioni.permessi = 0644;
  fondamenta::FileAtomico::scrivi(path, lista.dump(), opzioni);
  logger_.info("Exported " + std::to_string(embeddings.size()) + " embeddings to " + path.string());
}

}  // namespace sonetrakit

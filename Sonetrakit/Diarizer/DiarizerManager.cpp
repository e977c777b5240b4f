/*
 * Turns a whole recording into named, timed speaker segments, one chunk after another. Each chunk
 * is zero-padded into a shared buffer, segmented into per-frame speaker activity, embedded once
 * per local speaker, matched against the speaker database and cut into segments. The database is
 * the state that carries over from chunk to chunk, so the order of the chunks matters. Models must
 * be set through initialize() before audio is processed, and one scratch buffer serves all chunks
 * of a run.
 */
#include "Sonetrakit/Diarizer/DiarizerManager.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace sonetrakit {

namespace mlcore = piattaforma::mlcore;

namespace {

using OrologioDiarizer = std::chrono::steady_clock;

double secondiDiarizer(OrologioDiarizer::time_point da, OrologioDiarizer::time_point a) {
  return std::chrono::duration<double>(a - da).count();
}

// The frame count the segmentation model declares for "segments" (dimension 1).
std::optional<std::int64_t> framesDichiarati(const mlcore::Model& m) {
  const auto* d = m.description().output("segments");
  // Sources are tried in turn: the fixed shape, the first enumerated shape, then a size range. A
  // range counts only when its second number is 0 and its first is positive; otherwise the result
  // is nullopt and the caller has to give up.
  if (!d || d->type != mlcore::FeatureType::multiArray) return std::nullopt;
  if (d->shape.size() >= 2 && d->shape[1] > 0) return d->shape[1];
  const auto& c = d->constraint;
  if (c.type == mlcore::ShapeConstraint::Type::enumerated && !c.enumeratedShapes.empty() &&
      c.enumeratedShapes[0].size() >= 2 && c.enumeratedShapes[0][1] > 0)
    return c.enumeratedShapes[0][1];
  if (c.type == mlcore::ShapeConstraint::Type::range && c.sizeRanges.size() >= 2 && c.sizeRanges[1].second == 0 &&
      c.sizeRanges[1].first > 0)
    return c.sizeRanges[1].first;
  return std::nullopt;
}

}  // namespace

// Both speaker thresholds derive from the one clustering threshold: 0.7 gives about 0.84 and 0.56.
// They are computed once, here, from a config that is const afterwards.
DiarizerManager::DiarizerManager(DiarizerConfig c)
    : config(c),
      speakerManager(1.2f * c.clusteringThreshold, 0.8f * c.clusteringThreshold, c.minSpeechDuration,
                     c.minEmbeddingUpdateDuration),
      logger_("Diarizer"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

// The extractor is built before `models` is moved from, since the move leaves its pointers null.
// Setting models_ last also means that a first initialize() which throws in the extractor leaves
// isAvailable() false.
void DiarizerManager::initialize(DiarizerModels models) {
  logger_.info("Initializing diarization system");
  embeddingExtractor.emplace(models.embeddingModel);
  logger_.info("EmbeddingExtractor initialized with embedding model");
  models_ = std::move(models);
}

// Releases the manager's hold on the models only. The speaker database stays, so ids carry on
// after another initialize(); until then performCompleteDiarization and extractSpeakerEmbedding
// throw notInitialized.
void DiarizerManager::cleanup() {
  models_.reset();
  logger_.info("Diarization resources cleaned up");
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
  speakerManager.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> samples) {
  if (!embeddingExtractor || !models_) throw DiarizerError(DiarizerError::notInitialized);
  auto f = framesDichiarati(*models_->segmentationModel);
  if (!f) throw DiarizerError::processing("Cannot determine segmentation frame count from model output shape");
  // A single mask of ones, as long as the model's frame count, marks every frame as the same
  // voice, so one embedding describes the whole buffer.
  auto e = embeddingExtractor->getEmbeddings(samples, {std::vector<float>(static_cast<std::size_t>(*f), 1.0f)}, 10.0f);
  if (e.empty()) throw DiarizerError(DiarizerError::embeddingExtractionFailed);
  return e.front();
}

DiarizationResult DiarizerManager::performCompleteDiarization(std::span<const float> samples, int sampleRate,
                                                              double atTime,
                                                              const std::function<void(double)>& progressHandler) {
  if (!models_) throw DiarizerError(DiarizerError::notInitialized);
  // The models hear 16 kHz: another rate would give times that do not match the audio.
  if (sampleRate != AudioValidation::kSampleRate)
    throw DiarizerError::processing("Unsupported sample rate " + std::to_string(sampleRate) + " Hz (16000 Hz expected)");
  // These bounds come before the conversion to integers, which is undefined for NaN, infinity or
  // values out of range. At 86400 seconds and 16 kHz the product is 1,382,400,000, far inside 64
  // bits.
  if (!std::isfinite(config.chunkDuration) || !std::isfinite(config.chunkOverlap) ||
      std::fabs(config.chunkDuration) > 86400.0f || std::fabs(config.chunkOverlap) > 86400.0f)
    throw DiarizerError::processing("Chunk duration and overlap must be finite numbers of seconds");
  // Durations are rounded to whole seconds first: 10.4 s becomes 160000 samples, and an overlap of
  // 0.4 s becomes none. With 10 s chunks and a 2 s overlap the step is 128000 samples.
  const std::int64_t chunkSize = static_cast<std::int64_t>(std::round(config.chunkDuration)) * sampleRate;
  const std::int64_t overlap = static_cast<std::int64_t>(std::round(config.chunkOverlap)) * sampleRate;
  const std::int64_t step = chunkSize - overlap;
  // With a zero step the loop below would stay on the same chunk for ever.
  if (step == 0) throw DiarizerError::processing("Chunk overlap equals chunk duration: the chunks would not advance");

  std::vector<float> buffer(static_cast<std::size_t>(std::max<std::int64_t>(chunkSize, 1)), 0.0f);
  const auto totale = static_cast<std::int64_t>(samples.size());
  double segmentazione = 0, embedding = 0, raggruppamento = 0;
  DiarizationResult r;
  std::vector<ChunkEmbedding> embeddingDeiBlocchi;
  const auto& modello = *models_->segmentationModel;
  // A negative step produces no chunks.
  for (std::int64_t s = 0, i = 0; step > 0 && s < totale; s += step, ++i) {
    // The last chunk may be short: 25 s of audio in 10 s chunks without overlap starts at 0, 10
    // and 20 s, and the last one holds 5 s. diarizeChunk pads the rest with silence.
    auto fine = std::min(s + chunkSize, totale);
    auto blocco = samples.subspan(static_cast<std::size_t>(s), static_cast<std::size_t>(fine - s));
    double inizio = static_cast<double>(s) / sampleRate + atTime;
    auto c = diarizeChunk(blocco, i, modello, chunkSize, buffer, inizio);
    // Segments are sorted within a chunk and appended in chunk order; nothing here merges or sorts
    // them across chunks.
    std::move(c.segments.begin(), c.segments.end(), std::back_inserter(r.segments));
    std::move(c.chunkEmbeddings.begin(), c.chunkEmbeddings.end(), std::back_inserter(embeddingDeiBlocchi));
    segmentazione += c.segmentationSeconds;
    embedding += c.embeddingSeconds;
    raggruppamento += c.clusteringSeconds;
    // The minimum keeps progress at 1 or below when the last step runs past the end. Empty audio
    // skips the loop and reports just the final 1.0.
    if (progressHandler)
      progressHandler(static_cast<double>(std::min(s + step, totale)) / static_cast<double>(totale));
  }
  if (progressHandler) progressHandler(1.0);
  auto t0 = OrologioDiarizer::now();
  double postElaborazione = secondiDiarizer(t0, OrologioDiarizer::now());

  if (config.exposeChunkEmbeddings) r.chunkEmbeddings = std::move(embeddingDeiBlocchi);
  if (config.debugMode) {
    std::map<std::string, std::vector<float>> db;
    for (const auto& [id, sp] : speakerManager.getAllSpeakers()) db[id] = sp.currentEmbedding;
    r.speakerDatabase = std::move(db);
    r.timings = PipelineTimings(models_->compilationDuration, 0, segmentazione, embedding, raggruppamento,
                                postElaborazione);
  }
  return r;
}

// Runs one chunk through segmentation, embedding, naming and timing, in that order, since each
// stage feeds the next. It also changes the speaker database through assignSpeaker, so running the
// same chunk twice is not neutral.
DiarizerManager::ChunkResult DiarizerManager::diarizeChunk(std::span<const float> chunk, std::int64_t chunkIndex,
                                                           const mlcore::Model& segmentationModel,
                                                           std::int64_t chunkSize, std::vector<float>& buffer,
                                                           double chunkStartTime) {
  ChunkResult r;
  auto t = OrologioDiarizer::now();
  auto n = static_cast<std::size_t>(chunkSize);
  if (buffer.size() != n) buffer.assign(n, 0.0f);
  // The buffer is reused, so without this a short chunk would be followed by samples of the
  // previous one.
  std::fill(buffer.begin(), buffer.end(), 0.0f);
  auto copia = std::min(n, chunk.size());
  if (copia > 0) std::memcpy(buffer.data(), chunk.data(), copia * sizeof(float));

  auto seg = segmentationProcessor_.getSegments(buffer, segmentationModel, kModelChunkSamples).segments;
  auto dopo = OrologioDiarizer::now();
  r.segmentationSeconds = secondiDiarizer(t, dopo);
  t = dopo;
  if (!embeddingExtractor) throw DiarizerError(DiarizerError::notInitialized);

  const auto& frames = seg[0];
  const std::size_t parlanti = frames.empty() ? 0 : frames[0].size();
  // Masks are indexed by speaker then frame, the transpose of `frames`.
  std::vector<std::vector<float>> maschere(parlanti, std::vector<float>(frames.size(), 0.0f));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    float somma = 0;
    for (float v : frames[f]) somma += v;
    // Overlapped frames stay out of every speaker's embedding.
    if (somma < 2)
      for (std::size_t k = 0; k < parlanti; ++k) maschere[k][f] = frames[f][k];
  }
  auto embeddings = embeddingExtractor->getEmbeddings(buffer, maschere, config.minActiveFramesCount);
  dopo = OrologioDiarizer::now();
  r.embeddingSeconds = secondiDiarizer(t, dopo);
  t = dopo;

  // Unlike the masks, this sum includes overlapped frames. It serves as speech length below: a sum
  // of 200 is 200 * 0.016875 = 3.375 s.
  std::vector<float> attivita(parlanti, 0.0f);
  for (const auto& fr : frames)
    for (std::size_t k = 0; k < parlanti; ++k) attivita[k] += fr[k];
  std::vector<std::string> ids(parlanti);
  for (std::size_t k = 0; k < parlanti; ++k) {
    // An id left empty marks a local speaker as unnamed, and no segment or chunk embedding is
    // produced for it. The comparison is strict, so activity exactly at the minimum stays unnamed.
    if (attivita[k] > config.minActiveFramesCount && k < embeddings.size() &&
        audioValidation_.validateEmbedding(embeddings[k])) {
      auto s = speakerManager.assignSpeaker(embeddings[k], static_cast<float>(attivita[k] * kFrameStepSeconds));
      if (s) ids[k] = s->id();
    }
  }
  r.clusteringSeconds = secondiDiarizer(t, OrologioDiarizer::now());

  r.segments = makeTimedSegments(seg, embeddings, ids, attivita, chunkStartTime);

  if (config.exposeChunkEmbeddings) {
    for (std::size_t k = 0; k < parlanti; ++k) {
      if (ids[k].empty() || k >= embeddings.size()) continue;
      // The exported span runs from the first to the last active frame, pauses included. Frames 10
      // and 29 give 0.16875 s to 0.50625 s after the chunk start, the end being that of frame 29.
      std::optional<std::size_t> primo, ultimo;
      for (std::size_t f = 0; f < frames.size(); ++f)
        if (frames[f][k] > 0) {
          if (!primo) primo = f;
          ultimo = f;
        }
      if (!primo) continue;
      ChunkEmbedding e;
      e.speakerId = ids[k];
      e.chunkIndex = chunkIndex;
      e.speakerIndex = static_cast<std::int64_t>(k);
      e.startTimeSeconds = chunkStartTime + static_cast<double>(*primo) * kFrameStepSeconds;
      e.endTimeSeconds = chunkStartTime + static_cast<double>(*ultimo + 1) * kFrameStepSeconds;
      e.embedding256 = embeddings[k];
      r.chunkEmbeddings.push_back(std::move(e));
    }
  }
  return r;
}

std::vector<TimedSpeakerSegment> DiarizerManager::makeTimedSegments(
    const SegmentationFrames& segmentation, const std::vector<std::vector<float>>& embeddings,
    const std::vector<std::string>& speakerIds, const std::vector<float>& activities, double chunkStartTime) const {
  std::vector<TimedSpeakerSegment> r;
  if (segmentation.empty()) return r;
  const auto& frames = segmentation[0];
  const std::size_t F = frames.size();
  auto tempo = [&](std::size_t f) { return chunkStartTime + static_cast<double>(f) * kFrameStepSeconds; };
  const std::size_t parlanti = activities.size();
  for (std::size_t k = 0; k < parlanti; ++k) {
    if (config.minActiveFramesCount > activities[k]) continue;
    // Closes the run [a, e), with e exclusive. If minSpeechDuration is 1 s, 60 frames (1.0125 s)
    // pass and 59 (about 0.996 s) are dropped.
    auto chiudi = [&](std::size_t a, std::size_t e) {
      if (k >= speakerIds.size() || speakerIds[k].empty() || k >= embeddings.size()) return;
      double inizio = tempo(a), fine = tempo(e);
      if (fine - inizio < static_cast<double>(config.minSpeechDuration)) return;
      float q = 0;
      for (float x : embeddings[k]) q += x * x;
      float qualita = (activities[k] / static_cast<float>(e - a)) * std::min(std::sqrt(q) / 10.0f, 1.0f);
      r.emplace_back(speakerIds[k], embeddings[k], static_cast<float>(inizio), static_cast<float>(fine), qualita);
    };
    bool dentro = false;
    std::size_t inizio = 0;
    for (std::size_t f = 0; f < F; ++f) {
      float v = frames[f][k];
      // A NaN frame leaves the state alone, so a run goes on across it.
      if (std::isnan(v)) continue;
      bool altro = false;
      for (std::size_t j = 0; j < frames[f].size(); ++j)
        if (j != k && frames[f][j] > 0.3f) altro = true;
      // The bar drops while another speaker is above 0.3: a value of 0.2 is active beside a 0.8
      // but inactive alone.
      bool attivo = altro ? v > 0.15f : v > 0.3f;
      if (attivo && !dentro) {
        dentro = true;
        inizio = f;
      } else if (!attivo && dentro) {
        chiudi(inizio, f);
        dentro = false;
      }
    }
    // Speech still open at the last frame would otherwise be lost.
    if (dentro) chiudi(inizio, F);
  }
  // Runs were collected speaker by speaker, so they need ordering by time; equal starts keep the
  // lower local speaker first.
  std::stable_sort(r.begin(), r.end(), [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) {
    return a.startTimeSeconds < b.startTimeSeconds;
  });
  return r;
}

}  // namespace sonetrakit

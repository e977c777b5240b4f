/*
 * Runs mel chunks through the model and folds each result back into the speaker cache and FIFO
 * that the next chunk will see. The streaming calls pull their chunks from the front end, the
 * offline call cuts them from features computed in one go, and both go through the same step, so
 * chunks must arrive in time order. They also share one state: an offline run resets it and so
 * discards a stream in progress. A separate static pass turns probabilities into time segments per
 * speaker.
 */
#include "Sonetrakit/Diarizer/Nemotron3Diarizer.hpp"

#include <algorithm>
#include <chrono>

namespace sonetrakit {

namespace {

using OrologioN3D = std::chrono::steady_clock;
double tempoDaN3(OrologioN3D::time_point da) { return std::chrono::duration<double>(OrologioN3D::now() - da).count(); }

}  // namespace

Nemotron3Diarizer::Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models)
    : config_(std::move(config)),
      models_(std::move(models)),
      updater_(config_, models_.silenceEmbedding()),
      state_(config_),
      logger_("Nemotron3Diarizer"),
      frontend_(config_) {}

void Nemotron3Diarizer::reset() {
  // Cache, FIFO, front end and frame count have to start over together; leftovers in one of them
  // would mix two recordings. The last offline profile is kept.
  state_ = Nemotron3StreamingState(config_);
  frontend_.reset();
  streamFinished_ = false;
  streamedFrameCount_ = 0;
}

void Nemotron3Diarizer::appendAudio(std::span<const float> samples) {
  if (streamFinished_) {
    logger_.warning("Audio appended after finish is ignored; call reset() to start a new stream");
    return;
  }
  frontend_.append(samples.data(), samples.size());
}

Nemotron3Diarizer::Passo Nemotron3Diarizer::esegui(std::span<const float> features, int melLength, int left,
                                                   int right) {
  Passo p;
  const auto inizio = OrologioN3D::now();
  p.uscita = config_.splitGraph ? models_.runSplit(features, melLength, state_, config_)
                                : models_.run(features, melLength, state_, config_);
  p.inferenza = tempoDaN3(inizio);
  const int sub = config_.subsamplingFactor;
  // Mel counts become model frames, left context rounded to nearest and right context rounded up.
  // With 8 mel frames per model frame, a right context of 20 gives (20 + 7) / 8 = 3, a left one of
  // 3 gives 0 and of 4 gives 1.
  const int lc = (left + sub / 2) / sub, rc = (right + sub - 1) / sub;
  const auto aggiornamento = OrologioN3D::now();
  // Must follow the model run, which read state_ as the earlier chunks left it; this call moves it
  // on for the next one.
  p.risultato = updater_.streamingUpdate(state_, p.uscita.chunkEmbeddings, p.uscita.chunkLength, p.uscita.predictions,
                                         p.uscita.highResPredictions, lc, rc);
  p.aggiornamento = tempoDaN3(aggiornamento);
  return p;
}

Nemotron3ChunkResult Nemotron3Diarizer::processChunk(std::span<const float> features, int melLength, int left,
                                                     int right) {
  return esegui(features, melLength, left, right).risultato;
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::flusso(bool finishing) {
  std::vector<Nemotron3ChunkResult> r;
  while (auto c = frontend_.nextChunk(finishing)) {
    auto risultato = esegui(c->features, c->length, c->left, c->right).risultato;
    // Output frames past the end of the audio are dropped.
    const long long restano = frontend_.melFramesComputed - streamedFrameCount_;
    // Model frames cover 8 mel frames, so the last result can overshoot. If 28 mel frames remain
    // and the result holds 32, it is cut to 28 and its probabilities to 28 × 8 values.
    if (finishing && restano < risultato.frameCount) {
      risultato.frameCount = static_cast<int>(std::max(restano, 0LL));
      risultato.numSpeakers = config_.numSpeakers;
      risultato.probabilities.resize(static_cast<std::size_t>(risultato.frameCount) *
                                     static_cast<std::size_t>(config_.numSpeakers));
    }
    streamedFrameCount_ += risultato.frameCount;
    r.push_back(std::move(risultato));
  }
  return r;
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::process() { return flusso(false); }

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::finish() {
  // A second call returns an empty list without running the model.
  if (streamFinished_) return {};
  streamFinished_ = true;
  return flusso(true);
}

std::pair<std::vector<float>, int> Nemotron3Diarizer::diarizeOffline(std::span<const float> samples,
                                                                     std::optional<std::vector<bool>> speechMask) {
  reset();
  const auto inizio = OrologioN3D::now();
  PipelineProfile profilo;
  auto opzioni = nemotron3MelOptions();
  // The shared options leave pre-emphasis out for the streaming path. Here the whole recording is
  // analysed in one call, so the analysis applies it itself.
  opzioni.preemph = 0.97f;
  AudioMelSpectrogram mel(opzioni);
  auto f = mel.computeFlat(samples.data(), samples.size(), AudioMelPaddingMode::center, std::nullopt, 0.0f);
  const int M = f.frames, Mp = f.paddedFrames;
  profilo.melSeconds = tempoDaN3(inizio);
  const auto S = static_cast<std::size_t>(config_.numSpeakers);
  std::vector<float> uscita;
  uscita.reserve(S * static_cast<std::size_t>(M));
  Nemotron3FeatureLoader loader(config_, std::move(f.values), M, Mp);
  const int sub = config_.subsamplingFactor;
  int p = 0;
  for (;;) {
    const auto taglio = OrologioN3D::now();
    auto c = loader.nextChunk();
    profilo.chunkSliceSeconds += tempoDaN3(taglio);
    if (!c) break;
    // p and U follow the loader's own core position, so [p, U) is the stretch of mel frames this
    // chunk answers for, without its context.
    const int U = std::min(M, p + loader.coreMel);
    bool parla = true;
    // One true frame within the core is enough to run the chunk. Frames past the end of the mask
    // count as silence, so an empty mask skips everything, whereas no mask runs everything.
    if (speechMask) {
      parla = false;
      for (int i = p; i < std::min(static_cast<int>(speechMask->size()), U) && !parla; ++i)
        parla = (*speechMask)[static_cast<std::size_t>(i)];
    }
    if (!parla) {
      const int lc = (c->left + sub / 2) / sub, rc = (c->right + sub - 1) / sub;
      // A skipped chunk still has to fill its stretch of the timeline, or later speech would shift
      // earlier. On low, a full first chunk has length 104 and right context 32: min(13 - 0, 13 -
      // 0 - 4) = 9 model frames, hence 72 rows of zeros. The cache and FIFO stay as they were.
      const int V = std::min(std::max((c->length + sub - 1) / sub - lc, 0), config_.chunkTotalFrames() - lc - rc);
      uscita.resize(uscita.size() + static_cast<std::size_t>(V) * static_cast<std::size_t>(config_.upsampleFactor) * S,
                    0.0f);
      ++profilo.skippedChunks;
    } else {
      auto passo = esegui(c->features, c->length, c->left, c->right);
      profilo.inferenceSeconds += passo.inferenza;
      profilo.inputPrepSeconds += passo.uscita.inputPrepSeconds;
      profilo.predictSeconds += passo.uscita.predictSeconds;
      profilo.readbackSeconds += passo.uscita.readbackSeconds;
      profilo.stateUpdateSeconds += passo.aggiornamento;
      const auto accoda = OrologioN3D::now();
      uscita.insert(uscita.end(), passo.risultato.probabilities.begin(), passo.risultato.probabilities.end());
      profilo.outputAppendSeconds += tempoDaN3(accoda);
      ++profilo.chunkCount;
    }
    p = U;
  }
  // Whole model frames can run past the recording, so the surplus rows are cut at the padded mel
  // length.
  const int frames = std::min(static_cast<int>(uscita.size() / S), Mp);
  uscita.resize(static_cast<std::size_t>(frames) * S);
  profilo.totalSeconds = tempoDaN3(inizio);
  lastProfile_ = profilo;
  return {std::move(uscita), frames};
}

std::vector<Nemotron3Segment> Nemotron3Diarizer::extractSegments(std::span<const float> probabilities, int frameCount,
                                                                 int speakerCount, float threshold,
                                                                 float frameDuration, float minimumDuration) {
  std::vector<Nemotron3Segment> r;
  for (int s = 0; s < speakerCount; ++s) {
    int inizio = -1;
    // The extra step at t == frameCount reads no probability and counts as inactive, which closes
    // a run still open at the end. The end is exclusive: frames 10 to 19 at 0.01 s give 0.10 to
    // 0.20.
    for (int t = 0; t <= frameCount; ++t) {
      const bool attivo =
          t < frameCount &&
          probabilities[static_cast<std::size_t>(t) * static_cast<std::size_t>(speakerCount) + static_cast<std::size_t>(s)] >
              threshold;
      if (attivo && inizio < 0) inizio = t;
      if (!attivo && inizio >= 0) {
        if (static_cast<float>(t - inizio) * frameDuration >= minimumDuration)
          r.push_back({s, static_cast<float>(inizio) * frameDuration, static_cast<float>(t) * frameDuration});
        inizio = -1;
      }
    }
  }
  // Segments were collected speaker by speaker; the stable sort keeps the lower speaker index
  // first when starts are equal.
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });
  return r;
}

}  // namespace sonetrakit

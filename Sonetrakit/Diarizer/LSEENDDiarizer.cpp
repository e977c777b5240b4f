/*
 * Runs audio through the front end and the model and passes the speaker probabilities to the
 * timeline. Live use is addAudio then process, while whole recordings go through completeFrom,
 * which restarts the session first; both end in processPending, the one loop that calls the model.
 * framesFedToModel_ decides how many leading outputs are dropped, so it must be cleared, saved and
 * restored together with the session. Enrolment works on the live session in place and relies on
 * snapshots to undo itself.
 */
#include "Sonetrakit/Diarizer/LSEENDDiarizer.hpp"

#include <map>
#include <set>

namespace sonetrakit {

namespace {
// The speaker count of 1 and the 0.1 s frame length last until attach overwrites both from the
// model's metadata; the other settings stay in force.
DiarizerTimelineConfig predefinita() {
  return DiarizerTimelineConfig::make(1, 0.1f, 0.5f, 0.5f, 0, 0, 0, 0, std::nullopt, DiarizerActivityType::sigmoids,
                                      true);
}
}  // namespace

LSEENDDiarizer::LSEENDDiarizer(std::optional<DiarizerTimelineConfig> c)
    : timeline_(std::make_unique<DiarizerTimeline>(c ? *c : predefinita())),
      timelineConfig_(c ? *c : predefinita()),
      logger_("LSEENDDiarizer") {}

LSEENDDiarizer::LSEENDDiarizer(std::shared_ptr<LSEENDModel> model, std::optional<DiarizerTimelineConfig> c)
    : LSEENDDiarizer(std::move(c)) {
  attach(std::move(model));
}

// The new front end is built before a member changes, so a throw there leaves the old model
// attached. m stays valid after the move because model_ then owns the same object.
void LSEENDDiarizer::attach(std::shared_ptr<LSEENDModel> model) {
  const auto& m = model->metadata();
  auto fronte = std::make_unique<LSEENDFeatureProvider>(m);
  model_ = std::move(model);
  session_ = std::move(fronte);
  timelineConfig_.numSpeakers = m.maxSpeakers;
  timelineConfig_.frameDurationSeconds = m.frameDurationSeconds;
  timeline_ = std::make_unique<DiarizerTimeline>(timelineConfig_);
  targetSampleRate_ = m.sampleRate;
  modelFrameHz_ = 1.0 / static_cast<double>(m.frameDurationSeconds);
  numSpeakers_ = m.maxSpeakers;
  isAvailable_ = true;
}

void LSEENDDiarizer::initialize(std::shared_ptr<LSEENDModel> model) {
  attach(std::move(model));
  session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
}

void LSEENDDiarizer::addAudio(std::span<const float> samples, std::optional<double> rate) {
  if (samples.empty()) return;
  if (!session_) throw LSEENDError::notInitialized();
  session_->addAudio(samples, rate, true);
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::processPending(bool warmupAccounting,
                                                                     const ProgressCallback& progress) {
  if (!session_ || !model_) throw LSEENDError::notInitialized();
  const auto& m = model_->metadata();
  const std::int64_t P = static_cast<std::int64_t>(m.samplesPerChunk());
  const std::int64_t totale = session_->availableChunks() * P;
  std::vector<float> raccolte;
  raccolte.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, totale / std::max<std::int64_t>(P, 1))) *
                   static_cast<std::size_t>(m.maxSpeakers * m.chunkSize));
  std::int64_t fatti = 0;
  while (auto* input = session_->nextChunk()) {
    if (warmupAccounting) {
      // The first convDelay output frames are warm-up, marked here for predict to drop. With
      // chunkSize 4 and convDelay 6 the counts are 4, 2 and 0 as framesFedToModel_ goes 0, 4, 8.
      input->warmupFrames = static_cast<int>(
          std::max<std::int64_t>(0, std::min<std::int64_t>(m.chunkSize, m.convDelay - framesFedToModel_)));
      framesFedToModel_ += m.chunkSize;
    }
    // input points at the front end's single input object, which the next nextChunk overwrites, so
    // predict has to come first.
    auto p = model_->predict(*input);
    raccolte.insert(raccolte.end(), p.begin(), p.end());
    ++fatti;
    if (progress) progress(fatti * P, totale, fatti);
  }
  // Also empty when chunks ran but lay wholly in warm-up; the model state has advanced even so.
  if (raccolte.empty()) return std::nullopt;
  return timeline_->addChunk(raccolte, {});
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process() { return processPending(true, {}); }

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::processSamples(std::span<const float> samples,
                                                                     std::optional<double> rate) {
  addAudio(samples, rate);
  return process();
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::finalizeSession() {
  if (finalized_) return std::nullopt;
  if (!session_) throw LSEENDError::notInitialized();
  session_->flush(true);
  auto u = processPending(true, {});
  timeline_->lock().finalize();
  finalized_ = true;
  return u;
}

// feed runs after the reset, which would otherwise discard the audio it queues. The update from
// processPending is not needed, since the timeline already holds its frames. With finalize false
// the unfinished tail stays queued and later audio continues from it.
DiarizerTimeline& LSEENDDiarizer::completeFrom(std::optional<bool> keeping, bool finalize,
                                               const ProgressCallback& progress, const std::function<void()>& feed) {
  if (!session_ || !model_) throw LSEENDError::notInitialized();
  // Speakers survive only while the timeline has no segments, as right after an enrolment.
  const bool tieni = keeping ? *keeping : !timeline_->hasSegments();
  session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  timeline_->lock().reset(tieni);
  feed();
  if (finalize) session_->flush(true);
  processPending(true, progress);
  if (finalize) {
    timeline_->lock().finalize();
    finalized_ = true;
  }
  return *timeline_;
}

DiarizerTimeline& LSEENDDiarizer::processComplete(std::span<const float> samples, std::optional<double> rate,
                                                  std::optional<bool> keeping, bool finalize,
                                                  ProgressCallback progress) {
  return completeFrom(keeping, finalize, progress, [&] { addAudio(samples, rate); });
}

DiarizerTimeline& LSEENDDiarizer::processCompleteFile(const std::filesystem::path& file, std::optional<bool> keeping,
                                                      bool finalize, ProgressCallback progress) {
  return completeFrom(keeping, finalize, progress, [&] { session_->addAudioFile(file); });
}

void LSEENDDiarizer::reset() {
  if (session_) session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  timeline_->lock().reset(false);
}

// The timeline is left alone, so its results can still be read; processing throws until initialize
// attaches a model again.
void LSEENDDiarizer::cleanup() {
  if (session_) session_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  model_.reset();
  session_.reset();
  modelFrameHz_.reset();
  numSpeakers_.reset();
  targetSampleRate_.reset();
  isAvailable_ = false;
}

std::shared_ptr<DiarizerSpeaker> LSEENDDiarizer::enrollSpeaker(std::span<const float> samples,
                                                               std::optional<double> rate,
                                                               std::optional<std::string> named, bool overwriting) {
  if (!session_) throw LSEENDError::notInitialized();
  // Taken before the flush below, which already changes the queues, the model state and the
  // timeline; fallisci needs all three saved values to undo it.
  auto fronte = session_->snapshot();
  auto linea = timeline_->snapshot();
  const auto alimentati = framesFedToModel_;
  if (timeline_->hasSegments())
    logger_.warning("Enrolling speaker mid session. The timeline will be reset if successful.");
  session_->flush(true);
  processPending(true, {});
  std::set<std::int64_t> presi;
  // With a name given, unnamed speakers count as free slots; without one, each existing speaker
  // counts as taken.
  for (const auto& [slot, sp] : timeline_->speakers())
    if (!named || sp->snapshot().name) presi.insert(slot);
  session_->addAudio(samples, rate, false);
  session_->flush(true);
  // false leaves framesFedToModel_ alone, so the warm-up count that nextChunk put in the input
  // decides what is dropped.
  auto u = processPending(false, {});
  auto fallisci = [&]() -> std::shared_ptr<DiarizerSpeaker> {
    session_->restore(fronte);
    timeline_->restore(linea, false);
    framesFedToModel_ = alimentati;
    return nullptr;
  };
  if (!u || u->finalizedSegments.empty()) return fallisci();
  std::map<std::int64_t, float> punti;
  // The score is frames times activity, summed per slot: 20 frames at 0.5 plus 10 at 0.8 give 18.
  for (const auto* lista : {&u->finalizedSegments, &u->tentativeSegments})
    for (const auto& s : *lista) punti[s.speakerIndex] += static_cast<float>(s.endFrame - s.startFrame) * s.activity;
  // A free slot beats a taken one; otherwise the higher score; ties keep the lower slot.
  std::optional<std::int64_t> scelto;
  for (const auto& [slot, punteggio] : punti) {
    if (!scelto) {
      scelto = slot;
      continue;
    }
    const bool candidatoPreso = presi.count(slot) > 0, migliorePreso = presi.count(*scelto) > 0;
    // With slot 0 taken at 40, slot 2 free at 5 and slot 3 free at 9, the choice moves from 0 to 2
    // to 3.
    if ((!candidatoPreso && migliorePreso) || (candidatoPreso == migliorePreso && punteggio > punti[*scelto]))
      scelto = slot;
  }
  if (!scelto) return fallisci();
  if (named && !overwriting && presi.count(*scelto)) return fallisci();
  auto sp = timeline_->nameSpeaker(named, *scelto);
  if (!sp) return fallisci();
  // Clears the segments but keeps the speaker just named. The front end is not reset, so the model
  // state that heard this voice carries into the next audio, while the zero count makes the next
  // convDelay output frames drop again.
  timeline_->lock().reset(true);
  framesFedToModel_ = 0;
  return sp;
}

}  // namespace sonetrakit

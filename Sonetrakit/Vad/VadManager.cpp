/*
 * Runs a recurrent model over fixed-size chunks of audio and builds speech segments, audio cuts
 * and streaming events from the probabilities. Whole recordings go through process and
 * processSamples to processChunk, which shapes the chunk and hands it to runModel; streaming
 * enters at processStreamingChunk and uses the same processChunk. The recurrent state travels in
 * the arguments and results and is not stored in the manager, so one manager can serve several
 * streams. What calls do share are the model and the pooled input arrays, used under serie_ in
 * runModel. A manager made by create has its model loaded before the caller receives it.
 */
#include "Sonetrakit/Vad/VadManager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

std::string minuscoloVad(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

double secondiDaVad(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The first `n` elements of an array, read through its strides.
std::vector<float> primiVad(const mlcore::MultiArray& a, std::int64_t n) {
  // Returns fewer than n values when the array is shorter, so reading never runs past its end.
  std::vector<float> v(static_cast<std::size_t>(std::min(n, a.count())));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(a[static_cast<std::int64_t>(i)]);
  return v;
}

}  // namespace

std::shared_ptr<mlcore::MultiArray> lookupOutput(const mlcore::FeatureProvider& outputs, const std::string& wanted) {
  // The exact name wins. A feature of that name without an array does not end the search; the
  // substring match below is tried next.
  if (auto esatto = outputs.featureValue(wanted); esatto && esatto->multiArray()) return esatto->multiArray();
  // The names come in ascending order, so the choice among several does not
  // depend on how the runtime happens to enumerate them.
  const std::string cercato = minuscoloVad(wanted);
  for (const auto& nome : outputs.featureNames()) {
    if (minuscoloVad(nome).find(cercato) == std::string::npos) continue;
    auto v = outputs.featureValue(nome);
    // The first name that matches decides, even when it yields null; later matches are not tried.
    return v ? v->multiArray() : nullptr;
  }
  return nullptr;
}

VadManager::VadManager(VadConfig config) : config_(config) {}

// A null model is accepted here. It shows as isAvailable() returning false, and processChunk then
// throws notInitialized.
VadManager::VadManager(VadConfig config, std::shared_ptr<mlcore::Model> vadModel)
    : config_(config), vadModel_(std::move(vadModel)) {
  logger_.info("VAD initialized with provided model");
}

// loadModel appends "Models" to the base it is given, so a base directory is the level above that
// folder.
fs::path VadManager::defaultBaseDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory().parent_path(); }

fondamenta::Compito<std::shared_ptr<VadManager>> VadManager::create(VadConfig config, std::optional<fs::path> directory,
                                                                    ProgressHandler progressHandler) {
  HubModelCacheAccess access(DownloadConfig::defaults(), std::move(progressHandler));
  // Awaited here rather than returned as a task: access is a local passed by reference and has to
  // live until loading ends.
  co_return co_await create(config, access, std::move(directory));
}

fondamenta::Compito<std::shared_ptr<VadManager>> VadManager::create(VadConfig config, ModelCacheAccess& access,
                                                                    std::optional<fs::path> directory) {
  // The constructor used is private, so std::make_shared could not reach it.
  std::shared_ptr<VadManager> m(new VadManager(config));
  const auto inizio = std::chrono::steady_clock::now();
  co_await m->loadModel(access, std::move(directory));
  char testo[64];
  std::snprintf(testo, sizeof testo, "%.2f", secondiDaVad(inizio));
  m->logger_.info(std::string("VAD system initialized in ") + testo + "s");
  co_return m;
}

fondamenta::Compito<> VadManager::loadModel(ModelCacheAccess& access, std::optional<fs::path> directory) {
  const fs::path base = directory ? *directory : defaultBaseDirectory();
  const std::string nome(ModelNames::VAD::model);
  std::vector<std::string> nomi{nome};
  // The download layer logs the host line once per process and applies the
  // recovery rule (cache kept offline, on cancellation and transient errors;
  // otherwise the entry deleted, fetched and loaded once more, then diagnosed).
  auto caricati = co_await ModelHub::loadModelsWithRecovery(access, Repo::vad, nomi, base / "Models",
                                                            config_.computeUnits, std::nullopt);
  auto it = caricati.find(nome);
  // A missing entry and a null model are treated alike, so a successful load leaves vadModel_ set.
  if (it == caricati.end() || !it->second) {
    logger_.error("Failed to load VAD model from downloaded models");
    throw VadError::modelLoadingFailed();
  }
  // Locked only after the co_await: a std::mutex must be released by the thread that took it, and
  // a coroutine may resume on another one.
  std::lock_guard blocco(serie_);
  vadModel_ = it->second;
  logger_.info("VAD model loaded successfully");
}

bool VadManager::isAvailable() const { return vadModel_ != nullptr; }

// Scores one chunk and returns the state to pass in with the next one. Without an input state the
// chunk counts as the beginning of a recording. At most 4096 samples are looked at, so longer
// audio has to be split first, as processSamples does.
VadResult VadManager::processChunk(const std::vector<float>& chunk, const std::optional<VadState>& inputState) {
  if (!vadModel_) throw VadError::notInitialized();
  const auto inizio = std::chrono::steady_clock::now();
  const VadState stato = inputState ? *inputState : VadState::initial();
  std::vector<float> pezzo(chunk.begin(), chunk.begin() + std::min<std::size_t>(chunk.size(), chunkSize));
  // The model input has a fixed length, so a short chunk is filled up with its last sample: 1000
  // samples get 3096 copies of it. An empty chunk becomes silence.
  pezzo.resize(chunkSize, chunk.empty() ? 0.0f : pezzo.back());
  VadState uscitaStato;
  // The context for the next call is the last 64 samples after filling, so following a very short
  // chunk it consists of copies.
  uscitaStato.context.assign(pezzo.end() - contextSize, pezzo.end());
  auto u = runModel(pezzo, stato);
  uscitaStato.hiddenState = std::move(u.hidden);
  uscitaStato.cellState = std::move(u.cell);
  return {u.probability, u.probability >= config_.defaultThreshold, secondiDaVad(inizio), std::move(uscitaStato)};
}

// Fills the three inputs, predicts and copies the results out, all under one lock because the next
// call reuses the pooled arrays. Failures derived from std::exception are logged and leave as
// modelProcessingFailed, so callers have one kind to handle.
VadManager::Uscita VadManager::runModel(const std::vector<float>& chunk, const VadState& stato) {
  std::lock_guard blocco(serie_);
  try {
    using mlcore::DataType;
    // 4160 is 64 context samples followed by 4096 chunk samples; the copies below write to 0...63
    // and 64...4159.
    auto audio = memoryOptimizer_.getPooledBuffer("vad_audio_input", {1, 4160}, DataType::Float32);
    auto nascosto = memoryOptimizer_.getPooledBuffer("vad_hidden_state", {1, 128}, DataType::Float32);
    auto cella = memoryOptimizer_.getPooledBuffer("vad_cell_state", {1, 128}, DataType::Float32);
    // A pooled array can still hold the previous call's values, and a context shorter than 64
    // would leave some of them in place.
    fill(*audio, 0);
    if (audio->dataType() == DataType::Float32) {
      const auto nContesto = std::min<std::int64_t>({static_cast<std::int64_t>(stato.context.size()), audio->count(), contextSize});
      for (std::int64_t i = 0; i < nContesto; ++i) audio->setLinear(i, stato.context[i]);
      const auto nPezzo = std::min<std::int64_t>({static_cast<std::int64_t>(chunk.size()), audio->count() - contextSize, chunkSize});
      for (std::int64_t i = 0; i < nPezzo; ++i) audio->setLinear(contextSize + i, chunk[i]);
    }
    // The two recurrent states get the same treatment: cleared, then at most 128 values copied, so
    // a shorter vector is completed with zeros.
    for (auto [a, v] : {std::pair{nascosto.get(), &stato.hiddenState}, std::pair{cella.get(), &stato.cellState}}) {
      fill(*a, 0);
      const auto n = std::min<std::int64_t>({static_cast<std::int64_t>(v->size()), a->count(), 128});
      for (std::int64_t i = 0; i < n; ++i) a->setLinear(i, (*v)[i]);
    }
    mlcore::DictionaryFeatureProvider ingressi({{"audio_input", mlcore::FeatureValue::make(audio)},
                                                {"hidden_state", mlcore::FeatureValue::make(nascosto)},
                                                {"cell_state", mlcore::FeatureValue::make(cella)}});
    auto uscite = vadModel_->predict(ingressi);
    auto p = lookupOutput(*uscite, "vad_output");
    if (!p) {
      logger_.error("No vad output found");
      throw VadError::modelProcessingFailed("No VAD output");
    }
    auto h = lookupOutput(*uscite, "new_hidden_state");
    if (!h) {
      logger_.error("No new hidden state output found");
      throw VadError::modelProcessingFailed("No new hidden state output");
    }
    auto c = lookupOutput(*uscite, "new_cell_state");
    if (!c) {
      logger_.error("No new cell state output found");
      throw VadError::modelProcessingFailed("No new cell state output");
    }
    // Guards the read of element 0 below.
    if (p->count() < 1) throw VadError::modelProcessingFailed("Empty VAD output");
    // The states are copied into vectors of their own, so the result does not depend on the output
    // arrays staying alive.
    return {static_cast<float>((*p)[0]), primiVad(*h, 128), primiVad(*c, 128)};
  } catch (const std::exception& e) {
    const std::string testo = fondamenta::descrizioneDi(std::current_exception());
    logger_.error("Model processing failed: " + testo);
    throw VadError::modelProcessingFailed(testo);
  }
}

// Gives one result per started chunk, in order: 10000 samples make three, the last from 1808
// samples. The state starts fresh on each call, so two halves of a recording passed separately do
// not continue one another.
std::vector<VadResult> VadManager::processSamples(const std::vector<float>& samples) {
  std::vector<VadResult> r;
  VadState stato = VadState::initial();
  for (std::size_t inizio = 0; inizio < samples.size(); inizio += chunkSize) {
    const auto fine = std::min(samples.size(), inizio + chunkSize);
    std::vector<float> pezzo(samples.begin() + static_cast<std::ptrdiff_t>(inizio),
                             samples.begin() + static_cast<std::ptrdiff_t>(fine));
    r.push_back(processChunk(pezzo, stato));
    // Chunks must run in sequence, since each needs the state its predecessor returned.
    stato = r.back().outputState;
  }
  return r;
}

std::vector<VadResult> VadManager::process(const fs::path& audioFile) {
  return processSamples(audioConverter_.resampleAudioFile(audioFile));
}

std::vector<VadResult> VadManager::process(const PCMBuffer& buffer) {
  // A buffer already in the target format skips conversion and only has its samples extracted.
  if (audioConverter_.matchesTargetFormat(buffer.format)) return processSamples(AudioConverter::extractFloatSamples(buffer));
  return processSamples(audioConverter_.convertBuffer(buffer, audioConverter_.targetFormat(), 1048576));
}

std::vector<VadSegment> VadManager::segmentSpeech(const std::vector<float>& samples, const VadSegmentationConfig& c) {
  // Validated before the model runs, so a bad configuration fails at once and not after the whole
  // recording is processed.
  c.validate();
  return segmentSpeech(processSamples(samples), static_cast<std::int64_t>(samples.size()), c);
}

// Works on results computed earlier, where result i must belong to the chunk starting at sample i
// * 4096. totalSamples is the true length, which keeps the filling of the last chunk out of the
// segments.
std::vector<VadSegment> VadManager::segmentSpeech(const std::vector<VadResult>& results, std::int64_t totalSamples,
                                                  const VadSegmentationConfig& c) const {
  c.validate();
  if (results.empty() || totalSamples <= 0) return {};
  std::vector<float> p;
  for (const auto& r : results) p.push_back(r.probability);
  std::vector<VadSegment> s;
  // Only the entry threshold is passed on; computeSpeechSegments derives the exit threshold from
  // it and the same configuration.
  for (auto [a, b] : computeSpeechSegments(p, totalSamples, c, c.thresholds(config_.defaultThreshold).first)) {
    a = std::clamp<std::int64_t>(a, 0, totalSamples);
    b = std::clamp<std::int64_t>(b, a, totalSamples);
    s.push_back({static_cast<double>(a) / sampleRate, static_cast<double>(b) / sampleRate});
  }
  return s;
}

std::vector<std::vector<float>> VadManager::segmentSpeechAudio(const std::vector<float>& samples,
                                                               const VadSegmentationConfig& c) {
  std::vector<std::vector<float>> r;
  const auto n = static_cast<std::int64_t>(samples.size());
  for (const auto& s : segmentSpeech(samples, c)) {
    // The times come back from seconds, so both ends are clamped to keep the iterators below
    // inside samples and in order.
    const auto a = std::clamp<std::int64_t>(s.startSample(sampleRate), 0, n);
    const auto b = std::clamp<std::int64_t>(s.endSample(sampleRate), a, n);
    r.emplace_back(samples.begin() + a, samples.begin() + b);
  }
  return r;
}

// Scores the chunk, then lets advanceSpeechStream decide on an event. The caller's state is only
// read and a new one returned, so a failed chunk can be retried with the same state.
VadStreamResult VadManager::processStreamingChunk(const std::vector<float>& chunk, const VadStreamState& state,
                                                  const VadSegmentationConfig& c, bool returnSeconds,
                                                  int timeResolution) {
  c.validate();
  auto risultato = processChunk(chunk, state.modelState);
  // The real chunk length is passed, not the filled one, so a short chunk moves the stream
  // position by its own samples.
  auto [nuovo, evento] = advanceSpeechStream(state, static_cast<std::int64_t>(chunk.size()), risultato.probability, c,
                                             config_.defaultThreshold, returnSeconds, timeResolution);
  // advanceSpeechStream carries over the old model state; without this line the next chunk would
  // be scored as if this one had not been heard.
  nuovo.modelState = std::move(risultato.outputState);
  return {std::move(nuovo), evento, risultato.probability};
}

}  // namespace sonetrakit

/*
 * Runs an echo-cancelling model over a microphone signal and its reference in fixed-size blocks. A
 * stream buffers input until a block is full, feeds it to the model with the state tensors of the
 * previous block, and passes the output on after removing the model's initial delay. Work on a
 * stream goes through holding, which owns the lock and resets the stream on failure. Callers send
 * audio through process and end with flush, which brings out the delayed tail. The manager loads
 * the model, hands out independent streams, and wraps process and flush for whole buffers and
 * files.
 */
#include "Sonetrakit/Enhancement/LocalVqe.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>

#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace LocalVqe {
// The raw-value lookup below searches this list, so a variant left out of it cannot be found by
// its text.
std::vector<LocalVqeVariant> allVariants() { return {LocalVqeVariant::v13, LocalVqeVariant::v12}; }
std::vector<LocalVqeChunk> allChunks() { return {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms}; }
std::optional<LocalVqeVariant> variantFromRawValue(std::string_view raw) {
  for (auto v : allVariants())
    if (rawValue(v) == raw) return v;
  return std::nullopt;
}
std::optional<LocalVqeChunk> chunkFromRawValue(std::string_view raw) {
  for (auto c : allChunks())
    if (rawValue(c) == raw) return c;
  return std::nullopt;
}
// At 16 kHz, 256 samples last 16 ms and 4096 samples last 256 ms.
int samplesPerCall(LocalVqeChunk c) { return c == LocalVqeChunk::realtime16ms ? 256 : 4096; }
// A frame is 256 samples, so the realtime chunk holds 1 frame and the batch chunk 16.
int framesPerCall(LocalVqeChunk c) { return samplesPerCall(c) / 256; }
}  // namespace LocalVqe

LocalVqeError LocalVqeError::modelLoadingFailed(const std::string& m) {
  return {Kind::modelLoadingFailed, "Failed to load LocalVQE model: " + m};
}
LocalVqeError LocalVqeError::lengthMismatch(std::int64_t mic, std::int64_t reference) {
  return {Kind::lengthMismatch, "LocalVQE mic (" + std::to_string(mic) + ") and reference (" +
                                    std::to_string(reference) + ") sample counts differ"};
}
LocalVqeError LocalVqeError::modelProcessingFailed(const std::string& m) {
  return {Kind::modelProcessingFailed, "LocalVQE processing failed: " + m};
}
LocalVqeError LocalVqeError::notInitialized() { return {Kind::notInitialized, "LocalVQE not initialized"}; }

namespace {

// The enhancer's predictions run here, one after another, off the callers' executors.
fondamenta::Esecutore& inferenzaVqe() {
  static auto* s = new fondamenta::Seriale("velanto.localvqe");  // never destroyed: threads outlive statics
  return *s;
}

// Null both when the input is absent and when it is not an array, so the caller needs a single
// test for either case.
const mlcore::FeatureDescription* ingressoArrayVqe(const mlcore::ModelDescription& d, const std::string& nome) {
  const auto* f = d.input(nome);
  return f && f->type == mlcore::FeatureType::multiArray ? f : nullptr;
}

}  // namespace

// Checks the model's interface once, so that a model of the wrong block size or without state
// tensors is refused before any audio is accepted. A null inference selects the shared serial
// queue.
LocalVqeStream::LocalVqeStream(std::shared_ptr<const mlcore::Model> model, int samplesPerCall,
                               fondamenta::Esecutore* inference)
    : model_(std::move(model)), samplesPerCall_(samplesPerCall), inference_(inference ? inference : &inferenzaVqe()) {
  const auto& d = model_->description();
  const auto* mic = ingressoArrayVqe(d, "mic");
  const auto* ref = ingressoArrayVqe(d, "ref");
  if (!mic || !ref) throw LocalVqeError::modelLoadingFailed("model lacks 'mic'/'ref' inputs");
  // The product of all dimensions is the number of samples in a call: a shape of [1, 256] gives
  // 256.
  const std::int64_t prodotto =
      std::accumulate(mic->shape.begin(), mic->shape.end(), std::int64_t{1}, std::multiplies<>());
  if (prodotto != samplesPerCall_ || ref->shape != mic->shape)
    throw LocalVqeError::modelLoadingFailed("model consumes " + std::to_string(prodotto) +
                                            " samples per call, expected " + std::to_string(samplesPerCall_));
  // Allocated once and refilled for each block. This works because a stream has one prediction in
  // flight at a time.
  micInput_ = mlcore::MultiArray::make(mic->shape, mlcore::DataType::Float32);
  refInput_ = mlcore::MultiArray::make(ref->shape, mlcore::DataType::Float32);
  // State tensors are found by name: an array input in_x needs an output out_x, which becomes in_x
  // for the next block. The part after the prefix is the key in stateNames_, stateShapes_ and
  // states_.
  for (const auto& f : d.inputs) {
    if (!f.name.starts_with("in_") || f.type != mlcore::FeatureType::multiArray) continue;
    const std::string nome = f.name.substr(3);
    if (!d.output("out_" + nome)) throw LocalVqeError::modelLoadingFailed("state '" + nome + "' has no matching output");
    stateNames_.push_back(nome);
    stateShapes_[nome] = f.shape;
  }
  if (stateNames_.empty()) throw LocalVqeError::modelLoadingFailed("model exposes no in_*/out_* state tensors");
  std::sort(stateNames_.begin(), stateNames_.end());
  makeZeroStates();
}

// Needs stateNames_ and stateShapes_, which the constructor fills before its call.
void LocalVqeStream::makeZeroStates() {
  states_.clear();
  for (const auto& n : stateNames_) states_[n] = mlcore::MultiArray::make(stateShapes_[n], mlcore::DataType::Float32);
}

// Takes no lock, so the caller must hold the stream. The state tensors are dropped here and
// created again by the next runBlock. Both sample counters and the delay still to be dropped must
// go back together, since flushLocked derives the length of the tail from them.
void LocalVqeStream::resetState() {
  states_.clear();
  pendingMic_.clear();
  pendingRef_.clear();
  leadingSamplesToDrop_ = delaySamples;
  samplesIn_ = samplesOut_ = 0;
}

fondamenta::Compito<> LocalVqeStream::acquireOperation() { co_await lock_.prendi(); }

fondamenta::Compito<std::vector<float>> LocalVqeStream::holding(
    std::function<fondamenta::Compito<std::vector<float>>()> body) {
  co_await acquireOperation();
  // A task cancelled while it waited has not touched the stream yet. It gives the lock back
  // without a reset, and audio buffered by earlier calls survives.
  if (fondamenta::annullato()) {
    releaseOperation();
    throw fondamenta::Annullato{};
  }
  std::exception_ptr errore;
  std::vector<float> uscita;
  try {
    uscita = co_await body();
  } catch (...) {
    // Whatever was pending is lost with the failed call: the stream starts afresh.
    errore = std::current_exception();
    // A block may have failed with its input still pending or its states partly replaced, so
    // nothing is kept for the next call.
    resetState();
  }
  // Released before the rethrow, otherwise a failed call would leave later callers waiting for
  // good.
  releaseOperation();
  if (errore) std::rethrow_exception(errore);
  co_return uscita;
}

fondamenta::Compito<std::vector<float>> LocalVqeStream::process(std::vector<float> mic, std::vector<float> reference) {
  // Checked before the lock is taken, so a mismatch neither waits nor resets the stream. Equal
  // lengths here are what keep the two pending buffers the same size.
  if (mic.size() != reference.size())
    throw LocalVqeError::lengthMismatch(static_cast<std::int64_t>(mic.size()), static_cast<std::int64_t>(reference.size()));
  // The lambda owns both buffers and lives in holding's frame until the work is done. It moves
  // them out when called, so it can run only once.
  co_return co_await holding([this, m = std::move(mic), r = std::move(reference)]() mutable {
    return processLocked(std::move(m), std::move(r));
  });
}

// Ends the current signal. Afterwards the stream is back in its starting state and can take a new
// one.
fondamenta::Compito<std::vector<float>> LocalVqeStream::flush() {
  co_return co_await holding([this] { return flushLocked(); });
}

fondamenta::Compito<> LocalVqeStream::reset() {
  // The empty vector is there to fit the type holding expects. Unlike resetState, this waits its
  // turn behind running calls, and a cancelled task gets Annullato with the stream left as it was.
  co_await holding([this]() -> fondamenta::Compito<std::vector<float>> {
    resetState();
    co_return std::vector<float>{};
  });
}

// The result may be shorter than the input or empty, because samples short of a full block stay
// pending until a later call or a flush.
fondamenta::Compito<std::vector<float>> LocalVqeStream::processLocked(std::vector<float> mic,
                                                                      std::vector<float> reference) {
  pendingMic_.insert(pendingMic_.end(), mic.begin(), mic.end());
  pendingRef_.insert(pendingRef_.end(), reference.begin(), reference.end());
  samplesIn_ += static_cast<std::int64_t>(mic.size());
  auto uscita = co_await runPending();
  co_return dropLeadingSamples(std::move(uscita));
}

// Every whole block of the pending buffers, the consumed prefix removed once.
fondamenta::Compito<std::vector<float>> LocalVqeStream::runPending() {
  std::vector<float> uscita;
  const auto passo = static_cast<std::size_t>(samplesPerCall_);
  std::size_t offset = 0;
  // offset never passes the buffer's size, so the unsigned subtraction cannot wrap. With 10000
  // samples pending and a step of 4096, two blocks run, offset ends at 8192 and 1808 samples
  // remain.
  while (pendingMic_.size() - offset >= passo) {
    auto blocco = co_await runBlock(offset);
    uscita.insert(uscita.end(), blocco.begin(), blocco.end());
    offset += passo;
  }
  // Reached only if all blocks succeeded. Both buffers lose the same prefix, so microphone and
  // reference stay aligned.
  pendingMic_.erase(pendingMic_.begin(), pendingMic_.begin() + static_cast<std::ptrdiff_t>(offset));
  pendingRef_.erase(pendingRef_.begin(), pendingRef_.begin() + static_cast<std::ptrdiff_t>(offset));
  co_return uscita;
}

// Removes the first 256 output samples of a signal, over several calls if need be. A first block
// of 4096 yields 3840 samples, while a first block of 256 is swallowed whole. samplesOut_ counts
// what remains after the cut, which is what the caller receives.
std::vector<float> LocalVqeStream::dropLeadingSamples(std::vector<float> output) {
  if (leadingSamplesToDrop_ > 0) {
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(output.size()), leadingSamplesToDrop_);
    output.erase(output.begin(), output.begin() + n);
    leadingSamplesToDrop_ -= n;
  }
  samplesOut_ += static_cast<std::int64_t>(output.size());
  return output;
}

// Pads the pending input with silence to push the delayed samples out of the model, then cuts the
// result to the length still owed. Takes no lock itself and must be run through holding.
fondamenta::Compito<std::vector<float>> LocalVqeStream::flushLocked() {
  // Samples accepted but not yet returned. After 5000 samples in blocks of 4096, one block has run
  // and 3840 samples came out, so 1160 are owed and 904 are pending.
  const std::int64_t rimasti = samplesIn_ - samplesOut_;
  if (rimasti <= 0) {
    resetState();
    co_return std::vector<float>{};
  }
  const std::int64_t pendenti = static_cast<std::int64_t>(pendingMic_.size());
  // Rounds the pending samples plus the delay up to whole blocks. For 904 pending and a step of
  // 4096 that is one block of 4096. For 100 pending and a step of 256 it is 512, two blocks, the
  // first of which is used up by the delay.
  const std::int64_t obiettivo = samplesPerCall_ * ((pendenti + delaySamples + samplesPerCall_ - 1) / samplesPerCall_);
  pendingMic_.resize(static_cast<std::size_t>(obiettivo), 0.0f);
  pendingRef_.resize(static_cast<std::size_t>(obiettivo), 0.0f);
  auto uscita = dropLeadingSamples(co_await runPending());
  // The surplus comes from the padding. In the 5000-sample case 4096 samples come out and 1160 are
  // kept, which makes the total equal to the input.
  if (static_cast<std::int64_t>(uscita.size()) > rimasti) uscita.resize(static_cast<std::size_t>(rimasti));
  resetState();
  co_return uscita;
}

// Runs one block starting at offset in the pending buffers and returns exactly samplesPerCall_
// samples. It leaves the pending buffers alone, and runPending removes the consumed part. The
// caller must make sure a full block is there.
fondamenta::Compito<std::vector<float>> LocalVqeStream::runBlock(std::size_t offset) {
  fondamenta::verificaAnnullamento();
  // States are empty after resetState, and a new signal has to begin from zeros.
  if (states_.empty()) makeZeroStates();
  for (int i = 0; i < samplesPerCall_; ++i) {
    micInput_->setLinear(i, pendingMic_[offset + static_cast<std::size_t>(i)]);
    refInput_->setLinear(i, pendingRef_[offset + static_cast<std::size_t>(i)]);
  }
  std::map<std::string, mlcore::FeatureValue> ingressi{{"mic", mlcore::FeatureValue::make(micInput_)},
                                                       {"ref", mlcore::FeatureValue::make(refInput_)}};
  for (const auto& n : stateNames_)
    if (auto it = states_.find(n); it != states_.end()) ingressi.emplace("in_" + n, mlcore::FeatureValue::make(it->second));
  auto fornitore = std::make_shared<const mlcore::DictionaryFeatureProvider>(std::move(ingressi));
  std::shared_ptr<mlcore::FeatureProvider> uscite;
  std::exception_ptr errore;
  try {
    auto previsione = model_->predictAsync(*inference_, fornitore);
    uscite = co_await std::move(previsione);
  } catch (const fondamenta::Annullato&) {
    // Cancellation passes through unchanged, so callers can tell it from a processing failure.
    throw;
  } catch (...) {
    errore = std::current_exception();
  }
  if (errore) {
    // A prediction can fail with some other error because its task was cancelled. That case is
    // reported as cancellation too.
    if (fondamenta::annullato()) throw fondamenta::Annullato{};
    throw LocalVqeError::modelProcessingFailed(fondamenta::descrizioneDi(errore));
  }
  // A result that arrives after cancellation is discarded before it can become the state of the
  // next block.
  fondamenta::verificaAnnullamento();
  for (const auto& n : stateNames_) {
    auto v = uscite->featureValue("out_" + n);
    auto a = v ? v->multiArray() : nullptr;
    if (!a) throw LocalVqeError::modelProcessingFailed("missing state output '" + n + "'");
    // The output array itself becomes the next block's input. If a later output is missing, the
    // states are a mix of old and new, which holding clears through resetState.
    states_[n] = a;
  }
  auto e = uscite->featureValue("enhanced");
  auto migliorato = e ? e->multiArray() : nullptr;
  if (!migliorato) throw LocalVqeError::modelProcessingFailed("missing 'enhanced' output");
  // A shorter output is filled up with zeros and a longer one is cut, because the sample counts
  // assume one output sample for each input sample.
  std::vector<float> blocco(static_cast<std::size_t>(samplesPerCall_), 0.0f);
  const auto n = std::min<std::int64_t>(migliorato->count(), samplesPerCall_);
  for (std::int64_t i = 0; i < n; ++i) blocco[static_cast<std::size_t>(i)] = static_cast<float>((*migliorato)[i]);
  co_return blocco;
}

fondamenta::Compito<std::shared_ptr<LocalVqeManager>> LocalVqeManager::create(LocalVqeConfig config,
                                                                             ProgressHandler progressHandler) {
  // The inner create takes access by reference. It stays valid because this coroutine waits for
  // the inner one before its frame ends.
  HubModelCacheAccess access(DownloadConfig::defaults(), std::move(progressHandler));
  co_return co_await create(config, access, MLModelConfigurationUtils::defaultModelsDirectory());
}

fondamenta::Compito<std::shared_ptr<LocalVqeManager>> LocalVqeManager::create(LocalVqeConfig config,
                                                                             ModelCacheAccess& access,
                                                                             fs::path modelsDirectory) {
  // The constructor used here is private, which std::make_shared cannot reach.
  std::shared_ptr<LocalVqeManager> m(new LocalVqeManager(config));
  const auto inizio = std::chrono::steady_clock::now();
  const std::string nome = config.modelFileName();
  std::vector<std::string> nomi{nome};
  // The download layer logs the host line once and applies the recovery rule.
  auto caricati = co_await ModelHub::loadModelsWithRecovery(access, Repo::localVqe, nomi, modelsDirectory,
                                                            config.computeUnits, config.variantString());
  auto it = caricati.find(nome);
  // A null entry counts as missing, so a manager returned from here has a model.
  if (it == caricati.end() || !it->second) throw LocalVqeError::modelLoadingFailed(nome + " missing after download");
  m->model_ = it->second;
  char secondi[32];
  std::snprintf(secondi, sizeof secondi, "%.2f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count());
  m->logger_.info("LocalVQE " + std::string(LocalVqe::rawValue(config.variant)) + "/" +
                  std::string(LocalVqe::rawValue(config.chunk)) + " loaded in " + secondi + "s");
  co_return m;
}

LocalVqeManager::LocalVqeManager(LocalVqeConfig config, const fs::path& directory) : config_(config) {
  const fs::path percorso = directory / config.modelFileName();
  mlcore::ModelConfiguration c;
  c.computeUnits = config.computeUnits;
  try {
    model_ = mlcore::Model::load(percorso, c);
  } catch (...) {
    // Any load failure is turned into one error type that carries the path and the original
    // description.
    throw LocalVqeError::modelLoadingFailed(percorso.string() + ": " + fondamenta::descrizioneDi(std::current_exception()));
  }
}

LocalVqeManager::LocalVqeManager(LocalVqeConfig config, std::shared_ptr<const mlcore::Model> model)
    : config_(config), model_(std::move(model)) {}

// Streams share the model but each has its own buffers, states and lock, so separate signals do
// not affect one another.
std::shared_ptr<LocalVqeStream> LocalVqeManager::makeStream() const {
  if (!model_) throw LocalVqeError::notInitialized();
  return std::make_shared<LocalVqeStream>(model_, LocalVqe::samplesPerCall(config_.chunk));
}

fondamenta::Compito<std::vector<float>> LocalVqeManager::enhance(std::vector<float> mic, std::vector<float> reference) {
  // A fresh stream for each call, so nothing carries over from an earlier buffer. The output has
  // as many samples as the microphone input, and an empty input gives an empty result.
  auto stream = makeStream();
  auto uscita = co_await stream->process(std::move(mic), std::move(reference));
  auto coda = co_await stream->holding([stream] { return stream->flushLocked(); });
  uscita.insert(uscita.end(), coda.begin(), coda.end());
  co_return uscita;
}

fondamenta::Compito<std::vector<float>> LocalVqeManager::enhance(std::vector<float> mic) {
  // Sized before mic is moved away on the next line.
  std::vector<float> silenzio(mic.size(), 0.0f);
  co_return co_await enhance(std::move(mic), std::move(silenzio));
}

fondamenta::Compito<std::vector<float>> LocalVqeManager::enhance(fs::path micURL, std::optional<fs::path> referenceURL) {
  auto mic = audioConverter_.resampleAudioFile(micURL);
  std::vector<float> riferimento;
  if (referenceURL) riferimento = audioConverter_.resampleAudioFile(*referenceURL);
  // A longer reference is cut and a shorter one continued with silence, because process rejects
  // unequal lengths. Without a reference file, the whole reference is silence.
  riferimento.resize(mic.size(), 0.0f);
  co_return co_await enhance(std::move(mic), std::move(riferimento));
}

}  // namespace sonetrakit

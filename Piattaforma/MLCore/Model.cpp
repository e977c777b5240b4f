/*
 * Loads model bundles, compiles packages into bundles and runs predictions, on the calling thread
 * or on an inference executor. load picks the backend from what lies in the folder: a marker in
 * coremldata.bin leads to a registered in-process model, model.onnx to the ONNX loader, anything
 * else to an unsupportedPlatform error. Single, batched and asynchronous predictions all end in
 * run, which checks the inputs against the description, calls the backend, then applies output
 * backings and new state values. Both ways of compiling go through compilaIn.
 */
#include "Piattaforma/MLCore/Model.hpp"

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>

#include "Fondamenta/Asincrono/Attese.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Piattaforma/MLCore/InProcess.hpp"

namespace piattaforma::mlcore {

namespace fs = std::filesystem;

std::string computeUnitsName(ComputeUnits u) {
  switch (u) {
    case ComputeUnits::cpuOnly: return ".cpuOnly";
    case ComputeUnits::cpuAndGPU: return ".cpuAndGPU";
    case ComputeUnits::all: return ".all";
    case ComputeUnits::cpuAndNeuralEngine: return ".cpuAndNeuralEngine";
  }
  return ".all";
}

std::string unsupportedPlatformText(const fs::path& path) {
  return "Cannot load Core ML model at " + path.string() +
         ": compiled Core ML models (.mlmodelc) cannot run on Linux; no Core ML runtime is available.";
}

// Differs from the in-process marker, so chiaveInProcesso finds no key in a compiled graph and
// load goes on to model.onnx.
std::string onnxBundleMarker() { return "SONETRAKIT-ONNX-MODEL v1"; }

std::vector<std::string> State::names() const {
  std::vector<std::string> n;
  for (const auto& [k, _] : arrays_) n.push_back(k);
  return n;
}

std::shared_ptr<MultiArray> State::multiArray(const std::string& name) const {
  auto it = arrays_.find(name);
  return it == arrays_.end() ? nullptr : it->second;
}

namespace {

// Two separate relaxed counters: a tally read while a prediction ends may have its time but not
// yet its count.
std::atomic<std::int64_t> previsioni{0};
std::atomic<std::int64_t> nanosecondiPrevisioni{0};

// Counts one prediction and its time when it ends, also when it throws. The
// time is the monotonic uptime clock's (virtual under a test environment).
class ConteggioPrevisione {
 public:
  ConteggioPrevisione() : inizio_(fondamenta::orologioAvvio().adesso()) {}
  ~ConteggioPrevisione() {
    const auto durata = fondamenta::orologioAvvio().adesso() - inizio_;
    nanosecondiPrevisioni.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(durata).count(),
                                    std::memory_order_relaxed);
    previsioni.fetch_add(1, std::memory_order_relaxed);
  }
  ConteggioPrevisione(const ConteggioPrevisione&) = delete;
  ConteggioPrevisione& operator=(const ConteggioPrevisione&) = delete;

 private:
  fondamenta::Istante inizio_;
};

// Must equal the first line that bundleMarker writes.
const char* kInProcessMarker = "SONETRAKIT-INPROCESS-MODEL v1";

// The key of an in-process bundle, or nothing for any other bundle.
std::optional<std::string> chiaveInProcesso(const fs::path& bundle) {
  fondamenta::FileInLettura f(bundle / "coremldata.bin");
  std::string prima, seconda;
  if (!f || !std::getline(f, prima) || prima != kInProcessMarker) return std::nullopt;
  std::getline(f, seconda);
  // A marker without a key line still makes this an in-process bundle: the result is an empty key,
  // not nullopt, so load asks the registry and does not try model.onnx. For "key=vad" the four
  // characters of "key=" are cut and "vad" remains.
  if (seconda.rfind("key=", 0) != 0) return std::string();
  return seconda.substr(4);
}

// The first line of inprocess.key without trailing spaces and carriage returns, so a file with
// Windows line ends names the same key. Nothing when the file cannot be opened, which marks the
// package as not in-process.
std::optional<std::string> chiavePacchetto(const fs::path& package) {
  fondamenta::FileInLettura f(package / "inprocess.key");
  if (!f) return std::nullopt;
  std::string k;
  std::getline(f, k);
  while (!k.empty() && (k.back() == '\r' || k.back() == ' ')) k.pop_back();
  return k;
}

std::shared_ptr<const InProcessModel> modelloRegistrato(const std::string& key, const fs::path& path) {
  auto m = InProcessRegistry::shared().find(key);
  if (!m)
    throw mlcoreError(io,
                      "No in-process model is registered under the key \"" + key + "\" (bundle " + path.string() + ")");
  return m;
}

void richiediCartella(const fs::path& path) {
  // With the error code a path that cannot be examined also ends as fileNotFound, not as a
  // filesystem exception.
  std::error_code ec;
  if (!fs::is_directory(path, ec))
    throw mlcoreError(fileNotFound, "Cannot load model at " + path.string() + ": no such model bundle");
}

// Runs a scripted model. It gets the caller's State directly and the map of new states goes
// unused, so run has nothing to copy back and any change the model makes to the state takes effect
// at once.
class InProcessBackend : public ModelBackend {
 public:
  InProcessBackend(std::shared_ptr<const InProcessModel> owner, const InProcessModel& m, std::string name)
      : owner_(std::move(owner)), m_(m), name_(std::move(name)) {}
  void predict(const FeatureProvider& inputs, State* state, const PredictionOptions&,
               std::map<std::string, FeatureValue>& outputs,
               std::map<std::string, std::shared_ptr<MultiArray>>&) const override {
    // Recorded before anything can fail, so the log also holds calls that throw.
    m_.calls->record(name_);
    if (!m_.predict) throw mlcoreError(generic, "The in-process model " + name_ + " cannot predict");
    m_.predict(inputs, state, outputs);
  }

 private:
  // m_ may be a function nested inside the registered model, so the whole owner is held and not
  // just the part in use.
  std::shared_ptr<const InProcessModel> owner_;  // keeps m_ alive after unregistration
  const InProcessModel& m_;
  std::string name_;
};

// An empty declaration matches any shape, and a declared size of 0 or -1 any size. [1, -1] matches
// [1, 7] but neither [2, 7] nor [7], which has another number of dimensions.
bool stessaForma(const std::vector<std::int64_t>& dichiarata, const std::vector<std::int64_t>& vera) {
  if (dichiarata.empty()) return true;
  if (dichiarata.size() != vera.size()) return false;
  for (std::size_t i = 0; i < vera.size(); ++i)
    if (dichiarata[i] > 0 && dichiarata[i] != vera[i]) return false;
  return true;
}

void controllaIngresso(const FeatureDescription& d, const FeatureValue& v) {
  if (d.type != FeatureType::multiArray) {
    // Kinds must be equal: an int64 value for a double feature is refused, although doubleValue()
    // could convert it.
    if (v.type() != d.type) throw mlcoreError(featureType, "Feature " + d.name + " has the wrong type");
    return;
  }
  const auto& a = v.multiArray();
  if (!a) throw mlcoreError(featureType, "Feature " + d.name + " should be of type MultiArray");
  // The declared shape binds only when there is no constraint. With a declared [1, 64] and ranges
  // {1, 0} and {1, 63}, an input of [1, 10] passes: the constraint alone decides.
  if (!stessaForma(d.shape, a->shape()) && d.constraint.type == ShapeConstraint::Type::unspecified)
    throw mlcoreError(featureType,
                      "Feature " + d.name + " has shape " + shapeText(a->shape()) + ", expected " + shapeText(d.shape));
  if (!d.constraint.allows(a->shape()))
    throw mlcoreError(featureType, "Feature " + d.name + " has shape " + shapeText(a->shape()) +
                                       ", which the model's shape constraint does not allow");
}

}  // namespace

// Allocates one array per declared state. The sizes must be known here, before any input is seen,
// so a free dimension is an error.
std::shared_ptr<State> Model::makeState() const {
  std::map<std::string, std::shared_ptr<MultiArray>> a;
  for (const auto& s : description_.states) {
    for (auto d : s.shape)
      if (d <= 0) throw mlcoreError(generic, "State " + s.name + " has no fixed shape");
    a[s.name] = MultiArray::make(s.shape, s.dataType);
  }
  return std::make_shared<State>(std::move(a));
}

std::shared_ptr<FeatureProvider> Model::predict(const FeatureProvider& inputs, const PredictionOptions& options) const {
  // Without this check the backend would get a null state for a model that needs one.
  if (!description_.states.empty())
    throw mlcoreError(generic, "This model has states: predict with a state from makeState()");
  return run(inputs, nullptr, options);
}

std::shared_ptr<FeatureProvider> Model::predict(const FeatureProvider& inputs, State& state,
                                                const PredictionOptions& options) const {
  // Checks presence by name only. A model without states accepts any State here.
  for (const auto& s : description_.states)
    if (!state.multiArray(s.name))
      throw mlcoreError(generic, "The state lacks " + s.name + ": make it with makeState()");
  return run(inputs, &state, options);
}

PredictionTally predictionTally() {
  return {previsioni.load(std::memory_order_relaxed),
          std::chrono::nanoseconds(nanosecondiPrevisioni.load(std::memory_order_relaxed))};
}

// The order matters: whatever can be refused from the description is refused before the backend
// runs, and new state values are copied last.
std::shared_ptr<FeatureProvider> Model::run(const FeatureProvider& inputs, State* state,
                                            const PredictionOptions& options) const {
  // Declared first, so predictions refused by the checks below are counted too.
  const ConteggioPrevisione conteggio;
  for (const auto& d : description_.inputs) {
    auto v = inputs.featureValue(d.name);
    if (!v) {
      // An absent optional input is left for the backend to deal with. Inputs the description does
      // not name are not checked.
      if (d.isOptional) continue;
      throw mlcoreError(featureType, "Feature " + d.name + " is required but not specified.");
    }
    controllaIngresso(d, *v);
  }
  // Checked before the prediction, so a wrong name or a null array does not cost a run of the
  // model. The loop after the backend call relies on both checks.
  for (const auto& [name, backing] : options.outputBackings) {
    const auto* d = description_.output(name);
    if (!d) throw mlcoreError(generic, "An output backing names " + name + ", which is not an output of the model");
    if (!backing) throw mlcoreError(generic, "The output backing for " + name + " is empty");
  }
  std::map<std::string, FeatureValue> outputs;
  std::map<std::string, std::shared_ptr<MultiArray>> newStates;
  backend_->predict(inputs, state, options, outputs, newStates);
  for (const auto& [name, backing] : options.outputBackings) {
    auto it = outputs.find(name);
    if (it == outputs.end()) throw mlcoreError(generic, "The model gave no output " + name);
    const auto& produced = it->second.multiArray();
    // The backend already wrote into the caller's array: nothing to copy. A null cannot match
    // here, since null backings were refused above.
    if (produced == backing) continue;
    if (!produced) throw mlcoreError(featureType, "Output " + name + " is not a multi-array and cannot be backed");
    // The data type is compared with the declared one, the shape with that of the array produced,
    // because the declaration may leave dimensions free. Nothing is converted or reshaped.
    if (backing->dataType() != description_.output(name)->dataType)
      throw mlcoreError(featureType, "The output backing for " + name + " is " + dataTypeName(backing->dataType()) +
                                         ", the output is " + dataTypeName(description_.output(name)->dataType));
    if (backing->shape() != produced->shape())
      throw mlcoreError(featureType, "The output backing for " + name + " has shape " + shapeText(backing->shape()) +
                                         ", the output has " + shapeText(produced->shape()));
    copyElements(*produced, *backing);
    // The result then carries the caller's own array, not the one the backend made.
    it->second = FeatureValue::make(backing);
  }
  for (const auto& d : description_.outputs)
    if (!d.isOptional && !outputs.count(d.name)) throw mlcoreError(generic, "The model gave no output " + d.name);
  // Only now, with the prediction done, do the states change.
  if (state)
    for (const auto& [name, a] : newStates)
      if (auto dest = state->multiArray(name)) copyElements(*a, *dest);
  return std::make_shared<DictionaryFeatureProvider>(std::move(outputs));
}

// One prediction after another, results in the order of the batch. The first that throws ends the
// whole batch, and an empty batch gives an empty provider. It uses the predict without state, so a
// model with states is refused.
std::shared_ptr<BatchProvider> Model::predictBatch(const BatchProvider& batch, const PredictionOptions& options) const {
  std::vector<std::shared_ptr<const FeatureProvider>> r;
  r.reserve(batch.count());
  for (std::size_t i = 0; i < batch.count(); ++i) r.push_back(predict(*batch.features(i), options));
  return std::make_shared<ArrayBatchProvider>(std::move(r));
}

namespace {

// Runs `f` on the inference executor between cancellation checks; the awaiting
// caller resumes on its own executor.
template <class T, class F>
fondamenta::Compito<T> suInferenza(fondamenta::Esecutore& inference, F f) {
  // The three checks fall before the hop, after the wait for the executor and after the work. `f`
  // itself is not interrupted: a cancellation during it takes effect once it has returned. `f` is
  // taken by value and so lives in the coroutine through the suspension, while `inference` is a
  // reference and must outlive the hop.
  fondamenta::verificaAnnullamento();
  auto passa = fondamenta::passaA(inference);
  co_await passa;
  fondamenta::verificaAnnullamento();
  T r = f();
  fondamenta::verificaAnnullamento();
  co_return r;
}

}  // namespace

fondamenta::Compito<std::shared_ptr<Model>> Model::loadAsync(fondamenta::Esecutore& inference, fs::path bundle,
                                                             ModelConfiguration config) {
  // Path and configuration are captured by value: the load may run after the caller's own copies
  // are gone.
  return suInferenza<std::shared_ptr<Model>>(inference, [bundle, config] { return load(bundle, config); });
}

fondamenta::Compito<std::shared_ptr<FeatureProvider>> Model::predictAsync(fondamenta::Esecutore& inference,
                                                                          std::shared_ptr<const FeatureProvider> inputs,
                                                                          PredictionOptions options) const {
  // shared_from_this keeps the model alive until the prediction has run; it needs a model held by
  // a shared_ptr, as load returns it, and throws otherwise.
  return suInferenza<std::shared_ptr<FeatureProvider>>(
      inference, [self = shared_from_this(), inputs, options] { return self->predict(*inputs, options); });
}

fondamenta::Compito<std::shared_ptr<FeatureProvider>> Model::predictAsync(fondamenta::Esecutore& inference,
                                                                          std::shared_ptr<const FeatureProvider> inputs,
                                                                          std::shared_ptr<State> state,
                                                                          PredictionOptions options) const {
  // The state is shared with the caller and changed in place. It is dereferenced without a test,
  // so it must not be null.
  return suInferenza<std::shared_ptr<FeatureProvider>>(inference, [self = shared_from_this(), inputs, state, options] {
    return self->predict(*inputs, *state, options);
  });
}

fondamenta::Compito<std::shared_ptr<BatchProvider>> Model::predictBatchAsync(fondamenta::Esecutore& inference,
                                                                             std::shared_ptr<const BatchProvider> batch,
                                                                             PredictionOptions options) const {
  // Held in the coroutine before the first suspension, so the model lives through the whole batch.
  // This does not go through suInferenza, whose checks surround the work as a whole and could not
  // stop between items.
  auto self = shared_from_this();
  fondamenta::verificaAnnullamento();
  auto passa = fondamenta::passaA(inference);
  co_await passa;
  std::vector<std::shared_ptr<const FeatureProvider>> r;
  for (std::size_t i = 0; i < batch->count(); ++i) {
    // Between items too: a long batch stops at the next one.
    fondamenta::verificaAnnullamento();
    r.push_back(self->predict(*batch->features(i), options));
  }
  fondamenta::verificaAnnullamento();
  co_return std::make_shared<ArrayBatchProvider>(std::move(r));
}

std::shared_ptr<Model> Model::load(const fs::path& bundle, const ModelConfiguration& config) {
  richiediCartella(bundle);
  // The marker is tried first: a folder that has both it and a model.onnx loads as in-process.
  if (auto key = chiaveInProcesso(bundle)) {
    auto owner = modelloRegistrato(*key, bundle);
    const InProcessModel* m = owner.get();
    std::string name = *key;
    // A function is a model of its own, with its own description, onLoad and call log. Function
    // "b" of key "a" is logged as "a/b".
    if (config.functionName) {
      auto it = owner->functions.find(*config.functionName);
      if (it == owner->functions.end())
        throw mlcoreError(generic,
                          "The model at " + bundle.string() + " has no function \"" + *config.functionName + "\"");
      m = &it->second;
      name += "/" + *config.functionName;
    }
    // A throw from here fails the load before a Model exists.
    if (m->onLoad) m->onLoad(config);
    return std::make_shared<Model>(m->description, config, std::make_shared<InProcessBackend>(owner, *m, name));
  }
  if (fs::exists(bundle / "model.onnx")) return loadOnnxBundle(bundle, config);
  // This code makes DomainError::preservesCache true, so loaders keep the downloaded files.
  throw mlcoreError(unsupportedPlatform, unsupportedPlatformText(bundle));
}

namespace {

std::string suffissoCasuale() {
  std::random_device rd;
  std::ostringstream o;
  // Two random numbers in hexadecimal without padding: 0x1f and 0xa0 give "1fa0". This keeps the
  // temporary names of compilations running at once apart.
  o << std::hex << rd() << rd();
  return o.str();
}

}  // namespace

namespace {

// The compiled form of `package` written at `bundle` (absent beforehand): the
// package validated where it stands, copied under a temporary name beside the
// bundle and put in place in one rename. Nothing is left behind on failure.
void compilaIn(const fs::path& package, const fs::path& bundle) {
  if (auto key = chiavePacchetto(package)) {
    // Looked up only for its error: an unknown key fails before anything is written.
    modelloRegistrato(*key, package);
    writeBundle(bundle, *key);
    return;
  }
  if (!fs::exists(package / "model.onnx")) throw mlcoreError(unsupportedPlatform, unsupportedPlatformText(package));
  // Loaded only to validate it; the model is dropped at once. A package that does not load throws
  // here, before the temporary folder exists.
  loadOnnxBundle(package, {});
  // Beside the bundle, not in the system's temporary folder, because a rename works only within
  // one file system.
  fs::path prova = bundle.parent_path() / (bundle.filename().string() + ".tmp-" + suffissoCasuale());
  std::error_code ec;
  try {
    fs::create_directories(prova);
    // Both files are required: copy_file throws if one is missing. The functions folder is
    // optional.
    for (const char* f : {"model.onnx", "descrizione.json"}) fs::copy_file(package / f, prova / f);
    if (fs::is_directory(package / "functions"))
      fs::copy(package / "functions", prova / "functions", fs::copy_options::recursive);
    {
      // The inner block closes the stream before the folder is renamed.
      fondamenta::FileInScrittura m(prova / "coremldata.bin");
      m << onnxBundleMarker() << "\n";
      if (!m.flush()) throw mlcoreError(io, "Cannot write the compiled model at " + bundle.string());
    }
    // A rename cannot replace a folder that has content, so an earlier bundle goes first, and only
    // once the new one is complete.
    fs::remove_all(bundle);
    fs::rename(prova, bundle);
  } catch (const fs::filesystem_error& e) {
    // Clean-up uses the error code so that a failure in it cannot replace the error being
    // reported.
    fs::remove_all(prova, ec);
    throw mlcoreError(io, "Cannot compile the model at " + package.string() + ": " + e.what(),
                      std::current_exception());
  } catch (...) {
    // Takes what is not a filesystem error, such as the DomainError for the marker, and passes it
    // on unchanged.
    fs::remove_all(prova, ec);
    throw;
  }
}

}  // namespace

// For a graph, /m/vad.mlpackage gives /m/vad.mlmodelc and replaces a bundle already there. The
// bundle is not removed afterwards: that is left to the caller.
fs::path Model::compile(const fs::path& package) {
  richiediCartella(package);
  // An in-process package compiles into a temporary folder; a graph beside itself.
  fs::path bundle = chiavePacchetto(package)
                        ? fs::temp_directory_path() / ("sonetrakit-compiled-" + suffissoCasuale()) /
                              (package.stem().string() + ".mlmodelc")
                        : package.parent_path() / (package.stem().string() + ".mlmodelc");
  compilaIn(package, bundle);
  return bundle;
}

std::shared_ptr<Model> Model::loadCompilingTemporarily(const fs::path& package, const ModelConfiguration& config) {
  richiediCartella(package);
  const fs::path cartella = fs::temp_directory_path() / ("sonetrakit-compiled-" + suffissoCasuale());
  // Removes the folder on every way out, after the return value is made or during a throw. It is
  // declared before the folder is created, so a creation that fails halfway is cleaned up too.
  struct Rimozione {
    fs::path d;
    ~Rimozione() {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
  } rimozione{cartella};
  const fs::path bundle = cartella / (package.stem().string() + ".mlmodelc");
  try {
    fs::create_directories(cartella);
  } catch (const fs::filesystem_error& e) {
    throw mlcoreError(io, "Cannot compile the model at " + package.string() + ": " + e.what(),
                      std::current_exception());
  }
  // The temporary copy made inside also lies in `cartella` and goes with it.
  compilaIn(package, bundle);
  // The loaded model holds everything it needs: the folder can go.
  return load(bundle, config);
}

std::vector<std::string> Model::functionNames(const fs::path& path) {
  richiediCartella(path);
  // Accepts a compiled bundle or a package: the bundle's marker is tried first, then the package's
  // key file.
  auto key = chiaveInProcesso(path);
  if (!key) key = chiavePacchetto(path);
  if (key) {
    std::vector<std::string> n;
    for (const auto& [k, _] : modelloRegistrato(*key, path)->functions) n.push_back(k);
    return n;
  }
  if (fs::exists(path / "model.onnx")) {
    // Sub-bundles under functions/, each a graph with its description, by name.
    std::vector<std::string> n;
    // A missing functions folder only sets ec, which ends the loop at once and gives an empty
    // list: a model without functions is no error. Entries without a model.onnx are skipped.
    std::error_code ec;
    for (fs::directory_iterator it(path / "functions", ec), fine; !ec && it != fine; it.increment(ec))
      if (fs::exists(it->path() / "model.onnx")) n.push_back(it->path().filename().string());
    // Directory iteration has no defined order; sorting gives the same list each time.
    std::sort(n.begin(), n.end());
    return n;
  }
  throw mlcoreError(unsupportedPlatform, unsupportedPlatformText(path));
}

}  // namespace piattaforma::mlcore

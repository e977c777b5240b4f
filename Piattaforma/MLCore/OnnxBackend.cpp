// The ONNX form of a bundle: model.onnx run by ONNX Runtime, described by
// descrizione.json. Inputs are handed to the runtime without copies when their
// layout and type already fit the graph; outputs stay in the runtime's own
// values, owned by the arrays that wrap them.
#include <cstring>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Fondamenta/FileFlussi.hpp"
#include "Fondamenta/Percorsi.hpp"
#include "Piattaforma/Calcolo/Mezza.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Piattaforma/Onnx/RuntimeOnnx.hpp"

namespace piattaforma::mlcore {

namespace fs = std::filesystem;
using onnx::TipoElemento;

namespace {

// Guards both the chosen path and the table of opened runtimes. It is not recursive, so runtime()
// works out the path itself instead of calling Model::runtimeLibraryPath(), which takes the same
// lock.
std::mutex mutexRuntime;
fs::path percorsoRuntimeScelto;
// An entry that opened is never removed, even when the path changes. Arrays made by comeArray rely
// on this: their values hold a plain reference to the runtime and may outlive the model.
std::map<std::string, std::shared_ptr<onnx::RuntimeOnnx>> runtimeAperti;

// Where the local speech service installs itself, beside its runtime.
fs::path percorsoRuntimePredefinito() {
  return fondamenta::Percorsi::datiUtente() / "Velanto" / "voce" / "libonnxruntime.so.1";
}

std::shared_ptr<onnx::RuntimeOnnx> runtime() {
  std::lock_guard l(mutexRuntime);
  fs::path p = percorsoRuntimeScelto.empty() ? percorsoRuntimePredefinito() : percorsoRuntimeScelto;
  auto& r = runtimeAperti[p.string()];
  if (!r) {
    // A failed attempt is not kept: the library may be installed later.
    try {
      r = std::make_shared<onnx::RuntimeOnnx>(p.string());
    } catch (const onnx::ErroreInutilizzabile& e) {
      // Drops the empty entry that operator[] inserted. `r` refers to it and dangles from here on.
      runtimeAperti.erase(p.string());
      throw mlcoreError(runtimeUnavailable, "ONNX Runtime is not available at " + p.string() + ": " + e.what(),
                        std::current_exception());
    }
  }
  return r;
}

TipoElemento tipoGrafo(DataType t) {
  switch (t) {
    case DataType::Float16: return TipoElemento::float16;
    case DataType::Float32: return TipoElemento::float32;
    case DataType::Float64: return TipoElemento::float64;
    case DataType::Int32: return TipoElemento::int32;
  }
  return TipoElemento::sconosciuto;
}

// Which graph element types a feature's data type may be converted to and from.
bool convertibile(DataType t, TipoElemento g) {
  // The floating widths convert among themselves, and Int32 among int32, int64 and bool. The two
  // families never mix, so a Float32 feature on an int64 tensor is refused at load.
  switch (t) {
    case DataType::Float16:
    case DataType::Float32:
    case DataType::Float64:
      return g == TipoElemento::float16 || g == TipoElemento::float32 || g == TipoElemento::float64;
    case DataType::Int32: return g == TipoElemento::int32 || g == TipoElemento::int64 || g == TipoElemento::booleano;
  }
  return false;
}

// `i` counts elements of a dense buffer, not bytes. Passing through double keeps half, float and
// int32 values exact.
double leggiGrezzo(const void* p, TipoElemento t, std::size_t i) {
  switch (t) {
    case TipoElemento::float32: return static_cast<const float*>(p)[i];
    case TipoElemento::float16: return calcolo::mezzaAFloat(static_cast<const std::uint16_t*>(p)[i]);
    case TipoElemento::float64: return static_cast<const double*>(p)[i];
    case TipoElemento::int32: return static_cast<const std::int32_t*>(p)[i];
    case TipoElemento::int64: return static_cast<double>(static_cast<const std::int64_t*>(p)[i]);
    case TipoElemento::booleano: return static_cast<const std::uint8_t*>(p)[i] ? 1 : 0;
    case TipoElemento::sconosciuto: break;
  }
  return 0;
}

// The inverse of leggiGrezzo. A bool stores any non-zero value as 1, so 2 becomes 1. The integer
// cases are reached only from Int32 features, because convertibile admits no other source.
void scriviGrezzo(void* p, TipoElemento t, std::size_t i, double v) {
  switch (t) {
    case TipoElemento::float32: static_cast<float*>(p)[i] = static_cast<float>(v); break;
    case TipoElemento::float16: static_cast<std::uint16_t*>(p)[i] = calcolo::floatAMezza(static_cast<float>(v)); break;
    case TipoElemento::float64: static_cast<double*>(p)[i] = v; break;
    case TipoElemento::int32: static_cast<std::int32_t*>(p)[i] = static_cast<std::int32_t>(v); break;
    case TipoElemento::int64: static_cast<std::int64_t*>(p)[i] = static_cast<std::int64_t>(v); break;
    case TipoElemento::booleano: static_cast<std::uint8_t*>(p)[i] = v != 0; break;
    case TipoElemento::sconosciuto: break;
  }
}

// `tipo` is what the graph expects or produces, `dati` what the description declares. For inputs
// predict goes by the data type of the array it receives; for results it converts to `dati`.
struct Legame {
  std::string feature;
  std::string grafo;
  TipoElemento tipo = TipoElemento::sconosciuto;
  DataType dati = DataType::Float32;
  std::vector<std::int64_t> forma;  // the graph's, -1 for free dimensions
};

// An empty shape, that of a scalar, counts as known; a zero dimension is refused like a free one.
bool formaNota(const std::vector<std::int64_t>& f) {
  for (auto d : f)
    if (d <= 0) return false;
  return true;
}

// Compares half-open byte ranges: with a at bytes 0 to 16 and b at 16 to 32, the second test is 16
// < 16, so ranges that merely touch do not overlap.
bool sovrapposti(const MultiArray& a, const MultiArray& b) {
  auto* a0 = static_cast<const char*>(a.data());
  auto* b0 = static_cast<const char*>(b.data());
  return a0 < b0 + b.storageBytes() && b0 < a0 + a.storageBytes();
}

// predict changes no member and session runs are reentrant, so several threads may share one
// backend once loadOnnxBundle has filled it.
class OnnxBackend : public ModelBackend {
 public:
  OnnxBackend(std::shared_ptr<onnx::RuntimeOnnx> r, std::unique_ptr<onnx::RuntimeOnnx::Sessione> s)
      : runtime_(std::move(r)), sessione_(std::move(s)) {}

  // `stati` and `usciteStati` run in parallel: the same index is one state going in and coming
  // out.
  std::vector<Legame> ingressi, stati, uscite, usciteStati;
  // Points into the `grafo` strings of `uscite`, then of `usciteStati`, so neither vector may
  // change once this is built. Its order fixes the position of each result in predict.
  std::vector<const char*> nomiUscite;

  void predict(const FeatureProvider& inputs, State* state, const PredictionOptions& options,
               std::map<std::string, FeatureValue>& outputs,
               std::map<std::string, std::shared_ptr<MultiArray>>& newStates) const override {
    std::vector<onnx::Ingresso> valori;
    std::vector<std::shared_ptr<MultiArray>> usati;
    // A deque, because adding a buffer leaves the earlier ones, which `valori` already points
    // into, where they are.
    std::deque<std::vector<std::byte>> appoggi;
    valori.reserve(ingressi.size() + stati.size());
    auto aggiungi = [&](const Legame& l, const std::shared_ptr<MultiArray>& a) {
      usati.push_back(a);
      std::size_t n = static_cast<std::size_t>(a->count());
      if (l.tipo == tipoGrafo(a->dataType()) && a->isContiguous()) {
        valori.push_back({l.grafo.c_str(), l.tipo, a->data(), n * onnx::byteElemento(l.tipo), a->shape()});
        return;
      }
      // Strided, padded or of another type: packed densely in the graph's type.
      auto& buf = appoggi.emplace_back(std::max<std::size_t>(1, n * onnx::byteElemento(l.tipo)));
      // `i` counts packed elements while the cursor gives the matching storage offset, so both
      // must advance together. The buffer has at least one byte, which gives an empty array a real
      // address too.
      OffsetCursor c(*a);
      for (std::size_t i = 0; i < n; ++i, c.advance()) scriviGrezzo(buf.data(), l.tipo, i, a->atOffset(c.offset()));
      valori.push_back({l.grafo.c_str(), l.tipo, buf.data(), n * onnx::byteElemento(l.tipo), a->shape()});
    };
    for (const auto& l : ingressi) {
      auto v = inputs.featureValue(l.feature);
      if (v && v->multiArray()) aggiungi(l, v->multiArray());
    }
    for (const auto& l : stati) aggiungi(l, state->multiArray(l.feature));

    // Backings the runtime can write into directly: dense, of the graph's type
    // and shape, and not overlapping any input.
    std::vector<onnx::Ingresso> preallocati(uscite.size());
    // Covers every requested output, states included; the state positions stay null, so the
    // runtime allocates those results. The other entries point into `preallocati`, which must not
    // be resized.
    std::vector<const onnx::Ingresso*> preallocate(nomiUscite.size(), nullptr);
    std::vector<std::shared_ptr<MultiArray>> legati(uscite.size());
    for (std::size_t i = 0; i < uscite.size(); ++i) {
      auto it = options.outputBackings.find(uscite[i].feature);
      if (it == options.outputBackings.end()) continue;
      const auto& b = it->second;
      // A graph shape with a free dimension, such as [-1, 80], never binds, not even to a [4, 80]
      // backing: the size is only settled by the run.
      if (!b->isContiguous() || tipoGrafo(b->dataType()) != uscite[i].tipo || !formaNota(uscite[i].forma) ||
          b->shape() != uscite[i].forma)
        continue;
      bool libero = true;
      // `usati` holds the state arrays as well as the inputs. Writing a result over either could
      // change data the graph has yet to read.
      for (const auto& u : usati) libero = libero && !sovrapposti(*u, *b);
      if (!libero) continue;
      preallocati[i] = {uscite[i].grafo.c_str(), uscite[i].tipo, b->data(),
                        static_cast<std::size_t>(b->count()) * onnx::byteElemento(uscite[i].tipo), b->shape()};
      preallocate[i] = &preallocati[i];
      legati[i] = b;
    }

    std::vector<std::shared_ptr<onnx::Valore>> risultati;
    try {
      // Both result maps are filled only after this returns, so a failed run leaves them as they
      // were.
      risultati = sessione_->esegui(valori, nomiUscite, preallocate);
    } catch (const onnx::ErroreInutilizzabile& e) {
      throw mlcoreError(generic, std::string("Prediction failed: ") + e.what(), std::current_exception());
    }
    for (std::size_t i = 0; i < uscite.size(); ++i)
      outputs[uscite[i].feature] = FeatureValue::make(legati[i] ? legati[i] : comeArray(risultati[i], uscite[i].dati));
    // State results follow the plain outputs: with two outputs, state 0 is risultati[2].
    for (std::size_t i = 0; i < usciteStati.size(); ++i)
      newStates[usciteStati[i].feature] = comeArray(risultati[uscite.size() + i], usciteStati[i].dati);
  }

 private:
  // The runtime's value as an array of the feature's type: the value itself when
  // the types agree (the array owns it), else a converted copy.
  static std::shared_ptr<MultiArray> comeArray(const std::shared_ptr<onnx::Valore>& v, DataType t) {
    // The callback does nothing when called; its captured `v` is what keeps the runtime's value,
    // and so the wrapped memory, alive.
    if (v->tipo() == tipoGrafo(t)) return MultiArray::wrap(v->dati(), v->forma(), t, {}, [v](void*) {});
    auto a = MultiArray::make(v->forma(), t);
    std::size_t n = v->elementi();
    for (std::size_t i = 0; i < n; ++i)
      a->setAtOffset(static_cast<std::int64_t>(i), leggiGrezzo(v->dati(), v->tipo(), i));
    return a;
  }

  // Declared before the session so that it is destroyed after it: the session's destructor calls
  // through the runtime.
  std::shared_ptr<onnx::RuntimeOnnx> runtime_;
  std::unique_ptr<onnx::RuntimeOnnx::Sessione> sessione_;
};

// Binds a described feature to the graph's tensor of that name, checking that
// the two agree: presence, rank, fixed dimensions and a convertible type.
Legame lega(const FeatureDescription& f, const std::string& grafo, const std::vector<onnx::InfoTensore>& tensori,
            const char* lato, const fs::path& bundle) {
  auto disaccordo = [&](const std::string& perche) {
    return mlcoreError(io, "The description of the model at " + bundle.string() + " disagrees with its graph: " + lato +
                               " " + f.name + " " + perche);
  };
  if (f.type != FeatureType::multiArray) throw disaccordo("is not a multi-array");
  const onnx::InfoTensore* t = nullptr;
  for (const auto& x : tensori)
    if (x.nome == grafo) t = &x;
  if (!t) throw disaccordo("has no graph tensor \"" + grafo + "\"");
  if (!t->tensore || !convertibile(f.dataType, t->tipo))
    throw disaccordo("is " + dataTypeName(f.dataType) + " but the graph's \"" + grafo + "\" is " +
                     onnx::nomeElemento(t->tipo));
  // Only two positive, different sizes conflict: [1, -1, 80] fits [1, 100, 80], while [1, 3]
  // against [1, 4] is refused. A description without a shape skips the comparison, rank included.
  if (!f.shape.empty()) {
    bool ok = f.shape.size() == t->forma.size();
    for (std::size_t i = 0; ok && i < f.shape.size(); ++i)
      ok = !(f.shape[i] > 0 && t->forma[i] > 0 && f.shape[i] != t->forma[i]);
    if (!ok) throw disaccordo("has shape " + shapeText(f.shape) + " but the graph's is " + shapeText(t->forma));
  }
  return {f.name, grafo, t->tipo, f.dataType, t->forma};
}

}  // namespace

// Applies to bundles loaded afterwards; models already loaded keep their runtime. An empty path
// brings back the default.
void Model::setRuntimeLibraryPath(const fs::path& path) {
  std::lock_guard l(mutexRuntime);
  percorsoRuntimeScelto = path;
}

fs::path Model::runtimeLibraryPath() {
  std::lock_guard l(mutexRuntime);
  return percorsoRuntimeScelto.empty() ? percorsoRuntimePredefinito() : percorsoRuntimeScelto;
}

std::shared_ptr<Model> loadOnnxBundle(const fs::path& radice, const ModelConfiguration& config) {
  fs::path bundle = radice;
  if (config.functionName) {
    // A named function is a sub-bundle of its own; the model keeps the name in
    // its configuration.
    const fs::path funzione = radice / "functions" / *config.functionName;
    std::error_code ec;
    // A slash or \"..\" would lead outside the functions folder, so such names are answered like
    // an unknown function. With the error code, a path that cannot be examined also counts as
    // absent.
    if (config.functionName->find('/') != std::string::npos || *config.functionName == ".." ||
        !fs::exists(funzione / "model.onnx", ec))
      throw mlcoreError(generic,
                        "The model at " + radice.string() + " has no function \"" + *config.functionName + "\"");
    bundle = funzione;
  }
  fondamenta::FileInLettura f(bundle / "descrizione.json");
  if (!f) throw mlcoreError(io, "The model at " + bundle.string() + " has no description (descrizione.json)");
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(f);
  } catch (const nlohmann::json::exception& e) {
    throw mlcoreError(io, "The description of the model at " + bundle.string() + " is not valid JSON: " + e.what(),
                      std::current_exception());
  }
  ModelDescription d = ModelDescription::fromJson(j);
  // Opened only after the description has been read, so a broken bundle is reported as such even
  // where no runtime is installed.
  auto r = runtime();
  std::unique_ptr<onnx::RuntimeOnnx::Sessione> s;
  try {
    // The speech package runs one loaded model on several workers at once.
    s = r->apri((bundle / "model.onnx").string(), std::max(1, config.threadCount), false, false);
  } catch (const onnx::ErroreInutilizzabile& e) {
    // Carries the runtime's numeric code in the cause, so a caller can tell a missing file from an
    // invalid graph.
    auto causa = std::make_exception_ptr(DomainError("onnxruntime", e.codice(), e.what()));
    throw mlcoreError(io, "Cannot load the model graph at " + bundle.string() + ": " + e.what(), causa);
  }
  std::vector<onnx::InfoTensore> gi, go;
  try {
    gi = s->ingressi();
    go = s->uscite();
  } catch (const onnx::ErroreInutilizzabile& e) {
    throw mlcoreError(io, "Cannot read the model graph at " + bundle.string() + ": " + e.what(),
                      std::current_exception());
  }
  auto b = std::make_shared<OnnxBackend>(r, std::move(s));
  for (const auto& x : d.inputs) b->ingressi.push_back(lega(x, x.graphInput, gi, "input", bundle));
  for (const auto& x : d.states) {
    // Inputs and outputs may have free dimensions, but a state may not.
    if (!formaNota(x.shape))
      throw mlcoreError(
          io, "The description of the model at " + bundle.string() + " gives state " + x.name + " no fixed shape");
    b->stati.push_back(lega(x, x.graphInput, gi, "state", bundle));
    b->usciteStati.push_back(lega(x, x.graphOutput, go, "state", bundle));
  }
  for (const auto& x : d.outputs) b->uscite.push_back(lega(x, x.graphOutput, go, "output", bundle));
  // The converse of lega's check: predict passes only bound tensors, so a graph input without a
  // feature would never receive a value.
  for (const auto& t : gi) {
    bool descritto = false;
    for (const auto* v : {&b->ingressi, &b->stati})
      for (const auto& l : *v) descritto = descritto || l.grafo == t.nome;
    if (!descritto)
      throw mlcoreError(io, "The description of the model at " + bundle.string() +
                                " disagrees with its graph: graph input \"" + t.nome + "\" is not described");
  }
  // Must come after the last push_back on either vector, since growth could move the strings and
  // leave these pointers dangling.
  for (const auto* v : {&b->uscite, &b->usciteStati})
    for (const auto& l : *v) b->nomiUscite.push_back(l.grafo.c_str());
  return std::make_shared<Model>(std::move(d), config, std::move(b));
}

}  // namespace piattaforma::mlcore

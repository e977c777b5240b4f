/*
 * Loads an ONNX Runtime library from a path, checks its table of C functions, and wraps the
 * environment, sessions, tensors and results in objects that release them. Once the table is
 * accepted, calls into the library go through slot(), which casts a table entry to the signature
 * written at the call, and controlla() turns a returned status into an exception. Control runs
 * from the constructor to apri(), which yields a session, and then to esegui(), which wraps caller
 * memory as tensors and returns the results as Valore objects. Sessions and values keep a plain
 * reference to their RuntimeOnnx, so it must outlive them.
 */
#include "Piattaforma/Onnx/RuntimeOnnx.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

namespace piattaforma::onnx {
namespace {

// Declared but never defined: only pointers to these are passed around, so their layout does not
// matter here.
struct OrtStatus;
struct OrtRunOptions;
struct OrtTensorTypeAndShapeInfo;
struct OrtTypeInfo;
struct OrtAllocator;

// Mirrors the library's own struct in memory, so the order of the two members must not change.
struct OrtApiBase {
  const void* (*GetApi)(std::uint32_t versione);
  const char* (*GetVersionString)();
};

// GetApi promises the entries of this API version; using a slot added by a later one means raising
// this number too.
constexpr std::uint32_t versioneApi = 16;

// Slots of the C API table (append-only, so stable across releases).
enum Slot : std::size_t {
  // Each value is an index into the table of function pointers. The compiler cannot tie an index
  // to a signature, so a wrong pair would call another function with the wrong arguments.
  GetErrorCode = 1,
  GetErrorMessage = 2,
  CreateEnv = 3,
  CreateEnvWithCustomLogger = 4,
  EnableTelemetryEvents = 5,
  DisableTelemetryEvents = 6,
  CreateSession = 7,
  Run = 9,
  CreateSessionOptions = 10,
  DisableCpuMemArena = 19,
  SetIntraOpNumThreads = 24,
  SetInterOpNumThreads = 25,
  SessionGetInputCount = 30,
  SessionGetOutputCount = 31,
  SessionGetInputTypeInfo = 33,
  SessionGetOutputTypeInfo = 34,
  SessionGetInputName = 36,
  SessionGetOutputName = 37,
  CreateTensorWithDataAsOrtValue = 49,
  GetTensorMutableData = 51,
  CastTypeInfoToTensorInfo = 55,
  GetOnnxTypeFromTypeInfo = 56,
  GetTensorElementType = 60,
  GetDimensionsCount = 61,
  GetDimensions = 62,
  GetTensorTypeAndShape = 65,
  CreateCpuMemoryInfo = 69,
  AllocatorFree = 76,
  GetAllocatorWithDefaultOptions = 78,
  ReleaseEnv = 92,
  ReleaseStatus = 93,
  ReleaseMemoryInfo = 94,
  ReleaseSession = 95,
  ReleaseValue = 96,
  ReleaseTypeInfo = 98,
  ReleaseTensorTypeAndShapeInfo = 99,
  ReleaseSessionOptions = 100,
  AddSessionConfigEntry = 130,
};

constexpr int livelloErrori = 3;    // ORT_LOGGING_LEVEL_ERROR
constexpr int allocatoreArena = 1;  // OrtArenaAllocator
constexpr int memoriaPredefinita = 0;

}  // namespace

// A null status means success. Otherwise the text and the code are copied out before the status is
// released, because the message belongs to it. `stato` is a void pointer since OrtStatus is known
// only in this source.
void RuntimeOnnx::controlla(void* stato, const char* cosa) const {
  if (!stato) return;
  auto* s = static_cast<OrtStatus*>(stato);
  std::string msg = slot<const char* (*)(const OrtStatus*)>(GetErrorMessage)(s);
  int codice = slot<int (*)(const OrtStatus*)>(GetErrorCode)(s);
  slot<void (*)(OrtStatus*)>(ReleaseStatus)(s);
  throw ErroreInutilizzabile(std::string(cosa) + ": " + msg, codice);
}

RuntimeOnnx::RuntimeOnnx(const std::string& percorso) {
  // RTLD_NOW resolves every function symbol here, so an unmet dependency fails at load and not
  // during a later call. RTLD_LOCAL keeps the library's symbols from satisfying those of others.
  libreria_ = dlopen(percorso.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!libreria_) {
    const char* e = dlerror();
    throw ErroreInutilizzabile("libreria del motore non caricabile: " + std::string(e ? e : percorso));
  }
  using Base = const OrtApiBase* (*)();
  auto base = reinterpret_cast<Base>(dlsym(libreria_, "OrtGetApiBase"));
  const OrtApiBase* b = base ? base() : nullptr;
  if (!b) {
    dlclose(libreria_);
    throw ErroreInutilizzabile("la libreria del motore non espone OrtGetApiBase");
  }
  // Only major version 1 passes the check below: in a string like 1.x the first dot is at index 1,
  // while 10.x has it at index 2 and is refused.
  versione_ = b->GetVersionString ? b->GetVersionString() : "";
  tabella_ = static_cast<void* const*>(b->GetApi(versioneApi));
  // A runtime older than the table we use answers no table at all.
  if (!tabella_ || versione_.empty() || versione_[0] != '1' || versione_.find('.') != 1) {
    dlclose(libreria_);
    throw ErroreInutilizzabile("versione del motore non adatta: «" + versione_ + "»");
  }
  // Every slot we call must hold a distinct entry point of this very library: a
  // table of another shape shows here instead of at the first call.
  Dl_info base_{};
  // Gives the address the library is loaded at, against which the entries below are compared.
  dladdr(reinterpret_cast<void*>(base), &base_);
  std::vector<const void*> visti;
  for (std::size_t i :
       {GetErrorCode, GetErrorMessage, CreateEnv, EnableTelemetryEvents, DisableTelemetryEvents, CreateSession, Run,
        CreateSessionOptions, DisableCpuMemArena, SetIntraOpNumThreads, SetInterOpNumThreads, SessionGetInputCount,
        SessionGetOutputCount, SessionGetInputTypeInfo, SessionGetOutputTypeInfo, SessionGetInputName, SessionGetOutputName,
        CreateTensorWithDataAsOrtValue, GetTensorMutableData, CastTypeInfoToTensorInfo, GetOnnxTypeFromTypeInfo,
        GetTensorElementType, GetDimensionsCount, GetDimensions, GetTensorTypeAndShape, CreateCpuMemoryInfo,
        AllocatorFree, GetAllocatorWithDefaultOptions, ReleaseEnv, ReleaseStatus, ReleaseMemoryInfo, ReleaseSession,
        ReleaseValue, ReleaseTypeInfo, ReleaseTensorTypeAndShapeInfo, ReleaseSessionOptions}) {
    Dl_info d{};
    const void* f = tabella_[i];
    // Two slots sharing one address, or an entry that lies in another module, mean the indexes do
    // not match this table.
    bool doppio = std::find(visti.begin(), visti.end(), f) != visti.end();
    if (!f || doppio || !dladdr(f, &d) || d.dli_fbase != base_.dli_fbase) {
      dlclose(libreria_);
      throw ErroreInutilizzabile("tabella del motore non valida alla voce " + std::to_string(i));
    }
    visti.push_back(f);
  }
  // From here on failures can go through controlla(), which itself needs working table entries to
  // read the error.
  controlla(slot<OrtStatus* (*)(int, const char*, OrtEnv**)>(CreateEnv)(livelloErrori, "velanto-voce", &env_),
            "ambiente del motore");
  // The runtime's platform events are on by default; this service never talks to
  // the network, so they go off before any session exists.
  controlla(slot<OrtStatus* (*)(const OrtEnv*)>(DisableTelemetryEvents)(env_), "eventi del motore");
  // Describes plain CPU memory; tensore() passes it with each buffer it wraps.
  controlla(slot<OrtStatus* (*)(int, int, OrtMemoryInfo**)>(CreateCpuMemoryInfo)(allocatoreArena, memoriaPredefinita,
                                                                                 &memoria_),
            "memoria del motore");
}

// Sessions and values must already be gone, since their destructors call through this object's
// table. The memory description goes before the environment, in the reverse order of creation.
RuntimeOnnx::~RuntimeOnnx() {
  if (memoria_) slot<void (*)(OrtMemoryInfo*)>(ReleaseMemoryInfo)(memoria_);
  if (env_) slot<void (*)(OrtEnv*)>(ReleaseEnv)(env_);
  // The library stays loaded: the runtime's own threads may outlive the env briefly.
}

std::unique_ptr<RuntimeOnnx::Sessione> RuntimeOnnx::apri(const std::string& modello, int fili, bool attesaAttiva,
                                                         bool conPool) const {
  OrtSessionOptions* opzioni = nullptr;
  controlla(slot<OrtStatus* (*)(OrtSessionOptions**)>(CreateSessionOptions)(&opzioni), "opzioni del modello");
  // Releases the options on every way out, including a failed setting or load; the session does
  // not need them once it is created.
  struct Rilascia {
    const RuntimeOnnx& r;
    OrtSessionOptions* o;
    ~Rilascia() { r.slot<void (*)(OrtSessionOptions*)>(ReleaseSessionOptions)(o); }
  } rilascia{*this, opzioni};
  controlla(slot<OrtStatus* (*)(OrtSessionOptions*, int)>(SetIntraOpNumThreads)(opzioni, fili), "fili del modello");
  // `fili` sets the threads that share the work inside one graph node; this second setting
  // concerns running separate nodes side by side, which is not used.
  controlla(slot<OrtStatus* (*)(OrtSessionOptions*, int)>(SetInterOpNumThreads)(opzioni, 1), "fili del modello");
  if (!conPool)
    controlla(slot<OrtStatus* (*)(OrtSessionOptions*)>(DisableCpuMemArena)(opzioni), "memoria del modello");
  controlla(slot<OrtStatus* (*)(OrtSessionOptions*, const char*, const char*)>(AddSessionConfigEntry)(
                opzioni, "session.intra_op.allow_spinning", attesaAttiva ? "1" : "0"),
            "attesa dei fili del modello");
  OrtSession* s = nullptr;
  controlla(slot<OrtStatus* (*)(const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)>(CreateSession)(
                env_, modello.c_str(), opzioni, &s),
            "modello non caricabile");
  // The constructor is private to Sessione and its friend RuntimeOnnx, so std::make_unique could
  // not call it.
  return std::unique_ptr<Sessione>(new Sessione(*this, s));
}

RuntimeOnnx::Sessione::~Sessione() { r_.slot<void (*)(OrtSession*)>(ReleaseSession)(s_); }

std::size_t RuntimeOnnx::Sessione::numeroIngressi() const {
  std::size_t n = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtSession*, std::size_t*)>(SessionGetInputCount)(s_, &n),
               "ingressi del modello");
  return n;
}

// Runs the general overload for one output with no preallocated memory, then copies the numbers
// out, so the result does not depend on the runtime's value. Any type but int32 is refused before
// the cast.
UscitaInt32 RuntimeOnnx::Sessione::esegui(const std::vector<Ingresso>& ingressi, const char* uscita) const {
  auto valori = esegui(ingressi, {uscita}, {nullptr});
  const Valore& v = *valori.at(0);
  if (v.tipo() != TipoElemento::int32) throw ErroreInutilizzabile("l'uscita del modello non è int32");
  UscitaInt32 u;
  u.forma = v.forma();
  auto* p = static_cast<const std::int32_t*>(v.dati());
  u.valori.assign(p, p + v.elementi());
  return u;
}

// Nothing is copied: the memory behind `in.dati` must stay valid while the value is in use.
// `in.byte` has to cover the shape, so float32 [1, 80] needs 320. The type casts directly because
// TipoElemento uses the runtime's own codes.
OrtValue* RuntimeOnnx::tensore(const Ingresso& in) const {
  auto crea = slot<OrtStatus* (*)(const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*, std::size_t, int,
                                  OrtValue**)>(CreateTensorWithDataAsOrtValue);
  OrtValue* v = nullptr;
  controlla(crea(memoria_, in.dati, in.byte, in.forma.data(), in.forma.size(), static_cast<int>(in.tipo), &v), in.nome);
  return v;
}

std::vector<std::shared_ptr<Valore>> RuntimeOnnx::Sessione::esegui(const std::vector<Ingresso>& ingressi,
                                                                   const std::vector<const char*>& uscite,
                                                                   const std::vector<const Ingresso*>& preallocate) const {
  auto rilasciaValore = r_.slot<void (*)(OrtValue*)>(ReleaseValue);
  std::vector<OrtValue*> valori;
  std::vector<const char*> nomi;
  // A null entry asks the runtime to allocate that output; a non-null one makes it write into the
  // tensor given.
  std::vector<OrtValue*> risultati(uscite.size(), nullptr);
  // Until each value is handed to its owner, it is released here on any failure.
  struct Pulizia {
    std::vector<OrtValue*>& a;
    std::vector<OrtValue*>& b;
    void (*f)(OrtValue*);
    // Runs on success too, when it releases the input tensors; by then the result entries are null
    // because ownership has moved on. Caller memory behind a released tensor is untouched.
    ~Pulizia() {
      for (auto* v : {&a, &b})
        for (auto* x : *v)
          if (x) f(x);
    }
  } pulizia{valori, risultati, rilasciaValore};
  valori.reserve(ingressi.size());
  for (const auto& in : ingressi) {
    valori.push_back(r_.tensore(in));
    nomi.push_back(in.nome);
  }
  // `preallocate` may be shorter than `uscite`; outputs beyond its end are allocated by the
  // runtime.
  for (std::size_t i = 0; i < uscite.size() && i < preallocate.size(); ++i)
    if (preallocate[i]) risultati[i] = r_.tensore(*preallocate[i]);
  r_.controlla(r_.slot<OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
                                      std::size_t, const char* const*, std::size_t, OrtValue**)>(Run)(
                   s_, nullptr, nomi.data(), valori.data(), valori.size(), uscite.data(), uscite.size(),
                   risultati.data()),
               "esecuzione del modello");
  std::vector<std::shared_ptr<Valore>> fuori;
  // Reserved in advance so that push_back cannot fail on growth once a Valore already owns its
  // OrtValue.
  fuori.reserve(uscite.size());
  for (auto*& v : risultati) {
    // Clearing the entry first takes the value away from `pulizia`. If the Valore constructor then
    // throws, its destructor does not run, so the catch releases `x`.
    OrtValue* x = std::exchange(v, nullptr);
    try {
      fuori.push_back(std::shared_ptr<Valore>(new Valore(r_, x)));
    } catch (...) {
      rilasciaValore(x);
      throw;
    }
  }
  return fuori;
}

// Reads type, shape and data address once, so the accessors need no further calls to the runtime.
Valore::Valore(const RuntimeOnnx& r, OrtValue* v) : r_(r), v_(v) {
  // A failure here leaves `v` to the caller, who releases it.
  OrtTensorTypeAndShapeInfo* info = nullptr;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(GetTensorTypeAndShape)(v_, &info),
               "forma dell'uscita");
  struct RilasciaInfo {
    const RuntimeOnnx& r;
    OrtTensorTypeAndShapeInfo* i;
    ~RilasciaInfo() { r.slot<void (*)(OrtTensorTypeAndShapeInfo*)>(ReleaseTensorTypeAndShapeInfo)(i); }
  } rilasciaInfo{r_, info};
  int tipo = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int*)>(GetTensorElementType)(info, &tipo),
               "tipo dell'uscita");
  // A code outside the enum is kept as it is; byteElemento() then gives 0 and nomeElemento()
  // \"sconosciuto\".
  tipo_ = static_cast<TipoElemento>(tipo);
  std::size_t nd = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(GetDimensionsCount)(info, &nd),
               "forma dell'uscita");
  forma_.resize(nd);
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t)>(GetDimensions)(
                   info, forma_.data(), nd),
               "forma dell'uscita");
  r_.controlla(r_.slot<OrtStatus* (*)(OrtValue*, void**)>(GetTensorMutableData)(v_, &dati_), "dati dell'uscita");
}

Valore::~Valore() {
  if (v_) r_.slot<void (*)(OrtValue*)>(ReleaseValue)(v_);
}

// Shape [2, 3] gives 6 and an empty shape, a scalar, gives 1. A zero or negative dimension makes
// the total 0.
std::size_t Valore::elementi() const {
  std::size_t totale = 1;
  for (auto d : forma_) totale *= d > 0 ? static_cast<std::size_t>(d) : 0;
  return totale;
}

std::vector<InfoTensore> RuntimeOnnx::Sessione::ingressi() const { return descrivi(false); }
std::vector<InfoTensore> RuntimeOnnx::Sessione::uscite() const { return descrivi(true); }

// Inputs and outputs share one path, since the paired slots have the same signatures; `uscite`
// only picks the slot.
std::vector<InfoTensore> RuntimeOnnx::Sessione::descrivi(bool uscite) const {
  std::size_t n = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtSession*, std::size_t*)>(uscite ? SessionGetOutputCount
                                                                              : SessionGetInputCount)(s_, &n),
               "descrizione del modello");
  OrtAllocator* allocatore = nullptr;
  r_.controlla(r_.slot<OrtStatus* (*)(OrtAllocator**)>(GetAllocatorWithDefaultOptions)(&allocatore),
               "descrizione del modello");
  std::vector<InfoTensore> tutti(n);
  for (std::size_t i = 0; i < n; ++i) {
    char* nome = nullptr;
    r_.controlla(r_.slot<OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**)>(
                     uscite ? SessionGetOutputName : SessionGetInputName)(s_, i, allocatore, &nome),
                 "descrizione del modello");
    // Copied before the next call frees it: the runtime allocated the name with this allocator and
    // expects it back there.
    tutti[i].nome = nome ? nome : "";
    r_.controlla(r_.slot<OrtStatus* (*)(OrtAllocator*, void*)>(AllocatorFree)(allocatore, nome),
                 "descrizione del modello");
    OrtTypeInfo* tipo = nullptr;
    r_.controlla(r_.slot<OrtStatus* (*)(const OrtSession*, std::size_t, OrtTypeInfo**)>(
                     uscite ? SessionGetOutputTypeInfo : SessionGetInputTypeInfo)(s_, i, &tipo),
                 "descrizione del modello");
    struct RilasciaTipo {
      const RuntimeOnnx& r;
      OrtTypeInfo* t;
      ~RilasciaTipo() { r.slot<void (*)(OrtTypeInfo*)>(ReleaseTypeInfo)(t); }
    } rilasciaTipo{r_, tipo};
    int genere = 0;
    r_.controlla(r_.slot<OrtStatus* (*)(const OrtTypeInfo*, int*)>(GetOnnxTypeFromTypeInfo)(tipo, &genere),
                 "descrizione del modello");
    constexpr int generoTensore = 1;  // ONNX_TYPE_TENSOR
    // Entries that are not tensors stay in the list with `tensore` false, so positions and names
    // still match the graph; lega() refuses to bind them.
    if (genere != generoTensore) continue;
    tutti[i].tensore = true;
    // A view into `tipo`, not a separate object, so it is not released and must not be used after
    // `rilasciaTipo` runs.
    const OrtTensorTypeAndShapeInfo* info = nullptr;
    r_.controlla(r_.slot<OrtStatus* (*)(const OrtTypeInfo*, const OrtTensorTypeAndShapeInfo**)>(
                     CastTypeInfoToTensorInfo)(tipo, &info),
                 "descrizione del modello");
    int elemento = 0;
    r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int*)>(GetTensorElementType)(info, &elemento),
                 "descrizione del modello");
    tutti[i].tipo = static_cast<TipoElemento>(elemento);
    std::size_t nd = 0;
    r_.controlla(
        r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(GetDimensionsCount)(info, &nd),
        "descrizione del modello");
    tutti[i].forma.resize(nd);
    r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t)>(GetDimensions)(
                     info, tutti[i].forma.data(), nd),
                 "descrizione del modello");
  }
  return tutti;
}

// These sizes must agree with the casts in leggiGrezzo and scriviGrezzo, since predict sizes its
// packing buffers with them.
std::size_t byteElemento(TipoElemento t) {
  switch (t) {
    case TipoElemento::booleano:
      return 1;
    case TipoElemento::float16:
      return 2;
    case TipoElemento::float32:
    case TipoElemento::int32:
      return 4;
    case TipoElemento::int64:
    case TipoElemento::float64:
      return 8;
    case TipoElemento::sconosciuto:
      break;
  }
  return 0;
}

const char* nomeElemento(TipoElemento t) {
  switch (t) {
    case TipoElemento::booleano:
      return "bool";
    case TipoElemento::float16:
      return "float16";
    case TipoElemento::float32:
      return "float32";
    case TipoElemento::int32:
      return "int32";
    case TipoElemento::int64:
      return "int64";
    case TipoElemento::float64:
      return "double";
    case TipoElemento::sconosciuto:
      break;
  }
  return "sconosciuto";
}

}  // namespace piattaforma::onnx

/*
 * Drives the ONNX Runtime C API through a table of function pointers taken from a library opened
 * at run time. The constructor loads the library, checks version and table, then creates the
 * environment and the memory description that later calls share. apri builds a session from a
 * model file, and esegui runs it on the caller's buffers and copies the result out. Calls that can
 * fail return a status, which controlla turns into an exception, while small local guards release
 * the runtime's objects on the way out.
 */
#include "Servizi/Voce/RuntimeOnnx.hpp"

#include <dlfcn.h>

#include <algorithm>

namespace servizi::voce {
namespace {

struct OrtStatus;
struct OrtRunOptions;
struct OrtTensorTypeAndShapeInfo;

// Mirrors the binary layout of what OrtGetApiBase returns, so the order of the two pointers
// matters.
struct OrtApiBase {
  const void* (*GetApi)(std::uint32_t versione);
  const char* (*GetVersionString)();
};

constexpr std::uint32_t versioneApi = 16;

// Slots of the C API table (append-only, so stable across releases).
enum Slot : std::size_t {
  // Each number is an index into the table, counted from 0; a wrong one would call another
  // function with the wrong arguments.
  GetErrorMessage = 2,
  CreateEnv = 3,
  CreateEnvWithCustomLogger = 4,
  EnableTelemetryEvents = 5,
  DisableTelemetryEvents = 6,
  CreateSession = 7,
  Run = 9,
  CreateSessionOptions = 10,
  SetIntraOpNumThreads = 24,
  SetInterOpNumThreads = 25,
  SessionGetInputCount = 30,
  CreateTensorWithDataAsOrtValue = 49,
  GetTensorMutableData = 51,
  GetTensorElementType = 60,
  GetDimensionsCount = 61,
  GetDimensions = 62,
  GetTensorTypeAndShape = 65,
  CreateCpuMemoryInfo = 69,
  ReleaseEnv = 92,
  ReleaseStatus = 93,
  ReleaseMemoryInfo = 94,
  ReleaseSession = 95,
  ReleaseValue = 96,
  ReleaseTensorTypeAndShapeInfo = 99,
  ReleaseSessionOptions = 100,
  AddSessionConfigEntry = 130,
};

constexpr int livelloErrori = 3;    // ORT_LOGGING_LEVEL_ERROR
constexpr int allocatoreArena = 1;  // OrtArenaAllocator
constexpr int memoriaPredefinita = 0;

}  // namespace

void RuntimeOnnx::controlla(void* stato, const char* cosa) const {
  // A null status means success. Otherwise the message belongs to the status, so it is copied into
  // a string before the status is released.
  if (!stato) return;
  auto* s = static_cast<OrtStatus*>(stato);
  std::string msg = slot<const char* (*)(const OrtStatus*)>(GetErrorMessage)(s);
  slot<void (*)(OrtStatus*)>(ReleaseStatus)(s);
  throw ErroreInutilizzabile(std::string(cosa) + ": " + msg);
}

RuntimeOnnx::RuntimeOnnx(const std::string& percorso) {
  // RTLD_NOW resolves the library's symbols here, so an unresolved function fails at loading
  // instead of in the middle of a call; RTLD_LOCAL keeps its symbols from being used to resolve
  // libraries loaded later.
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
  // Copied into a string of our own, so the error text below can still quote it after dlclose.
  versione_ = b->GetVersionString ? b->GetVersionString() : "";
  tabella_ = static_cast<void* const*>(b->GetApi(versioneApi));
  // A runtime older than the table we use answers no table at all.
  if (!tabella_ || versione_.empty() || versione_[0] != '1' || versione_.find('.') != 1) {
    // The first dot must come right after a leading 1: "1.17.1" passes, "10.2" has its dot at
    // position 2 and is refused. A constructor that throws gets no destructor call, so the library
    // is closed here.
    dlclose(libreria_);
    throw ErroreInutilizzabile("versione del motore non adatta: «" + versione_ + "»");
  }
  // Every slot we call must hold a distinct entry point of this very library: a
  // table of another shape shows here instead of at the first call.
  Dl_info base_{};
  // Finds where the library is loaded; each entry's own load address is compared with it below.
  dladdr(reinterpret_cast<void*>(base), &base_);
  std::vector<const void*> visti;
  for (std::size_t i : {GetErrorMessage, CreateEnv, EnableTelemetryEvents, DisableTelemetryEvents, CreateSession, Run,
                        CreateSessionOptions, SetIntraOpNumThreads, SetInterOpNumThreads, SessionGetInputCount,
                        CreateTensorWithDataAsOrtValue, GetTensorMutableData, GetTensorElementType, GetDimensionsCount,
                        GetDimensions, GetTensorTypeAndShape, CreateCpuMemoryInfo, ReleaseEnv, ReleaseStatus,
                        ReleaseMemoryInfo, ReleaseSession, ReleaseValue, ReleaseTensorTypeAndShapeInfo,
                        ReleaseSessionOptions}) {
    Dl_info d{};
    const void* f = tabella_[i];
    bool doppio = std::find(visti.begin(), visti.end(), f) != visti.end();
    // Refuses a null entry, one already seen under another slot, and one that lies in a different
    // library.
    if (!f || doppio || !dladdr(f, &d) || d.dli_fbase != base_.dli_fbase) {
      dlclose(libreria_);
      throw ErroreInutilizzabile("tabella del motore non valida alla voce " + std::to_string(i));
    }
    visti.push_back(f);
  }
  // The environment comes first because the telemetry call below and each session need it.
  controlla(slot<OrtStatus* (*)(int, const char*, OrtEnv**)>(CreateEnv)(livelloErrori, "velanto-voce", &env_),
            "ambiente del motore");
  // The runtime's platform events are on by default; this service never talks to
  // the network, so they go off before any session exists.
  controlla(slot<OrtStatus* (*)(const OrtEnv*)>(DisableTelemetryEvents)(env_), "eventi del motore");
  // Describes ordinary CPU memory; esegui passes it with each input to say where the caller's
  // buffer lives.
  controlla(slot<OrtStatus* (*)(int, int, OrtMemoryInfo**)>(CreateCpuMemoryInfo)(allocatoreArena, memoriaPredefinita,
                                                                                 &memoria_),
            "memoria del motore");
}

// Sessions keep a reference to this object and call through its table even to release themselves,
// so they must be destroyed before it.
RuntimeOnnx::~RuntimeOnnx() {
  if (memoria_) slot<void (*)(OrtMemoryInfo*)>(ReleaseMemoryInfo)(memoria_);
  if (env_) slot<void (*)(OrtEnv*)>(ReleaseEnv)(env_);
  // The library stays loaded: the runtime's own threads may outlive the env briefly.
}

std::unique_ptr<RuntimeOnnx::Sessione> RuntimeOnnx::apri(const std::string& modello, int fili, bool attesaAttiva) const {
  OrtSessionOptions* opzioni = nullptr;
  controlla(slot<OrtStatus* (*)(OrtSessionOptions**)>(CreateSessionOptions)(&opzioni), "opzioni del modello");
  // Frees the options on return and on a throw from any call below. The session does not need them
  // once it has been created.
  struct Rilascia {
    const RuntimeOnnx& r;
    OrtSessionOptions* o;
    ~Rilascia() { r.slot<void (*)(OrtSessionOptions*)>(ReleaseSessionOptions)(o); }
  } rilascia{*this, opzioni};
  controlla(slot<OrtStatus* (*)(OrtSessionOptions*, int)>(SetIntraOpNumThreads)(opzioni, fili), "fili del modello");
  // `fili` sets the threads that share the work inside one operator; running separate operators
  // side by side gets a single thread.
  controlla(slot<OrtStatus* (*)(OrtSessionOptions*, int)>(SetInterOpNumThreads)(opzioni, 1), "fili del modello");
  controlla(slot<OrtStatus* (*)(OrtSessionOptions*, const char*, const char*)>(AddSessionConfigEntry)(
                opzioni, "session.intra_op.allow_spinning", attesaAttiva ? "1" : "0"),
            "attesa dei fili del modello");
  OrtSession* s = nullptr;
  controlla(slot<OrtStatus* (*)(const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)>(CreateSession)(
                env_, modello.c_str(), opzioni, &s),
            "modello non caricabile");
  // The constructor is private to the class and its friend, so std::make_unique could not call it.
  return std::unique_ptr<Sessione>(new Sessione(*this, s));
}

RuntimeOnnx::Sessione::~Sessione() { r_.slot<void (*)(OrtSession*)>(ReleaseSession)(s_); }

std::size_t RuntimeOnnx::Sessione::numeroIngressi() const {
  std::size_t n = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtSession*, std::size_t*)>(SessionGetInputCount)(s_, &n),
               "ingressi del modello");
  return n;
}

// Wraps each input in a tensor, runs the graph for the single output named `uscita`, checks that
// it is int32 and copies it out. It changes no member, so concurrent calls share only the session
// itself.
UscitaInt32 RuntimeOnnx::Sessione::esegui(const std::vector<Ingresso>& ingressi, const char* uscita) const {
  auto rilasciaValore = r_.slot<void (*)(OrtValue*)>(ReleaseValue);
  std::vector<OrtValue*> valori;
  std::vector<const char*> nomi;
  // Holds the vector by reference, so values added later, the output included, are released too,
  // whether the function returns or throws.
  struct Pulizia {
    std::vector<OrtValue*>& v;
    void (*f)(OrtValue*);
    ~Pulizia() {
      for (auto* x : v)
        if (x) f(x);
    }
  } pulizia{valori, rilasciaValore};
  auto crea = r_.slot<OrtStatus* (*)(const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*, std::size_t, int,
                                     OrtValue**)>(CreateTensorWithDataAsOrtValue);
  for (const auto& in : ingressi) {
    OrtValue* v = nullptr;
    // The tensor points at the caller's buffer without copying it, so `dati` must stay valid and
    // unchanged by others until the run is over.
    r_.controlla(crea(r_.memoria_, in.dati, in.byte, in.forma.data(), in.forma.size(), static_cast<int>(in.tipo), &v),
                 in.nome);
    valori.push_back(v);
    nomi.push_back(in.nome);
  }
  // Left null so that the runtime allocates the output itself, its shape being unknown before the
  // run.
  OrtValue* risultato = nullptr;
  r_.controlla(r_.slot<OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
                                      std::size_t, const char* const*, std::size_t, OrtValue**)>(Run)(
                   s_, nullptr, nomi.data(), valori.data(), valori.size(), &uscita, 1, &risultato),
               "esecuzione del modello");
  // Added only now because valori.size() above had to count the inputs alone; from here on the
  // guard releases it.
  valori.push_back(risultato);

  OrtTensorTypeAndShapeInfo* info = nullptr;
  r_.controlla(
      r_.slot<OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(GetTensorTypeAndShape)(risultato, &info),
      "forma dell'uscita");
  struct RilasciaInfo {
    const RuntimeOnnx& r;
    OrtTensorTypeAndShapeInfo* i;
    ~RilasciaInfo() { r.slot<void (*)(OrtTensorTypeAndShapeInfo*)>(ReleaseTensorTypeAndShapeInfo)(i); }
  } rilasciaInfo{r_, info};
  int tipo = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int*)>(GetTensorElementType)(info, &tipo),
               "tipo dell'uscita");
  // Must come before the data is read: the pointer obtained below is untyped and is taken as
  // int32.
  if (tipo != static_cast<int>(TipoElemento::int32)) throw ErroreInutilizzabile("l'uscita del modello non è int32");
  std::size_t nd = 0;
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(GetDimensionsCount)(info, &nd),
               "forma dell'uscita");
  UscitaInt32 u;
  u.forma.resize(nd);
  r_.controlla(r_.slot<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t)>(GetDimensions)(
                   info, u.forma.data(), nd),
               "forma dell'uscita");
  // A shape of {1, 12} gives 12 elements, a zero or negative dimension gives 0, and no dimensions
  // at all give 1, a scalar.
  std::size_t totale = 1;
  for (auto d : u.forma) totale *= d > 0 ? static_cast<std::size_t>(d) : 0;
  void* dati = nullptr;
  r_.controlla(r_.slot<OrtStatus* (*)(OrtValue*, void**)>(GetTensorMutableData)(risultato, &dati), "dati dell'uscita");
  auto* p = static_cast<const std::int32_t*>(dati);
  // The memory belongs to `risultato`, which the guard releases on return, so the values are
  // copied first.
  u.valori.assign(p, p + totale);
  return u;
}

}  // namespace servizi::voce

#pragma once
// ONNX Runtime reached through dlopen: no header of the runtime ships with the
// library we redistribute, so the few entries of its C API table that we call
// are declared here by their slot. The table is append-only, so the slots hold
// for every runtime that answers GetApi(16). One loader for the speech service
// and for the model layer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace piattaforma::onnx {

// The runtime or the model cannot be used. `codice` is the runtime's own error
// code (0 when the failure was found on our side).
class ErroreInutilizzabile : public std::runtime_error {
 public:
  explicit ErroreInutilizzabile(const std::string& m, int codice = 0) : std::runtime_error(m), codice_(codice) {}
  int codice() const { return codice_; }

 private:
  int codice_;
};

// The runtime's codes for the failures the model layer tells apart.
enum CodiceRuntime : int {
  codiceFallito = 1,
  codiceArgomentoNonValido = 2,
  codiceFileMancante = 3,
  codiceProtobufNonValido = 7,
  codiceGrafoNonValido = 10,
};

struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtMemoryInfo;

// The runtime's element type codes.
enum class TipoElemento : int {
  sconosciuto = 0,
  float32 = 1,
  int32 = 6,
  int64 = 7,
  booleano = 9,
  float16 = 10,
  float64 = 11,
};

// Bytes of one element; 0 for a type we do not handle.
std::size_t byteElemento(TipoElemento t);
const char* nomeElemento(TipoElemento t);

// One tensor the caller owns; the runtime only borrows its memory.
struct Ingresso {
  const char* nome;
  TipoElemento tipo;
  void* dati;
  std::size_t byte;
  std::vector<std::int64_t> forma;
};

// An int32 output copied out of the runtime, with its shape.
struct UscitaInt32 {
  std::vector<std::int64_t> forma;
  std::vector<std::int32_t> valori;
};

// A graph input or output as the session reports it (-1 for a free dimension).
struct InfoTensore {
  std::string nome;
  bool tensore = false;
  TipoElemento tipo = TipoElemento::sconosciuto;
  std::vector<std::int64_t> forma;
};

class RuntimeOnnx;

// A value the runtime produced (or wrapped over caller memory); released with it.
class Valore {
 public:
  ~Valore();
  Valore(const Valore&) = delete;
  Valore& operator=(const Valore&) = delete;
  TipoElemento tipo() const { return tipo_; }
  const std::vector<std::int64_t>& forma() const { return forma_; }
  void* dati() const { return dati_; }
  std::size_t elementi() const;

 private:
  friend class RuntimeOnnx;
  Valore(const RuntimeOnnx& r, OrtValue* v);
  const RuntimeOnnx& r_;
  OrtValue* v_;
  TipoElemento tipo_ = TipoElemento::sconosciuto;
  std::vector<std::int64_t> forma_;
  void* dati_ = nullptr;
};

class RuntimeOnnx {
 public:
  // Loads the library at `percorso` and checks its API table; throws
  // ErroreInutilizzabile naming what is wrong.
  explicit RuntimeOnnx(const std::string& percorso);
  ~RuntimeOnnx();
  RuntimeOnnx(const RuntimeOnnx&) = delete;
  RuntimeOnnx& operator=(const RuntimeOnnx&) = delete;

  const std::string& versione() const { return versione_; }

  class Sessione {
   public:
    ~Sessione();
    Sessione(const Sessione&) = delete;
    Sessione& operator=(const Sessione&) = delete;
    std::size_t numeroIngressi() const;
    std::vector<InfoTensore> ingressi() const;
    std::vector<InfoTensore> uscite() const;
    // Runs the graph; reentrant (the runtime allows concurrent runs of one session).
    UscitaInt32 esegui(const std::vector<Ingresso>& ingressi, const char* uscita) const;
    // Runs the graph for the named outputs. An output with a non-null entry in
    // `preallocate` is written into that caller memory; the others are allocated
    // by the runtime and owned by the returned values.
    std::vector<std::shared_ptr<Valore>> esegui(const std::vector<Ingresso>& ingressi,
                                                const std::vector<const char*>& uscite,
                                                const std::vector<const Ingresso*>& preallocate) const;

   private:
    friend class RuntimeOnnx;
    Sessione(const RuntimeOnnx& r, OrtSession* s) : r_(r), s_(s) {}
    std::vector<InfoTensore> descrivi(bool uscite) const;
    const RuntimeOnnx& r_;
    OrtSession* s_;
  };

  // Loads a model file with `fili` intra-op threads; throws ErroreInutilizzabile.
  // Idle threads of a call sleep instead of spinning (`attesaAttiva` false): on a
  // busy machine spinning threads take the cores the working ones need.
  // `conPool` false: the session allocates from the process heap instead of the
  // runtime's own pool, whose lock callers running one session on several
  // threads queue on at every allocation (a single caller keeps the pool).
  std::unique_ptr<Sessione> apri(const std::string& modello, int fili, bool attesaAttiva = false,
                                 bool conPool = true) const;

 private:
  friend class Valore;
  template <typename F>
  F slot(std::size_t i) const {
    return reinterpret_cast<F>(tabella_[i]);
  }
  void controlla(void* stato, const char* cosa) const;
  OrtValue* tensore(const Ingresso& in) const;

  void* libreria_ = nullptr;
  void* const* tabella_ = nullptr;
  std::string versione_;
  OrtEnv* env_ = nullptr;
  OrtMemoryInfo* memoria_ = nullptr;
};

}  // namespace piattaforma::onnx

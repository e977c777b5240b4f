#pragma once
// ONNX Runtime reached through dlopen: no header of the runtime ships with the
// library we redistribute, so the few entries of its C API table that the
// service calls are declared here by their slot. The table is append-only, so
// the slots hold for every runtime that answers GetApi(16).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace servizi::voce {

// The runtime or the model cannot be used: the installation must be redone.
class ErroreInutilizzabile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtValue;
struct OrtMemoryInfo;

enum class TipoElemento : int { float32 = 1, int32 = 6, int64 = 7 };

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
    // Runs the graph; reentrant (the runtime allows concurrent runs of one session).
    UscitaInt32 esegui(const std::vector<Ingresso>& ingressi, const char* uscita) const;

   private:
    friend class RuntimeOnnx;
    Sessione(const RuntimeOnnx& r, OrtSession* s) : r_(r), s_(s) {}
    const RuntimeOnnx& r_;
    OrtSession* s_;
  };

  // Loads a model file with `fili` intra-op threads; throws ErroreInutilizzabile.
  // Idle threads of a call sleep instead of spinning (`attesaAttiva` false): on a
  // busy machine spinning threads take the cores the working ones need.
  std::unique_ptr<Sessione> apri(const std::string& modello, int fili, bool attesaAttiva = false) const;

 private:
  template <typename F>
  F slot(std::size_t i) const {
    return reinterpret_cast<F>(tabella_[i]);
  }
  void controlla(void* stato, const char* cosa) const;

  void* libreria_ = nullptr;
  void* const* tabella_ = nullptr;
  std::string versione_;
  OrtEnv* env_ = nullptr;
  OrtMemoryInfo* memoria_ = nullptr;
};

}  // namespace servizi::voce

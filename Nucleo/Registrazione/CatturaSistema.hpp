#pragma once
// Records what the computer plays during a meeting, for the channel of the other
// participants: the default output's monitor (piattaforma::MonitorUscita),
// folded to mono, converted to 16 kHz and handed, with the host time of each
// buffer, to the owner's delivery. It measures the rate that really arrives and
// rebuilds the converter when it differs from the expected one by more than
// 20 %, and rebuilds the capture on the new output when the default output
// changes. One instance per run of a recording; every state change, every
// buffer and every delivery runs on its serial queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"

namespace fondamenta {
class Seriale;
}
namespace piattaforma {
class MonitorUscita;
}

namespace nucleo {

class Convertitore;

// The running measurement of the frames per second that really arrive.
struct MisuraFrequenza {
  struct Ultimo {
    double secondi;
    std::int64_t campioni;
  };
  struct Uguali {
    double frequenza;
    int volte;
  };
  std::optional<Ultimo> ultimo;
  std::int64_t campioni = 0;
  double secondi = 0;
  std::optional<Uguali> uguali;

  // Adds a buffer of `n` frames at host time `t` seconds; a rate once three
  // consecutive windows of at least 2 s of contiguous buffers agree on it.
  std::optional<double> aggiungi(std::int64_t n, double t);
  // The nearest of the standard rates (a tie goes to the lower one).
  static double aggancia(double grezza);
};

// One buffer of a capture: `byte` bytes of 32-bit floats, `canali` channels
// (0 counts as 1).
struct BufferAudio {
  const float* dati = nullptr;
  std::size_t byte = 0;
  int canali = 0;
};

// One mono array from a buffer list, or none (see the capture's folding rules).
std::optional<std::vector<float>> campioniMono(const std::vector<BufferAudio>& buffer, int canali, bool separati);

// The four bytes of a status as '…' when all are printable, else its decimal.
std::string descriviStato(std::int32_t stato);

class CatturaSistema : public std::enable_shared_from_this<CatturaSistema> {
 public:
  class Errore : public fondamenta::Errore {
   public:
    enum class Caso { coreAudio, formato };
    static Errore coreAudio(std::string passo, std::string dettaglio);
    static Errore formato();
    Caso caso() const { return caso_; }

   private:
    Errore(Caso c, std::string testo) : fondamenta::Errore(std::move(testo)), caso_(c) {}
    Caso caso_;
  };

  // Called on the queue: 16 kHz mono, never empty; no host time for a drained tail.
  using Consegna = std::function<void(std::vector<float> campioni, std::optional<std::uint64_t> ospite)>;

  static std::shared_ptr<CatturaSistema> crea(std::unique_ptr<piattaforma::MonitorUscita> monitor);
  // The session's sound server.
  static std::shared_ptr<CatturaSistema> crea();
  ~CatturaSistema();

  // Synchronous on the queue; throws Errore after tearing everything down. Once only.
  void avvia(Consegna consegna);
  // Delivers the converter's tail after the last queued buffer, then tears down.
  void ferma();

  std::int64_t sonori() const { return sonori_.load(); }
  std::int64_t giri() const { return giri_.load(); }

  // For the owner's and the tests' checks.
  fondamenta::Seriale& coda() { return *coda_; }

  // The queue's handlers (exposed for the tests' substitute monitor).
  void ricevi(const std::vector<BufferAudio>& buffer, std::optional<std::uint64_t> ospite);
  void uscitaCambiata();

 private:
  explicit CatturaSistema(std::unique_ptr<piattaforma::MonitorUscita> monitor);
  void leggiFormato(double frequenza, int canali, bool separati, double frequenzaUscita);
  void cambiaConvertitore(std::shared_ptr<Convertitore> nuovo);
  void consegna(std::vector<float> x, std::optional<std::uint64_t> ospite);
  void smonta();

  std::unique_ptr<fondamenta::Seriale> coda_;
  std::unique_ptr<piattaforma::MonitorUscita> monitor_;
  bool montato_ = false;   // a capture runs (the "IOProc")
  bool avviata_ = false;
  std::shared_ptr<Convertitore> convertitore_;
  int canali_ = 2;
  bool separati_ = false;
  double frequenzaFormato_ = 0;  // the rate the capture delivers by its format
  Consegna consegna_;
  MisuraFrequenza misura_;
  std::atomic<std::int64_t> sonori_{0};
  std::atomic<std::int64_t> giri_{0};
};

}  // namespace nucleo

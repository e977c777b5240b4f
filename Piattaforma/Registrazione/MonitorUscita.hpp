#pragma once
// What the computer itself plays, for a meeting's channel of the other
// participants: the monitor of the sound server's default output, as 32-bit
// float interleaved buffers at the output's own rate and channel count, each
// with the host time of its first sample. When the default output changes the
// owner is told and rebuilds the capture on the new one.
//
// Host times are nanoseconds of the uptime clock (`tempoOspite`), the ticks
// every timeline of a meeting speaks.
//
// The monitor carries everything the output plays, our own cue sounds included.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Fondamenta/Errore.hpp"

namespace piattaforma {

// The host clock now: uptime nanoseconds.
std::uint64_t tempoOspite();

// The host time of a fragment's first sample: `ora` less what waits before it
// (`ritardoUs` microseconds; none when the server's figure is negative), never
// before the previous fragment's (`ultimo`). The server's latency figure can
// grow faster than time passes on a busy machine; time must not go backwards.
std::uint64_t tempoFrammento(std::uint64_t ora, std::uint64_t ritardoUs, bool negativo, std::uint64_t ultimo);

// A step of the capture failed: the step's name and the server's code.
class ErroreMonitor : public fondamenta::Errore {
 public:
  ErroreMonitor(std::string passo, std::string dettaglio)
      : Errore(passo + ": " + dettaglio), passo_(std::move(passo)), dettaglio_(std::move(dettaglio)) {}
  const std::string& passo() const { return passo_; }
  const std::string& dettaglio() const { return dettaglio_; }

 private:
  std::string passo_, dettaglio_;
};

struct FormatoMonitor {
  double frequenza = 0;      // Hz
  int canali = 0;            // interleaved
  double frequenzaUscita = 0;  // the output's own rate
};

class MonitorUscita {
 public:
  // On the sound server's thread: copy and post, nothing else. `campioni` counts
  // floats (frames × `canali`).
  using Ricevi = std::function<void(const float* dati, std::size_t campioni, int canali,
                                    std::optional<std::uint64_t> ospite)>;
  virtual ~MonitorUscita() = default;

  // Connects and captures the default output's monitor; `cambiata` is called
  // (server thread: post only) each time the default output changes. Throws
  // ErroreMonitor with the step "tap" (no server), "uscita predefinita",
  // "aggregate device" (no output), "formato del tap" or "avvio".
  virtual FormatoMonitor avvia(Ricevi ricevi, std::function<void()> cambiata) = 0;
  // Drops the capture of the old output and captures the current default one.
  // Throws ErroreMonitor; after a failure nothing is captured.
  virtual FormatoMonitor rimonta() = 0;
  // Stops the capture; once it returns no buffer is delivered any more.
  virtual void ferma() = 0;
};

// `server`: an address ("unix:/percorso"); none for the session's server.
std::unique_ptr<MonitorUscita> creaMonitorUscitaPulse(std::optional<std::string> server = std::nullopt);

}  // namespace piattaforma

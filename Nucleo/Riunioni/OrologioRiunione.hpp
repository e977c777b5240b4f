#pragma once
// The meeting clock: meeting time on the host's monotonic clock (the one that
// stops while the machine sleeps), with paused time left out, answered in 16 kHz
// samples. One per recording, shared by the recorder and the screen recording;
// every operation is constant time and safe from any thread.
#include <cstdint>
#include <mutex>
#include <optional>

namespace nucleo {

class OrologioRiunione {
 public:
  // Host times are nanoseconds of Fondamenta's uptime clock.
  static std::uint64_t tempoOspite();

  explicit OrologioRiunione(std::uint64_t inizio);

  // Samples of meeting time up to host time t (0 before the start).
  std::int64_t campioni(std::uint64_t a) const;
  std::int64_t campioniOra() const;
  double secondiTrascorsi() const;
  bool inPausa() const;
  // Starts a pause at t; a running pause keeps its first start.
  void pausa(std::uint64_t a);
  // Ends the running pause at t and returns its length in seconds; 0 when none runs.
  double riprendi(std::uint64_t a);

 private:
  struct Stato {
    std::uint64_t inizio = 0;
    std::optional<std::uint64_t> inPausaDa;
    std::uint64_t pausa = 0;
  };
  mutable std::mutex m_;
  Stato stato_;
};

}  // namespace nucleo

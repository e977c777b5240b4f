#pragma once
// The deterministic test loop: one thread, virtual time in integer nanoseconds.
// Every executor (main, background, each Seriale created while it lives) is a
// tagged view of one FIFO job queue, so `corrente()` checks still hold.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Seriale.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace fondamenta::prova {

// Thrown when the loop is quiescent, has no timers, and a task still has not finished.
struct Blocco : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Ambiente : public AccodatoreVirtuale, public ServizioTempo {
 public:
  explicit Ambiente(std::chrono::system_clock::time_point epoca = std::chrono::sys_days{std::chrono::year{2026} / 1 /
                                                                                        15});
  ~Ambiente() override;
  Ambiente(const Ambiente&) = delete;
  Ambiente& operator=(const Ambiente&) = delete;

  // Runs jobs until none is ready; time does not move.
  void eseguiFinoAQuiete();
  // Moves virtual time forward by d, firing timers in deadline then creation order.
  void avanza(Durata d);
  Istante adesso() const { return adesso_; }
  std::chrono::system_clock::time_point adessoParete() const;
  std::size_t timerPendenti() const;

  // Runs until the task finishes (moving time as needed, at most `massimo`) and
  // returns its value; throws Blocco with a report when it cannot finish.
  template <class T>
  T completa(const Maniglia<T>& m, Durata massimo = std::chrono::hours(1)) {
    attendiFine(m, massimo);
    if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    if constexpr (!std::is_void_v<T>) return leggi(m);
  }
  void attendiFine(const ManigliaQualsiasi& m, Durata massimo = std::chrono::hours(1));

  // Live unfinished tasks and pending continuations, by name.
  std::string rapporto() const;

  Esecutore& principale();
  Esecutore& sfondo();

  // AccodatoreVirtuale
  void accodaPer(Esecutore* chi, std::function<void()> lavoro) override;
  void accodaPrimaPer(Esecutore* chi, std::function<void()> lavoro) override;
  // ServizioTempo
  Id programma(Istante scadenza, std::function<void()> azione) override;
  bool annulla(Id) override;

 private:
  template <class T>
  static T leggi(const Maniglia<T>& m) {
    return *std::static_pointer_cast<StatoCompitoT<T>>(m.stato())->valore;
  }
  class Vista;
  class OrologioVirtuale;
  class PareteVirtuale;

  mutable std::mutex m_;
  struct Lavoro {
    Esecutore* chi = nullptr;
    std::function<void()> f;
    bool prima = false;  // put ahead of the other jobs of `chi`
  };
  std::deque<Lavoro> coda_;
  std::map<std::pair<Istante, Id>, std::function<void()>> timer_;
  Id prossimoTimer_ = 0;
  Istante adesso_{std::chrono::hours(1)};
  std::chrono::system_clock::time_point epoca_;
  std::unique_ptr<Vista> principale_, sfondo_;
  std::unique_ptr<OrologioVirtuale> orologio_;
  std::unique_ptr<PareteVirtuale> parete_;
};

}  // namespace fondamenta::prova

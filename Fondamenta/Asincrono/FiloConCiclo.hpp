#pragma once
// A thread of its own with a poll loop: watched descriptors, repeating timers and
// jobs posted from other threads (woken through an eventfd), with synchronous calls
// and an inline wait on a descriptor. For components that must listen on a
// descriptor away from every executor (the dictation key, the X clipboard owner).
// It can be started again after it ended; jobs posted while no loop runs are dropped.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace fondamenta {

class FiloConCiclo : public Esecutore {
 public:
  using Id = std::uint64_t;
  // When a watched descriptor's callback runs: only when it is ready, or also after
  // each batch of posted jobs (readers that buffer, like xcb, may hold events a
  // job's reply brought in while the descriptor itself stays quiet).
  enum class Richiamo { soloPronto, ancheDopoILavori };

  explicit FiloConCiclo(std::string nome);
  // Stops the loop and waits for the thread (unless called from it).
  ~FiloConCiclo() override;
  FiloConCiclo(const FiloConCiclo&) = delete;
  FiloConCiclo& operator=(const FiloConCiclo&) = delete;

  // Starts the thread unless one runs: `inizio` runs on it first, then the loop is
  // ready; `fine` runs on it after the loop stopped. Waits for readiness up to
  // `limite`. True when a loop runs and is ready (at once when already running).
  bool avvia(std::function<void()> inizio, Durata limite, std::function<void()> fine = {});
  // A thread has been started and has not yet ended.
  bool avviato() const;
  // Any thread: runs `lavoro` on the loop, in posting order. False (dropped) when
  // no loop runs.
  bool posta(std::function<void()> lavoro);
  void accoda(std::function<void()> lavoro) override { posta(std::move(lavoro)); }
  std::string_view etichetta() const override;
  // Runs `f` on the loop and waits for its result (rethrows its error); runs it
  // inline when called from the loop itself. A job the loop drops (no loop runs,
  // or it stopped first) throws std::future_error.
  template <class F>
  auto esegui(F f) -> std::invoke_result_t<F&> {
    if (corrente()) return f();
    return attendiSu(*this, std::move(f));
  }
  // Any thread: the loop stops after the job in progress.
  void ferma();
  // Waits for the thread to end (never from the thread itself).
  void attendi();
  bool corrente() const override;

  // Loop thread only. Callbacks run on the loop; they may add or remove others.
  // A descriptor that hangs up or fails is watched no more after its callback ran:
  // it would poll ready for ever.
  Id osserva(int descrittore, std::function<void()> pronto, Richiamo quando = Richiamo::soloPronto);
  // Likewise while `descrittore` can be written to: a writer that has nothing
  // left to write stops the watch, or it is called on every turn.
  Id osservaScrittura(int descrittore, std::function<void()> pronto);
  void smetti(Id);
  Id ripeti(Durata intervallo, std::function<void()> azione);  // first after `intervallo`
  void annullaTimer(Id);
  // Waits inline until `descrittore` is readable (true) or the deadline on the
  // continuous clock passes (false). Posted jobs, timers and other descriptors wait
  // meanwhile.
  bool attendiDescrittore(int descrittore, Istante scadenza);

 private:
  struct Stato;
  static void corpo(std::shared_ptr<Stato> s, FiloConCiclo* io, std::function<void()> inizio,
                    std::function<void()> fine);
  std::shared_ptr<Stato> s_;
};

}  // namespace fondamenta

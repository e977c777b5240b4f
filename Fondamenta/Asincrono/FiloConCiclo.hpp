#pragma once
// A thread of its own with a poll loop: watched descriptors, repeating timers and
// blocks posted from other threads (woken through an eventfd). For components that
// must listen on a descriptor away from every executor (the dictation key). It can
// be started again after it ended; blocks posted while no loop runs are dropped.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Fondamenta/Asincrono/Tempo.hpp"

namespace fondamenta {

class FiloConCiclo {
 public:
  using Id = std::uint64_t;

  explicit FiloConCiclo(std::string nome);
  // Stops the loop and waits for the thread (unless called from it).
  ~FiloConCiclo();
  FiloConCiclo(const FiloConCiclo&) = delete;
  FiloConCiclo& operator=(const FiloConCiclo&) = delete;

  // Starts the thread unless one runs: `inizio` runs on it first, then the loop is
  // ready; `fine` runs on it after the loop stopped. Waits for readiness up to
  // `limite`. True when a loop runs and is ready (at once when already running).
  bool avvia(std::function<void()> inizio, Durata limite, std::function<void()> fine = {});
  // A thread has been started and has not yet ended.
  bool avviato() const;
  // Any thread: runs `blocco` on the loop, in posting order. False (dropped) when
  // no loop runs.
  bool esegui(std::function<void()> blocco);
  // Any thread: the loop stops after the job in progress.
  void ferma();
  // Waits for the thread to end (never from the thread itself).
  void attendi();
  bool corrente() const;

  // Loop thread only. Callbacks run on the loop; they may add or remove others.
  Id osserva(int descrittore, std::function<void()> pronto);  // readable, error or hang-up
  void smetti(Id);
  Id ripeti(Durata intervallo, std::function<void()> azione);  // first after `intervallo`
  void annullaTimer(Id);

 private:
  struct Stato;
  static void corpo(std::shared_ptr<Stato> s, std::function<void()> inizio, std::function<void()> fine);
  std::shared_ptr<Stato> s_;
};

}  // namespace fondamenta

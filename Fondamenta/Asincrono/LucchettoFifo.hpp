#pragma once
// A first-come, first-served asynchronous lock. A release hands the lock
// straight to the oldest waiter, so no newcomer overtakes it; a waiter cancelled
// while queued leaves the queue with Annullato, without ever taking the lock or
// holding up the ones behind it. Not re-entrant. Usable from any thread: the
// queue is bookkeeping under a mutex, waiters are resumed after it is released,
// each on its own executor.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Asincrono/Sospendi.hpp"

namespace fondamenta {

class LucchettoFifo {
 public:
  LucchettoFifo();
  // Takes the lock: at once when free, else in turn. Throws Annullato when the
  // task is cancelled before or while waiting; a task cancelled after the lock
  // was handed to it holds it and must release it.
  Compito<> prendi();
  // Hands the lock to the oldest waiter, or frees it.
  void rilascia();
  bool preso() const;
  std::size_t inAttesa() const;

 private:
  struct Attesa;
  struct Stato;
  static Compito<> attendiTurno(std::shared_ptr<Stato> s, std::shared_ptr<Attesa> a);
  std::shared_ptr<Stato> s_;
};

}  // namespace fondamenta

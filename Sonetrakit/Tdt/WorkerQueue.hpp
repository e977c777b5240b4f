#pragma once
// One child per item on a pool of workers, at most one child per worker at a
// time: idle workers are handed out first-in first-out by the parent alone,
// which collects a finished child whenever none is idle. The first error of a
// child stops the others and reaches the caller.
//
// Each worker is one long-lived member of a task group that runs the children
// handed to it in turn: starting and joining a thread per item cost more than
// the rest of the parent's work on a long recording.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

#include "Fondamenta/Asincrono/GruppoCompiti.hpp"

namespace sonetrakit {

template <class T>
struct WorkerQueue {
  using Child = std::function<T(std::stop_token)>;
  // Makes item i's child for a worker; runs in the parent.
  std::function<Child(std::size_t item, int worker)> child;
  // Takes a finished child's result and says which worker it freed.
  std::function<int(T&&)> collect;
  // After item i's child has started (progress reports).
  std::function<void(std::size_t item)> started;
  // The parent's own work that needs no child's result, done once while the
  // first children run, before the parent first waits for one.
  std::function<void()> meanwhile;

  void run(std::size_t items, int workers) const {
    struct Casella {
      Child lavoro;
      bool chiusa = false;
    };
    struct Comune {
      std::mutex m;
      std::condition_variable_any cv;
      std::vector<Casella> caselle;
      std::deque<T> finiti;
      bool fallito = false;
    } c;
    c.caselle.resize(static_cast<std::size_t>(workers));
    // Declared after the shared state, so ended (its stop raised, its members
    // joined) before it, however the parent leaves.
    fondamenta::GruppoCompiti<int> gruppo;
    std::vector<bool> avviato(static_cast<std::size_t>(workers), false);
    auto lavoratore = [&c](int w) {
      return [&c, w](std::stop_token stop) {
        auto& casella = c.caselle[static_cast<std::size_t>(w)];
        while (true) {
          Child lavoro;
          {
            std::unique_lock l(c.m);
            // Raised when a sibling failed or the parent left early.
            if (!c.cv.wait(l, stop, [&] { return casella.lavoro || casella.chiusa; }) || !casella.lavoro) return w;
            lavoro = std::move(casella.lavoro);
            casella.lavoro = nullptr;
          }
          try {
            T r = lavoro(stop);
            std::lock_guard l(c.m);
            c.finiti.push_back(std::move(r));
          } catch (...) {
            {
              std::lock_guard l(c.m);
              c.fallito = true;
            }
            c.cv.notify_all();
            throw;
          }
          c.cv.notify_all();
        }
      };
    };
    std::deque<int> liberi;
    for (int w = 0; w < workers; ++w) liberi.push_back(w);
    std::size_t inCorso = 0;
    auto raccogli = [&] {
      std::unique_lock l(c.m);
      c.cv.wait(l, [&] { return c.fallito || !c.finiti.empty(); });
      if (c.fallito) {
        l.unlock();
        // The group stops the others, waits for them and rethrows the first error.
        while (gruppo.prossimo()) {
        }
        return;
      }
      T r = std::move(c.finiti.front());
      c.finiti.pop_front();
      l.unlock();
      --inCorso;
      liberi.push_back(collect(std::move(r)));
    };
    bool fatto = !meanwhile;
    auto intanto = [&] {
      if (fatto) return;
      fatto = true;
      meanwhile();
    };
    for (std::size_t i = 0; i < items; ++i) {
      if (liberi.empty()) intanto();
      while (liberi.empty() && inCorso > 0) raccogli();
      const int w = liberi.front();
      liberi.pop_front();
      auto lavoro = child(i, w);
      {
        std::lock_guard l(c.m);
        c.caselle[static_cast<std::size_t>(w)].lavoro = std::move(lavoro);
      }
      c.cv.notify_all();
      if (!avviato[static_cast<std::size_t>(w)]) {
        avviato[static_cast<std::size_t>(w)] = true;
        gruppo.aggiungi(lavoratore(w));
      }
      ++inCorso;
      if (started) started(i);
    }
    intanto();
    while (inCorso > 0) raccogli();
    {
      std::lock_guard l(c.m);
      for (auto& casella : c.caselle) casella.chiusa = true;
    }
    c.cv.notify_all();
    while (gruppo.prossimo()) {
    }
  }
};

}  // namespace sonetrakit

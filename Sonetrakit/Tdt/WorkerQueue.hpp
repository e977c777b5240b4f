#pragma once
// One child per item on a pool of workers, at most one child per worker at a
// time: idle workers are handed out first-in first-out by the parent alone,
// which collects a finished child whenever none is idle. The first error of a
// child stops the others and reaches the caller.
//
// Each worker is one long-lived member of a task group that runs the children
// handed to it in turn: starting and joining a thread per item cost more than
// the rest of the parent's work on a long recording.
//
// The calling task's cancellation is seen before each item is handed out and
// during each wait, and ends the run with Annullato. The children run inside a
// task scope of their own, cancelled with the caller or when a sibling fails,
// so that the cancellation checks of the code they run fire on their threads.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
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
    };
    // Shared with the caller's cancellation handler, which may still be running
    // on the cancelling thread when the run has ended.
    const auto c = std::make_shared<Comune>();
    const auto ambito = std::make_shared<fondamenta::StatoCompito>("sonetrakit.finestre");
    const auto chiamante = fondamenta::compitoCorrente();
    struct Gestore {
      std::shared_ptr<fondamenta::StatoCompito> compito;
      std::uint64_t id = 0;
      ~Gestore() {
        if (compito) compito->rimuoviGestore(id);
      }
    } gestore;
    if (chiamante) {
      gestore.compito = chiamante;
      gestore.id = chiamante->registraGestore([c, ambito] {
        ambito->annulla();
        { std::lock_guard l(c->m); }
        c->cv.notify_all();
      });
    }
    c->caselle.resize(static_cast<std::size_t>(workers));
    // Declared after the shared state, so ended (its stop raised, its members
    // joined) before it, however the parent leaves.
    fondamenta::GruppoCompiti<int> gruppo;
    std::vector<bool> avviato(static_cast<std::size_t>(workers), false);
    auto lavoratore = [c, ambito](int w) {
      return [c, ambito, w](std::stop_token stop) {
        // This thread's code sees the scope as its task: its checks see the cancellation.
        fondamenta::dettaglio::ContestoCompito contesto(ambito.get());
        std::stop_callback fermati(stop, [&] { ambito->annulla(); });
        auto& k = *c;
        auto& casella = k.caselle[static_cast<std::size_t>(w)];
        while (true) {
          Child lavoro;
          {
            std::unique_lock l(k.m);
            // Raised when a sibling failed or the parent left early.
            if (!k.cv.wait(l, stop, [&] { return casella.lavoro || casella.chiusa; }) || !casella.lavoro) return w;
            lavoro = std::move(casella.lavoro);
            casella.lavoro = nullptr;
          }
          try {
            T r = lavoro(stop);
            std::lock_guard l(k.m);
            k.finiti.push_back(std::move(r));
          } catch (...) {
            {
              std::lock_guard l(k.m);
              k.fallito = true;
            }
            k.cv.notify_all();
            throw;
          }
          k.cv.notify_all();
        }
      };
    };
    const auto annullato = [&] { return chiamante && chiamante->annullato(); };
    // The children are stopped and awaited; a child's error, else the cancellation, is thrown.
    const auto fermaTutti = [&] {
      ambito->annulla();
      gruppo.annullaTutti();
      while (gruppo.prossimo()) {
      }
      throw fondamenta::Annullato{};
    };
    std::deque<int> liberi;
    for (int w = 0; w < workers; ++w) liberi.push_back(w);
    std::size_t inCorso = 0;
    auto raccogli = [&] {
      std::unique_lock l(c->m);
      c->cv.wait(l, [&] { return c->fallito || !c->finiti.empty() || annullato(); });
      if (c->fallito) {
        l.unlock();
        // The group stops the others, waits for them and rethrows the first error.
        while (gruppo.prossimo()) {
        }
        return;
      }
      if (c->finiti.empty()) {
        l.unlock();
        fermaTutti();
      }
      T r = std::move(c->finiti.front());
      c->finiti.pop_front();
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
      if (annullato()) fermaTutti();
      const int w = liberi.front();
      liberi.pop_front();
      auto lavoro = child(i, w);
      {
        std::lock_guard l(c->m);
        c->caselle[static_cast<std::size_t>(w)].lavoro = std::move(lavoro);
      }
      c->cv.notify_all();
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
      std::lock_guard l(c->m);
      for (auto& casella : c->caselle) casella.chiusa = true;
    }
    c->cv.notify_all();
    while (gruppo.prossimo()) {
    }
  }
};

}  // namespace sonetrakit

#pragma once
// One child per item on a pool of workers, at most one child per worker at a
// time: idle workers are handed out first-in first-out by the parent alone,
// which collects a finished child whenever none is idle. The first error of a
// child stops the others and reaches the caller.
#include <cstddef>
#include <deque>
#include <functional>
#include <stop_token>

#include "Fondamenta/Asincrono/GruppoCompiti.hpp"

namespace sonetrakit {

template <class T>
struct WorkerQueue {
  // Makes item i's child for a worker; runs in the parent.
  std::function<std::function<T(std::stop_token)>(std::size_t item, int worker)> child;
  // Takes a finished child's result and says which worker it freed.
  std::function<int(T&&)> collect;
  // After item i's child has started (progress reports).
  std::function<void(std::size_t item)> started;

  void run(std::size_t items, int workers) const {
    fondamenta::GruppoCompiti<T> gruppo;
    std::deque<int> liberi;
    for (int w = 0; w < workers; ++w) liberi.push_back(w);
    std::size_t inCorso = 0;
    auto raccogli = [&] {
      if (auto r = gruppo.prossimo()) {
        --inCorso;
        liberi.push_back(collect(std::move(*r)));
      }
    };
    for (std::size_t i = 0; i < items; ++i) {
      while (liberi.empty() && inCorso > 0) raccogli();
      const int w = liberi.front();
      liberi.pop_front();
      gruppo.aggiungi(child(i, w));
      ++inCorso;
      if (started) started(i);
    }
    while (inCorso > 0) raccogli();
  }
};

}  // namespace sonetrakit

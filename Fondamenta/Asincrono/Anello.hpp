#pragma once
// A fixed ring for one producer thread and one consumer thread: neither side
// allocates, locks or waits, so the producer may be a real-time thread. Its room
// is set once at construction. `scrivi` takes all the items or none, so a burst
// that does not fit is left whole for the caller to count.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace fondamenta {

template <class T>
class Anello {
 public:
  explicit Anello(std::size_t capacita)
      : capacita_(std::max<std::size_t>(capacita, 1)), dati_(std::make_unique<T[]>(capacita_)) {}
  Anello(const Anello&) = delete;
  Anello& operator=(const Anello&) = delete;

  std::size_t capacita() const { return capacita_; }

  // Producer only. Writes all n items and returns true, or writes nothing when
  // they do not fit.
  bool scrivi(const T* v, std::size_t n) {
    const std::size_t scritti = scritti_.load(std::memory_order_relaxed);
    const std::size_t letti = letti_.load(std::memory_order_acquire);
    if (n > capacita_ - (scritti - letti)) return false;
    std::size_t inizio = scritti % capacita_;
    std::size_t primo = std::min(n, capacita_ - inizio);
    std::copy_n(v, primo, dati_.get() + inizio);
    if (n > primo) std::copy_n(v + primo, n - primo, dati_.get());
    scritti_.store(scritti + n, std::memory_order_release);
    return true;
  }

  // Consumer only. Moves up to n items into v; returns how many.
  std::size_t leggi(T* v, std::size_t n) {
    const std::size_t letti = letti_.load(std::memory_order_relaxed);
    const std::size_t scritti = scritti_.load(std::memory_order_acquire);
    n = std::min(n, scritti - letti);
    std::size_t inizio = letti % capacita_;
    std::size_t primo = std::min(n, capacita_ - inizio);
    std::copy_n(dati_.get() + inizio, primo, v);
    if (n > primo) std::copy_n(dati_.get(), n - primo, v + primo);
    letti_.store(letti + n, std::memory_order_release);
    return n;
  }

  // Either side: items written and not yet read (a lower bound for the consumer's
  // view of the producer, and the reverse).
  std::size_t occupati() const {
    return scritti_.load(std::memory_order_acquire) - letti_.load(std::memory_order_acquire);
  }

 private:
  const std::size_t capacita_;
  std::unique_ptr<T[]> dati_;
  // Counters that only grow; their difference is the fill. 64 bits do not wrap in practice.
  alignas(64) std::atomic<std::size_t> scritti_{0};
  alignas(64) std::atomic<std::size_t> letti_{0};
};

}  // namespace fondamenta

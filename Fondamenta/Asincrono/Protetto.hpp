#pragma once
// State behind a non-recursive mutex, for bookkeeping: decide under the lock, act
// (cancel, resume, call out) after releasing it. Never await inside `con`.
#include <mutex>
#include <utility>

namespace fondamenta {

template <class T>
class Protetto {
 public:
  Protetto() = default;
  explicit Protetto(T v) : v_(std::move(v)) {}
  template <class F>
  decltype(auto) con(F&& f) {
    std::lock_guard l(m_);
    return std::forward<F>(f)(v_);
  }
  template <class F>
  decltype(auto) con(F&& f) const {
    std::lock_guard l(m_);
    return std::forward<F>(f)(std::as_const(v_));
  }

 private:
  mutable std::mutex m_;
  T v_{};
};

}  // namespace fondamenta

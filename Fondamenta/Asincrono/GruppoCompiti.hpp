#pragma once
// A structured group of blocking children, each on a thread of its own, for
// synchronous callers that fan work out (one window decode per worker). The
// parent takes finished children one at a time with `prossimo`; the first child
// that fails stops the others (their stop token is raised), the group waits
// for every child to end and rethrows that first error. The group never
// outlives its children: the destructor stops and joins whatever still runs.
// The parent alone calls `aggiungi`, `prossimo` and `attendiTutti`.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace fondamenta {

template <class T>
class GruppoCompiti {
 public:
  using Figlio = std::function<T(std::stop_token)>;

  GruppoCompiti() = default;
  GruppoCompiti(const GruppoCompiti&) = delete;
  GruppoCompiti& operator=(const GruppoCompiti&) = delete;
  ~GruppoCompiti() {
    fonte_.request_stop();
    for (auto& f : fili_) f.join();
  }

  // Starts a child. After a failure the group takes no new children: the
  // error is thrown here as it is by `prossimo`.
  void aggiungi(Figlio corpo) {
    {
      std::unique_lock l(m_);
      if (errore_) std::rethrow_exception(chiudiConErrore(l));
      ++inCorso_;
    }
    fili_.emplace_back([this, corpo = std::move(corpo), stop = fonte_.get_token()] { esegui(corpo, stop); });
  }

  // The next child to finish (in completion order), or none when no child is
  // left to collect. The first error stops the siblings, waits for their end
  // and is rethrown.
  std::optional<T> prossimo() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return errore_ || !finiti_.empty() || inCorso_ == 0; });
    if (errore_) std::rethrow_exception(chiudiConErrore(l));
    if (finiti_.empty()) return std::nullopt;
    T r = std::move(finiti_.front());
    finiti_.pop_front();
    return r;
  }

  // Every remaining result, in completion order (callers that need an order
  // keep an index in T).
  std::vector<T> attendiTutti() {
    std::vector<T> v;
    while (auto r = prossimo()) v.push_back(std::move(*r));
    return v;
  }

  // Raises every child's stop token (the parent was cancelled).
  void annullaTutti() { fonte_.request_stop(); }

 private:
  void esegui(const Figlio& corpo, std::stop_token stop) {
    std::optional<T> r;
    std::exception_ptr e;
    try {
      r.emplace(corpo(std::move(stop)));
    } catch (...) {
      e = std::current_exception();
    }
    {
      std::lock_guard l(m_);
      --inCorso_;
      if (e && !errore_) {
        errore_ = e;
        fonte_.request_stop();
      } else if (!e) {
        finiti_.push_back(std::move(*r));
      }
    }
    cv_.notify_all();
  }

  // Waits for every child to end, then hands out the first error.
  std::exception_ptr chiudiConErrore(std::unique_lock<std::mutex>& l) {
    fonte_.request_stop();
    cv_.wait(l, [&] { return inCorso_ == 0; });
    return errore_;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::size_t inCorso_ = 0;
  std::deque<T> finiti_;
  std::exception_ptr errore_;
  std::stop_source fonte_;
  // Only the parent touches the threads.
  std::vector<std::jthread> fili_;
};

}  // namespace fondamenta

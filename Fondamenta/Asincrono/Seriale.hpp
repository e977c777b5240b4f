#pragma once
// A serial executor on a thread of its own: actors and labelled queues. Accepts
// posted work and blocking synchronous calls (a synchronous call from the queue
// itself is a programming error and aborts). Under the test environment it becomes
// a tagged view of the virtual loop and synchronous calls run inline.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace fondamenta {

// The test environment's single queue, when one is installed.
class AccodatoreVirtuale {
 public:
  virtual ~AccodatoreVirtuale() = default;
  virtual void accodaPer(Esecutore* chi, std::function<void()> lavoro) = 0;
};
AccodatoreVirtuale* accodatoreVirtuale();
void installaAccodatoreVirtuale(AccodatoreVirtuale*);

class Seriale : public Esecutore {
 public:
  explicit Seriale(std::string etichetta);
  ~Seriale() override;
  Seriale(const Seriale&) = delete;
  Seriale& operator=(const Seriale&) = delete;

  void accoda(std::function<void()> lavoro) override;
  std::string_view etichetta() const override { return etichetta_; }

  // Runs `f` on the queue and waits for its result (rethrows its error).
  template <class F>
  auto esegui(F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (corrente()) abortoSincrono();
    if (virtuale_) {
      SuEsecutore su(this);
      return f();
    }
    std::packaged_task<R()> compito(std::move(f));
    auto futuro = compito.get_future();
    accoda([&compito] { compito(); });
    return futuro.get();
  }

 private:
  [[noreturn]] void abortoSincrono() const;
  void ciclo();

  std::string etichetta_;
  AccodatoreVirtuale* virtuale_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> coda_;
  bool fermo_ = false;
  std::thread filo_;
};

}  // namespace fondamenta

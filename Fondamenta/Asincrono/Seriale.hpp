#pragma once
// A serial executor on a thread of its own: actors and labelled queues. Accepts
// posted work and blocking synchronous calls (a synchronous call from the queue
// itself is a programming error and aborts). Under the test environment it becomes
// a tagged view of the virtual loop and synchronous calls run inline.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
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
  // Ahead of the jobs of `chi` still waiting, after those put ahead before it.
  virtual void accodaPrimaPer(Esecutore* chi, std::function<void()> lavoro) { accodaPer(chi, std::move(lavoro)); }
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
  // Queues a job ahead of the jobs still waiting (not of the one under way), after
  // those queued ahead before it.
  void accodaPrima(std::function<void()> lavoro);
  std::string_view etichetta() const override { return etichetta_; }

  // Runs `f` on the queue and waits for its result (rethrows its error).
  template <class F>
  auto esegui(F f) -> std::invoke_result_t<F&> {
    return eseguiSincrono(*this, virtuale_, etichetta_, std::move(f));
  }

 private:
  // Shared with the thread, so a Seriale destroyed by one of its own jobs leaves the
  // loop nothing freed to touch.
  struct Stato {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> coda;
    // How many of the first jobs were queued ahead.
    std::size_t avanti = 0;
    bool fermo = false;
  };
  static void ciclo(std::shared_ptr<Stato> s, Esecutore* io, std::string etichetta);
  void metti(std::function<void()> lavoro, bool prima);

  std::string etichetta_;
  // Made under the test environment: its work goes to the virtual queue installed
  // when it is posted (a process-wide queue outlives one test's environment).
  bool virtuale_;
  std::shared_ptr<Stato> s_;
  std::thread filo_;
};

}  // namespace fondamenta

#pragma once
// Executors: where jobs run. One serial main executor (the Qt loop in the
// application, CicloEventi in tools, a virtual view in tests), a background pool,
// and serial executors with a thread each (Seriale).
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace fondamenta {

class Esecutore {
 public:
  virtual ~Esecutore() = default;
  // Queues a job; thread-safe; never runs it inline.
  virtual void accoda(std::function<void()> lavoro) = 0;
  // True while the calling code runs on this executor.
  virtual bool corrente() const;
  virtual std::string_view etichetta() const = 0;
};

// The executor the calling thread is running a job of (nullptr outside any).
Esecutore* esecutoreCorrente();

// Marks the calling thread (or the current job) as running on `e`; restores on exit.
class SuEsecutore {
 public:
  explicit SuEsecutore(Esecutore* e);
  ~SuEsecutore();
  SuEsecutore(const SuEsecutore&) = delete;
  SuEsecutore& operator=(const SuEsecutore&) = delete;

 private:
  Esecutore* precedente_;
};

Esecutore& principale();
Esecutore& sfondo();
// Installs the main executor (the application or a test does it); nullptr uninstalls.
void installaPrincipale(Esecutore*);
// Replaces the background pool (the test environment); nullptr restores the real one.
void installaSfondo(Esecutore*);

// Posts `f` to `e` and waits for its result (rethrows its error). A job `e` drops
// without running it ends the wait with std::future_error (broken promise).
template <class F>
auto attendiSu(Esecutore& e, F f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  auto compito = std::make_shared<std::packaged_task<R()>>(std::move(f));
  auto futuro = compito->get_future();
  // Only the job holds the task: dropping the job breaks the promise.
  e.accoda([compito = std::move(compito)] { (*compito)(); });
  return futuro.get();
}

// A synchronous call from an executor to itself would wait forever: say so and abort.
[[noreturn]] void abortoSincrono(std::string_view etichetta);

// The synchronous call of an executor with a thread of its own: from the executor
// itself it aborts; under the test loop (`virtuale`) it runs inline; otherwise it
// waits for the result on the executor.
template <class F>
auto eseguiSincrono(Esecutore& e, bool virtuale, std::string_view etichetta, F f) -> std::invoke_result_t<F&> {
  if (e.corrente()) abortoSincrono(etichetta);
  if (virtuale) {
    SuEsecutore su(&e);
    return f();
  }
  return attendiSu(e, std::move(f));
}

// Aborts with a message when not on the main executor: for main-thread objects.
void assicuraPrincipale(const char* dove);

// Linux thread names are limited to 15 characters: the label's tail is kept.
void impostaNomeFilo(std::string_view etichetta);

// A plain serial event loop for tools and benchmarks: run it on one thread.
class CicloEventi : public Esecutore {
 public:
  explicit CicloEventi(std::string etichetta = "velanto.principale") : etichetta_(std::move(etichetta)) {}
  void accoda(std::function<void()> lavoro) override;
  std::string_view etichetta() const override { return etichetta_; }
  // Runs jobs until ferma(); returns after the job that called it.
  void esegui();
  // Runs every ready job, then returns.
  void eseguiPronti();
  void ferma();

 private:
  std::string etichetta_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> coda_;
  bool fermo_ = false;
};

// A fixed pool of threads sharing one queue.
class Pool : public Esecutore {
 public:
  explicit Pool(unsigned fili, std::string etichetta = "velanto.sfondo");
  ~Pool() override;
  void accoda(std::function<void()> lavoro) override;
  std::string_view etichetta() const override { return etichetta_; }

 private:
  std::string etichetta_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> coda_;
  bool fermo_ = false;
  std::vector<std::thread> fili_;
};

}  // namespace fondamenta

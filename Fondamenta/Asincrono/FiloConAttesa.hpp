#pragma once
// A serial executor on a thread of its own whose idle wait belongs to someone
// else: between jobs the thread calls `attendi` (for example one blocking turn of
// a library's event loop, which dispatches that library's callbacks on this
// thread), and every posted job calls `sveglia` so that the wait returns. A
// `sveglia` that comes before the wait must make the next wait return at once.
// `prepara` runs first on the thread, `congeda` last, after the final job.
// Under the test environment it is a tagged view of the virtual loop, like Seriale,
// and the three functions are never called.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "Fondamenta/Asincrono/Seriale.hpp"

namespace fondamenta {

class FiloConAttesa : public Esecutore {
 public:
  struct Funzioni {
    std::function<void()> prepara;
    std::function<void()> attendi;
    std::function<void()> sveglia;
    std::function<void()> congeda;
  };
  FiloConAttesa(std::string etichetta, Funzioni f);
  ~FiloConAttesa() override;
  FiloConAttesa(const FiloConAttesa&) = delete;
  FiloConAttesa& operator=(const FiloConAttesa&) = delete;

  void accoda(std::function<void()> lavoro) override;
  std::string_view etichetta() const override { return etichetta_; }

  // Runs `f` on the thread and waits for its result (rethrows its error).
  template <class F>
  auto esegui(F f) -> std::invoke_result_t<F&> {
    return eseguiSincrono(*this, virtuale_ != nullptr, etichetta_, std::move(f));
  }

 private:
  struct Stato {
    std::mutex m;
    std::deque<std::function<void()>> coda;
    bool fermo = false;
    Funzioni f;
  };
  static void ciclo(std::shared_ptr<Stato> s, Esecutore* io, std::string etichetta);

  std::string etichetta_;
  AccodatoreVirtuale* virtuale_;
  std::shared_ptr<Stato> s_;
  std::thread filo_;
};

}  // namespace fondamenta

#pragma once
// A serial executor on a thread of its own that also waits on one file
// descriptor (an X connection, a socket): `pronto` runs on the thread whenever the
// descriptor is readable and after each batch of posted jobs (readers that buffer,
// like xcb, may hold events a job's reply brought in); jobs run in order. Code running on the
// thread may wait for the descriptor inline with `attendi`, with a deadline on the
// continuous clock. Jobs wake the thread through an eventfd.
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace fondamenta {

class FiloDescrittore : public Esecutore {
 public:
  // Starts the thread. `fd` stays owned by the caller and must outlive the thread.
  FiloDescrittore(std::string etichetta, int fd, std::function<void()> pronto);
  // Stops the thread after the job running now, and waits for it.
  ~FiloDescrittore() override;
  FiloDescrittore(const FiloDescrittore&) = delete;
  FiloDescrittore& operator=(const FiloDescrittore&) = delete;

  void accoda(std::function<void()> lavoro) override;
  std::string_view etichetta() const override { return etichetta_; }

  // Runs `f` on the thread and waits for its result (rethrows its error); runs it
  // inline when called from the thread itself.
  template <class F>
  auto esegui(F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (corrente()) return f();
    std::packaged_task<R()> compito(std::move(f));
    auto futuro = compito.get_future();
    accoda([&compito] { compito(); });
    return futuro.get();
  }

  // On the thread only: waits until the descriptor is readable (true) or the
  // deadline passes (false). Posted jobs wait meanwhile.
  bool attendi(Istante scadenza);

 private:
  struct Stato;
  void ciclo();
  void chiamaPronto();

  std::string etichetta_;
  int fd_;
  std::function<void()> pronto_;
  std::shared_ptr<Stato> s_;
  std::thread filo_;
};

}  // namespace fondamenta

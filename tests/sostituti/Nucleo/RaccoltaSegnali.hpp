#pragma once
// Collects the key's signals on a real loop of its own, for tests and benchmarks
// of the key thread: waits are bounded waits on a condition.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Tasto/Tasto.hpp"

namespace nucleo::prova {

class RaccoltaSegnali {
 public:
  using Orologio = std::chrono::steady_clock;
  struct Voce {
    SegnaleTasto segnale;
    Orologio::time_point quando;
  };

  explicit RaccoltaSegnali(fondamenta::Flusso<SegnaleTasto> flusso) : s_(std::make_shared<Stato>()) {
    fondamenta::avvia(ciclo(), [s = s_, f = std::move(flusso)]() mutable -> fondamenta::Compito<> {
      while (auto x = co_await f.prossimo()) {
        {
          std::lock_guard l(s->m);
          s->voci.push_back({*x, Orologio::now()});
        }
        s->cv.notify_all();
      }
    });
  }

  // Waits until `vero` holds over the signals received so far, at most `limite`:
  // long enough for a machine busy compiling (a passing wait ends at once).
  bool attendi(const std::function<bool(const std::vector<SegnaleTasto>&)>& vero,
               std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    std::unique_lock l(s_->m);
    return s_->cv.wait_for(l, limite, [&] { return vero(segnaliSenzaLock()); });
  }
  bool attendiAzioni(std::size_t n, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    return attendi([&](const auto& v) { return conta(v, SegnaleTasto::Tipo::azione) >= n; }, limite);
  }
  std::vector<AzioneTasto> azioni() const {
    std::lock_guard l(s_->m);
    std::vector<AzioneTasto> r;
    for (auto& v : s_->voci)
      if (v.segnale.tipo == SegnaleTasto::Tipo::azione) r.push_back(v.segnale.azione);
    return r;
  }
  std::optional<SaluteTasto> ultimaSalute() const {
    std::lock_guard l(s_->m);
    for (auto it = s_->voci.rbegin(); it != s_->voci.rend(); ++it)
      if (it->segnale.tipo == SegnaleTasto::Tipo::salute) return it->segnale.salute;
    return std::nullopt;
  }
  std::vector<Voce> voci() const {
    std::lock_guard l(s_->m);
    return s_->voci;
  }
  void svuota() {
    std::lock_guard l(s_->m);
    s_->voci.clear();
  }
  static std::size_t conta(const std::vector<SegnaleTasto>& v, SegnaleTasto::Tipo t) {
    std::size_t n = 0;
    for (auto& s : v) n += s.tipo == t;
    return n;
  }

 private:
  struct Stato {
    mutable std::mutex m;
    std::condition_variable cv;
    std::vector<Voce> voci;
  };
  std::vector<SegnaleTasto> segnaliSenzaLock() const {
    std::vector<SegnaleTasto> r;
    for (auto& v : s_->voci) r.push_back(v.segnale);
    return r;
  }
  // One loop for the whole process, on a thread of its own; never destroyed, so no
  // producer thread can signal it after it went.
  static fondamenta::CicloEventi& ciclo() {
    static auto* c = [] {
      auto* ciclo = new fondamenta::CicloEventi("prova.segnali");
      std::thread([ciclo] { ciclo->esegui(); }).detach();
      return ciclo;
    }();
    return *c;
  }
  std::shared_ptr<Stato> s_;
};

}  // namespace nucleo::prova

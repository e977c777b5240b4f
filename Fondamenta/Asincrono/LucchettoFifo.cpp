#include "Fondamenta/Asincrono/LucchettoFifo.hpp"

#include <optional>

namespace fondamenta {

// fase: 0 not yet queued, 1 queued, 2 done (handed the lock or cancelled).
struct LucchettoFifo::Attesa {
  int fase = 0;
  std::optional<Continuazione<>> continuazione;
};

struct LucchettoFifo::Stato {
  mutable std::mutex m;
  bool preso = false;
  std::deque<std::shared_ptr<Attesa>> coda;
};

LucchettoFifo::LucchettoFifo() : s_(std::make_shared<Stato>()) {}

Compito<> LucchettoFifo::attendiTurno(std::shared_ptr<Stato> s, std::shared_ptr<Attesa> a) {
  co_await sospendi<void>("LucchettoFifo::prendi", [s, a](Continuazione<> c) {
    bool giaAnnullata = false, libero = false;
    {
      std::lock_guard l(s->m);
      if (a->fase == 2) {
        giaAnnullata = true;
      } else if (!s->preso) {
        // Released since prendi() found it taken: nobody would ever hand it over
        // to a waiter queued now, so take it here.
        s->preso = true;
        a->fase = 2;
        libero = true;
      } else {
        a->fase = 1;
        a->continuazione.emplace(c);
        s->coda.push_back(a);
      }
    }
    if (giaAnnullata) c.fallisci(std::make_exception_ptr(Annullato{}));
    if (libero) c.riprendi();
  });
}

Compito<> LucchettoFifo::prendi() {
  verificaAnnullamento();
  auto s = s_;
  {
    std::lock_guard l(s->m);
    if (!s->preso) {
      s->preso = true;
      co_return;
    }
  }
  auto a = std::make_shared<Attesa>();
  // Runs on the cancelling thread, at once if the task is already cancelled.
  auto annulla = [s, a] {
    std::optional<Continuazione<>> c;
    {
      std::lock_guard l(s->m);
      if (a->fase == 1) {
        std::erase(s->coda, a);
        c = std::move(a->continuazione);
      }
      a->fase = 2;
    }
    if (c) c->fallisci(std::make_exception_ptr(Annullato{}));
  };
  auto turno = attendiTurno(s, a);
  co_await conGestoreAnnullamento(std::move(turno), std::move(annulla));
}

void LucchettoFifo::rilascia() {
  std::optional<Continuazione<>> prossimo;
  {
    std::lock_guard l(s_->m);
    if (s_->coda.empty()) {
      s_->preso = false;
      return;
    }
    auto a = s_->coda.front();
    s_->coda.pop_front();
    a->fase = 2;
    prossimo = std::move(a->continuazione);
  }
  prossimo->riprendi();
}

bool LucchettoFifo::preso() const {
  std::lock_guard l(s_->m);
  return s_->preso;
}

std::size_t LucchettoFifo::inAttesa() const {
  std::lock_guard l(s_->m);
  return s_->coda.size();
}

}  // namespace fondamenta

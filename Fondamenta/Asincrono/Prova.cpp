/*
 * Replaces the executors, the clocks and the timer service with one job queue and one timer map,
 * both run by the thread that calls in. Jobs are drained until none is left, and time moves only
 * when the queue is empty, jumping from one timer deadline to the next. Jobs and timer actions run
 * with m_ released, because they come back to post jobs or set timers and the mutex is not
 * recursive.
 */
#include "Fondamenta/Asincrono/Prova.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "Fondamenta/Asincrono/Sospendi.hpp"

namespace fondamenta::prova {

class Ambiente::Vista : public Esecutore {
 public:
  Vista(Ambiente& a, std::string etichetta) : a_(a), etichetta_(std::move(etichetta)) {}
  void accoda(std::function<void()> lavoro) override { a_.accodaPer(this, std::move(lavoro)); }
  std::string_view etichetta() const override { return etichetta_; }

 private:
  Ambiente& a_;
  std::string etichetta_;
};

class Ambiente::OrologioVirtuale : public Orologio {
 public:
  explicit OrologioVirtuale(Ambiente& a) : a_(a) {}
  Istante adesso() const override {
    std::lock_guard l(a_.m_);
    return a_.adesso_;
  }

 private:
  Ambiente& a_;
};

class Ambiente::PareteVirtuale : public OrologioParete {
 public:
  explicit PareteVirtuale(Ambiente& a) : a_(a) {}
  std::chrono::system_clock::time_point adesso() const override { return a_.adessoParete(); }

 private:
  Ambiente& a_;
};

Ambiente::Ambiente(std::chrono::system_clock::time_point epoca)
    : epoca_(epoca),
      principale_(std::make_unique<Vista>(*this, "principale")),
      sfondo_(std::make_unique<Vista>(*this, "sfondo")),
      orologio_(std::make_unique<OrologioVirtuale>(*this)),
      parete_(std::make_unique<PareteVirtuale>(*this)) {
  installaPrincipale(principale_.get());
  installaSfondo(sfondo_.get());
  installaAccodatoreVirtuale(this);
  installaTempo(orologio_.get(), orologio_.get(), parete_.get(), this);
}

Ambiente::~Ambiente() {
  // Frames left hanging (awaiting something that will never come) are destroyed
  // so a test ends without leaks; their pending jobs and timers are dropped unrun.
  std::deque<Lavoro> coda;
  std::map<std::pair<Istante, Id>, std::function<void()>> timer;
  // Destroying frames and closures can run destructors that post new jobs or timers, so the sweep
  // is repeated, up to four times, until a round finds no live task.
  for (int giro = 0; giro < 4; ++giro) {
    auto vivi = compitiVivi();
    for (auto& c : vivi)
      if (auto r = std::exchange(c->radice, {})) r.destroy();
    {
      std::lock_guard l(m_);
      coda.swap(coda_);
      timer.swap(timer_);
    }
    // Cleared outside the lock: a closure's destructor may call back into methods that take m_.
    coda.clear();
    timer.clear();
    if (vivi.empty()) break;
  }
  installaTempo(nullptr, nullptr, nullptr, nullptr);
  installaAccodatoreVirtuale(nullptr);
  installaSfondo(nullptr);
  installaPrincipale(nullptr);
}

void Ambiente::accodaPer(Esecutore* chi, std::function<void()> lavoro) {
  std::lock_guard l(m_);
  coda_.push_back({chi, std::move(lavoro)});
}

void Ambiente::accodaPrimaPer(Esecutore* chi, std::function<void()> lavoro) {
  std::lock_guard l(m_);
  // The new job goes before the first ordinary job of `chi` but after its earlier priority ones.
  // With A1 B1 A2 queued, putting P and then Q ahead for A gives P Q A1 B1 A2.
  auto dove = std::find_if(coda_.begin(), coda_.end(), [chi](const Lavoro& x) { return x.chi == chi && !x.prima; });
  coda_.insert(dove, {chi, std::move(lavoro), true});
}

ServizioTempo::Id Ambiente::programma(Istante scadenza, std::function<void()> azione) {
  std::lock_guard l(m_);
  auto id = ++prossimoTimer_;
  // The growing id in the key keeps timers with equal deadlines apart and in creation order.
  timer_.emplace(std::make_pair(scadenza, id), std::move(azione));
  return id;
}

bool Ambiente::annulla(Id id) {
  std::lock_guard l(m_);
  // The map is ordered by deadline first, so an id alone needs a full scan. A timer already taken
  // out to fire is not found and gives false.
  for (auto it = timer_.begin(); it != timer_.end(); ++it)
    if (it->first.second == id) {
      timer_.erase(it);
      return true;
    }
  return false;
}

std::chrono::system_clock::time_point Ambiente::adessoParete() const {
  std::lock_guard l(m_);
  // Virtual time starts at one hour, so that hour is taken off: at the start the wall clock reads
  // exactly epoca_.
  return epoca_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(adesso_.t - std::chrono::hours(1));
}

std::size_t Ambiente::timerPendenti() const {
  std::lock_guard l(m_);
  return timer_.size();
}

void Ambiente::eseguiFinoAQuiete() {
  for (;;) {
    Lavoro lavoro;
    {
      std::lock_guard l(m_);
      if (coda_.empty()) return;
      lavoro = std::move(coda_.front());
      coda_.pop_front();
    }
    SuEsecutore su(lavoro.chi);
    lavoro.f();
  }
}

void Ambiente::avanza(Durata d) {
  Istante fine;
  {
    std::lock_guard l(m_);
    fine = adesso_ + d;
  }
  // Ready jobs run at the old time first, so the timers they set can still fall within this
  // advance.
  eseguiFinoAQuiete();
  for (;;) {
    std::vector<std::function<void()>> scaduti;
    {
      std::lock_guard l(m_);
      if (timer_.empty() || timer_.begin()->first.first > fine) break;
      auto quando = timer_.begin()->first.first;
      // A deadline already past fires without moving time back. Advancing 10 s with timers at 3, 7
      // and 12 s stops at 3, then 7, and ends at 10 with the last still pending.
      if (quando > adesso_) adesso_ = quando;
      while (!timer_.empty() && timer_.begin()->first.first <= adesso_) {
        scaduti.push_back(std::move(timer_.begin()->second));
        timer_.erase(timer_.begin());
      }
    }
    for (auto& f : scaduti) f();
    eseguiFinoAQuiete();
  }
  std::lock_guard l(m_);
  if (fine > adesso_) adesso_ = fine;
}

void Ambiente::attendiFine(const ManigliaQualsiasi& m, Durata massimo) {
  Istante limite = adesso() + massimo;
  eseguiFinoAQuiete();
  while (!m.finito()) {
    Istante prossimo;
    {
      std::lock_guard l(m_);
      if (timer_.empty()) break;
      prossimo = timer_.begin()->first.first;
    }
    if (prossimo > limite) break;
    // Goes just as far as the next deadline, so the task is checked again after each stop and time
    // does not run on to `limite` once it has finished.
    avanza(prossimo - adesso());
  }
  if (!m.finito()) throw Blocco("prova: il compito non finisce\n" + rapporto());
}

std::string Ambiente::rapporto() const {
  std::string r;
  for (auto& c : compitiVivi())
    r += fmt::format("  compito vivo: {}{}\n", c->nome(), c->annullato() ? " (annullato)" : "");
  for (auto& n : continuazioniInSospeso()) r += fmt::format("  continuazione in sospeso: {}\n", n);
  r += fmt::format("  timer pendenti: {}\n", timerPendenti());
  return r;
}

}  // namespace fondamenta::prova

namespace fondamenta::prova {
// Defined here because converting a Vista to an Esecutore needs the complete class, which the
// header only declares.
Esecutore& Ambiente::principale() { return *principale_; }
Esecutore& Ambiente::sfondo() { return *sfondo_; }
}  // namespace fondamenta::prova

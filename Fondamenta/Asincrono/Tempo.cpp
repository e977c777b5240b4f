#include "Fondamenta/Asincrono/Tempo.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "Fondamenta/Asincrono/Esecutore.hpp"

namespace fondamenta {
namespace {

Durata leggi(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

struct Continuo : Orologio {
  Istante adesso() const override { return Istante{leggi(CLOCK_BOOTTIME)}; }
};
struct Avvio : Orologio {
  Istante adesso() const override { return Istante{leggi(CLOCK_MONOTONIC)}; }
};
struct Parete : OrologioParete {
  std::chrono::system_clock::time_point adesso() const override { return std::chrono::system_clock::now(); }
};

// One thread waiting on a CLOCK_BOOTTIME timerfd for the earliest deadline, so
// sleeps keep counting through suspend; an eventfd wakes it when the set changes.
class TimerReali : public ServizioTempo {
 public:
  TimerReali() {
    tfd_ = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    efd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    filo_ = std::thread([this] { ciclo(); });
  }
  ~TimerReali() override {
    fermo_ = true;
    sveglia();
    filo_.join();
    close(tfd_);
    close(efd_);
  }
  Id programma(Istante scadenza, std::function<void()> azione) override {
    Id id;
    {
      std::lock_guard l(m_);
      id = ++prossimo_;
      coda_.emplace(std::make_pair(scadenza, id), std::move(azione));
    }
    sveglia();
    return id;
  }
  bool annulla(Id id) override {
    std::lock_guard l(m_);
    for (auto it = coda_.begin(); it != coda_.end(); ++it)
      if (it->first.second == id) {
        coda_.erase(it);
        return true;
      }
    return false;
  }

 private:
  void sveglia() {
    uint64_t uno = 1;
    [[maybe_unused]] auto n = write(efd_, &uno, sizeof uno);
  }
  void ciclo() {
    impostaNomeFilo("velanto.tempo");
    while (!fermo_) {
      std::vector<std::function<void()>> scadute;
      {
        std::lock_guard l(m_);
        auto ora = Istante{leggi(CLOCK_BOOTTIME)};
        while (!coda_.empty() && coda_.begin()->first.first <= ora) {
          scadute.push_back(std::move(coda_.begin()->second));
          coda_.erase(coda_.begin());
        }
        itimerspec scadenza{};
        if (!coda_.empty()) {
          auto t = coda_.begin()->first.first.t;
          scadenza.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(t).count();
          scadenza.it_value.tv_nsec = (t - std::chrono::seconds(scadenza.it_value.tv_sec)).count();
          if (scadenza.it_value.tv_sec == 0 && scadenza.it_value.tv_nsec == 0) scadenza.it_value.tv_nsec = 1;
        }
        timerfd_settime(tfd_, TFD_TIMER_ABSTIME, &scadenza, nullptr);
      }
      for (auto& f : scadute) f();
      if (!scadute.empty()) continue;
      pollfd p[2] = {{tfd_, POLLIN, 0}, {efd_, POLLIN, 0}};
      int r = poll(p, 2, -1);
      if (r < 0 && errno != EINTR) break;
      uint64_t buf;
      if (p[0].revents & POLLIN) [[maybe_unused]]
        auto a = read(tfd_, &buf, sizeof buf);
      if (p[1].revents & POLLIN) [[maybe_unused]]
        auto b = read(efd_, &buf, sizeof buf);
    }
  }

  std::mutex m_;
  std::map<std::pair<Istante, Id>, std::function<void()>> coda_;
  Id prossimo_ = 0;
  int tfd_ = -1, efd_ = -1;
  std::atomic<bool> fermo_{false};
  std::thread filo_;
};

// Never destroyed (threads still running at exit may read the clocks), and built on
// first use whatever the order of static initialisation.
Orologio& continuoReale() {
  static auto* o = new Continuo();
  return *o;
}
Orologio& avvioReale() {
  static auto* o = new Avvio();
  return *o;
}
OrologioParete& pareteReale() {
  static auto* o = new Parete();
  return *o;
}
std::atomic<Orologio*> g_oc{nullptr}, g_oa{nullptr};
std::atomic<OrologioParete*> g_op{nullptr};
std::atomic<ServizioTempo*> g_st{nullptr};

ServizioTempo& timerReali() {
  // Never destroyed, for the same reason as the background pool.
  static TimerReali* t = new TimerReali();
  return *t;
}

}  // namespace

Orologio& orologio() {
  auto* o = g_oc.load(std::memory_order_acquire);
  return o ? *o : continuoReale();
}
Orologio& orologioAvvio() {
  auto* o = g_oa.load(std::memory_order_acquire);
  return o ? *o : avvioReale();
}
OrologioParete& orologioParete() {
  auto* o = g_op.load(std::memory_order_acquire);
  return o ? *o : pareteReale();
}
ServizioTempo& servizioTempo() {
  auto* o = g_st.load(std::memory_order_acquire);
  return o ? *o : timerReali();
}

void installaTempo(Orologio* continuo, Orologio* avvio, OrologioParete* parete, ServizioTempo* timer) {
  g_oc.store(continuo, std::memory_order_release);
  g_oa.store(avvio, std::memory_order_release);
  g_op.store(parete, std::memory_order_release);
  g_st.store(timer, std::memory_order_release);
}

}  // namespace fondamenta

/*
 * Runs a poll() loop on its own thread, serving posted jobs, then ready descriptors, then due
 * timers on each turn. Other threads reach it through state guarded by a mutex: posta() and
 * ferma() change that state and write to an eventfd, which ends the poll. Watches and timers have
 * no lock and belong to the loop thread. That thread shares ownership of the state, so a job may
 * destroy the FiloConCiclo object. The loop's last step resets the flags, after which avvia() can
 * start a new thread.
 */
#include "Fondamenta/Asincrono/FiloConCiclo.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <vector>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {

using Orologio_ = std::chrono::steady_clock;

struct FiloConCiclo::Stato {
  std::string nome;
  std::mutex m;
  std::condition_variable cv;
  // avviato holds from avvia() until the loop's final cleanup, and fermo from ferma() until that
  // same cleanup, so both together mean a thread that is still ending.
  bool avviato = false;
  bool pronto = false;
  bool fermo = false;
  std::deque<std::function<void()>> blocchi;
  int sveglia = -1;
  std::thread filo;
  std::thread::id idFilo;

  // Touched only on the loop thread.
  struct Osservato {
    Id id;
    int fd;
    std::function<void()> f;
    Richiamo quando;
    short eventi;
  };
  struct Timer {
    Id id;
    Durata intervallo;
    Orologio_::time_point prossimo;
    std::function<void()> f;
  };
  std::vector<Osservato> osservati;
  std::vector<Timer> timer;
  Id prossimoId = 1;

  bool fermato() {
    std::lock_guard l(m);
    return fermo;
  }

  // A job or callback that throws is logged; the loop goes on.
  void protetto(const std::function<void()>& f, const char* cosa) {
    try {
      f();
    } catch (const std::exception& e) {
      Registro("asincrono").fault("filo {}: {} terminato con eccezione: {}", nome, cosa, privato(e.what()));
    }
  }
};

FiloConCiclo::FiloConCiclo(std::string nome) : s_(std::make_shared<Stato>()) { s_->nome = std::move(nome); }

FiloConCiclo::~FiloConCiclo() {
  ferma();
  attendi();
}

bool FiloConCiclo::avvia(std::function<void()> inizio, Durata limite, std::function<void()> fine) {
  std::unique_lock l(s_->m);
  if (s_->avviato && !s_->fermo) return s_->pronto;
  if (s_->filo.joinable() && s_->filo.get_id() != std::this_thread::get_id()) {
    // The previous thread has ended its loop, or is ending it: collect it first.
    auto vecchio = std::move(s_->filo);
    // The ending thread needs this lock for its cleanup, so joining while holding it would
    // deadlock.
    l.unlock();
    vecchio.join();
    l.lock();
  }
  // attendi() may have taken the handle of a thread that is still ending, or another avvia() may
  // have started a new one while the lock was open; the latter's state is then returned.
  s_->cv.wait(l, [&] { return !s_->avviato || !s_->fermo; });
  if (s_->avviato) return s_->pronto;
  if (s_->filo.joinable()) s_->filo.detach();  // started from its own loop's last job
  s_->sveglia = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s_->sveglia < 0) return false;
  s_->avviato = true;
  s_->pronto = false;
  s_->fermo = false;
  s_->filo = std::thread(&FiloConCiclo::corpo, s_, this, std::move(inizio), std::move(fine));
  // On a timeout the thread keeps running, and a later avvia() returns pronto as it then stands.
  // pronto stays set after a loop ends, hence the check of avviato too.
  s_->cv.wait_for(l, limite, [&] { return s_->pronto || !s_->avviato; });
  return s_->pronto && s_->avviato;
}

bool FiloConCiclo::avviato() const {
  std::lock_guard l(s_->m);
  return s_->avviato;
}

bool FiloConCiclo::posta(std::function<void()> lavoro) {
  std::lock_guard l(s_->m);
  if (!s_->avviato || s_->fermo) return false;
  s_->blocchi.push_back(std::move(lavoro));
  // Written under the lock because the loop closes the eventfd under it too. The count stays until
  // read, so a job posted just before poll() still wakes it.
  std::uint64_t uno = 1;
  [[maybe_unused]] auto n = ::write(s_->sveglia, &uno, sizeof uno);
  return true;
}

void FiloConCiclo::ferma() {
  std::lock_guard l(s_->m);
  if (!s_->avviato) return;
  s_->fermo = true;
  std::uint64_t uno = 1;
  [[maybe_unused]] auto n = ::write(s_->sveglia, &uno, sizeof uno);
}

void FiloConCiclo::attendi() {
  std::thread t;
  {
    std::lock_guard l(s_->m);
    // One caller gets the handle; a second call finds nothing to join and returns at once, even if
    // the thread is still ending.
    t = std::move(s_->filo);
  }
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) t.detach();
  else t.join();
}

std::string_view FiloConCiclo::etichetta() const { return s_->nome; }

bool FiloConCiclo::corrente() const {
  std::lock_guard l(s_->m);
  return s_->avviato && s_->idFilo == std::this_thread::get_id();
}

FiloConCiclo::Id FiloConCiclo::osserva(int descrittore, std::function<void()> pronto, Richiamo quando) {
  Id id = s_->prossimoId++;
  s_->osservati.push_back({id, descrittore, std::move(pronto), quando, POLLIN});
  return id;
}

FiloConCiclo::Id FiloConCiclo::osservaScrittura(int descrittore, std::function<void()> pronto) {
  Id id = s_->prossimoId++;
  s_->osservati.push_back({id, descrittore, std::move(pronto), Richiamo::soloPronto, POLLOUT});
  return id;
}

void FiloConCiclo::smetti(Id id) {
  std::erase_if(s_->osservati, [id](const Stato::Osservato& o) { return o.id == id; });
}

FiloConCiclo::Id FiloConCiclo::ripeti(Durata intervallo, std::function<void()> azione) {
  Id id = s_->prossimoId++;
  s_->timer.push_back({id, intervallo, Orologio_::now() + intervallo, std::move(azione)});
  return id;
}

void FiloConCiclo::annullaTimer(Id id) {
  std::erase_if(s_->timer, [id](const Stato::Timer& t) { return t.id == id; });
}

bool FiloConCiclo::attendiDescrittore(int descrittore, Istante scadenza) {
  for (;;) {
    auto resto = scadenza - orologio().adesso();
    if (resto <= Durata::zero()) return false;
    // Rounded up, so a wait never ends a little before its deadline and spins.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(resto).count();
    pollfd p{descrittore, POLLIN, 0};
    // Slices of at most 60 s: a 150 s wait polls for 60, 60 and 30 s. An empty or interrupted
    // slice recomputes the rest. A hang-up or error also counts as ready, since poll() reports
    // those unasked.
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

void FiloConCiclo::corpo(std::shared_ptr<Stato> s, FiloConCiclo* io, std::function<void()> inizio,
                         std::function<void()> fine) {
  impostaNomeFilo(s->nome);
  SuEsecutore su(io);
  {
    std::lock_guard l(s->m);
    s->idFilo = std::this_thread::get_id();
  }
  // Runs before the first poll and on the loop thread, so it can register watches and timers.
  if (inizio) s->protetto(inizio, "avvio");
  {
    std::lock_guard l(s->m);
    s->pronto = true;
  }
  s->cv.notify_all();

  // By id: an earlier callback may have removed it. None once the loop is
  // stopped: a job may have destroyed the loop's owner, whose callbacks these are.
  auto chiama = [&](Id id) {
    if (s->fermato()) return;
    auto it =
        std::find_if(s->osservati.begin(), s->osservati.end(), [&](const Stato::Osservato& o) { return o.id == id; });
    if (it == s->osservati.end()) return;
    // Copied because the callback may add or remove watches, which can move or destroy the stored
    // function while it runs.
    auto f = it->f;
    s->protetto(f, "evento");
  };
  std::vector<pollfd> fds;
  std::vector<Id> ids;
  while (!s->fermato()) {
    // Without timers poll() waits with no limit. Timers due in 12.3 ms and 40 ms give 13; an
    // overdue one gives 0.
    int attesa = -1;
    auto adesso = Orologio_::now();
    for (auto& t : s->timer) {
      auto resto = std::chrono::ceil<std::chrono::milliseconds>(t.prossimo - adesso).count();
      int ms = static_cast<int>(std::clamp<long long>(resto, 0, 60'000));
      attesa = attesa < 0 ? ms : std::min(attesa, ms);
    }
    // Slot 0 is the eventfd, under an id that no watch gets. The two arrays stay parallel, so
    // ids[i] still names the watch behind fds[i] after callbacks have changed osservati.
    fds.assign(1, pollfd{s->sveglia, POLLIN, 0});
    ids.assign(1, 0);
    for (auto& o : s->osservati) {
      fds.push_back(pollfd{o.fd, o.eventi, 0});
      ids.push_back(o.id);
    }
    int n = ::poll(fds.data(), fds.size(), attesa);
    // An interrupted poll falls through: descriptors are skipped, but due timers still run.
    if (n < 0 && errno != EINTR) {
      Registro("asincrono").fault("filo {}: poll non riuscito ({})", s->nome, errno);
      break;
    }

    if (n > 0 && fds[0].revents) {
      std::uint64_t conto;
      // Read before the queue is taken: a post landing in between joins this batch and costs one
      // empty wake-up. In the opposite order its signal could be consumed while its job stayed
      // queued.
      [[maybe_unused]] auto letti = ::read(s->sveglia, &conto, sizeof conto);
      std::deque<std::function<void()>> blocchi;
      {
        std::lock_guard l(s->m);
        blocchi.swap(s->blocchi);
      }
      bool lavorato = false;
      for (auto& b : blocchi) {
        if (s->fermato()) break;
        s->protetto(b, "lavoro");
        lavorato = true;
      }
      if (lavorato) {
        std::vector<Id> dopo;
        for (auto& o : s->osservati)
          if (o.quando == Richiamo::ancheDopoILavori) dopo.push_back(o.id);
        for (Id id : dopo) chiama(id);
      }
    }
    for (std::size_t i = 1; n > 0 && i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      chiama(ids[i]);
      // A closed descriptor keeps polling ready: its owner saw the error in the
      // callback, and from here on the loop leaves it alone.
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))
        std::erase_if(s->osservati, [&](const Stato::Osservato& o) { return o.id == ids[i]; });
    }
    adesso = Orologio_::now();
    std::vector<Id> dovuti;
    for (auto& t : s->timer)
      if (t.prossimo <= adesso) dovuti.push_back(t.id);
    for (Id id : dovuti) {
      if (s->fermato()) break;
      auto it = std::find_if(s->timer.begin(), s->timer.end(), [&](const Stato::Timer& t) { return t.id == id; });
      if (it == s->timer.end()) continue;
      // Keeps the rhythm when slightly late: with an interval of 100, a timer due at 200 and
      // served at 230 is next due at 300. Served at 350 it moves to 450, so missed ticks are not
      // made up. Updated before the call, which may invalidate the iterator.
      auto seguente = it->prossimo + it->intervallo;
      it->prossimo = seguente > adesso ? seguente : adesso + it->intervallo;
      auto f = it->f;
      s->protetto(f, "timer");
    }
  }

  if (fine) s->protetto(fine, "chiusura");
  s->osservati.clear();
  s->timer.clear();
  // Jobs that never ran are destroyed after the lock is released, because destroying their
  // captures may call back into methods that take it.
  std::deque<std::function<void()>> scartati;
  {
    std::lock_guard l(s->m);
    scartati.swap(s->blocchi);
    s->avviato = false;
    s->fermo = false;
    ::close(s->sveglia);
    s->sveglia = -1;
    s->idFilo = {};
  }
  s->cv.notify_all();
}

}  // namespace fondamenta

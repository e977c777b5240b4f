/*
 * Runs one thread that alternates between emptying a job queue and sleeping in poll on two
 * descriptors, an eventfd and the watched one. Posting pushes under the mutex and then writes to
 * the eventfd, so the poll returns and the queue is looked at again; the destructor sets the stop
 * flag and wakes the thread the same way. Jobs and the callback run with the mutex released, so
 * they may post more jobs.
 */
#include "Fondamenta/Asincrono/FiloDescrittore.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {

struct FiloDescrittore::Stato {
  std::mutex m;
  std::deque<std::function<void()>> coda;
  bool fermo = false;
  int sveglia = -1;
};

FiloDescrittore::FiloDescrittore(std::string etichetta, int fd, std::function<void()> pronto)
    : etichetta_(std::move(etichetta)), fd_(fd), pronto_(std::move(pronto)), s_(std::make_shared<Stato>()) {
  s_->sveglia = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last, because the new thread uses the eventfd and the queue at once.
  filo_ = std::thread(&FiloDescrittore::ciclo, this);
}

FiloDescrittore::~FiloDescrittore() {
  {
    std::lock_guard l(s_->m);
    s_->fermo = true;
  }
  std::uint64_t uno = 1;
  [[maybe_unused]] auto n = write(s_->sveglia, &uno, sizeof uno);
  if (filo_.get_id() == std::this_thread::get_id())
    filo_.detach();
  else
    filo_.join();
  close(s_->sveglia);
}

void FiloDescrittore::accoda(std::function<void()> lavoro) {
  {
    std::lock_guard l(s_->m);
    s_->coda.push_back(std::move(lavoro));
  }
  std::uint64_t uno = 1;
  [[maybe_unused]] auto n = write(s_->sveglia, &uno, sizeof uno);
}

bool FiloDescrittore::attendi(Istante scadenza) {
  for (;;) {
    auto resto = scadenza - orologio().adesso();
    if (resto <= Durata::zero()) return false;
    // Rounded up, so a wait never ends a little before its deadline and spins.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(resto).count();
    pollfd p{fd_, POLLIN, 0};
    // Each sleep is capped at 60 s, which keeps the count within poll's int; a deadline 150 s away
    // takes turns of 60, 60 and 30 s.
    int r = poll(&p, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

void FiloDescrittore::chiamaPronto() {
  try {
    pronto_();
  } catch (const std::exception& e) {
    Registro("asincrono").fault("filo {}: evento terminato con eccezione: {}", etichetta_, e.what());
  }
}

void FiloDescrittore::ciclo() {
  impostaNomeFilo(etichetta_);
  SuEsecutore su(this);
  for (;;) {
    // Jobs first, so a stop asked after them still lets them run.
    bool lavorato = false;
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard l(s_->m);
        if (s_->coda.empty()) {
          if (s_->fermo) return;
          break;
        }
        f = std::move(s_->coda.front());
        s_->coda.pop_front();
      }
      lavorato = true;
      try {
        f();
      } catch (const std::exception& e) {
        Registro("asincrono").fault("filo {}: lavoro terminato con eccezione: {}", etichetta_, e.what());
      }
    }
    if (lavorato && fd_ >= 0) chiamaPronto();
    // poll ignores a negative descriptor and reports nothing for it, so once fd_ is -1 only the
    // eventfd or a signal ends this sleep.
    pollfd p[2] = {{s_->sveglia, POLLIN, 0}, {fd_, POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      Registro("asincrono").fault("filo {}: poll non riuscito ({})", etichetta_, errno);
      return;
    }
    if (p[0].revents) {
      std::uint64_t v;
      // One read resets the whole counter, so three posts made during a long job cost one wake. It
      // comes before the queue is emptied: a job posted later raises the counter again and is not
      // missed.
      [[maybe_unused]] auto n = read(s_->sveglia, &v, sizeof v);
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      chiamaPronto();
      // A closed descriptor keeps polling readable: the owner stops reading it
      // (pronto sees the error) and only jobs are served from here on.
      if (p[1].revents & (POLLHUP | POLLERR)) fd_ = -1;
    }
  }
}

}  // namespace fondamenta

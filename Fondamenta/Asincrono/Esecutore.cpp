/*
 * Keeps a thread-local pointer to the executor whose job a thread is running, and provides two
 * queue-based executors that set it. A SuEsecutore scope holds the pointer for as long as a loop
 * or worker runs, so corrente() is a plain comparison without a lock. The main and background
 * executors are atomic pointers: a main one must be installed before principale() is called, while
 * sfondo() falls back to a pool built on first use. Loops and workers take a job under the mutex
 * and run it after releasing it, so a job may post to its own queue.
 */
#include "Fondamenta/Asincrono/Esecutore.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace {
thread_local Esecutore* t_corrente = nullptr;
std::atomic<Esecutore*> g_principale{nullptr};
std::atomic<Esecutore*> g_sfondo{nullptr};

void eseguiProtetto(std::function<void()>& f, Esecutore* e) {
  try {
    f();
  } catch (const std::exception& ex) {
    // Jobs never throw by contract; one that does is a bug, not a reason to stop the loop.
    Registro("asincrono").fault("esecutore {}: lavoro terminato con eccezione: {}", e->etichetta(), privato(ex.what()));
  } catch (...) {
    Registro("asincrono").fault("esecutore {}: lavoro terminato con eccezione sconosciuta", e->etichetta());
  }
}
}  // namespace

bool Esecutore::corrente() const { return t_corrente == this; }

Esecutore* esecutoreCorrente() { return t_corrente; }

void abortoSincrono(std::string_view etichetta) {
  std::fprintf(stderr, "velanto: chiamata sincrona alla coda %.*s dalla coda stessa\n",
               static_cast<int>(etichetta.size()), etichetta.data());
  std::abort();
}

// The saved pointer lets scopes nest: inside a job of one executor, a scope for a second one hides
// the first until it closes.
SuEsecutore::SuEsecutore(Esecutore* e) : precedente_(t_corrente) { t_corrente = e; }
SuEsecutore::~SuEsecutore() { t_corrente = precedente_; }

Esecutore& principale() {
  auto* p = g_principale.load(std::memory_order_acquire);
  if (!p) {
    std::fputs("velanto: nessun esecutore principale installato\n", stderr);
    std::abort();
  }
  return *p;
}

Esecutore& sfondo() {
  auto* s = g_sfondo.load(std::memory_order_acquire);
  if (s) return *s;
  // Lives as long as the process: threads of process-lifetime services may still post
  // to it while static objects are destroyed at exit.
  static Pool* pool = new Pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

void installaPrincipale(Esecutore* e) { g_principale.store(e, std::memory_order_release); }
void installaSfondo(Esecutore* e) { g_sfondo.store(e, std::memory_order_release); }

void assicuraPrincipale(const char* dove) {
  if (!principale().corrente()) {
    std::fprintf(stderr, "velanto: %s chiamato fuori dall'esecutore principale\n", dove);
    std::abort();
  }
}

void impostaNomeFilo(std::string_view etichetta) {
  // A 20-character label loses its first 5 characters; pthread_setname_np refuses a longer name
  // instead of cutting it.
  std::string nome(etichetta.size() > 15 ? etichetta.substr(etichetta.size() - 15) : etichetta);
  pthread_setname_np(pthread_self(), nome.c_str());
}

void CicloEventi::accoda(std::function<void()> lavoro) {
  // Signalled under the lock: the loop may be destroyed as soon as it sees the job.
  std::lock_guard l(m_);
  coda_.push_back(std::move(lavoro));
  cv_.notify_one();
}

void CicloEventi::esegui() {
  SuEsecutore su(this);
  for (;;) {
    std::function<void()> f;
    {
      std::unique_lock l(m_);
      cv_.wait(l, [&] { return fermo_ || !coda_.empty(); });
      // Checked before the queue, so jobs still waiting stay queued for a later run. Clearing the
      // flag lets the loop be run again; a ferma() made before esegui() ends that run at once.
      if (fermo_) {
        fermo_ = false;
        return;
      }
      f = std::move(coda_.front());
      coda_.pop_front();
    }
    eseguiProtetto(f, this);
  }
}

void CicloEventi::eseguiPronti() {
  SuEsecutore su(this);
  for (;;) {
    std::function<void()> f;
    {
      std::lock_guard l(m_);
      // Jobs posted by the jobs run here are taken in the same call, and fermo_ plays no part.
      if (coda_.empty()) return;
      f = std::move(coda_.front());
      coda_.pop_front();
    }
    eseguiProtetto(f, this);
  }
}

void CicloEventi::ferma() {
  std::lock_guard l(m_);
  fermo_ = true;
  cv_.notify_one();
}

Pool::Pool(unsigned fili, std::string etichetta) : etichetta_(std::move(etichetta)) {
  for (unsigned i = 0; i < fili; ++i)
    fili_.emplace_back([this] {
      impostaNomeFilo(etichetta_);
      SuEsecutore su(this);
      for (;;) {
        std::function<void()> f;
        {
          std::unique_lock l(m_);
          cv_.wait(l, [&] { return fermo_ || !coda_.empty(); });
          // A stop alone does not end a worker: it leaves once the queue is empty too, so jobs
          // queued before the destructor still run.
          if (coda_.empty()) return;
          f = std::move(coda_.front());
          coda_.pop_front();
        }
        eseguiProtetto(f, this);
      }
    });
}

Pool::~Pool() {
  {
    std::lock_guard l(m_);
    fermo_ = true;
  }
  cv_.notify_all();
  for (auto& t : fili_) t.join();
}

void Pool::accoda(std::function<void()> lavoro) {
  std::lock_guard l(m_);
  coda_.push_back(std::move(lavoro));
  cv_.notify_one();
}

}  // namespace fondamenta

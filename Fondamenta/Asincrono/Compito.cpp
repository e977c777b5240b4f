/*
 * Keeps the state of unstructured tasks: cancellation, completion and the waiters to wake.
 * `riprendiSu` queues a resumption on the waiter's executor and sets the thread-local current task
 * around it, which `annullato` and `compitoCorrente` then read. Each task's lock guards its
 * handlers and waiters, while a global lock guards the registry of tasks.
 */
#include "Fondamenta/Asincrono/Compito.hpp"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace {
thread_local StatoCompito* t_compito = nullptr;

std::mutex g_mRegistro;
// Allocated once and never freed, so a task destroyed during static destruction can still erase
// its entry.
std::unordered_map<StatoCompito*, std::weak_ptr<StatoCompito>>& registro() {
  static auto* r = new std::unordered_map<StatoCompito*, std::weak_ptr<StatoCompito>>();
  return *r;
}
}  // namespace

StatoCompito::StatoCompito(const char* nome) : nome_(nome) {}

StatoCompito::~StatoCompito() {
  std::lock_guard l(g_mRegistro);
  registro().erase(this);
}

void StatoCompito::annulla() {
  std::map<std::uint64_t, std::function<void()>> daEseguire;
  {
    std::lock_guard l(m_);
    // A second call stops here, so the handlers run at most once.
    if (annullato_.load(std::memory_order_relaxed)) return;
    annullato_.store(true, std::memory_order_release);
    daEseguire.swap(gestori_);
  }
  // Handlers run outside the lock: they may cancel other tasks or resume waiters.
  for (auto& [id, g] : daEseguire) {
    try {
      g();
    } catch (...) {
      Registro("asincrono").fault("compito {}: gestore di annullamento ha lanciato un'eccezione", nome_);
    }
  }
}

std::uint64_t StatoCompito::registraGestore(std::function<void()> gestore) {
  {
    std::lock_guard l(m_);
    if (!annullato_.load(std::memory_order_relaxed)) {
      auto id = prossimoId_++;
      gestori_.emplace(id, std::move(gestore));
      return id;
    }
  }
  // Already cancelled: `annulla` has taken the handlers it will run, so one stored now would never
  // be called.
  gestore();
  return 0;
}

void StatoCompito::rimuoviGestore(std::uint64_t id) {
  if (id == 0) return;
  std::function<void()> via;  // destroyed outside the lock
  std::lock_guard l(m_);
  auto it = gestori_.find(id);
  if (it != gestori_.end()) {
    via = std::move(it->second);
    gestori_.erase(it);
  }
}

bool StatoCompito::aggiungiAttesa(Esecutore* e, std::coroutine_handle<> h, std::shared_ptr<StatoCompito> contesto) {
  std::lock_guard l(m_);
  // `concludi` sets this flag under the same lock, so a waiter is either in the list it wakes or
  // gets false here; none is left suspended.
  if (finito_.load(std::memory_order_relaxed)) return false;
  attese_.push_back(Attesa{e, h, std::move(contesto)});
  return true;
}

void StatoCompito::concludi(std::exception_ptr errore) {
  std::vector<Attesa> attese;
  std::map<std::uint64_t, std::function<void()>> gestori;
  {
    std::lock_guard l(m_);
    // Stored before the release store of `finito_`, so a thread that sees the task finished also
    // sees its error. Handlers still registered are dropped without running, after the lock is
    // released.
    errore_ = std::move(errore);
    finito_.store(true, std::memory_order_release);
    attese.swap(attese_);
    gestori.swap(gestori_);
  }
  for (auto& a : attese) riprendiSu(a.esecutore, a.h, std::move(a.contesto));
}

std::shared_ptr<StatoCompito> compitoCorrente() { return t_compito ? t_compito->shared_from_this() : nullptr; }

bool annullato() { return t_compito && t_compito->annullato(); }

void verificaAnnullamento() {
  if (annullato()) throw Annullato{};
}

void riprendiSu(Esecutore* e, std::coroutine_handle<> h, std::shared_ptr<StatoCompito> contesto) {
  if (!e) {
    std::fputs("velanto: ripresa di un compito senza esecutore\n", stderr);
    std::abort();
  }
  // The captured `c` keeps the task state alive while its raw pointer is the thread's current
  // task.
  e->accoda([h, c = std::move(contesto)]() mutable {
    dettaglio::ContestoCompito cc(c.get());
    h.resume();
  });
}

std::vector<std::shared_ptr<StatoCompito>> compitiVivi() {
  std::vector<std::shared_ptr<StatoCompito>> v;
  std::lock_guard l(g_mRegistro);
  for (auto& [p, w] : registro())
    if (auto s = w.lock(); s && !s->finito()) v.push_back(std::move(s));
  return v;
}

namespace dettaglio {

ContestoCompito::ContestoCompito(StatoCompito* c) : precedente_(t_compito) { t_compito = c; }
ContestoCompito::~ContestoCompito() { t_compito = precedente_; }

void registraCompito(const std::shared_ptr<StatoCompito>& s) {
  std::lock_guard l(g_mRegistro);
  registro().emplace(s.get(), s);
}

// A cancellation is dropped silently; any other error is logged at debug level, with its text
// marked private.
void segnalaErroreNonOsservato(const StatoCompito& s, std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Annullato&) {
  } catch (const std::exception& ex) {
    Registro("asincrono").debug("compito {}: terminato con errore: {}", s.nome(), privato(ex.what()));
  } catch (...) {
    Registro("asincrono").debug("compito {}: terminato con errore sconosciuto", s.nome());
  }
}

}  // namespace dettaglio
}  // namespace fondamenta

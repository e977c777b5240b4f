#include "Fondamenta/Asincrono/Seriale.hpp"

#include <atomic>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace {
std::atomic<AccodatoreVirtuale*> g_virtuale{nullptr};
}

AccodatoreVirtuale* accodatoreVirtuale() { return g_virtuale.load(std::memory_order_acquire); }
void installaAccodatoreVirtuale(AccodatoreVirtuale* a) { g_virtuale.store(a, std::memory_order_release); }

Seriale::Seriale(std::string etichetta)
    : etichetta_(std::move(etichetta)), virtuale_(accodatoreVirtuale() != nullptr), s_(std::make_shared<Stato>()) {
  if (!virtuale_) filo_ = std::thread(&Seriale::ciclo, s_, this, etichetta_);
}

Seriale::~Seriale() {
  if (virtuale_) return;
  {
    std::lock_guard l(s_->m);
    s_->fermo = true;
  }
  s_->cv.notify_one();
  if (filo_.get_id() == std::this_thread::get_id()) filo_.detach();
  else filo_.join();
}

void Seriale::accoda(std::function<void()> lavoro) { metti(std::move(lavoro), false); }

void Seriale::accodaPrima(std::function<void()> lavoro) { metti(std::move(lavoro), true); }

void Seriale::metti(std::function<void()> lavoro, bool prima) {
  if (virtuale_) {
    if (auto* v = accodatoreVirtuale()) {
      if (prima) v->accodaPrimaPer(this, std::move(lavoro));
      else v->accodaPer(this, std::move(lavoro));
    } else {
      // Between two test environments nothing else can run it.
      lavoro();
    }
    return;
  }
  std::lock_guard l(s_->m);
  if (prima) s_->coda.insert(s_->coda.begin() + static_cast<std::ptrdiff_t>(s_->avanti++), std::move(lavoro));
  else s_->coda.push_back(std::move(lavoro));
  s_->cv.notify_one();
}

void Seriale::ciclo(std::shared_ptr<Stato> s, Esecutore* io, std::string etichetta) {
  impostaNomeFilo(etichetta);
  SuEsecutore su(io);
  for (;;) {
    std::function<void()> f;
    {
      std::unique_lock l(s->m);
      s->cv.wait(l, [&] { return s->fermo || !s->coda.empty(); });
      // Jobs already queued still run before the thread ends.
      if (s->coda.empty()) return;
      f = std::move(s->coda.front());
      s->coda.pop_front();
      if (s->avanti > 0) --s->avanti;
    }
    try {
      f();
    } catch (const std::exception& e) {
      Registro("asincrono").fault("coda {}: lavoro terminato con eccezione: {}", etichetta, privato(e.what()));
    }
  }
}

}  // namespace fondamenta

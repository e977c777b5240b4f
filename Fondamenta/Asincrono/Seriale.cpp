#include "Fondamenta/Asincrono/Seriale.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Fondamenta/Registro.hpp"

namespace fondamenta {
namespace {
std::atomic<AccodatoreVirtuale*> g_virtuale{nullptr};
}

AccodatoreVirtuale* accodatoreVirtuale() { return g_virtuale.load(std::memory_order_acquire); }
void installaAccodatoreVirtuale(AccodatoreVirtuale* a) { g_virtuale.store(a, std::memory_order_release); }

Seriale::Seriale(std::string etichetta) : etichetta_(std::move(etichetta)), virtuale_(accodatoreVirtuale()) {
  if (!virtuale_) filo_ = std::thread([this] { ciclo(); });
}

Seriale::~Seriale() {
  if (virtuale_) return;
  {
    std::lock_guard l(m_);
    fermo_ = true;
  }
  cv_.notify_one();
  if (filo_.get_id() == std::this_thread::get_id())
    filo_.detach();
  else
    filo_.join();
}

void Seriale::accoda(std::function<void()> lavoro) {
  if (virtuale_) {
    virtuale_->accodaPer(this, std::move(lavoro));
    return;
  }
  {
    std::lock_guard l(m_);
    coda_.push_back(std::move(lavoro));
  }
  cv_.notify_one();
}

void Seriale::abortoSincrono() const {
  std::fprintf(stderr, "velanto: chiamata sincrona alla coda %s dalla coda stessa\n", etichetta_.c_str());
  std::abort();
}

void Seriale::ciclo() {
  impostaNomeFilo(etichetta_);
  SuEsecutore su(this);
  for (;;) {
    std::function<void()> f;
    {
      std::unique_lock l(m_);
      cv_.wait(l, [&] { return fermo_ || !coda_.empty(); });
      // Jobs already queued still run before the thread ends.
      if (coda_.empty()) return;
      f = std::move(coda_.front());
      coda_.pop_front();
    }
    try {
      f();
    } catch (const std::exception& e) {
      Registro("asincrono").fault("coda {}: lavoro terminato con eccezione: {}", etichetta_, e.what());
    }
  }
}

}  // namespace fondamenta

/*
 * Runs posted jobs in order on one thread and gives that thread to attendi whenever the queue is
 * empty. accoda() queues under the lock, then calls sveglia outside it to end a wait in progress.
 * Object and thread share the state, so it outlives whichever ends first.
 */
#include "Fondamenta/Asincrono/FiloConAttesa.hpp"

#include "Fondamenta/Registro.hpp"

namespace fondamenta {

FiloConAttesa::FiloConAttesa(std::string etichetta, Funzioni f)
    : etichetta_(std::move(etichetta)), virtuale_(accodatoreVirtuale()), s_(std::make_shared<Stato>()) {
  // Set before the thread starts, because ciclo() reads these functions without the lock.
  s_->f = std::move(f);
  if (!virtuale_) filo_ = std::thread(&FiloConAttesa::ciclo, s_, this, etichetta_);
}

FiloConAttesa::~FiloConAttesa() {
  if (virtuale_) return;
  {
    std::lock_guard l(s_->m);
    s_->fermo = true;
  }
  if (s_->f.sveglia) s_->f.sveglia();
  // A job may destroy this object on its own thread, which cannot join itself; once detached, it
  // still drains the queue and runs congeda.
  if (filo_.get_id() == std::this_thread::get_id()) filo_.detach();
  else filo_.join();
}

void FiloConAttesa::accoda(std::function<void()> lavoro) {
  if (virtuale_) {
    virtuale_->accodaPer(this, std::move(lavoro));
    return;
  }
  {
    std::lock_guard l(s_->m);
    s_->coda.push_back(std::move(lavoro));
  }
  if (s_->f.sveglia) s_->f.sveglia();
}

void FiloConAttesa::ciclo(std::shared_ptr<Stato> s, Esecutore* io, std::string etichetta) {
  impostaNomeFilo(etichetta);
  SuEsecutore su(io);
  auto protetto = [&](const std::function<void()>& f, const char* cosa) {
    if (!f) return;
    try {
      f();
    } catch (const std::exception& e) {
      Registro("asincrono").fault("filo {}: {} terminato con eccezione: {}", etichetta, cosa, privato(e.what()));
    }
  };
  protetto(s->f.prepara, "avvio");
  for (;;) {
    std::function<void()> f;
    {
      std::lock_guard l(s->m);
      if (!s->coda.empty()) {
        f = std::move(s->coda.front());
        s->coda.pop_front();
      } else if (s->fermo) {
        // Jobs already queued have run.
        break;
      }
    }
    if (f) protetto(f, "lavoro");
    else protetto(s->f.attendi, "attesa");
  }
  protetto(s->f.congeda, "congedo");
}

}  // namespace fondamenta

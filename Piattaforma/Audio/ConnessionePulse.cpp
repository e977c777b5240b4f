#include "Piattaforma/Audio/ConnessionePulse.hpp"

#include <algorithm>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Asincrono/Tempo.hpp"

namespace piattaforma::pulse {

Connessione::Connessione(std::optional<std::string> server, std::string nomeClient, std::string nomeCiclo,
                         Proprieta proprieta)
    : server_(std::move(server)), nomeClient_(std::move(nomeClient)), proprieta_(std::move(proprieta)) {
  ciclo_ = pa_threaded_mainloop_new();
  if (ciclo_) {
    if (!nomeCiclo.empty()) pa_threaded_mainloop_set_name(ciclo_, nomeCiclo.c_str());
    if (pa_threaded_mainloop_start(ciclo_) < 0) {
      pa_threaded_mainloop_free(ciclo_);
      ciclo_ = nullptr;
    }
  }
  porta_->c = this;
}

Connessione::~Connessione() {
  {
    // Waits for a try under way; later jobs find the door shut.
    std::lock_guard l(porta_->m);
    porta_->c = nullptr;
  }
  if (!ciclo_) return;
  pa_threaded_mainloop_stop(ciclo_);
  // The loop's thread is gone: nothing schedules a try any more.
  if (timer_) fondamenta::servizioTempo().annulla(*timer_);
  chiudiContesto();
  pa_threaded_mainloop_free(ciclo_);
}

void Connessione::chiudiContesto() {
  if (!contesto_) return;
  pa_context_set_state_callback(contesto_, nullptr, nullptr);
  pa_context_set_subscribe_callback(contesto_, nullptr, nullptr);
  pa_context_disconnect(contesto_);
  pa_context_unref(contesto_);
  contesto_ = nullptr;
}

int Connessione::erroreContesto() const {
  int e = contesto_ ? pa_context_errno(contesto_) : PA_ERR_CONNECTIONREFUSED;
  return e ? e : PA_ERR_UNKNOWN;
}

void Connessione::statoContesto(pa_context* c, void* u) {
  auto* self = static_cast<Connessione*>(u);
  auto s = pa_context_get_state(c);
  if (s == PA_CONTEXT_READY) {
    const bool ripreso = self->inRipresa_;
    self->collegato_ = true;
    self->inRipresa_ = false;
    self->attesa_ = kPrimaAttesa;
    if (self->maschera_ != PA_SUBSCRIPTION_MASK_NULL) {
      pa_context_set_subscribe_callback(c, &evento, self);
      if (auto* op = pa_context_subscribe(c, self->maschera_, nullptr, nullptr)) pa_operation_unref(op);
    }
    // Back after a failure: what the listeners read meanwhile was empty.
    if (ripreso) self->avvisa();
  } else if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) {
    const bool caduto = std::exchange(self->collegato_, false);
    int e = pa_context_errno(c);
    self->fallito(e ? e : PA_ERR_CONNECTIONREFUSED);
    if (caduto && self->caduta_) self->caduta_();
  }
  self->segnala();
}

void Connessione::fallito(int errore) {
  errore_ = errore;
  inRipresa_ = true;
  if (timer_) return;
  auto attesa = attesa_;
  attesa_ = std::min<std::chrono::nanoseconds>(attesa_ * 2, kAttesaMassima);
  // The timer only posts: the try runs on the background pool, never on the
  // timer's thread or the caller's.
  timer_ = fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + attesa, [porta = porta_] {
    fondamenta::sfondo().accoda([porta] {
      std::lock_guard l(porta->m);
      if (porta->c) porta->c->riprova();
    });
  });
}

void Connessione::riprova() {
  Blocco b(*this);
  timer_.reset();
  if (!inRipresa_) return;
  if (contesto_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(contesto_))) return;
  if (int e = connetti()) fallito(e);
}

void Connessione::evento(pa_context*, pa_subscription_event_type_t t, uint32_t i, void* u) {
  auto* self = static_cast<Connessione*>(u);
  if (self->evento_) self->evento_(t, i);
}

void Connessione::suEvento(pa_subscription_mask_t maschera,
                           std::function<void(pa_subscription_event_type_t, uint32_t)> f) {
  maschera_ = maschera;
  evento_ = std::move(f);
}

void Connessione::suCaduta(std::function<void()> f) { caduta_ = std::move(f); }

std::uint64_t Connessione::ascolta(fondamenta::Esecutore& e, std::function<void()> f) {
  std::lock_guard l(mAscolto_);
  auto id = prossimo_++;
  ascoltatori_.emplace(id, Ascoltatore{&e, std::move(f)});
  return id;
}

void Connessione::smettiDiAscoltare(std::uint64_t id) {
  std::lock_guard l(mAscolto_);
  ascoltatori_.erase(id);
}

void Connessione::avvisa() {
  std::lock_guard l(mAscolto_);
  for (auto& [id, a] : ascoltatori_) a.esecutore->accoda(a.f);
}

int Connessione::pronto() {
  if (!ciclo_) return PA_ERR_INTERNAL;
  if (contesto_ && pa_context_get_state(contesto_) == PA_CONTEXT_READY) return 0;
  if (inRipresa_) return errore_;
  // Another caller's first connection may be under way: waited for, not replaced.
  if (!contesto_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(contesto_))) {
    if (int e = connetti()) {
      fallito(e);
      return e;
    }
  }
  for (;;) {
    auto s = pa_context_get_state(contesto_);
    if (s == PA_CONTEXT_READY) return 0;
    if (!PA_CONTEXT_IS_GOOD(s)) return errore_ ? errore_ : erroreContesto();
    aspetta();
  }
}

int Connessione::connetti() {
  chiudiContesto();
  pa_proplist* p = nullptr;
  if (!proprieta_.empty()) {
    p = pa_proplist_new();
    for (auto& [chiave, valore] : proprieta_) pa_proplist_sets(p, chiave.c_str(), valore.c_str());
  }
  contesto_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(ciclo_), nomeClient_.c_str(), p);
  if (p) pa_proplist_free(p);
  if (!contesto_) return PA_ERR_INTERNAL;
  pa_context_set_state_callback(contesto_, &statoContesto, this);
  if (pa_context_connect(contesto_, server_ ? server_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return erroreContesto();
  return 0;
}

void Connessione::attendi(pa_operation* op) {
  if (!op) return;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(contesto_))) {
      pa_operation_cancel(op);
      break;
    }
    aspetta();
  }
  pa_operation_unref(op);
}

bool Connessione::attendiFlusso(pa_stream* s) {
  for (;;) {
    auto stato = pa_stream_get_state(s);
    if (stato == PA_STREAM_READY) return true;
    if (!PA_STREAM_IS_GOOD(stato)) return false;
    aspetta();
  }
}

std::string Connessione::uscitaPredefinita() {
  struct Info {
    Connessione* c;
    std::string nome;
    static void cb(pa_context*, const pa_server_info* i, void* u) {
      auto* s = static_cast<Info*>(u);
      if (i && i->default_sink_name) s->nome = i->default_sink_name;
      s->c->segnala();
    }
  } info{this, {}};
  attendi(pa_context_get_server_info(contesto_, &Info::cb, &info));
  return info.nome;
}

bool cambiaElenco(pa_subscription_event_type_t t, pa_subscription_event_type_t facolta) {
  auto f = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  auto tipo = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  return (f == facolta && tipo != PA_SUBSCRIPTION_EVENT_CHANGE) || f == PA_SUBSCRIPTION_EVENT_SERVER;
}

void chiudiFlusso(pa_stream*& s) {
  if (!s) return;
  pa_stream_set_state_callback(s, nullptr, nullptr);
  pa_stream_set_read_callback(s, nullptr, nullptr);
  pa_stream_set_write_callback(s, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) pa_stream_disconnect(s);
  pa_stream_unref(s);
  s = nullptr;
}

}  // namespace piattaforma::pulse

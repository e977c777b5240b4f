/*
 * Keeps a PulseAudio context on a threaded mainloop and makes its asynchronous calls blocking:
 * callbacks on the loop's thread call segnala, while pronto and attendi check the state again
 * after each aspetta. Nothing here takes the loop's lock, so callers of pronto, attendi and
 * uscitaPredefinita must hold it. pronto has to return 0 before operations are started on the
 * context.
 */
#include "Piattaforma/Registrazione/ConnessionePulse.hpp"

#include "Fondamenta/Registro.hpp"

namespace piattaforma::pulse {

namespace {
const fondamenta::Registro kRegistro("riunioni");
}

Connessione::Connessione(std::optional<std::string> server, std::string nomeClient, std::string nomeCiclo)
    : server_(std::move(server)), nomeClient_(std::move(nomeClient)) {
  ciclo_ = pa_threaded_mainloop_new();
  if (ciclo_) {
    pa_threaded_mainloop_set_name(ciclo_, nomeCiclo.c_str());
    // On failure ciclo_ goes back to null, which pronto reports as PA_ERR_INTERNAL and the
    // destructor takes as nothing to release.
    if (pa_threaded_mainloop_start(ciclo_) < 0) {
      pa_threaded_mainloop_free(ciclo_);
      ciclo_ = nullptr;
    }
  }
  if (!ciclo_) kRegistro.errore("ciclo audio non avviato");
}

Connessione::~Connessione() {
  if (!ciclo_) return;
  // Joins the loop's thread, so no callback runs during the teardown below; calling it with the
  // lock held would deadlock.
  pa_threaded_mainloop_stop(ciclo_);
  chiudiContesto();
  pa_threaded_mainloop_free(ciclo_);
}

void Connessione::chiudiContesto() {
  if (!contesto_) return;
  // Callbacks go first, since disconnecting changes the state and would call statoContesto again.
  pa_context_set_state_callback(contesto_, nullptr, nullptr);
  pa_context_set_subscribe_callback(contesto_, nullptr, nullptr);
  pa_context_disconnect(contesto_);
  pa_context_unref(contesto_);
  contesto_ = nullptr;
}

int Connessione::erroreContesto() const {
  int e = contesto_ ? pa_context_errno(contesto_) : PA_ERR_CONNECTIONREFUSED;
  // A failure must not come out as 0, which pronto's callers read as success.
  return e ? e : PA_ERR_UNKNOWN;
}

void Connessione::statoContesto(pa_context*, void* u) { static_cast<Connessione*>(u)->segnala(); }

void Connessione::evento(pa_context*, pa_subscription_event_type_t t, uint32_t i, void* u) {
  auto* self = static_cast<Connessione*>(u);
  if (self->evento_) self->evento_(t, i);
}

void Connessione::suEvento(pa_subscription_mask_t maschera,
                           std::function<void(pa_subscription_event_type_t, uint32_t)> f) {
  // Only stored here: a context already ready keeps its old subscription until pronto makes
  // another.
  maschera_ = maschera;
  evento_ = std::move(f);
}

int Connessione::pronto() {
  if (!ciclo_) return PA_ERR_INTERNAL;
  if (contesto_ && pa_context_get_state(contesto_) == PA_CONTEXT_READY) return 0;
  chiudiContesto();
  contesto_ = pa_context_new(pa_threaded_mainloop_get_api(ciclo_), nomeClient_.c_str());
  if (!contesto_) return PA_ERR_INTERNAL;
  pa_context_set_state_callback(contesto_, &statoContesto, this);
  if (pa_context_connect(contesto_, server_ ? server_->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return erroreContesto();
  for (;;) {
    auto s = pa_context_get_state(contesto_);
    if (s == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(s)) return erroreContesto();
    aspetta();
  }
  // Subscriptions end with their context, so each new one asks again.
  if (maschera_ != PA_SUBSCRIPTION_MASK_NULL) {
    pa_context_set_subscribe_callback(contesto_, &evento, this);
    if (auto* op = pa_context_subscribe(contesto_, maschera_, nullptr, nullptr)) pa_operation_unref(op);
  }
  return 0;
}

void Connessione::attendi(pa_operation* op) {
  if (!op) return;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(contesto_))) {
      // Once cancelled, the operation no longer calls back into the caller's data, such as the
      // Info on uscitaPredefinita's stack.
      pa_operation_cancel(op);
      break;
    }
    aspetta();
  }
  pa_operation_unref(op);
}

std::string Connessione::uscitaPredefinita() {
  struct Info {
    Connessione* c;
    std::string nome;
    static void cb(pa_context*, const pa_server_info* i, void* u) {
      auto* s = static_cast<Info*>(u);
      // On failure the server info is null and the name stays empty.
      if (i && i->default_sink_name) s->nome = i->default_sink_name;
      s->c->segnala();
    }
  } info{this, {}};
  attendi(pa_context_get_server_info(contesto_, &Info::cb, &info));
  return info.nome;
}

}  // namespace piattaforma::pulse

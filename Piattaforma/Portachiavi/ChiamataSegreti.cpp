#include "Piattaforma/Portachiavi/ChiamataSegreti.hpp"

#include <algorithm>
#include <utility>

#include "Fondamenta/Localizzazione.hpp"

namespace piattaforma {

namespace {
thread_local ChiamataSegreti* t_chiamata = nullptr;
}

ChiamataSegreti::ChiamataSegreti(std::chrono::milliseconds limite)
    : limite_(limite), contesto_(g_main_context_new()), annulla_(g_cancellable_new()), precedente_(t_chiamata) {
  g_main_context_push_thread_default(contesto_);
  t_chiamata = this;
  arma();
}

ChiamataSegreti::~ChiamataSegreti() {
  disarma();
  if (connessione_) {
    g_dbus_connection_remove_filter(connessione_, filtro_);
    // The bus lets go of the filter's data from this context, and only once no
    // message is passing through the filter on its own thread: the context is
    // turned until it has (at once but for a message under way), within a bound.
    const gint64 fine = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!risposte_->lasciata.load() && g_get_monotonic_time() < fine) {
      if (!g_main_context_iteration(contesto_, FALSE)) g_usleep(1000);
    }
    g_object_unref(connessione_);
  }
  if (risultato_) g_object_unref(risultato_);
  // What the call's objects left behind on their way out (the end of their bus
  // subscriptions) runs now: nobody iterates this context afterwards.
  while (g_main_context_iteration(contesto_, FALSE)) {}
  t_chiamata = precedente_;
  g_main_context_pop_thread_default(contesto_);
  g_object_unref(annulla_);
  g_main_context_unref(contesto_);
}

ChiamataSegreti* ChiamataSegreti::corrente() { return t_chiamata; }

void ChiamataSegreti::arma(gint64 da) {
  if (timer_ || scaduta_) return;
  armatoDa_ = da;
  const gint64 resto = std::chrono::microseconds(limite_).count() - (g_get_monotonic_time() - da);
  timer_ = g_timeout_source_new(static_cast<guint>(std::max<gint64>(resto / 1000, 1)));
  g_source_set_callback(timer_, &ChiamataSegreti::scaduto, this, nullptr);
  g_source_attach(timer_, contesto_);
}

void ChiamataSegreti::disarma() {
  if (!timer_) return;
  g_source_destroy(timer_);
  g_source_unref(std::exchange(timer_, nullptr));
}

gboolean ChiamataSegreti::scaduto(gpointer dati) {
  auto* io = static_cast<ChiamataSegreti*>(dati);
  g_source_unref(std::exchange(io->timer_, nullptr));
  // The keyring answered since the bound started: it starts again from then.
  const gint64 ultima = io->risposte_ ? io->risposte_->ultima.load() : 0;
  if (ultima > io->armatoDa_) {
    io->arma(ultima);
    return G_SOURCE_REMOVE;
  }
  io->scaduta_ = true;
  // The step ends soon after, with its cancellation.
  g_cancellable_cancel(io->annulla_);
  return G_SOURCE_REMOVE;
}

void ChiamataSegreti::fine(GObject*, GAsyncResult* r, gpointer dati) {
  static_cast<ChiamataSegreti*>(dati)->risultato_ = G_ASYNC_RESULT(g_object_ref(r));
}

ErroreSegreto ChiamataSegreti::nonRisponde() {
  return ErroreSegreto(ErroreSegreto::kNonRisponde, fondamenta::tr("il portachiavi non risponde"));
}

ErroreSegreto ChiamataSegreti::annullata() {
  return ErroreSegreto(ErroreSegreto::kAnnullata, fondamenta::tr("richiesta del portachiavi annullata"));
}

bool ChiamataSegreti::scaduta(const GError* e) const {
  return scaduta_ && e && g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void ChiamataSegreti::segui(GDBusConnection* connessione, const char* nome, const char* proprietario) {
  if (connessione_ || !connessione || !nome || !proprietario) return;
  risposte_ = std::make_shared<Risposte>();
  risposte_->nome = nome;
  risposte_->proprietario = proprietario;
  connessione_ = G_DBUS_CONNECTION(g_object_ref(connessione));
  filtro_ = g_dbus_connection_add_filter(
      connessione_, &ChiamataSegreti::filtro, new std::shared_ptr<Risposte>(risposte_),
      +[](gpointer d) {
        auto* r = static_cast<std::shared_ptr<Risposte>*>(d);
        (*r)->lasciata.store(true);
        delete r;
      });
}

GDBusMessage* ChiamataSegreti::filtro(GDBusConnection*, GDBusMessage* m, gboolean entrante, gpointer dati) {
  auto& r = **static_cast<std::shared_ptr<Risposte>*>(dati);
  const auto tipo = g_dbus_message_get_message_type(m);
  if (!entrante) {
    // An outgoing message has its serial by the time the filters see it.
    const char* a = g_dbus_message_get_destination(m);
    if (tipo == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        !(g_dbus_message_get_flags(m) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) &&
        (g_strcmp0(a, r.nome.c_str()) == 0 || g_strcmp0(a, r.proprietario.c_str()) == 0)) {
      std::lock_guard l(r.m);
      r.inAttesa.insert(g_dbus_message_get_serial(m));
    }
    return m;
  }
  if (tipo == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || tipo == G_DBUS_MESSAGE_TYPE_ERROR) {
    std::lock_guard l(r.m);
    if (r.inAttesa.erase(g_dbus_message_get_reply_serial(m)) > 0) r.ultima.store(g_get_monotonic_time());
  }
  return m;
}

GAsyncResult* ChiamataSegreti::attendi(const Avvio& avvia) {
  if (scaduta_) throw nonRisponde();
  // The step before answered: the bound starts afresh (not while a window of
  // the keyring's waits for the user).
  if (richieste_ == 0) {
    disarma();
    arma();
  }
  avvia(annulla_, &ChiamataSegreti::fine, this);
  while (!risultato_) g_main_context_iteration(contesto_, TRUE);
  return std::exchange(risultato_, nullptr);
}

void ChiamataSegreti::richiestaIniziata() {
  if (richieste_++ > 0) return;
  disarma();
  annunciaRichiesta(true);
}

void ChiamataSegreti::richiestaFinita() {
  if (richieste_ == 0 || --richieste_ > 0) return;
  arma();
  annunciaRichiesta(false);
}

}  // namespace piattaforma

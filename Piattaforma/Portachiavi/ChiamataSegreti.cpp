#include "Piattaforma/Portachiavi/ChiamataSegreti.hpp"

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

void ChiamataSegreti::arma() {
  if (timer_ || scaduta_) return;
  timer_ = g_timeout_source_new(static_cast<guint>(limite_.count()));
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
  io->scaduta_ = true;
  g_source_unref(std::exchange(io->timer_, nullptr));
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

bool ChiamataSegreti::scaduta(const GError* e) const {
  return scaduta_ && e && g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

GAsyncResult* ChiamataSegreti::attendi(const Avvio& avvia) {
  if (scaduta_) throw nonRisponde();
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

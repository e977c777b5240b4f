#pragma once
// One call into the desktop's keyring, with a bound on the keyring's silence. Its
// steps are libsecret's asynchronous operations, started on a context of the
// call's own (the calling thread's default while the call lives) and awaited by
// iterating that context, so the step, its bound and its cancellation all run on
// the calling thread. The keyring must answer within `limite`: past it the step
// is cancelled and the call fails with ErroreSegreto::kNonRisponde (a step that
// answered at that very moment keeps its answer). The bound is on silence, not on
// the whole call: it starts afresh with each step and, once the call follows the
// keyring's messages (segui), with each answer to a call of ours, since one step
// is several round trips. The keyring's signals are no answer: a keyring that
// only sends them is silent. While the keyring asks the user in a window of its
// own, the bound waits for the user; it starts afresh when the window closes. A
// window the user cancels fails the call with ErroreSegreto::kAnnullata.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Piattaforma/Portachiavi/Portachiavi.hpp"

namespace piattaforma {

class ChiamataSegreti {
 public:
  using Avvio = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  explicit ChiamataSegreti(std::chrono::milliseconds limite);
  ~ChiamataSegreti();
  ChiamataSegreti(const ChiamataSegreti&) = delete;
  ChiamataSegreti& operator=(const ChiamataSegreti&) = delete;

  // Starts a step, handing it the call's cancellable and the callback that ends
  // it, and waits for the step's result (a reference of the caller's). Throws
  // ErroreSegreto kNonRisponde, starting nothing, once the bound has passed.
  GAsyncResult* attendi(const Avvio& avvia);
  // Whether a step's failure is the bound's cancellation.
  bool scaduta(const GError* e) const;
  static ErroreSegreto nonRisponde();
  static ErroreSegreto annullata();

  // A step's value through its finish function (value, result, GError**): the
  // bound's cancellation throws kNonRisponde, a failure after a window of the
  // keyring's the user cancelled throws kAnnullata; any other failure is left in
  // `errore` for the caller.
  template <class Finisci>
  auto passo(const Avvio& avvia, Finisci finisci, GError** errore) {
    GAsyncResult* r = attendi(avvia);
    auto v = finisci(r, errore);
    g_object_unref(r);
    if (*errore && (annullata_ || scaduta(*errore))) {
      g_clear_error(errore);
      throw annullata_ ? annullata() : nonRisponde();
    }
    return v;
  }

  // From now on every answer (a reply or an error) to a call sent on
  // `connessione` to the keyring, by its well-known `nome` or its unique
  // `proprietario`, starts the bound afresh. Once per call.
  void segui(GDBusConnection* connessione, const char* nome, const char* proprietario);

  // The call this thread is making, if any: the prompt hooks tell it.
  static ChiamataSegreti* corrente();
  // The keyring has opened a window that waits for the user, and closed it.
  void richiestaIniziata();
  void richiestaFinita();
  // The user closed it without answering: the step that fails after it throws
  // ErroreSegreto kAnnullata.
  void richiestaAnnullata() { annullata_ = true; }

 private:
  static void fine(GObject*, GAsyncResult* r, gpointer dati);
  static gboolean scaduto(gpointer dati);
  static GDBusMessage* filtro(GDBusConnection*, GDBusMessage* m, gboolean entrante, gpointer dati);
  // Arms the bound counted from `da` (monotonic microseconds).
  void arma(gint64 da);
  void arma() { arma(g_get_monotonic_time()); }
  void disarma();

  // The keyring's last answer, written on GDBus's worker thread; the filter
  // holds it until GDBus lets it go, which may be after the call.
  struct Risposte {
    std::string nome, proprietario;
    // The serials of the calls sent to the keyring that await their answer.
    std::mutex m;
    std::set<guint32> inAttesa;
    std::atomic<gint64> ultima{0};
    // Set when the bus has let go of the filter's data.
    std::atomic<bool> lasciata{false};
  };

  std::chrono::milliseconds limite_;
  GMainContext* contesto_;
  GCancellable* annulla_;
  GSource* timer_ = nullptr;
  gint64 armatoDa_ = 0;
  std::shared_ptr<Risposte> risposte_;
  GDBusConnection* connessione_ = nullptr;
  guint filtro_ = 0;
  GAsyncResult* risultato_ = nullptr;
  bool scaduta_ = false;
  bool annullata_ = false;
  int richieste_ = 0;
  ChiamataSegreti* precedente_;
};

}  // namespace piattaforma

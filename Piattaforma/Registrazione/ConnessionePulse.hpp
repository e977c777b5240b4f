#pragma once
// One connection to the sound server on a threaded main loop, shared by the
// meeting's layers (the monitor capture of other applications' audio and the
// list of processes that play and capture). Not a public layer: the layers of
// this folder hold one each.
#include <pulse/pulseaudio.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace piattaforma::pulse {

class Connessione {
 public:
  // `server`: an address ("unix:/percorso"); none for the session's server.
  Connessione(std::optional<std::string> server, std::string nomeClient, std::string nomeCiclo);
  ~Connessione();
  Connessione(const Connessione&) = delete;
  Connessione& operator=(const Connessione&) = delete;

  // Holds the loop's lock for a scope (never on the loop's own thread).
  class Blocco {
   public:
    explicit Blocco(Connessione& c) : c_(c.ciclo_) {
      if (c_) pa_threaded_mainloop_lock(c_);
    }
    ~Blocco() {
      if (c_) pa_threaded_mainloop_unlock(c_);
    }

   private:
    pa_threaded_mainloop* c_;
  };

  // Under the lock: a ready context, connecting anew when there is none or the
  // old one failed. 0 or the server's error code.
  int pronto();
  // Under the lock: waits for an operation to end (or the context to fail).
  void attendi(pa_operation* op);
  // Under the lock, on a callback: wakes the waiter.
  void segnala() {
    if (ciclo_) pa_threaded_mainloop_signal(ciclo_, 0);
  }
  void aspetta() { pa_threaded_mainloop_wait(ciclo_); }
  pa_context* contesto() const { return contesto_; }
  bool valida() const { return ciclo_ != nullptr; }
  int erroreContesto() const;

  // Server events (on the loop's thread, lock held): set before pronto().
  void suEvento(pa_subscription_mask_t maschera, std::function<void(pa_subscription_event_type_t, uint32_t)> f);

  // Under the lock: the default sink's name, or empty.
  std::string uscitaPredefinita();

 private:
  static void statoContesto(pa_context* c, void* u);
  static void evento(pa_context*, pa_subscription_event_type_t t, uint32_t i, void* u);
  void chiudiContesto();

  pa_threaded_mainloop* ciclo_ = nullptr;
  pa_context* contesto_ = nullptr;
  std::optional<std::string> server_;
  std::string nomeClient_;
  pa_subscription_mask_t maschera_ = PA_SUBSCRIPTION_MASK_NULL;
  std::function<void(pa_subscription_event_type_t, uint32_t)> evento_;
};

}  // namespace piattaforma::pulse

#pragma once
// One connection to the sound server on a threaded main loop: the loop, a
// context connected anew when the old one failed, the server's events and the
// listeners told of changes. Not a public layer: the platform's PulseAudio
// layers (capture, outputs, cue sounds, the meeting's monitor and processes)
// hold one each.
#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fondamenta {
class Esecutore;
}

namespace piattaforma::pulse {

class Connessione {
 public:
  // The context's properties, key and value (application.name, application.id, ...).
  using Proprieta = std::vector<std::pair<std::string, std::string>>;

  // `server`: an address ("unix:/percorso"); none for the session's server.
  // `nomeCiclo`: the loop thread's name; empty leaves the library's own.
  // A loop that does not start leaves the connection not valida().
  Connessione(std::optional<std::string> server, std::string nomeClient, std::string nomeCiclo,
              Proprieta proprieta = {});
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
    Blocco(const Blocco&) = delete;
    Blocco& operator=(const Blocco&) = delete;

   private:
    pa_threaded_mainloop* c_;
  };

  // Under the lock: a ready context, connecting anew when there is none or the
  // old one failed. 0 or the server's error code.
  int pronto();
  // Under the lock: waits for an operation to end (or the context to fail).
  void attendi(pa_operation* op);
  // Under the lock: waits for a connecting stream to be ready (true) or to fail.
  // The stream's state callback must wake the waiter (segnalaFlusso does).
  bool attendiFlusso(pa_stream* s);
  // Under the lock, on a callback: wakes the waiter.
  void segnala() {
    if (ciclo_) pa_threaded_mainloop_signal(ciclo_, 0);
  }
  // A stream state callback that wakes the waiter; its data is the Connessione.
  static void segnalaFlusso(pa_stream*, void* connessione) { static_cast<Connessione*>(connessione)->segnala(); }
  void aspetta() { pa_threaded_mainloop_wait(ciclo_); }
  pa_context* contesto() const { return contesto_; }
  bool valida() const { return ciclo_ != nullptr; }
  // The context's error code, never 0 (a missing context counts as refused).
  int erroreContesto() const;

  // Server events (on the loop's thread, lock held): set before pronto().
  void suEvento(pa_subscription_mask_t maschera, std::function<void(pa_subscription_event_type_t, uint32_t)> f);
  // The context failing or being ended (on the loop's thread, lock held): set before pronto().
  void suCaduta(std::function<void()> f);

  // Listeners, each posted to its executor by avvisa(); any thread.
  std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f);
  void smettiDiAscoltare(std::uint64_t id);
  void avvisa();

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
  Proprieta proprieta_;
  pa_subscription_mask_t maschera_ = PA_SUBSCRIPTION_MASK_NULL;
  std::function<void(pa_subscription_event_type_t, uint32_t)> evento_;
  std::function<void()> caduta_;

  struct Ascoltatore {
    fondamenta::Esecutore* esecutore;
    std::function<void()> f;
  };
  std::mutex mAscolto_;
  std::map<std::uint64_t, Ascoltatore> ascoltatori_;
  std::uint64_t prossimo_ = 1;
};

// An event that changes the list of devices of `facolta` (one coming or going)
// or the server's defaults.
bool cambiaElenco(pa_subscription_event_type_t t, pa_subscription_event_type_t facolta);

// In a read callback: hands each fragment the server holds to f(dati, byte),
// then drops it. Null `dati` is a hole: nothing was recorded there.
template <class F>
void leggiFrammenti(pa_stream* s, F&& f) {
  while (pa_stream_readable_size(s) > 0) {
    const void* dati = nullptr;
    size_t byte = 0;
    if (pa_stream_peek(s, &dati, &byte) < 0 || byte == 0) return;
    f(dati, byte);
    pa_stream_drop(s);
  }
}

// Under the lock (or on the loop's thread): lets a stream go, its callbacks
// cleared first so none reaches a freed owner; disconnected when still good.
void chiudiFlusso(pa_stream*& s);

}  // namespace piattaforma::pulse

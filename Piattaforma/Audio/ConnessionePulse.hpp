#pragma once
// One connection to the sound server on a threaded main loop: the loop, its
// context, the server's events and the listeners told of changes. Not a public
// layer: the platform's PulseAudio layers (capture, outputs, cue sounds, the
// meeting's monitor and processes) hold one each.
//
// Only the first connection is made in the caller's thread. Once a connection
// fails or drops, new ones are tried in the background with a growing pause
// (kPrimaAttesa doubling up to kAttesaMassima, on the continuous clock): callers
// meanwhile get the failure at once, never a connect of their own, and the
// listeners hear of the server going and of it coming back, not of each failed try.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
  static constexpr std::chrono::milliseconds kPrimaAttesa{500};
  static constexpr std::chrono::milliseconds kAttesaMassima{8000};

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

  // Under the lock: 0 when the context is ready; the first time, connects and
  // waits for it. After a failure, the server's error code at once while the
  // background tries go on.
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
  // A ready context failing or being ended (on the loop's thread, lock held): set
  // before pronto(). A connection that never became ready calls nobody.
  void suCaduta(std::function<void()> f);

  // Listeners, each posted to its executor by avvisa(); any thread. A background
  // try that connects calls avvisa() itself.
  std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f);
  void smettiDiAscoltare(std::uint64_t id);
  void avvisa();

  // Under the lock: the default sink's name, or empty.
  std::string uscitaPredefinita();

 private:
  static void statoContesto(pa_context* c, void* u);
  static void evento(pa_context*, pa_subscription_event_type_t t, uint32_t i, void* u);
  void chiudiContesto();
  // Under the lock: a new context, connecting; 0 or the error of the start.
  int connetti();
  // Under the lock: the context failed; the next try is scheduled (once).
  void fallito(int errore);
  // A background try, from the timer's job: connects without waiting.
  void riprova();

  // What the timer's job reaches the connection through; emptied by the
  // destructor, so a late job finds nothing.
  struct Porta {
    std::mutex m;
    Connessione* c = nullptr;
  };

  pa_threaded_mainloop* ciclo_ = nullptr;
  pa_context* contesto_ = nullptr;
  std::optional<std::string> server_;
  std::string nomeClient_;
  Proprieta proprieta_;
  pa_subscription_mask_t maschera_ = PA_SUBSCRIPTION_MASK_NULL;
  std::function<void(pa_subscription_event_type_t, uint32_t)> evento_;
  std::function<void()> caduta_;
  // Under the loop's lock.
  bool collegato_ = false;     // the current context reached ready
  bool inRipresa_ = false;     // failed: the background tries are on
  int errore_ = 0;             // of the last failure
  std::chrono::nanoseconds attesa_ = kPrimaAttesa;  // before the next try
  std::optional<std::uint64_t> timer_;
  std::shared_ptr<Porta> porta_ = std::make_shared<Porta>();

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

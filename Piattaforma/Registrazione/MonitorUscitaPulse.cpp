/*
 * Captures the monitor of the sound server's default output and passes it on as float blocks with
 * host times. The owner's calls take the loop's lock and build or drop the stream; the audio and
 * the server's events arrive on the loop's thread. When the default output changes, the owner is
 * only told, and the old stream stays until it calls rimonta.
 */
#include <atomic>
#include <string>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"
#include "Piattaforma/Registrazione/MonitorUscita.hpp"

namespace piattaforma {

std::uint64_t tempoOspite() {
  return static_cast<std::uint64_t>(fondamenta::orologioAvvio().adesso().t.count());
}

// With `ora` at 5000000000 ns and a delay of 20000 µs the result is 4980000000, or `ultimo` if
// that is later. A delay longer than `ora` gives 0, as the unsigned subtraction would wrap around.
std::uint64_t tempoFrammento(std::uint64_t ora, std::uint64_t ritardoUs, bool negativo, std::uint64_t ultimo) {
  const std::uint64_t indietro = negativo ? 0 : ritardoUs * 1000;
  const std::uint64_t t = ora > indietro ? ora - indietro : 0;
  return t < ultimo ? ultimo : t;
}

namespace {

const fondamenta::Registro registroMonitorUscitaPulse("riunioni");

constexpr pa_usec_t kFrammento = 20000;  // 20 ms: the monitor otherwise delivers in large bursts

class MonitorUscitaPulse : public MonitorUscita {
 public:
  explicit MonitorUscitaPulse(std::optional<std::string> server)
      : c_(std::move(server), "Velanto riunione", "velanto.monitor") {
    if (!c_.valida()) registroMonitorUscitaPulse.errore("ciclo audio non avviato");
    c_.suEvento(PA_SUBSCRIPTION_MASK_SERVER, [this](pa_subscription_event_type_t t, uint32_t) {
      // The event value packs the kind of object and the operation together; the mask keeps the
      // kind.
      if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) controllaPredefinita();
    });
  }
  ~MonitorUscitaPulse() override { ferma(); }

  FormatoMonitor avvia(Ricevi ricevi, std::function<void()> cambiata) override {
    pulse::Connessione::Blocco b(c_);
    if (int e = c_.pronto()) throw ErroreMonitor("tap", std::to_string(e));
    ricevi_ = std::move(ricevi);
    cambiata_ = std::move(cambiata);
    // Set before monta, which gives up the lock while it waits: a change of output in that time is
    // already reported.
    attivo_ = true;
    try {
      return monta();
    } catch (...) {
      attivo_ = false;
      throw;
    }
  }

  // The old stream goes first, since pronto may replace the context it belongs to. attivo_ and the
  // callbacks stay as they were, even when this throws.
  FormatoMonitor rimonta() override {
    pulse::Connessione::Blocco b(c_);
    smonta();
    if (int e = c_.pronto()) throw ErroreMonitor("tap", std::to_string(e));
    return monta();
  }

  // Callbacks run with the loop's lock held, so taking it waits for a running one to end. With
  // attivo_ false, an answer about the default output that is still on its way tells no one.
  void ferma() override {
    pulse::Connessione::Blocco b(c_);
    attivo_ = false;
    smonta();
    ricevi_ = nullptr;
    cambiata_ = nullptr;
  }

 private:
  // Under the lock.
  FormatoMonitor monta() {
    uscita_ = c_.uscitaPredefinita();
    // A failed connection also gives an empty name, so the context is checked before an empty name
    // is taken to mean no output.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c_.contesto())))
      throw ErroreMonitor("uscita predefinita", std::to_string(c_.erroreContesto()));
    if (uscita_.empty()) throw ErroreMonitor("aggregate device", "nessun dispositivo");
    struct Info {
      pulse::Connessione* c;
      std::string monitor;
      pa_sample_spec formatoCampioni{};
      bool trovata = false;
      static void cb(pa_context*, const pa_sink_info* i, int eol, void* u) {
        auto* s = static_cast<Info*>(u);
        // The server calls once per entry and once more with `eol` set, at the end or on an error;
        // only that last call wakes the waiter.
        if (eol) return s->c->segnala();
        if (!i || s->trovata) return;
        s->trovata = true;
        s->monitor = i->monitor_source_name ? i->monitor_source_name : "";
        s->formatoCampioni = i->sample_spec;
      }
    } info{&c_};
    c_.attendi(pa_context_get_sink_info_by_name(c_.contesto(), uscita_.c_str(), &Info::cb, &info));
    if (!info.trovata || info.monitor.empty()) throw ErroreMonitor("formato del tap", std::to_string(c_.erroreContesto()));

    // Rate and channels are the output's own; only the sample type is fixed, and the server
    // converts to it. The cast to float in leggi relies on this.
    formatoFlusso_.format = PA_SAMPLE_FLOAT32NE;
    formatoFlusso_.rate = info.formatoCampioni.rate;
    formatoFlusso_.channels = info.formatoCampioni.channels;
    flusso_ = pa_stream_new(c_.contesto(), "Velanto riunione", &formatoFlusso_, nullptr);
    if (!flusso_) throw ErroreMonitor("avvio", std::to_string(c_.erroreContesto()));
    pa_stream_set_state_callback(flusso_, &pulse::Connessione::segnalaFlusso, &c_);
    pa_stream_set_read_callback(flusso_, &leggi, this);
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server's default; for recording only fragsize is then
    // set, at 48000 Hz stereo 960 frames of 8 bytes, 7680 bytes.
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFrammento, &formatoFlusso_));
    // The stream must not follow to another device by itself, because rimonta does that with a new
    // format. The timing flags keep the figures that pa_stream_get_latency needs up to date
    // between server updates.
    auto bandiere = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                   PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_record(flusso_, info.monitor.c_str(), &attr, bandiere) < 0) {
      // Read before smonta, whose own calls could change the context's last error.
      int e = c_.erroreContesto();
      smonta();
      throw ErroreMonitor("avvio", std::to_string(e));
    }
    if (!c_.attendiFlusso(flusso_)) {
      int e = c_.erroreContesto();
      smonta();
      throw ErroreMonitor("avvio", std::to_string(e));
    }
    return FormatoMonitor{double(formatoFlusso_.rate), formatoFlusso_.channels, double(info.formatoCampioni.rate)};
  }

  // Under the lock.
  void smonta() { pulse::chiudiFlusso(flusso_); }

  // On the loop's thread: asks for the default output and compares.
  void controllaPredefinita() {
    if (!attivo_) return;
    auto* op = pa_context_get_server_info(
        c_.contesto(),
        [](pa_context*, const pa_server_info* i, void* u) {
          auto* self = static_cast<MonitorUscitaPulse*>(u);
          std::string nome = i && i->default_sink_name ? i->default_sink_name : "";
          if (self->attivo_ && nome != self->uscita_ && self->cambiata_) {
            self->uscita_ = nome;  // told once per change
            self->cambiata_();
          }
        },
        this);
    // Gives up only our reference; the request itself goes on.
    if (op) pa_operation_unref(op);
  }

  static void leggi(pa_stream* s, size_t, void* u) {
    auto* self = static_cast<MonitorUscitaPulse*>(u);
    pulse::leggiFrammenti(s, [self, s](const void* dati, size_t byte) {
      std::optional<std::uint64_t> ospite;
      pa_usec_t ritardo = 0;
      int negativo = 0;
      // The latency counts what waits in the source and in our buffer: the
      // fragment's first sample was captured that long ago.
      if (pa_stream_get_latency(s, &ritardo, &negativo) == 0) {
        ospite = tempoFrammento(tempoOspite(), ritardo, negativo != 0, self->ultimoOspite_);
        self->ultimoOspite_ = *ospite;
      }
      // A null block is a gap in the recording: its time still counts for ultimoOspite_, but
      // nothing is delivered. Without a latency figure the block goes out with no host time. 7680
      // bytes are 1920 floats, or 960 stereo frames.
      if (dati && self->ricevi_) self->ricevi_(static_cast<const float*>(dati), byte / sizeof(float), self->formatoFlusso_.channels, ospite);
    });
  }

  pulse::Connessione c_;
  Ricevi ricevi_;
  std::function<void()> cambiata_;
  std::string uscita_;
  pa_sample_spec formatoFlusso_{};
  pa_stream* flusso_ = nullptr;
  bool attivo_ = false;  // under the lock
  std::uint64_t ultimoOspite_ = 0;  // the server's thread only
};

}  // namespace

std::unique_ptr<MonitorUscita> creaMonitorUscitaPulse(std::optional<std::string> server) {
  return std::make_unique<MonitorUscitaPulse>(std::move(server));
}

}  // namespace piattaforma

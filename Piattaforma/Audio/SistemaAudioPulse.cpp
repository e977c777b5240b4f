#include "Piattaforma/Audio/SistemaAudio.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"

namespace piattaforma {

// SistemaAudio over the PulseAudio client library (also served by PipeWire), on
// its threaded main loop. Captures are float32 record streams created with
// PA_STREAM_DONT_MOVE, so a vanished source makes the capture fail instead of
// moving it elsewhere, and ask for ~20 ms fragments.
class SistemaAudioPulse : public SistemaAudio {
 public:
  // `server`: a server address ("unix:/percorso"); none for the session's server.
  explicit SistemaAudioPulse(std::optional<std::string> server = std::nullopt, std::string nomeClient = "Velanto");
  ~SistemaAudioPulse() override;

  std::vector<Sorgente> sorgenti() override;
  std::optional<std::uint32_t> ingressoPredefinito() override;
  std::optional<Sorgente> sorgente(std::uint32_t id) override;
  std::uint64_t ascolta(fondamenta::Esecutore& e, std::function<void()> f) override;
  void smettiDiAscoltare(std::uint64_t id) override;
  std::unique_ptr<UnitaIngresso> apri(const Sorgente& s, RiceviCampioni ricevi, GuastoCattura guasto) override;

  struct Connessione;

 private:
  std::shared_ptr<Connessione> c_;
};

namespace {

const fondamenta::Registro kRegistro("audio");

constexpr pa_usec_t kFrammento = 20000;  // 20 ms: small enough that slices arrive steadily

Sorgente daInfo(const pa_source_info* i) {
  Sorgente s;
  s.id = i->index;
  s.uid = i->name ? i->name : "";
  s.nome = (i->description && *i->description) ? i->description : s.uid;
  const char* bus = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_BUS);
  const char* forma = pa_proplist_gets(i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
  s.trasporto = trasporto::daBus(bus ? bus : "", forma ? forma : "");
  s.canali = i->sample_spec.channels;
  s.frequenza = i->sample_spec.rate;
  return s;
}

}  // namespace

// The main loop, the context and the listeners. Units keep it alive.
struct SistemaAudioPulse::Connessione {
  pa_threaded_mainloop* ciclo = nullptr;
  pa_context* contesto = nullptr;  // under the loop's lock
  std::optional<std::string> server;
  std::string nomeClient;

  struct Ascoltatore {
    fondamenta::Esecutore* esecutore;
    std::function<void()> f;
  };
  std::mutex mAscolto;
  std::map<std::uint64_t, Ascoltatore> ascoltatori;
  std::uint64_t prossimo = 1;

  // Holds the loop's lock for a scope (never on the loop's own thread).
  struct Blocco {
    pa_threaded_mainloop* c;
    explicit Blocco(pa_threaded_mainloop* c) : c(c) { pa_threaded_mainloop_lock(c); }
    ~Blocco() { pa_threaded_mainloop_unlock(c); }
  };

  void avvisaTutti() {
    std::lock_guard l(mAscolto);
    for (auto& [id, a] : ascoltatori) a.esecutore->accoda(a.f);
  }

  static void statoContesto(pa_context* c, void* u) {
    auto* self = static_cast<Connessione*>(u);
    auto s = pa_context_get_state(c);
    if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) self->avvisaTutti();
    pa_threaded_mainloop_signal(self->ciclo, 0);
  }
  static void evento(pa_context*, pa_subscription_event_type_t t, uint32_t, void* u) {
    auto* self = static_cast<Connessione*>(u);
    auto facolta = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    auto tipo = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    bool conta = (facolta == PA_SUBSCRIPTION_EVENT_SOURCE && tipo != PA_SUBSCRIPTION_EVENT_CHANGE) ||
                 facolta == PA_SUBSCRIPTION_EVENT_SERVER;
    if (conta) self->avvisaTutti();
  }

  // Waits for an operation to finish, or for the context to fail.
  void attendi(pa_operation* op) {
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(contesto))) {
        pa_operation_cancel(op);
        break;
      }
      pa_threaded_mainloop_wait(ciclo);
    }
    pa_operation_unref(op);
  }

  // Under the lock: a ready context, connecting a new one when there is none or
  // the old one failed. Returns 0 or the server's code.
  int pronto() {
    if (contesto && pa_context_get_state(contesto) == PA_CONTEXT_READY) return 0;
    if (contesto) {
      pa_context_set_state_callback(contesto, nullptr, nullptr);
      pa_context_set_subscribe_callback(contesto, nullptr, nullptr);
      pa_context_disconnect(contesto);
      pa_context_unref(contesto);
      contesto = nullptr;
    }
    contesto = pa_context_new(pa_threaded_mainloop_get_api(ciclo), nomeClient.c_str());
    if (!contesto) return PA_ERR_INTERNAL;
    pa_context_set_state_callback(contesto, &statoContesto, this);
    if (pa_context_connect(contesto, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return pa_context_errno(contesto);
    for (;;) {
      auto s = pa_context_get_state(contesto);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) return pa_context_errno(contesto);
      pa_threaded_mainloop_wait(ciclo);
    }
    pa_context_set_subscribe_callback(contesto, &evento, this);
    pa_operation* op = pa_context_subscribe(
        contesto, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr);
    if (op) pa_operation_unref(op);
    return 0;
  }

  ~Connessione() {
    if (!ciclo) return;
    pa_threaded_mainloop_stop(ciclo);
    if (contesto) {
      pa_context_set_state_callback(contesto, nullptr, nullptr);
      pa_context_set_subscribe_callback(contesto, nullptr, nullptr);
      pa_context_disconnect(contesto);
      pa_context_unref(contesto);
    }
    pa_threaded_mainloop_free(ciclo);
  }
};

namespace {

struct RaccoltaSorgenti {
  pa_threaded_mainloop* ciclo;
  std::vector<Sorgente> sorgenti;
  bool tutte;  // false: only the first (lookup by name or index)
  bool finito = false;
  static void cb(pa_context*, const pa_source_info* i, int eol, void* u) {
    auto* r = static_cast<RaccoltaSorgenti*>(u);
    if (eol) {
      r->finito = true;
      pa_threaded_mainloop_signal(r->ciclo, 0);
      return;
    }
    if (!i) return;
    if (r->tutte && i->monitor_of_sink != PA_INVALID_INDEX) return;
    r->sorgenti.push_back(daInfo(i));
  }
};

struct Esito {
  pa_threaded_mainloop* ciclo;
  int successo = -1;
  static void cb(pa_stream*, int ok, void* u) {
    auto* e = static_cast<Esito*>(u);
    e->successo = ok;
    pa_threaded_mainloop_signal(e->ciclo, 0);
  }
};

class UnitaPulse : public UnitaIngresso {
 public:
  UnitaPulse(std::shared_ptr<SistemaAudioPulse::Connessione> c, RiceviCampioni r, GuastoCattura g)
      : c_(std::move(c)), ricevi_(std::move(r)), guasto_(std::move(g)) {}

  ~UnitaPulse() override {
    SistemaAudioPulse::Connessione::Blocco b(c_->ciclo);
    chiudi();
  }

  // Under the lock. Throws ErroreAudio.
  void connetti(const std::string& nome, std::uint32_t frequenza) {
    spec_.format = PA_SAMPLE_FLOAT32NE;
    spec_.rate = frequenza;
    spec_.channels = 1;
    pa_channel_map mappa;
    pa_channel_map_init_mono(&mappa);
    flusso_ = pa_stream_new(c_->contesto, "Microfono", &spec_, &mappa);
    if (!flusso_) throw ErroreAudio("AudioComponentInstanceNew", pa_context_errno(c_->contesto));
    pa_stream_set_state_callback(flusso_, &UnitaPulse::stato, this);
    pa_stream_set_read_callback(flusso_, &UnitaPulse::leggi, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFrammento, &spec_));
    auto bandiere =
        static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(flusso_, nome.c_str(), &attr, bandiere) < 0) {
      int e = pa_context_errno(c_->contesto);
      chiudi();
      throw ErroreAudio("CurrentDevice", e);
    }
    for (;;) {
      auto s = pa_stream_get_state(flusso_);
      if (s == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(s)) {
        int e = pa_context_errno(c_->contesto);
        chiudi();
        throw ErroreAudio("AudioUnitInitialize", e ? e : PA_ERR_UNKNOWN);
      }
      pa_threaded_mainloop_wait(c_->ciclo);
    }
    pronto_ = true;
  }

  double frequenza() const override { return spec_.rate; }

  std::int32_t avvia() override { return sughero(0); }
  void ferma() override { sughero(1); }

 private:
  int sughero(int chiuso) {
    SistemaAudioPulse::Connessione::Blocco b(c_->ciclo);
    if (!flusso_ || pa_stream_get_state(flusso_) != PA_STREAM_READY)
      return guastoCodice_ ? guastoCodice_ : PA_ERR_BADSTATE;
    Esito esito{c_->ciclo};
    pa_operation* op = pa_stream_cork(flusso_, chiuso, &Esito::cb, &esito);
    if (!op) return pa_context_errno(c_->contesto);
    c_->attendi(op);
    if (esito.successo == 1) return 0;
    int e = pa_context_errno(c_->contesto);
    return e ? e : PA_ERR_UNKNOWN;
  }

  void chiudi() {
    if (!flusso_) return;
    pa_stream_set_state_callback(flusso_, nullptr, nullptr);
    pa_stream_set_read_callback(flusso_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(flusso_))) pa_stream_disconnect(flusso_);
    pa_stream_unref(flusso_);
    flusso_ = nullptr;
  }

  static void stato(pa_stream* s, void* u) {
    auto* self = static_cast<UnitaPulse*>(u);
    if (pa_stream_get_state(s) == PA_STREAM_FAILED && self->pronto_ && !self->guastoCodice_) {
      int e = pa_context_errno(pa_stream_get_context(s));
      self->guastoCodice_ = e ? e : PA_ERR_UNKNOWN;
      if (self->guasto_) self->guasto_(self->guastoCodice_);
    }
    pa_threaded_mainloop_signal(self->c_->ciclo, 0);
  }

  // The real-time path: hand each fragment over in slices, nothing else.
  static void leggi(pa_stream* s, size_t, void* u) {
    auto* self = static_cast<UnitaPulse*>(u);
    while (pa_stream_readable_size(s) > 0) {
      const void* dati = nullptr;
      size_t byte = 0;
      if (pa_stream_peek(s, &dati, &byte) < 0 || byte == 0) return;
      if (dati)  // null data is a hole: nothing was recorded there
        SistemaAudio::consegnaFrammento(self->ricevi_, static_cast<const float*>(dati), byte / sizeof(float));
      pa_stream_drop(s);
    }
  }

  std::shared_ptr<SistemaAudioPulse::Connessione> c_;
  RiceviCampioni ricevi_;
  GuastoCattura guasto_;
  pa_sample_spec spec_{};
  pa_stream* flusso_ = nullptr;
  bool pronto_ = false;
  int guastoCodice_ = 0;
};

}  // namespace

SistemaAudioPulse::SistemaAudioPulse(std::optional<std::string> server, std::string nomeClient)
    : c_(std::make_shared<Connessione>()) {
  c_->server = std::move(server);
  c_->nomeClient = std::move(nomeClient);
  c_->ciclo = pa_threaded_mainloop_new();
  if (c_->ciclo) {
    pa_threaded_mainloop_set_name(c_->ciclo, "velanto.audio");
    if (pa_threaded_mainloop_start(c_->ciclo) < 0) {
      pa_threaded_mainloop_free(c_->ciclo);
      c_->ciclo = nullptr;
    }
  }
  if (!c_->ciclo) kRegistro.errore("ciclo audio non avviato");
}

SistemaAudioPulse::~SistemaAudioPulse() = default;

std::vector<Sorgente> SistemaAudioPulse::sorgenti() {
  if (!c_->ciclo) return {};
  Connessione::Blocco b(c_->ciclo);
  if (c_->pronto() != 0) return {};
  RaccoltaSorgenti r{c_->ciclo, {}, true};
  c_->attendi(pa_context_get_source_info_list(c_->contesto, &RaccoltaSorgenti::cb, &r));
  if (!r.finito) return {};
  return std::move(r.sorgenti);
}

std::optional<std::uint32_t> SistemaAudioPulse::ingressoPredefinito() {
  if (!c_->ciclo) return std::nullopt;
  Connessione::Blocco b(c_->ciclo);
  if (c_->pronto() != 0) return std::nullopt;
  struct Info {
    pa_threaded_mainloop* ciclo;
    std::string nome;
    bool fatto = false;
    static void cb(pa_context*, const pa_server_info* i, void* u) {
      auto* s = static_cast<Info*>(u);
      if (i && i->default_source_name) s->nome = i->default_source_name;
      s->fatto = true;
      pa_threaded_mainloop_signal(s->ciclo, 0);
    }
  } info{c_->ciclo};
  c_->attendi(pa_context_get_server_info(c_->contesto, &Info::cb, &info));
  if (info.nome.empty()) return std::nullopt;
  RaccoltaSorgenti r{c_->ciclo, {}, false};
  c_->attendi(pa_context_get_source_info_by_name(c_->contesto, info.nome.c_str(), &RaccoltaSorgenti::cb, &r));
  if (r.sorgenti.empty()) return std::nullopt;
  return r.sorgenti.front().id;
}

std::optional<Sorgente> SistemaAudioPulse::sorgente(std::uint32_t id) {
  if (!c_->ciclo) return std::nullopt;
  Connessione::Blocco b(c_->ciclo);
  if (c_->pronto() != 0) return std::nullopt;
  RaccoltaSorgenti r{c_->ciclo, {}, false};
  c_->attendi(pa_context_get_source_info_by_index(c_->contesto, id, &RaccoltaSorgenti::cb, &r));
  if (r.sorgenti.empty()) return std::nullopt;
  return r.sorgenti.front();
}

std::uint64_t SistemaAudioPulse::ascolta(fondamenta::Esecutore& e, std::function<void()> f) {
  std::uint64_t id;
  {
    std::lock_guard l(c_->mAscolto);
    id = c_->prossimo++;
    c_->ascoltatori.emplace(id, Connessione::Ascoltatore{&e, std::move(f)});
  }
  // Subscribe now, so changes are heard before the first query.
  if (c_->ciclo) {
    Connessione::Blocco b(c_->ciclo);
    c_->pronto();
  }
  return id;
}

void SistemaAudioPulse::smettiDiAscoltare(std::uint64_t id) {
  std::lock_guard l(c_->mAscolto);
  c_->ascoltatori.erase(id);
}

std::unique_ptr<UnitaIngresso> SistemaAudioPulse::apri(const Sorgente& s, RiceviCampioni ricevi, GuastoCattura guasto) {
  if (!c_->ciclo) throw ErroreAudio("AUHAL", PA_ERR_INTERNAL);
  // Made before taking the lock, so a failed unit is destroyed after it is released.
  auto u = std::make_unique<UnitaPulse>(c_, std::move(ricevi), std::move(guasto));
  Connessione::Blocco b(c_->ciclo);
  if (int e = c_->pronto()) throw ErroreAudio("AUHAL", e);
  // The device side's format: the capture runs at the source's own rate, so the
  // server only mixes channels down and never resamples.
  RaccoltaSorgenti r{c_->ciclo, {}, false};
  c_->attendi(pa_context_get_source_info_by_name(c_->contesto, s.uid.c_str(), &RaccoltaSorgenti::cb, &r));
  if (r.sorgenti.empty()) {
    int e = pa_context_errno(c_->contesto);
    throw ErroreAudio("formato del microfono", e ? e : PA_ERR_NOENTITY);
  }
  auto frequenza = static_cast<std::uint32_t>(r.sorgenti.front().frequenza);
  u->connetti(s.uid, frequenza);
  return u;
}

std::shared_ptr<SistemaAudio> creaSistemaAudioPulse(std::optional<std::string> server, std::string nomeClient) {
  return std::make_shared<SistemaAudioPulse>(std::move(server), std::move(nomeClient));
}

}  // namespace piattaforma

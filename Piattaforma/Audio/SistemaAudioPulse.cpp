#include "Piattaforma/Audio/SistemaAudio.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"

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

 private:
  // Units keep it alive.
  std::shared_ptr<pulse::Connessione> c_;
};

namespace {

const fondamenta::Registro registroSistemaAudioPulse("audio");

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

namespace {

struct RaccoltaSorgenti {
  pulse::Connessione* c;
  std::vector<Sorgente> sorgenti;
  bool tutte;  // false: only the first (lookup by name or index)
  bool finito = false;
  static void cb(pa_context*, const pa_source_info* i, int eol, void* u) {
    auto* r = static_cast<RaccoltaSorgenti*>(u);
    if (eol) {
      r->finito = true;
      r->c->segnala();
      return;
    }
    if (!i) return;
    if (r->tutte && i->monitor_of_sink != PA_INVALID_INDEX) return;
    r->sorgenti.push_back(daInfo(i));
  }
};

struct Esito {
  pulse::Connessione* c;
  int successo = -1;
  static void cb(pa_stream*, int ok, void* u) {
    auto* e = static_cast<Esito*>(u);
    e->successo = ok;
    e->c->segnala();
  }
};

class UnitaPulse : public UnitaIngresso {
 public:
  UnitaPulse(std::shared_ptr<pulse::Connessione> c, RiceviCampioni r, GuastoCattura g)
      : c_(std::move(c)), ricevi_(std::move(r)), guasto_(std::move(g)) {}

  ~UnitaPulse() override {
    pulse::Connessione::Blocco b(*c_);
    chiudi();
  }

  // Under the lock. Throws ErroreAudio.
  void connetti(const std::string& nome, std::uint32_t frequenza) {
    spec_.format = PA_SAMPLE_FLOAT32NE;
    spec_.rate = frequenza;
    spec_.channels = 1;
    pa_channel_map mappa;
    pa_channel_map_init_mono(&mappa);
    flusso_ = pa_stream_new(c_->contesto(), "Microfono", &spec_, &mappa);
    if (!flusso_) throw ErroreAudio("AudioComponentInstanceNew", pa_context_errno(c_->contesto()));
    pa_stream_set_state_callback(flusso_, &UnitaPulse::stato, this);
    pa_stream_set_read_callback(flusso_, &UnitaPulse::leggi, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFrammento, &spec_));
    auto bandiere =
        static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(flusso_, nome.c_str(), &attr, bandiere) < 0) {
      int e = pa_context_errno(c_->contesto());
      chiudi();
      throw ErroreAudio("CurrentDevice", e);
    }
    if (!c_->attendiFlusso(flusso_)) {
      int e = pa_context_errno(c_->contesto());
      chiudi();
      throw ErroreAudio("AudioUnitInitialize", e ? e : PA_ERR_UNKNOWN);
    }
    pronto_ = true;
  }

  double frequenza() const override { return spec_.rate; }

  std::int32_t avvia() override { return sughero(0); }
  void ferma() override { sughero(1); }

 private:
  int sughero(int chiuso) {
    pulse::Connessione::Blocco b(*c_);
    if (!flusso_ || pa_stream_get_state(flusso_) != PA_STREAM_READY)
      return guastoCodice_ ? guastoCodice_ : PA_ERR_BADSTATE;
    Esito esito{c_.get()};
    pa_operation* op = pa_stream_cork(flusso_, chiuso, &Esito::cb, &esito);
    if (!op) return pa_context_errno(c_->contesto());
    c_->attendi(op);
    if (esito.successo == 1) return 0;
    int e = pa_context_errno(c_->contesto());
    return e ? e : PA_ERR_UNKNOWN;
  }

  void chiudi() { pulse::chiudiFlusso(flusso_); }

  static void stato(pa_stream* s, void* u) {
    auto* self = static_cast<UnitaPulse*>(u);
    if (pa_stream_get_state(s) == PA_STREAM_FAILED && self->pronto_ && !self->guastoCodice_) {
      int e = pa_context_errno(pa_stream_get_context(s));
      self->guastoCodice_ = e ? e : PA_ERR_UNKNOWN;
      if (self->guasto_) self->guasto_(self->guastoCodice_);
    }
    self->c_->segnala();
  }

  // The real-time path: hand each fragment over in slices, nothing else.
  static void leggi(pa_stream* s, size_t, void* u) {
    auto* self = static_cast<UnitaPulse*>(u);
    pulse::leggiFrammenti(s, [self](const void* dati, size_t byte) {
      if (dati)  // null data is a hole: nothing was recorded there
        SistemaAudio::consegnaFrammento(self->ricevi_, static_cast<const float*>(dati), byte / sizeof(float));
    });
  }

  std::shared_ptr<pulse::Connessione> c_;
  RiceviCampioni ricevi_;
  GuastoCattura guasto_;
  pa_sample_spec spec_{};
  pa_stream* flusso_ = nullptr;
  bool pronto_ = false;
  int guastoCodice_ = 0;
};

}  // namespace

SistemaAudioPulse::SistemaAudioPulse(std::optional<std::string> server, std::string nomeClient)
    : c_(std::make_shared<pulse::Connessione>(std::move(server), std::move(nomeClient), "velanto.audio")) {
  // Listeners hear a source coming or going, the server's defaults changing and
  // the connection dropping.
  c_->suEvento(static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
               [c = c_.get()](pa_subscription_event_type_t t, uint32_t) {
                 if (pulse::cambiaElenco(t, PA_SUBSCRIPTION_EVENT_SOURCE)) c->avvisa();
               });
  c_->suCaduta([c = c_.get()] {
    registroSistemaAudioPulse.avviso("server audio perso: si riprova da sé");
    c->avvisa();
  });
  if (!c_->valida()) registroSistemaAudioPulse.errore("ciclo audio non avviato");
}

SistemaAudioPulse::~SistemaAudioPulse() = default;

std::vector<Sorgente> SistemaAudioPulse::sorgenti() {
  if (!c_->valida()) return {};
  pulse::Connessione::Blocco b(*c_);
  if (c_->pronto() != 0) return {};
  RaccoltaSorgenti r{c_.get(), {}, true};
  c_->attendi(pa_context_get_source_info_list(c_->contesto(), &RaccoltaSorgenti::cb, &r));
  if (!r.finito) return {};
  return std::move(r.sorgenti);
}

std::optional<std::uint32_t> SistemaAudioPulse::ingressoPredefinito() {
  if (!c_->valida()) return std::nullopt;
  pulse::Connessione::Blocco b(*c_);
  if (c_->pronto() != 0) return std::nullopt;
  struct Info {
    pulse::Connessione* c;
    std::string nome;
    bool fatto = false;
    static void cb(pa_context*, const pa_server_info* i, void* u) {
      auto* s = static_cast<Info*>(u);
      if (i && i->default_source_name) s->nome = i->default_source_name;
      s->fatto = true;
      s->c->segnala();
    }
  } info{c_.get()};
  c_->attendi(pa_context_get_server_info(c_->contesto(), &Info::cb, &info));
  if (info.nome.empty()) return std::nullopt;
  RaccoltaSorgenti r{c_.get(), {}, false};
  c_->attendi(pa_context_get_source_info_by_name(c_->contesto(), info.nome.c_str(), &RaccoltaSorgenti::cb, &r));
  if (r.sorgenti.empty()) return std::nullopt;
  return r.sorgenti.front().id;
}

std::optional<Sorgente> SistemaAudioPulse::sorgente(std::uint32_t id) {
  if (!c_->valida()) return std::nullopt;
  pulse::Connessione::Blocco b(*c_);
  if (c_->pronto() != 0) return std::nullopt;
  RaccoltaSorgenti r{c_.get(), {}, false};
  c_->attendi(pa_context_get_source_info_by_index(c_->contesto(), id, &RaccoltaSorgenti::cb, &r));
  if (r.sorgenti.empty()) return std::nullopt;
  return r.sorgenti.front();
}

std::uint64_t SistemaAudioPulse::ascolta(fondamenta::Esecutore& e, std::function<void()> f) {
  auto id = c_->ascolta(e, std::move(f));
  // Subscribe now, so changes are heard before the first query.
  if (c_->valida()) {
    pulse::Connessione::Blocco b(*c_);
    c_->pronto();
  }
  return id;
}

void SistemaAudioPulse::smettiDiAscoltare(std::uint64_t id) { c_->smettiDiAscoltare(id); }

std::unique_ptr<UnitaIngresso> SistemaAudioPulse::apri(const Sorgente& s, RiceviCampioni ricevi, GuastoCattura guasto) {
  if (!c_->valida()) throw ErroreAudio("AUHAL", PA_ERR_INTERNAL);
  // Made before taking the lock, so a failed unit is destroyed after it is released.
  auto u = std::make_unique<UnitaPulse>(c_, std::move(ricevi), std::move(guasto));
  pulse::Connessione::Blocco b(*c_);
  if (int e = c_->pronto()) throw ErroreAudio("AUHAL", e);
  // The device side's format: the capture runs at the source's own rate, so the
  // server only mixes channels down and never resamples.
  RaccoltaSorgenti r{c_.get(), {}, false};
  c_->attendi(pa_context_get_source_info_by_name(c_->contesto(), s.uid.c_str(), &RaccoltaSorgenti::cb, &r));
  if (r.sorgenti.empty()) {
    int e = pa_context_errno(c_->contesto());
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

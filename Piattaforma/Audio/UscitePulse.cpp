#include <pulse/pulseaudio.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

#include "Fondamenta/Asincrono/Esecutore.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Audio/UsciteAudio.hpp"

namespace piattaforma {

std::string_view testo(ProprietaUscita p) { return p == ProprietaUscita::muto ? "muto" : "volume"; }

std::optional<ProprietaUscita> proprietaDa(std::string_view t) {
  if (t == "muto") return ProprietaUscita::muto;
  if (t == "volume") return ProprietaUscita::volume;
  return std::nullopt;
}

namespace {

const fondamenta::Registro kRegistro("musica");

// The threaded main loop and one context, reconnected when it fails. Every
// member but the listeners is used under the loop's lock.
struct Collegamento {
  pa_threaded_mainloop* ciclo = nullptr;
  pa_context* contesto = nullptr;
  std::optional<std::string> server;
  std::string nomeClient;

  std::mutex mAscolto;
  std::map<std::uint64_t, std::pair<fondamenta::Esecutore*, std::function<void()>>> ascoltatori;
  std::uint64_t prossimo = 1;

  struct Blocco {
    pa_threaded_mainloop* c;
    explicit Blocco(pa_threaded_mainloop* c) : c(c) { pa_threaded_mainloop_lock(c); }
    ~Blocco() { pa_threaded_mainloop_unlock(c); }
  };

  void avvisa() {
    std::lock_guard l(mAscolto);
    for (auto& [id, a] : ascoltatori) a.first->accoda(a.second);
  }
  static void stato(pa_context*, void* u) { pa_threaded_mainloop_signal(static_cast<Collegamento*>(u)->ciclo, 0); }
  static void evento(pa_context*, pa_subscription_event_type_t t, uint32_t, void* u) {
    auto facolta = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    auto tipo = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // An output coming or going, or the server's default output changing.
    if ((facolta == PA_SUBSCRIPTION_EVENT_SINK && tipo != PA_SUBSCRIPTION_EVENT_CHANGE) ||
        facolta == PA_SUBSCRIPTION_EVENT_SERVER)
      static_cast<Collegamento*>(u)->avvisa();
  }

  void scollega() {
    if (!contesto) return;
    pa_context_set_state_callback(contesto, nullptr, nullptr);
    pa_context_set_subscribe_callback(contesto, nullptr, nullptr);
    pa_context_disconnect(contesto);
    pa_context_unref(contesto);
    contesto = nullptr;
  }

  // A ready context, or false.
  bool pronto() {
    if (!ciclo) return false;
    if (contesto && pa_context_get_state(contesto) == PA_CONTEXT_READY) return true;
    scollega();
    contesto = pa_context_new(pa_threaded_mainloop_get_api(ciclo), nomeClient.c_str());
    if (!contesto) return false;
    pa_context_set_state_callback(contesto, &stato, this);
    if (pa_context_connect(contesto, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    for (;;) {
      auto s = pa_context_get_state(contesto);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) return false;
      pa_threaded_mainloop_wait(ciclo);
    }
    pa_context_set_subscribe_callback(contesto, &evento, this);
    auto maschera = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    if (auto* op = pa_context_subscribe(contesto, maschera, nullptr, nullptr)) pa_operation_unref(op);
    return true;
  }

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

  // Waits for a set-operation's verdict.
  bool esito(pa_operation* op, int& successo) {
    successo = 0;
    attendi(op);
    return successo == 1;
  }
  static void cbEsito(pa_context*, int ok, void* u) {
    auto* p = static_cast<std::pair<Collegamento*, int*>*>(u);
    *p->second = ok;
    pa_threaded_mainloop_signal(p->first->ciclo, 0);
  }

  ~Collegamento() {
    if (!ciclo) return;
    pa_threaded_mainloop_stop(ciclo);
    scollega();
    pa_threaded_mainloop_free(ciclo);
  }
};

struct Uscita {
  std::string nome;
  bool muto = false;
  pa_cvolume volume{};
};

struct Flusso {
  std::uint32_t indice = 0;
  std::int32_t pid = -1;
  std::string applicazione;
  bool fermo = false;  // corked: opened but not playing
  bool muto = false;
};

std::int32_t pidDa(pa_proplist* p) {
  const char* s = pa_proplist_gets(p, PA_PROP_APPLICATION_PROCESS_ID);
  if (!s) return -1;
  std::int32_t v = -1;
  auto [fine, ec] = std::from_chars(s, s + std::strlen(s), v);
  return ec == std::errc() && *fine == '\0' ? v : -1;
}

std::string applicazioneDa(pa_proplist* p) {
  for (const char* chiave : {PA_PROP_APPLICATION_PROCESS_BINARY, PA_PROP_APPLICATION_ID, PA_PROP_APPLICATION_NAME})
    if (const char* s = pa_proplist_gets(p, chiave); s && *s) return Applicazioni::identita(s).bundleID;
  return {};
}

// Under the lock: one output by name.
std::optional<Uscita> uscita(Collegamento& c, const std::string& nome) {
  struct R {
    Collegamento* c;
    std::optional<Uscita> u;
    static void cb(pa_context*, const pa_sink_info* i, int eol, void* p) {
      auto* r = static_cast<R*>(p);
      if (eol || !i) {
        pa_threaded_mainloop_signal(r->c->ciclo, 0);
        return;
      }
      r->u = Uscita{i->name ? i->name : "", i->mute != 0, i->volume};
    }
  } r{&c, {}};
  c.attendi(pa_context_get_sink_info_by_name(c.contesto, nome.c_str(), &R::cb, &r));
  return r.u;
}

// Under the lock: the playing streams (sink inputs) or the recording ones
// (source outputs) of the whole server; none when the list did not come whole.
template <class Info>
struct RaccoltaFlussi {
  Collegamento* c;
  std::vector<Flusso> v;
  bool finito = false;
  static void cb(pa_context*, const Info* i, int eol, void* p) {
    auto* r = static_cast<RaccoltaFlussi*>(p);
    if (eol) {
      r->finito = eol > 0;
      pa_threaded_mainloop_signal(r->c->ciclo, 0);
      return;
    }
    if (!i) return;
    bool muto = false;
    if constexpr (std::is_same_v<Info, pa_sink_input_info>) muto = i->mute != 0;
    r->v.push_back(Flusso{i->index, pidDa(i->proplist), applicazioneDa(i->proplist), i->corked != 0, muto});
  }
};
template <class Info, class Elenca>
std::optional<std::vector<Flusso>> flussi(Collegamento& c, Elenca elenca) {
  RaccoltaFlussi<Info> r{&c, {}};
  c.attendi(elenca(c.contesto, &RaccoltaFlussi<Info>::cb, &r));
  if (!r.finito) return std::nullopt;
  return std::move(r.v);
}
std::optional<std::vector<Flusso>> flussiInUscita(Collegamento& c) {
  return flussi<pa_sink_input_info>(c, &pa_context_get_sink_input_info_list);
}
std::optional<std::vector<Flusso>> flussiInIngresso(Collegamento& c) {
  return flussi<pa_source_output_info>(c, &pa_context_get_source_output_info_list);
}

bool muteFlusso(Collegamento& c, std::uint32_t indice, bool muto) {
  int successo = 0;
  std::pair<Collegamento*, int*> u{&c, &successo};
  return c.esito(pa_context_set_sink_input_mute(c.contesto, indice, muto ? 1 : 0, &Collegamento::cbEsito, &u),
                 successo);
}

// The streams of some processes muted, for as long as it lives. Only streams
// that were playing aloud are touched, and only those are put back.
class AppInMuto : public AppSilenziate {
 public:
  AppInMuto(std::shared_ptr<Collegamento> c, std::vector<std::uint32_t> flussi)
      : c_(std::move(c)), flussi_(std::move(flussi)) {}
  ~AppInMuto() override { rilascia(); }
  void rilascia() override {
    std::lock_guard l(m_);
    if (flussi_.empty()) return;
    Collegamento::Blocco b(c_->ciclo);
    // A stream gone meanwhile simply fails: nothing to put back.
    if (c_->pronto())
      for (auto i : flussi_) muteFlusso(*c_, i, false);
    flussi_.clear();
  }

 private:
  std::shared_ptr<Collegamento> c_;
  std::mutex m_;
  std::vector<std::uint32_t> flussi_;
};

class UscitePulse : public UsciteAudio {
 public:
  UscitePulse(std::optional<std::string> server, std::string nomeClient) : c_(std::make_shared<Collegamento>()) {
    c_->server = std::move(server);
    c_->nomeClient = std::move(nomeClient);
    c_->ciclo = pa_threaded_mainloop_new();
    if (c_->ciclo) {
      pa_threaded_mainloop_set_name(c_->ciclo, "velanto.uscite");
      if (pa_threaded_mainloop_start(c_->ciclo) < 0) {
        pa_threaded_mainloop_free(c_->ciclo);
        c_->ciclo = nullptr;
      }
    }
    if (!c_->ciclo) kRegistro.errore("ciclo delle uscite non avviato");
  }

  std::optional<std::vector<ProcessoCheSuona>> processiCheSuonano() override {
    if (!c_->ciclo) return std::nullopt;
    Collegamento::Blocco b(c_->ciclo);
    if (!c_->pronto()) return std::nullopt;
    auto uscenti = flussiInUscita(*c_);
    auto entranti = flussiInIngresso(*c_);
    if (!uscenti || !entranti) return std::nullopt;
    std::set<std::int32_t> ascoltano;
    for (auto& f : *entranti)
      if (!f.fermo && f.pid >= 0) ascoltano.insert(f.pid);
    // One record per process, in the order of its first playing stream.
    std::vector<ProcessoCheSuona> r;
    std::set<std::int32_t> visti;
    for (auto& f : *uscenti) {
      if (f.fermo) continue;
      if (f.pid >= 0 && !visti.insert(f.pid).second) continue;
      ProcessoCheSuona p{f.pid, std::nullopt, f.pid >= 0 && ascoltano.contains(f.pid)};
      if (!f.applicazione.empty()) p.bundleID = f.applicazione;
      r.push_back(std::move(p));
    }
    return r;
  }

  std::optional<std::string> uscitaPredefinita() override {
    if (!c_->ciclo) return std::nullopt;
    Collegamento::Blocco b(c_->ciclo);
    if (!c_->pronto()) return std::nullopt;
    struct R {
      Collegamento* c;
      std::string nome;
      static void cb(pa_context*, const pa_server_info* i, void* p) {
        auto* r = static_cast<R*>(p);
        if (i && i->default_sink_name) r->nome = i->default_sink_name;
        pa_threaded_mainloop_signal(r->c->ciclo, 0);
      }
    } r{c_.get(), {}};
    c_->attendi(pa_context_get_server_info(c_->contesto, &R::cb, &r));
    if (r.nome.empty()) return std::nullopt;
    // A default the server names but that is not there counts as none.
    auto u = uscita(*c_, r.nome);
    if (!u || u->nome.empty()) return std::nullopt;
    return u->nome;
  }

  std::vector<std::uint32_t> proprietaRegolabili(ProprietaUscita p, const std::string& uid) override {
    if (!c_->ciclo) return {};
    Collegamento::Blocco b(c_->ciclo);
    if (!c_->pronto()) return {};
    auto u = uscita(*c_, uid);
    if (!u) return {};
    // The server keeps one mute per output, and a volume per channel under the
    // output's own (software volume makes both always settable).
    if (p == ProprietaUscita::muto) return {0};
    std::vector<std::uint32_t> r;
    auto n = std::min<std::uint32_t>(u->volume.channels, kElementiMassimi);
    for (std::uint32_t e = 0; e <= n; ++e) r.push_back(e);
    return r;
  }

  std::optional<float> leggi(ProprietaUscita p, const std::string& uid, std::uint32_t elemento) override {
    if (!c_->ciclo) return std::nullopt;
    Collegamento::Blocco b(c_->ciclo);
    if (!c_->pronto()) return std::nullopt;
    auto u = uscita(*c_, uid);
    if (!u) return std::nullopt;
    if (p == ProprietaUscita::muto) {
      if (elemento != 0) return std::nullopt;
      return u->muto ? 1.0f : 0.0f;
    }
    if (elemento == 0) return livello(pa_cvolume_max(&u->volume));
    if (elemento > u->volume.channels) return std::nullopt;
    return livello(u->volume.values[elemento - 1]);
  }

  bool imposta(ProprietaUscita p, const std::string& uid, std::uint32_t elemento, float valore) override {
    if (!c_->ciclo) return false;
    Collegamento::Blocco b(c_->ciclo);
    if (!c_->pronto()) return false;
    int successo = 0;
    std::pair<Collegamento*, int*> esito{c_.get(), &successo};
    if (p == ProprietaUscita::muto) {
      if (elemento != 0) return false;
      return c_->esito(pa_context_set_sink_mute_by_name(c_->contesto, uid.c_str(), valore >= 0.5f ? 1 : 0,
                                                        &Collegamento::cbEsito, &esito),
                       successo);
    }
    auto u = uscita(*c_, uid);
    if (!u) return false;
    float v = valore > 0 ? std::min(valore, 1.0f) : 0.0f;
    auto grezzo = static_cast<pa_volume_t>(v * PA_VOLUME_NORM + 0.5f);
    pa_cvolume cv = u->volume;
    if (elemento == 0) {
      // The whole output: every channel scaled, so the balance survives unless all were silent.
      if (pa_cvolume_max(&cv) == PA_VOLUME_MUTED) pa_cvolume_set(&cv, cv.channels, grezzo);
      else pa_cvolume_scale(&cv, grezzo);
    } else {
      if (elemento > cv.channels) return false;
      cv.values[elemento - 1] = grezzo;
    }
    return c_->esito(
        pa_context_set_sink_volume_by_name(c_->contesto, uid.c_str(), &cv, &Collegamento::cbEsito, &esito), successo);
  }

  std::uint64_t osservaDispositivi(fondamenta::Esecutore& e, std::function<void()> f) override {
    std::uint64_t id;
    {
      std::lock_guard l(c_->mAscolto);
      id = c_->prossimo++;
      c_->ascoltatori.emplace(id, std::make_pair(&e, std::move(f)));
    }
    // Subscribed from now on, so a change before the first query is heard.
    if (c_->ciclo) {
      Collegamento::Blocco b(c_->ciclo);
      c_->pronto();
    }
    return id;
  }

  void smettiDiOsservare(std::uint64_t id) override {
    std::lock_guard l(c_->mAscolto);
    c_->ascoltatori.erase(id);
  }

  std::unique_ptr<AppSilenziate> silenziaApp(const std::vector<std::int32_t>& pid) override {
    if (pid.empty() || !c_->ciclo) return nullptr;
    std::vector<std::uint32_t> messi;
    {
      Collegamento::Blocco b(c_->ciclo);
      if (!c_->pronto()) return nullptr;
      auto flussi = flussiInUscita(*c_);
      if (!flussi) return nullptr;
      std::set<std::int32_t> chi(pid.begin(), pid.end());
      for (auto& f : *flussi)
        if (chi.contains(f.pid) && !f.muto && muteFlusso(*c_, f.indice, true)) messi.push_back(f.indice);
    }
    if (messi.empty()) return nullptr;
    return std::make_unique<AppInMuto>(c_, std::move(messi));
  }

 private:
  static float livello(pa_volume_t v) { return static_cast<float>(v) / static_cast<float>(PA_VOLUME_NORM); }

  std::shared_ptr<Collegamento> c_;
};

}  // namespace

std::shared_ptr<UsciteAudio> creaUscitePulse(std::optional<std::string> server, std::string nomeClient) {
  return std::make_shared<UscitePulse>(std::move(server), std::move(nomeClient));
}

}  // namespace piattaforma

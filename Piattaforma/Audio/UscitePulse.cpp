/*
 * Lists the processes playing sound, reads and sets the mute and volume of outputs by name, and
 * mutes chosen applications for a time, over one shared PulseAudio connection. A query follows one
 * path: check valida, take Blocco, check pronto, send the request, and wait in attendi until the
 * callback on the loop's thread has stored its result and called segnala. The helpers outside the
 * classes expect that lock to be held already. silenziaApp hands the indices of the streams it
 * muted to AppInMuto, which shares the connection and unmutes them on release, even after the
 * UscitePulse that made it is gone.
 */
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>

#include "Fondamenta/Registro.hpp"
#include "Piattaforma/Applicazioni/Applicazioni.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"
#include "Piattaforma/Audio/UsciteAudio.hpp"

namespace piattaforma {

std::string_view testo(ProprietaUscita p) { return p == ProprietaUscita::muto ? "muto" : "volume"; }

// Inverse of testo, and the two must stay in step, since the text is what gets stored. The match
// is exact: "Muto" or an empty text gives none.
std::optional<ProprietaUscita> proprietaDa(std::string_view t) {
  if (t == "muto") return ProprietaUscita::muto;
  if (t == "volume") return ProprietaUscita::volume;
  return std::nullopt;
}

namespace {

const fondamenta::Registro registroUscite("musica");

using pulse::Connessione;

// Waits for a set-operation's verdict.
struct EsitoUscite {
  Connessione* c;
  int successo = 0;
  bool attendi(pa_operation* op) {
    // The request was already sent when this runs, but the caller's lock holds the callback back
    // until the wait, so the reset cannot wipe out an answer. A wait that ends without the
    // callback leaves 0 and reads as a failure.
    successo = 0;
    c->attendi(op);
    return successo == 1;
  }
  static void cb(pa_context*, int ok, void* u) {
    auto* e = static_cast<EsitoUscite*>(u);
    e->successo = ok;
    e->c->segnala();
  }
};

struct Uscita {
  std::string nome;
  bool muto = false;
  pa_cvolume volume{};
};

struct Flusso {
  std::uint32_t indice = 0;
  // Stays -1 when the stream carries no readable process id.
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
  // The whole text must be a number that fits: "4312" gives 4312, while "4312a", an empty text and
  // "99999999999" give -1.
  return ec == std::errc() && *fine == '\0' ? v : -1;
}

std::string applicazioneDa(pa_proplist* p) {
  // The first property that is present and not empty decides, with the binary's name ahead of the
  // id and the display name. Without any of them the result is empty, and processiCheSuonano then
  // leaves bundleID unset.
  for (const char* chiave : {PA_PROP_APPLICATION_PROCESS_BINARY, PA_PROP_APPLICATION_ID, PA_PROP_APPLICATION_NAME})
    if (const char* s = pa_proplist_gets(p, chiave); s && *s) return Applicazioni::identita(s).bundleID;
  return {};
}

// Under the lock: one output by name.
std::optional<Uscita> uscita(Connessione& c, const std::string& nome) {
  struct R {
    Connessione* c;
    std::optional<Uscita> u;
    static void cb(pa_context*, const pa_sink_info* i, int eol, void* p) {
      auto* r = static_cast<R*>(p);
      // The end marker and a failure (negative eol) both wake the waiter. For an unknown name no
      // record comes before that, so u stays empty.
      if (eol || !i) {
        r->c->segnala();
        return;
      }
      // The record belongs to the library and lasts only for this call, so what is needed is
      // copied out.
      r->u = Uscita{i->name ? i->name : "", i->mute != 0, i->volume};
    }
  } r{&c, {}};
  c.attendi(pa_context_get_sink_info_by_name(c.contesto(), nome.c_str(), &R::cb, &r));
  return r.u;
}

// Under the lock: the playing streams (sink inputs) or the recording ones
// (source outputs) of the whole server; none when the list did not come whole.
template <class Info>
struct RaccoltaFlussi {
  Connessione* c;
  std::vector<Flusso> v;
  bool finito = false;
  static void cb(pa_context*, const Info* i, int eol, void* p) {
    auto* r = static_cast<RaccoltaFlussi*>(p);
    if (eol) {
      // A positive eol closes a complete list and a negative one reports an error. flussi then
      // discards what had arrived, so a partial list is never taken for the whole.
      r->finito = eol > 0;
      r->c->segnala();
      return;
    }
    if (!i) return;
    bool muto = false;
    // Mute is read for playing streams only. Recording ones keep false, which does no harm because
    // processiCheSuonano looks just at their pid and corked state.
    if constexpr (std::is_same_v<Info, pa_sink_input_info>) muto = i->mute != 0;
    r->v.push_back(Flusso{i->index, pidDa(i->proplist), applicazioneDa(i->proplist), i->corked != 0, muto});
  }
};
template <class Info, class Elenca>
std::optional<std::vector<Flusso>> flussi(Connessione& c, Elenca elenca) {
  RaccoltaFlussi<Info> r{&c, {}};
  c.attendi(elenca(c.contesto(), &RaccoltaFlussi<Info>::cb, &r));
  // None means the server gave no full answer; a server without streams gives an empty list
  // instead.
  if (!r.finito) return std::nullopt;
  return std::move(r.v);
}
std::optional<std::vector<Flusso>> flussiInUscita(Connessione& c) {
  return flussi<pa_sink_input_info>(c, &pa_context_get_sink_input_info_list);
}
std::optional<std::vector<Flusso>> flussiInIngresso(Connessione& c) {
  return flussi<pa_source_output_info>(c, &pa_context_get_source_output_info_list);
}

bool muteFlusso(Connessione& c, std::uint32_t indice, bool muto) {
  EsitoUscite e{&c};
  return e.attendi(pa_context_set_sink_input_mute(c.contesto(), indice, muto ? 1 : 0, &EsitoUscite::cb, &e));
}

// The streams of some processes muted, for as long as it lives. Only streams
// that were playing aloud are touched, and only those are put back.
class AppInMuto : public AppSilenziate {
 public:
  AppInMuto(std::shared_ptr<Connessione> c, std::vector<std::uint32_t> flussi)
      : c_(std::move(c)), flussi_(std::move(flussi)) {}
  ~AppInMuto() override { rilascia(); }
  void rilascia() override {
    // Held through the whole release, so two threads releasing together cannot both unmute the
    // streams. It is taken before the connection's lock.
    std::lock_guard l(m_);
    if (flussi_.empty()) return;
    Connessione::Blocco b(*c_);
    // A stream gone meanwhile simply fails: nothing to put back.
    if (c_->pronto() == 0)
      for (auto i : flussi_) muteFlusso(*c_, i, false);
    // The empty list marks the release as done, so the destructor's own call after an explicit
    // release returns early.
    flussi_.clear();
  }

 private:
  std::shared_ptr<Connessione> c_;
  std::mutex m_;
  std::vector<std::uint32_t> flussi_;
};

class UscitePulse : public UsciteAudio {
 public:
  UscitePulse(std::optional<std::string> server, std::string nomeClient)
      : c_(std::make_shared<Connessione>(std::move(server), std::move(nomeClient), "velanto.uscite")) {
    // An output coming or going, or the server's default output changing.
    c_->suEvento(static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                 [c = c_.get()](pa_subscription_event_type_t t, uint32_t) {
                   // c is a plain pointer because the connection holds this callback itself; a
                   // shared one would keep the connection alive for good.
                   if (pulse::cambiaElenco(t, PA_SUBSCRIPTION_EVENT_SINK)) c->avvisa();
                 });
    // The object exists all the same, and its queries report failure through their own valida
    // check.
    if (!c_->valida()) registroUscite.errore("ciclo delle uscite non avviato");
  }

  std::optional<std::vector<ProcessoCheSuona>> processiCheSuonano() override {
    if (!c_->valida()) return std::nullopt;
    Connessione::Blocco b(*c_);
    if (c_->pronto() != 0) return std::nullopt;
    auto uscenti = flussiInUscita(*c_);
    auto entranti = flussiInIngresso(*c_);
    // Both lists are required: without the recording streams there would be no telling who also
    // listens.
    if (!uscenti || !entranti) return std::nullopt;
    std::set<std::int32_t> ascoltano;
    for (auto& f : *entranti)
      if (!f.fermo && f.pid >= 0) ascoltano.insert(f.pid);
    // One record per process, in the order of its first playing stream.
    std::vector<ProcessoCheSuona> r;
    std::set<std::int32_t> visti;
    for (auto& f : *uscenti) {
      // Skipped before visti is touched, so a process whose first stream is corked and whose
      // second plays still gets its record.
      if (f.fermo) continue;
      // Streams with no process id cannot be grouped, so each one gets a record of its own.
      if (f.pid >= 0 && !visti.insert(f.pid).second) continue;
      ProcessoCheSuona p{f.pid, std::nullopt, f.pid >= 0 && ascoltano.contains(f.pid)};
      if (!f.applicazione.empty()) p.bundleID = f.applicazione;
      r.push_back(std::move(p));
    }
    return r;
  }

  std::optional<std::string> uscitaPredefinita() override {
    if (!c_->valida()) return std::nullopt;
    Connessione::Blocco b(*c_);
    if (c_->pronto() != 0) return std::nullopt;
    auto nome = c_->uscitaPredefinita();
    if (nome.empty()) return std::nullopt;
    // A default the server names but that is not there counts as none.
    auto u = uscita(*c_, nome);
    if (!u || u->nome.empty()) return std::nullopt;
    return u->nome;
  }

  std::vector<std::uint32_t> proprietaRegolabili(ProprietaUscita p, const std::string& uid) override {
    if (!c_->valida()) return {};
    Connessione::Blocco b(*c_);
    if (c_->pronto() != 0) return {};
    auto u = uscita(*c_, uid);
    if (!u) return {};
    // The server keeps one mute per output, and a volume per channel under the
    // output's own (software volume makes both always settable).
    if (p == ProprietaUscita::muto) return {0};
    std::vector<std::uint32_t> r;
    auto n = std::min<std::uint32_t>(u->volume.channels, kElementiMassimi);
    // The bound is included because 0 stands for the whole output: a stereo one gives 0, 1, 2.
    for (std::uint32_t e = 0; e <= n; ++e) r.push_back(e);
    return r;
  }

  std::optional<float> leggi(ProprietaUscita p, const std::string& uid, std::uint32_t elemento) override {
    if (!c_->valida()) return std::nullopt;
    Connessione::Blocco b(*c_);
    if (c_->pronto() != 0) return std::nullopt;
    auto u = uscita(*c_, uid);
    if (!u) return std::nullopt;
    if (p == ProprietaUscita::muto) {
      if (elemento != 0) return std::nullopt;
      return u->muto ? 1.0f : 0.0f;
    }
    // The loudest channel speaks for the whole output: channels at 1.0 and 0.5 read as 1.0.
    if (elemento == 0) return livello(pa_cvolume_max(&u->volume));
    // Element 0 has returned above, so the index elemento - 1 below cannot wrap around.
    if (elemento > u->volume.channels) return std::nullopt;
    return livello(u->volume.values[elemento - 1]);
  }

  bool imposta(ProprietaUscita p, const std::string& uid, std::uint32_t elemento, float valore) override {
    if (!c_->valida()) return false;
    Connessione::Blocco b(*c_);
    if (c_->pronto() != 0) return false;
    EsitoUscite esito{c_.get()};
    if (p == ProprietaUscita::muto) {
      if (elemento != 0) return false;
      return esito.attendi(
          pa_context_set_sink_mute_by_name(c_->contesto(), uid.c_str(), valore >= 0.5f ? 1 : 0, &EsitoUscite::cb, &esito));
    }
    auto u = uscita(*c_, uid);
    if (!u) return false;
    // Written so that NaN, which fails every comparison, becomes 0 like the negative values.
    float v = valore > 0 ? std::min(valore, 1.0f) : 0.0f;
    // Adding 0.5 rounds to the nearest step: with a nominal level of 65536, 0.3 gives 19660.8 and
    // is stored as 19661.
    auto grezzo = static_cast<pa_volume_t>(v * PA_VOLUME_NORM + 0.5f);
    // The server takes all channels at once, so the change starts from the current ones. For
    // element 0, channels at 65536 and 32768 set to 0.5 become 32768 and 16384.
    pa_cvolume cv = u->volume;
    if (elemento == 0) {
      // The whole output: every channel scaled, so the balance survives unless all were silent.
      if (pa_cvolume_max(&cv) == PA_VOLUME_MUTED) pa_cvolume_set(&cv, cv.channels, grezzo);
      else pa_cvolume_scale(&cv, grezzo);
    } else {
      if (elemento > cv.channels) return false;
      cv.values[elemento - 1] = grezzo;
    }
    return esito.attendi(pa_context_set_sink_volume_by_name(c_->contesto(), uid.c_str(), &cv, &EsitoUscite::cb, &esito));
  }

  std::uint64_t osservaDispositivi(fondamenta::Esecutore& e, std::function<void()> f) override {
    auto id = c_->ascolta(e, std::move(f));
    // Subscribed from now on, so a change before the first query is heard.
    if (c_->valida()) {
      Connessione::Blocco b(*c_);
      // The result is ignored: the caller gets its id even when the server cannot be reached now.
      c_->pronto();
    }
    return id;
  }

  void smettiDiOsservare(std::uint64_t id) override { c_->smettiDiAscoltare(id); }

  std::unique_ptr<AppSilenziate> silenziaApp(const std::vector<std::int32_t>& pid) override {
    if (pid.empty() || !c_->valida()) return nullptr;
    std::vector<std::uint32_t> messi;
    {
      Connessione::Blocco b(*c_);
      if (c_->pronto() != 0) return nullptr;
      auto flussi = flussiInUscita(*c_);
      if (!flussi) return nullptr;
      std::set<std::int32_t> chi(pid.begin(), pid.end());
      // Streams already muted are left out, so the release does not unmute what someone else had
      // silenced. Only mutes the server accepted are recorded, and streams opened later are not
      // covered.
      for (auto& f : *flussi)
        if (chi.contains(f.pid) && !f.muto && muteFlusso(*c_, f.indice, true)) messi.push_back(f.indice);
    }
    if (messi.empty()) return nullptr;
    return std::make_unique<AppInMuto>(c_, std::move(messi));
  }

 private:
  static float livello(pa_volume_t v) { return static_cast<float>(v) / static_cast<float>(PA_VOLUME_NORM); }

  std::shared_ptr<Connessione> c_;
};

}  // namespace

std::shared_ptr<UsciteAudio> creaUscitePulse(std::optional<std::string> server, std::string nomeClient) {
  return std::make_shared<UscitePulse>(std::move(server), std::move(nomeClient));
}

}  // namespace piattaforma

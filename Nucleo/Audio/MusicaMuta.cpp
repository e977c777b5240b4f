/*
 * Silences the default output for the length of a dictation, pauses players found playing
 * elsewhere, and undoes both at the end. Public calls post jobs to one serial queue, so the
 * dictation state needs no lock; the options, set from any thread, sit behind a mutex and are
 * copied when a step needs them. A start waits, looks at what plays, sounds the start signal,
 * waits again, then silences. A generation number taken at the start lets each delayed step find
 * out that its dictation has ended. Changes to an output are recorded on disk before they are
 * made, and the record drives the restore.
 */
#include "Nucleo/Audio/MusicaMuta.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Fondamenta/Registro.hpp"

namespace nucleo {
namespace {
const fondamenta::Registro registroMusicaMuta("musica");
using piattaforma::ProprietaUscita;
}  // namespace

std::shared_ptr<MusicaMuta> MusicaMuta::crea(std::shared_ptr<piattaforma::UsciteAudio> uscite,
                                             std::shared_ptr<piattaforma::ComandiMusica> comandi, Suona suonatore,
                                             std::filesystem::path file, Regolazioni regolazioni, std::int32_t pid,
                                             bool silenzia, bool suoni) {
  std::shared_ptr<MusicaMuta> m(new MusicaMuta(std::move(uscite), std::move(comandi), std::move(suonatore),
                                               std::move(file), regolazioni, pid, silenzia, suoni));
  // Must follow construction: posta uses weak_from_this, which is empty until a shared_ptr owns
  // the object. Being the first job on the queue, it puts the earlier run's changes back before
  // any dictation can add its own.
  m->posta([](MusicaMuta& s) { s.record_.rimettiDallaVoltaPrima(); });
  // The observer holds a weak reference, so the subscription doesn't keep the object alive.
  std::weak_ptr<MusicaMuta> w = m;
  m->osservazione_ = m->uscite_->osservaDispositivi(m->coda_, [w] {
    if (auto s = w.lock()) s->alCambioDispositivi();
  });
  return m;
}

MusicaMuta::MusicaMuta(std::shared_ptr<piattaforma::UsciteAudio> uscite,
                       std::shared_ptr<piattaforma::ComandiMusica> comandi, Suona suonatore,
                       std::filesystem::path file, Regolazioni regolazioni, std::int32_t pid, bool silenzia,
                       bool suoni)
    : uscite_(std::move(uscite)),
      comandi_(std::move(comandi)),
      suonatore_(std::move(suonatore)),
      regolazioni_(regolazioni),
      pid_(pid),
      record_(uscite_, std::move(file)) {
  opzioni_.silenzia = silenzia;
  opzioni_.suoni = suoni;
}

MusicaMuta::~MusicaMuta() { uscite_->smettiDiOsservare(osservazione_); }

// Returns a copy, so the lock is released before a callback in it runs; a callback may then call a
// setter without deadlock.
MusicaMuta::Opzioni MusicaMuta::opzioni() const {
  std::lock_guard l(m_);
  return opzioni_;
}

// The job keeps the object alive only while it runs; if the last owner has gone by then, the job
// does nothing.
void MusicaMuta::posta(std::function<void(MusicaMuta&)> f) {
  coda_.accoda([w = weak_from_this(), f = std::move(f)] {
    if (auto s = w.lock()) f(*s);
  });
}

// The timer only posts: `f` itself runs on the queue, in turn with the other jobs, so it may touch
// the queue's fields.
void MusicaMuta::programma(fondamenta::Durata d, std::function<void(MusicaMuta&)> f) {
  fondamenta::servizioTempo().programma(fondamenta::orologio().adesso() + d,
                                        [w = weak_from_this(), f = std::move(f)]() mutable {
                                          if (auto s = w.lock()) s->posta(std::move(f));
                                        });
}

void MusicaMuta::inizia() {
  posta([](MusicaMuta& s) { s.iniziaQui(); });
}
void MusicaMuta::finisci() {
  posta([](MusicaMuta& s) { s.finisciQui(); });
}

// Raising the generation cancels delayed steps still waiting. Clearing suonatoInizio_ keeps a
// finisci that arrives later from playing the end sound.
void MusicaMuta::ripristinaSubito() {
  coda_.esegui([this] {
    ++generazione_;
    inCorso_ = false;
    suonatoInizio_ = false;
    rimettiTutto();
  });
}

// The option is written before the job is posted. A silence still waiting for its delay reads it
// again and gives up; one already applied is undone by the posted job.
void MusicaMuta::impostaSilenzia(bool v) {
  {
    std::lock_guard l(m_);
    opzioni_.silenzia = v;
  }
  // The dictation goes on (its end still plays the end sound) with nothing silenced.
  if (!v) posta([](MusicaMuta& s) { s.rimettiTutto(); });
}
void MusicaMuta::impostaSuoni(bool v) {
  std::lock_guard l(m_);
  opzioni_.suoni = v;
}
void MusicaMuta::impostaApp(bool v) {
  std::lock_guard l(m_);
  opzioni_.app = v;
}
void MusicaMuta::impostaPausaAltrove(bool v) {
  std::lock_guard l(m_);
  opzioni_.pausaAltrove = v;
}
void MusicaMuta::impostaQuandoSenzaMuto(QuandoSenzaMuto f) {
  std::lock_guard l(m_);
  opzioni_.quandoSenzaMuto = std::move(f);
}
void MusicaMuta::impostaQuandoMusicaAltrove(QuandoMusicaAltrove f) {
  std::lock_guard l(m_);
  opzioni_.quandoMusicaAltrove = std::move(f);
}
bool MusicaMuta::silenzia() const { return opzioni().silenzia; }
bool MusicaMuta::suoni() const { return opzioni().suoni; }
bool MusicaMuta::app() const { return opzioni().app; }
bool MusicaMuta::pausaAltrove() const { return opzioni().pausaAltrove; }

void MusicaMuta::iniziaQui() {
  // A repeated start leaves the generation alone, so the delayed step of the first one stays
  // valid.
  if (inCorso_) return;
  // Entries left here belong to outputs that couldn't be restored earlier; they get another try
  // before this dictation reads the current values.
  if (!record_.daRimettere().empty()) record_.rimettiUscite();
  inCorso_ = true;
  auto g = ++generazione_;
  if (regolazioni_.ritardo > fondamenta::Durata::zero())
    programma(regolazioni_.ritardo, [g](MusicaMuta& s) { s.avvioRitardato(g); });
  else
    avvioRitardato(g);
}

// Example on a new object: the start takes generation 1 and a stop after 120 ms raises it to 2.
// The step due at 200 ms still holds 1, so it returns with no sound played and nothing silenced.
void MusicaMuta::avvioRitardato(std::uint64_t g) {
  if (generazione_ != g || !inCorso_) return;
  auto o = opzioni();
  std::vector<std::int32_t> pid;
  if (o.silenzia) {
    // One snapshot serves both decisions and is taken before the start sound. Players elsewhere
    // are handled even when nothing on this computer needs silencing.
    auto suonano = uscite_->processiCheSuonano();
    pid = daSilenziare(suonano);
    cercaAltrove(suonano, o);
  }
  auto attesa = fondamenta::Durata::zero();
  if (o.suoni && suonatore_) {
    double durata = suonatore_(Suono::inizio);
    if (durata > 0) {
      suonatoInizio_ = true;
      // With a 250 ms limit, a 0.1 s sound delays the silence by 100 ms and a 0.4 s sound by 250
      // ms.
      attesa = std::min(regolazioni_.attesaSuono, fondamenta::daSecondi(durata));
    }
  }
  if (pid.empty()) return;
  // Checked again because the dictation may have ended, or the option been switched off, during
  // the wait.
  auto applica = [g, pid](MusicaMuta& s) {
    if (s.generazione_ == g && s.inCorso_ && s.opzioni().silenzia) s.applicaSilenzio(pid);
  };
  if (attesa > fondamenta::Durata::zero()) programma(attesa, applica);
  else applica(*this);
}

// An empty result means that the output must not be touched. One other process that listens is
// enough: with 10 playing and 20 playing and listening, neither is returned.
std::vector<std::int32_t> MusicaMuta::daSilenziare(
    const std::optional<std::vector<piattaforma::ProcessoCheSuona>>& suonano) {
  if (!suonano) {
    registroMusicaMuta.notice("Il server audio non dice chi suona: la musica resta com'è");
    return {};
  }
  std::vector<piattaforma::ProcessoCheSuona> altri;
  for (auto& p : *suonano)
    if (p.pid != pid_) altri.push_back(p);
  if (altri.empty()) return {};
  if (std::any_of(altri.begin(), altri.end(), [](auto& p) { return p.ascolta; })) {
    registroMusicaMuta.info("in chiamata: l'uscita resta com'è");
    return {};
  }
  std::vector<std::int32_t> r;
  for (auto& p : altri) r.push_back(p.pid);
  return r;
}

void MusicaMuta::cercaAltrove(const std::optional<std::vector<piattaforma::ProcessoCheSuona>>& suonano,
                              const Opzioni& o) {
  if (!comandi_ || !suonano) return;
  if (std::any_of(suonano->begin(), suonano->end(), [&](auto& p) { return p.pid != pid_ && p.ascolta; })) return;
  std::set<std::int32_t> pid;
  std::vector<std::string> identita;
  for (auto& p : *suonano) {
    pid.insert(p.pid);
    if (p.bundleID) identita.push_back(*p.bundleID);
  }
  auto lettori = comandi_->inRiproduzione();
  // A helper matches when its identifier begins with the player's, as "a.b.helper" does with
  // "a.b"; rfind from position 0 tests just the beginning.
  for (auto& [app, pidApp] : lettori) {
    // Its own process, or one of its helpers (named after it), plays here: the silence covers it.
    bool qui = pid.contains(pidApp) || std::any_of(identita.begin(), identita.end(), [&id = app.bundleID](const std::string& b) {
                 return b.rfind(id, 0) == 0;
               });
    if (qui) {
      registroMusicaMuta.notice("{} suona da questo computer: niente pausa", app.nome);
      continue;
    }
    if (!o.pausaAltrove) {
      if (o.quandoMusicaAltrove) o.quandoMusicaAltrove(app, MusicaAltrove::opzioneSpenta);
      continue;
    }
    auto permesso = comandi_->permesso(app, false);
    registroMusicaMuta.notice("{} suona altrove, permesso {}", app.nome, piattaforma::testo(permesso));
    switch (permesso) {
      case piattaforma::PermessoComando::daChiedere:
        if (o.quandoMusicaAltrove) o.quandoMusicaAltrove(app, MusicaAltrove::permessoDaChiedere);
        break;
      case piattaforma::PermessoComando::negato:
        if (o.quandoMusicaAltrove) o.quandoMusicaAltrove(app, MusicaAltrove::permessoNegato);
        break;
      case piattaforma::PermessoComando::chiusa: break;
      case piattaforma::PermessoComando::concesso:
        // Only a player that accepted the pause is remembered, so the end of the dictation doesn't
        // start one that was left alone.
        if (comandi_->pausa(app)) inPausa_.push_back(app);
        break;
    }
  }
}

void MusicaMuta::applicaSilenzio(const std::vector<std::int32_t>& pid) {
  auto uid = uscite_->uscitaPredefinita();
  if (!uid) {
    registroMusicaMuta.notice("nessuna uscita predefinita: la musica resta com'è");
    return;
  }
  std::optional<Silenziamento> s;
  // Mute first; a volume to zero only when the output has no settable mute. The
  // whole output (element 0) alone when it can be set.
  for (auto p : {ProprietaUscita::muto, ProprietaUscita::volume}) {
    // The first property with settable elements decides. An output already muted therefore ends
    // with an empty list and doesn't fall through to volume.
    auto elementi = uscite_->proprietaRegolabili(p, *uid);
    if (elementi.empty()) continue;
    // {0, 1, 2} becomes {0}, while {1, 2} stays and both channels are set one by one.
    if (std::find(elementi.begin(), elementi.end(), 0u) != elementi.end()) elementi = {0};
    s = Silenziamento{*uid, p, p == ProprietaUscita::muto ? 1.0f : 0.0f, {}, fondamenta::orologioParete().adesso()};
    for (auto e : elementi) {
      auto v = uscite_->leggi(p, *uid, e);
      // An unreadable element is skipped. A volume of 0.4 is recorded and changed; 0.005 counts as
      // silent already.
      bool daCambiare = v && (p == ProprietaUscita::muto ? *v < 0.5f : std::fabs(*v) >= 0.01f);
      if (daCambiare) s->elementi.push_back({e, *v});
    }
    break;
  }
  if (!s) {
    auto o = opzioni();
    if (!o.app) {
      registroMusicaMuta.notice("l'uscita non ha né muto né volume: la musica resta com'è");
      if (o.quandoSenzaMuto) o.quandoSenzaMuto(*uid);
      return;
    }
    // Application mutes don't enter the disk record; they are held by this object until
    // rimettiTutto releases it.
    appSilenziate_ = uscite_->silenziaApp(pid);
    if (appSilenziate_) registroMusicaMuta.info("in muto le app che suonano: {}", pid.size());
    else registroMusicaMuta.notice("le app che suonano non si sono messe in muto: la musica resta com'è");
    return;
  }
  if (s->elementi.empty()) return;  // already muted or silent: nothing to put back

  // Never a change without its record on disk.
  auto& lista = record_.daRimettere();
  // The entry stays last in the list throughout this job, which is what lets the pop_back calls
  // below remove exactly this one.
  lista.push_back(*s);
  if (!record_.salvaFile()) {
    lista.pop_back();
    return;
  }
  std::vector<Silenziamento::Elemento> accettati;
  for (auto& e : s->elementi)
    if (uscite_->imposta(s->proprieta, s->uid, e.elemento, s->messo)) accettati.push_back(e);
  // Keeps just the elements that took the new value. If 1 accepts and 2 refuses, the entry is
  // saved again with 1 alone; if both refuse, it goes away.
  if (accettati.size() != s->elementi.size()) {
    lista.pop_back();
    if (!accettati.empty()) {
      s->elementi = accettati;
      lista.push_back(*s);
    }
    record_.salvaFile();
  }
  if (!accettati.empty())
    registroMusicaMuta.info("{} messo sull'uscita {}", piattaforma::testo(s->proprieta), fondamenta::privato(s->uid));
}

void MusicaMuta::finisciQui() {
  ++generazione_;
  inCorso_ = false;
  // The output comes back before the end sound, which would otherwise be silenced too. That sound
  // plays only if the start sound did.
  rimettiTutto();
  if (suonatoInizio_) {
    suonatoInizio_ = false;
    if (opzioni().suoni && suonatore_) suonatore_(Suono::fine);
  }
}

// Can run repeatedly: each kind of change is forgotten as it is handed back. Record entries whose
// output can't be restored stay for a later try.
void MusicaMuta::rimettiTutto() {
  if (!record_.daRimettere().empty()) record_.rimettiUscite();
  if (auto a = std::move(appSilenziate_)) a->rilascia();
  if (comandi_ && !inPausa_.empty()) {
    auto lettori = std::move(inPausa_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    inPausa_.clear();
    for (auto& l : lettori) comandi_->riprendi(l);
  }
}

// During a dictation the entries describe the silence in force, and restoring them would bring the
// sound back too early; then the change is ignored.
void MusicaMuta::alCambioDispositivi() {
  if (!inCorso_ && !record_.daRimettere().empty()) record_.rimettiUscite();
}

}  // namespace nucleo

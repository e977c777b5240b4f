/*
 * Presents one dictation from the history, with its texts, engines and timings, and runs the
 * actions on it: copy, paste, listen, delete, transcribe again and keep the new result. It reaches
 * the application through a set of functions, any of which may be absent; the factory here fills
 * them from a weakly held app state. A retry is kept apart from the dictation shown and moves from
 * in progress to done or failed, and the getters read that phase. Its task has a handle of its
 * own, while the other actions share a list. Completions check a liveness flag before touching the
 * view.
 */
#include "Velanto/Hub/VistaDettaglio.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <fmt/format.h>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/LingueMotori.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "Piattaforma/Audio/Suoni.hpp"
#include "Velanto/App/MenuVista.hpp"
#include "Velanto/Cestino/CestinoApp.hpp"
#include "Velanto/Hub/TestiStorico.hpp"

namespace velanto {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString qtrDettaglio(const char* t) { return qs(fondamenta::tr(t)); }

}  // namespace

// Each function that needs the app state locks it when called, so the view does not prolong its
// life. Once the state is gone they answer with a neutral value: no store, no offer, not busy, an
// empty subscription.
CollaboratoriStorico CollaboratoriStorico::di(const std::shared_ptr<StatoApp>& stato) {
  std::weak_ptr<StatoApp> w = stato;
  CollaboratoriStorico c;
  c.storico = [w]() -> std::shared_ptr<nucleo::StoricoSQLite> {
    auto s = w.lock();
    return s ? s->storico() : nullptr;
  };
  c.offerta = [w](const nucleo::VoceStorico& v) -> std::optional<StatoApp::OffertaRiprova> {
    auto s = w.lock();
    return s ? s->offertaRiprova(v) : std::nullopt;
  };
  c.riprova = [w](nucleo::VoceStorico v) -> fondamenta::Compito<StatoApp::EsitoRiprova> {
    // The locked pointer is a local of the coroutine, so the state stays alive until the retry it
    // started has ended. Keeping, pasting and deleting below work the same way.
    auto s = w.lock();
    if (!s) co_return StatoApp::EsitoRiprova{};
    auto r = s->riprova(std::move(v));
    co_return co_await std::move(r);
  };
  c.tieni = [w](nucleo::VoceStorico v) -> fondamenta::Compito<bool> {
    auto s = w.lock();
    if (!s) co_return false;
    auto r = s->tieniRiprova(std::move(v));
    co_return co_await std::move(r);
  };
  c.incolla = [w](nucleo::VoceStorico v) -> fondamenta::Compito<void> {
    auto s = w.lock();
    if (!s) co_return;
    auto r = s->incollaVoce(std::move(v));
    co_await std::move(r);
  };
  c.cestina = [w](nucleo::VoceStorico v) -> fondamenta::Compito<void> {
    auto s = w.lock();
    if (!s || !s->cestino()) co_return;
    auto r = s->cestino()->mettiDettatura(std::move(v));
    co_await std::move(r);
  };
  // Any phase other than `Pronta` counts as busy. Without an app state or an orchestrator there is
  // nothing to wait for, and the answer is false.
  c.occupata = [w] {
    auto s = w.lock();
    if (!s || !s->orchestratore()) return false;
    return !s->orchestratore()->fase().e<nucleo::Orchestratore::Fase::Pronta>();
  };
  c.copia = [](const std::string& t) { QGuiApplication::clipboard()->setText(qs(t)); };
  c.ascolta = [](const std::filesystem::path& file) {
    // Static, so one player is made at the first listening and then shared by all the copies of
    // this function. A sound that does not load plays nothing.
    static auto riproduttore = std::shared_ptr<piattaforma::Riproduttore>(piattaforma::creaRiproduttorePulse());
    if (auto suono = piattaforma::caricaSuono(file, 1.0f))
      riproduttore->suona("storico", std::make_shared<const piattaforma::Suono>(std::move(*suono)));
  };
  c.osservaStato = [w](std::function<void()> f) {
    auto s = w.lock();
    return s ? s->cambiato.collega([f = std::move(f)](const std::string&) { f(); }) : fondamenta::Sottoscrizione{};
  };
  // The app state reads its latest dictations again after every change of the store.
  c.osservaStorico = [w](std::function<void()> f) {
    auto s = w.lock();
    // The signal carries the name of what changed; other names are filtered out here, while
    // `osservaStato` above passes them all on.
    return s ? s->cambiato.collega([f = std::move(f)](const std::string& nome) {
      if (nome == "ultime") f();
    })
             : fondamenta::Sottoscrizione{};
  };
  return c;
}

VistaDettaglio::VistaDettaglio(CollaboratoriStorico c, std::function<void()> cambiato, QObject* genitore)
    : QObject(genitore), c_(std::move(c)), cambiato_(std::move(cambiato)) {
  // The offer and the busy state are asked at each reading and not stored, so a change of the app
  // state must make the page read them again.
  if (c_.osservaStato) stato_ = c_.osservaStato([this] { emit cambiata(); });
}

// Lowers the flag first, then cancels the retry and the other tasks: one that resumes all the same
// sees that the view is gone.
VistaDettaglio::~VistaDettaglio() {
  *vivo_ = false;
  ferma();
  for (auto& m : altri_) m.annulla();
}

// Showing the same dictation again, for instance after the list was reloaded, keeps its retry.
// Another id, or none, cancels the retry, whose result would belong to a dictation no longer
// shown.
void VistaDettaglio::mostra(std::optional<nucleo::VoceStorico> voce) {
  const bool altra = !voce_ || !voce || voce_->id != voce->id;
  if (altra) ferma();
  voce_ = std::move(voce);
  emit cambiata();
}

// Cancels the running retry and forgets its outcome, finished or not. It emits nothing: a caller
// that goes on must announce the change, as `mostra` and `riprova` do.
void VistaDettaglio::ferma() {
  if (compitoRiprova_) compitoRiprova_.annulla();
  compitoRiprova_ = {};
  riprova_.reset();
}

// Null unless the retry belongs to the dictation shown. The pointer leads into `riprova_` and must
// not be kept beyond the next change of it.
const VistaDettaglio::Riprova* VistaDettaglio::faseRiprova() const {
  if (!riprova_ || !voce_ || riprova_->id != voce_->id) return nullptr;
  return &*riprova_;
}

std::optional<StatoApp::OffertaRiprova> VistaDettaglio::offerta_() const {
  if (!voce_ || !c_.offerta) return std::nullopt;
  return c_.offerta(*voce_);
}

QString VistaDettaglio::finale() const { return voce_ ? qs(voce_->finale) : QString(); }
QString VistaDettaglio::grezzo() const { return voce_ ? qs(voce_->grezzo) : QString(); }
QString VistaDettaglio::app() const { return voce_ ? qs(TestiStorico::nomeMostratoApp(voce_->programma, voce_->app)) : QString(); }
QString VistaDettaglio::modoTesto() const { return voce_ ? TestiStorico::etichettaModo(voce_->modo).testo : QString(); }
QString VistaDettaglio::modoSimbolo() const {
  return voce_ ? TestiStorico::etichettaModo(voce_->modo).simbolo : QString();
}
QString VistaDettaglio::modoAiuto() const { return voce_ ? TestiStorico::etichettaModo(voce_->modo).aiuto : QString(); }
QString VistaDettaglio::motoreTrascrizione() const {
  return voce_ ? qs(nucleo::nomeMotoreVisibile(voce_->motoreTrascrizione)) : QString();
}
QString VistaDettaglio::motoreFormattazione() const { return voce_ ? qs(voce_->motoreFormattazione) : QString(); }
QString VistaDettaglio::esito() const { return voce_ ? TestiStorico::testoEsito(voce_->esito) : QString(); }

// With no dictation the title is the one for a pasted text, so the heading is not left blank.
QString VistaDettaglio::titoloFinale() const {
  return TestiStorico::titoloEsito(voce_ ? voce_->esito : nucleo::EsitoIncolla::incollato);
}
QVariantList VistaDettaglio::ripieghi() const {
  QVariantList l;
  if (!voce_) return l;
  for (const auto& r : voce_->ripieghi) {
    const auto v = TestiStorico::ripiegoVisibile(r);
    l.push_back(QVariantMap{{"testo", v.testo}, {"avviso", v.avviso}});
  }
  return l;
}
QStringList VistaDettaglio::note() const {
  QStringList l;
  if (voce_)
    for (const auto& n : voce_->note) l.push_back(qs(TestiStorico::rigaVisibile(n)));
  return l;
}

// The recording's length is in seconds, the other values in milliseconds.
QVariantList VistaDettaglio::tempi() const {
  if (!voce_) return {};
  const auto& t = voce_->tempi;
  const struct {
    const char* etichetta;
    double valore;
    const char* unita;
  } righe[] = {{"Audio", t.audio, "s"},
               {"Avvio del microfono", t.avvioAudio, "ms"},
               {"Contesto", t.contesto, "ms"},
               {"Fermare l'audio", t.fermaAudio, "ms"},
               {"Trascrizione", t.trascrizione, "ms"},
               {"Formattazione", t.formattazione, "ms"},
               {"di cui il modello", t.formattatore, "ms"},
               {"Adattare al contesto", t.adatta, "ms"},
               {"Incolla", t.incolla, "ms"},
               {"Dal rilascio all'incolla", t.totale, "ms"}};
  QVariantList l;
  // By reference, because the bold row is recognised by its address: with ten rows it is the one
  // at index 9, the total. A row added after it would take the bold.
  for (const auto& r : righe)
    l.push_back(QVariantMap{{"etichetta", qtrDettaglio(r.etichetta)},
                            {"valore", TestiStorico::testoDurata(r.valore, QString::fromLatin1(r.unita))},
                            {"grassetto", &r == &righe[std::size(righe) - 1]}});
  return l;
}

// Asks the store at each reading, since the audio of a dictation may be absent even when its texts
// are there.
bool VistaDettaglio::conAudio() const {
  if (!voce_ || !c_.storico) return false;
  auto s = c_.storico();
  return s && s->fileAudioDi(*voce_).has_value();
}

QString VistaDettaglio::testoRiprova() const {
  auto o = offerta_();
  return o ? qs(fmt::format(fmt::runtime(fondamenta::tr("Riprova con {}")), o->motore)) : QString();
}

QString VistaDettaglio::aiutoRiprova() const {
  auto o = offerta_();
  if (!o) return {};
  return qs(fmt::format(
      fmt::runtime(fondamenta::tr("Trascrive di nuovo l'audio con {}: il testo di adesso resta finché non scegli «Tieni questa»")),
      o->motore));
}

// Four things forbid a retry: no offer, audio too long for the engine, a retry of this dictation
// already running, and an application busy with a dictation.
bool VistaDettaglio::riprovaAbilitata() const {
  auto o = offerta_();
  if (!o || o->troppoLunga) return false;
  if (inCorso()) return false;
  return !(c_.occupata && c_.occupata());
}

// Filled just when an offer exists but the audio is too long for it, which explains the disabled
// button.
QString VistaDettaglio::notaLunga() const {
  auto o = offerta_();
  return o && o->troppoLunga ? qs(StatoApp::notaLimiteRiprova(o->motore)) : QString();
}

bool VistaDettaglio::inCorso() const {
  auto r = faseRiprova();
  return r && r->fase == Riprova::Fase::inCorso;
}
QString VistaDettaglio::erroreRiprova() const {
  auto r = faseRiprova();
  return r && r->fase == Riprova::Fase::errore ? qs(r->errore) : QString();
}
// The guard for whatever uses the new version: it requires both the done phase and a result, so
// after a true answer `faseRiprova()` and its `nuova` can be dereferenced without further checks.
bool VistaDettaglio::nuovaPresente() const {
  auto r = faseRiprova();
  return r && r->fase == Riprova::Fase::fatta && r->nuova;
}
QString VistaDettaglio::titoloNuova() const {
  return nuovaPresente() ? qs(fmt::format(fmt::runtime(fondamenta::tr("Con {}")), faseRiprova()->motore)) : QString();
}
QString VistaDettaglio::finaleNuova() const { return nuovaPresente() ? qs(faseRiprova()->nuova->finale) : QString(); }
QString VistaDettaglio::grezzoNuova() const { return nuovaPresente() ? qs(faseRiprova()->nuova->grezzo) : QString(); }

// For the actions other than the retry. Their handles are separate from `compitoRiprova_`, so
// showing another dictation cancels the retry but lets a paste, a deletion or a keep finish.
void VistaDettaglio::avvia(std::function<fondamenta::Compito<>()> lavoro, const char* nome) {
  std::erase_if(altri_, [](const auto& m) { return m.finito(); });
  altri_.push_back(fondamenta::avvia(
      fondamenta::principale(),
      [lavoro = std::move(lavoro)]() -> fondamenta::Compito<> {
        auto c = lavoro();
        co_await std::move(c);
      },
      nome));
}

void VistaDettaglio::copia() {
  if (voce_ && c_.copia) c_.copia(testoDaCopiare(voce_->finale));
}
void VistaDettaglio::copiaNuova() {
  if (nuovaPresente() && c_.copia) c_.copia(testoDaCopiare(faseRiprova()->nuova->finale));
}

// Does nothing when there would be no text to paste. The task gets copies of the dictation and of
// the function, so it does not depend on what is shown later.
void VistaDettaglio::incolla() {
  if (!voce_ || !c_.incolla || testoDaCopiare(voce_->finale).empty()) return;
  auto v = *voce_;
  avvia([f = c_.incolla, v]() { return f(v); }, "storico.incolla");
}
void VistaDettaglio::incollaNuova() {
  if (!nuovaPresente() || !c_.incolla) return;
  auto v = *faseRiprova()->nuova;
  avvia([f = c_.incolla, v]() { return f(v); }, "storico.incolla");
}

void VistaDettaglio::ascolta() {
  if (!voce_ || !c_.storico || !c_.ascolta) return;
  auto s = c_.storico();
  if (!s) return;
  // The file is looked up again at the click, as the answer given by `conAudio` may be out of
  // date.
  if (auto file = s->fileAudioDi(*voce_)) c_.ascolta(*file);
}

void VistaDettaglio::cancella() {
  if (!voce_ || !c_.cestina) return;
  auto v = *voce_;
  std::weak_ptr<bool> vivo = vivo_;
  avvia(
      [f = c_.cestina, v, vivo, this]() -> fondamenta::Compito<> {
        auto c = f(v);
        co_await std::move(c);
        // The deletion itself does not need the view, but `cambiato_` is a member: the flag must
        // be tested before it, and the order of the conditions ensures that.
        if (auto l = vivo.lock(); l && *l && cambiato_) cambiato_();
      },
      "storico.cancella");
}

// Starts a new transcription beside the current one, which stays untouched until `tieni`. The
// phase is set and announced before the task starts, so the page shows the wait at once.
void VistaDettaglio::riprova() {
  auto o = offerta_();
  if (!voce_ || !o || !c_.riprova) return;
  // Must come before the new phase is set, because it also clears `riprova_`.
  ferma();
  riprova_ = Riprova{voce_->id, o->motore};
  emit cambiata();
  std::weak_ptr<bool> vivo = vivo_;
  auto v = *voce_;
  compitoRiprova_ = fondamenta::avvia(
      fondamenta::principale(),
      [f = c_.riprova, v, vivo, this]() -> fondamenta::Compito<> {
        auto c = f(v);
        auto esito = co_await std::move(c);
        // A cancelled retry leaves the state alone. The id check below would not be enough: when
        // the same dictation is tried twice in a row, the old task would find its own id and
        // overwrite the new phase.
        if (fondamenta::annullato()) co_return;
        auto l = vivo.lock();
        // The view may have closed, or the retry may have been cleared or now belong to another
        // dictation; the result is then dropped.
        if (!l || !*l || !riprova_ || riprova_->id != v.id) co_return;
        switch (esito.caso) {
          case StatoApp::CasoRiprova::fatta:
            riprova_->fase = Riprova::Fase::fatta;
            riprova_->nuova = esito.voce;
            break;
          case StatoApp::CasoRiprova::nonRiuscita:
            riprova_->fase = Riprova::Fase::errore;
            riprova_->errore = esito.testo;
            break;
          case StatoApp::CasoRiprova::interrotta:
            riprova_->fase = Riprova::Fase::errore;
            // A retry gives way to a dictation. It is shown as an error, so the page can say why
            // it stopped, in words of its own and not those of the outcome.
            riprova_->errore = fondamenta::tr("La dettatura viene prima: riprova quando hai finito");
            break;
          case StatoApp::CasoRiprova::annullata:
            // Back to how the page was before the retry, with no message.
            riprova_.reset();
            break;
        }
        emit cambiata();
      },
      "storico.riprova");
}

// Hands over a copy of the new version, since `riprova_` may be cleared while the store is at
// work.
void VistaDettaglio::tieni() {
  if (!nuovaPresente() || !c_.tieni) return;
  auto nuova = *faseRiprova()->nuova;
  std::weak_ptr<bool> vivo = vivo_;
  avvia(
      [f = c_.tieni, nuova, vivo, this]() -> fondamenta::Compito<> {
        auto c = f(nuova);
        const bool tenuta = co_await std::move(c);
        auto l = vivo.lock();
        if (!l || !*l) co_return;
        if (tenuta) {
          // The kept version is no longer an alternative, so the retry is cleared first; then
          // `cambiato_` tells the owner that the history has changed.
          riprova_.reset();
          emit cambiata();
          if (cambiato_) cambiato_();
        } else if (riprova_) {
          // The error phase also makes `nuovaPresente` false, so the version that could not be
          // kept is no longer offered. If the retry was cleared meanwhile, there is nowhere to
          // show the failure and it is passed over.
          riprova_->fase = Riprova::Fase::errore;
          riprova_->errore = fondamenta::tr("Non sono riuscito a tenerla: la dettatura non c'è più");
          emit cambiata();
        }
      },
      "storico.tieni");
}

}  // namespace velanto

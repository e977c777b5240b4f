/*
 * Drives the floating recorder panel, a QML window that shows the meeting in progress from
 * `fonte_` and sends notes and speaker names back to it. `mostra` builds and places the window,
 * `rimetti` and `nascondi` show and hide it, `chiudi` lets it go. The panel refuses the keyboard
 * except while a note or a name is typed: `tastiera` takes it and hands it back to the window that
 * had it. One timer refreshes the elapsed time and another the waves, the latter governed by
 * `aggiornaOnda`. Placement is worked out in design coordinates and converted at the edges.
 */
#include "Velanto/Riunioni/PannelloRegistratore.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <cmath>

#include "Fondamenta/Localizzazione.hpp"
#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/Riunioni/FinestraQml.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"
#include "Velanto/Pillola/DesktopQt.hpp"

namespace velanto {

namespace {
const fondamenta::Registro registroRegistratore("riunioni");
// Written by `lasciato` and read by `mostra`; the null default means that no place has been saved
// yet.
const fondamenta::Chiave<nlohmann::json> chiaveAngolo{"angoloRegistratore", nlohmann::json()};

// Both conversions take the primary screen as reference; they undo each other only while they use
// the same one.
riquadro::Cornice inDesign(const QRectF& r) {
  const auto d = DesktopQt::daQt(r, DesktopQt::primario());
  return {d.x, d.y, d.larghezza, d.altezza};
}
QRectF inQt(const riquadro::Cornice& c) { return DesktopQt::aQt({c.x, c.y, c.w, c.h}, DesktopQt::primario()); }

// The window manager is reached over X11 only on the xcb platform.
bool suX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Text made of spaces alone becomes empty, which `salvaAppunto` and `salvaNome` treat as nothing
// typed.
std::string spogliato(const QString& s) { return s.trimmed().toStdString(); }

// Dark-scheme shades of the six speaker tints.
const QColor tinteVoci[6] = {QColor(191, 90, 242), QColor(255, 159, 10), QColor(64, 200, 224),
                             QColor(255, 55, 95),  QColor(94, 92, 230),  QColor(172, 142, 104)};
}  // namespace

PannelloRegistratore::PannelloRegistratore(QQmlEngine& motore, std::shared_ptr<FonteRiquadro> fonte,
                                           fondamenta::Difetti& difetti)
    : motore_(motore), fonte_(std::move(fonte)), difetti_(difetti) {
  secondi_.setInterval(1000);
  connect(&secondi_, &QTimer::timeout, this, &PannelloRegistratore::tempoCambiato);
  onda_.setInterval(33);  // at most 30 redraws a second
  connect(&onda_, &QTimer::timeout, this, [this] {
    ++fotogramma_;
    emit ondaCambiata();
  });
  // The source is shared and can outlive the panel, hence the guarded pointer. A change may also
  // be a pause or a resume, so the wave timer is reconsidered too.
  fonte_->cambiato = [io = QPointer(this)] {
    if (!io) return;
    emit io->statoCambiato();
    emit io->tempoCambiato();
    io->aggiornaOnda();
  };
}

PannelloRegistratore::~PannelloRegistratore() {
  // Detached first, so that a source still held elsewhere does not call into a panel being taken
  // apart.
  fonte_->cambiato = nullptr;
  delete finestra_.data();
  // Windows dropped but not yet deleted must not outlive the model they read.
  for (auto& f : lasciate_) delete f.data();
}

QString PannelloRegistratore::tempo() const {
  return QString::fromStdString(riquadro::formattaTempoRegistrazione(fonte_->durataRegistrata()));
}

// Signals real changes only, so callers can set a flag without checking it and the bindings are
// not evaluated again for nothing.
void PannelloRegistratore::imposta(bool& campo, bool valore) {
  if (campo == valore) return;
  campo = valore;
  emit riquadroCambiato();
}

void PannelloRegistratore::impostaDaNominare(std::optional<DaNominare> v) {
  if (daNominare_ == v) return;
  daNominare_ = std::move(v);
  emit riquadroCambiato();
}

// The panel's own screen comes first, then the primary one; with no screen at all the result is
// empty.
std::optional<riquadro::Cornice> PannelloRegistratore::schermoVisibile() const {
  QScreen* s = finestra_ ? finestra_->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return std::nullopt;
  return inDesign(s->availableGeometry());
}

void PannelloRegistratore::mostra(bool nascosto) {
  // An existing window, even a hidden one, is left untouched; bringing it back is the work of
  // `rimetti`.
  if (finestra_) return;
  imposta(aperto_, false);
  imposta(scrivendo_, false);
  // Cleared before the view is created, so that the new one does not start from the height of the
  // window before it.
  if (altezza_ != 0) {
    altezza_ = 0;
    emit riquadroCambiato();
  }
  finestra_ = creaFinestraQml(motore_, "qrc:/qt/qml/Velanto/Riunioni/RegistratoreVista.qml", "vista", this,
                              registroRegistratore, "finestra del riquadro");
  if (!finestra_) return;
  // Rounded up so the content is not cut: a natural height of 211.3 gives 212. It has to be known
  // before the position is computed below.
  const qreal h = std::ceil(finestra_->property("altezzaNaturale").toReal());
  if (h != altezza_) {
    altezza_ = h;
    emit riquadroCambiato();
  }
  std::vector<riquadro::Cornice> visibili;
  for (auto* s : QGuiApplication::screens()) visibili.push_back(inDesign(s->availableGeometry()));
  std::optional<riquadro::Cornice> scelto;
  if (auto* p = QGuiApplication::primaryScreen()) scelto = inDesign(p->availableGeometry());
  std::optional<riquadro::Cornice> icona;
  // An empty rectangle means the icon's place is unknown and is passed on as no icon, not as a
  // zero-sized one at the origin.
  if (const QRect r = iconaVassoio_ ? iconaVassoio_() : QRect(); !r.isEmpty()) icona = inDesign(QRectF(r));
  const auto f =
      riquadro::posizioneIniziale(riquadro::kStretto, altezza_, difetti_.valore(chiaveAngolo), visibili, scelto, icona);
  finestra_->setGeometry(inQt(f).toRect());
  // The window-manager states go on before the first map, and again after it.
  finestra_->create();
  if (suX11()) piattaforma::x11::sopraEOvunque(static_cast<std::uint32_t>(finestra_->winId()));
  // The user may leave for another window while a field is open: the panel
  // stops holding the keyboard, and a click in the field takes it again.
  connect(finestra_, &QWindow::activeChanged, this, [this] {
    // When `tastiera` gives the keyboard back itself, `conTastiera_` is already false and this
    // handler stays out of it.
    if (!finestra_ || finestra_->isActive() || !conTastiera_) return;
    conTastiera_ = false;
    // Where the user went is where the keyboard goes back after the next edit.
    const auto altrove = suX11() ? piattaforma::x11::finestraAttiva() : 0;
    // Zero means no active window could be told; the one noted earlier is then kept.
    if (altrove && altrove != static_cast<std::uint32_t>(finestra_->winId())) attivaPrima_ = altrove;
    finestra_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  });
  // A panel built hidden still counts its seconds, while `aggiornaOnda` keeps the waves still
  // until `rimetti` makes it visible.
  if (!nascosto) rimetti();
  secondi_.start();
  aggiornaOnda();
  registroRegistratore.notice("riquadro del registratore creato");
}

void PannelloRegistratore::rimetti() {
  if (!finestra_) return;
  // Set before show(), which is when it counts: the call's window must keep the focus.
  finestra_->setProperty("_q_showWithoutActivating", true);
  finestra_->show();
  finestra_->raise();
  if (suX11()) piattaforma::x11::sopraEOvunque(static_cast<std::uint32_t>(finestra_->winId()));
  aggiornaOnda();
}

void PannelloRegistratore::nascondi() {
  imposta(scrivendo_, false);
  // The keyboard is returned while the window is still up. The wave timer is settled last because
  // it looks at visibility.
  tastiera(false);
  if (finestra_) finestra_->hide();
  aggiornaOnda();
}

// The order matters: `tastiera` does nothing without a window, so it has to run before the pointer
// is cleared.
void PannelloRegistratore::chiudi() {
  tastiera(false);
  secondi_.stop();
  onda_.stop();
  if (finestra_) {
    finestra_->hide();
    finestra_->deleteLater();
    // Windows already deleted are dropped from the list here, so it does not grow with each
    // recording. The one closed now stays listed until the event loop deletes it, or the
    // destructor does.
    std::erase_if(lasciate_, [](const QPointer<QQuickWindow>& f) { return f.isNull(); });
    lasciate_.push_back(finestra_);
    finestra_.clear();
  }
}

// Empty while the panel is hidden, which is how the translation card knows to go to the top right
// instead of beside it.
std::optional<QRectF> PannelloRegistratore::cornice() const {
  if (!finestra_ || !finestra_->isVisible()) return std::nullopt;
  return QRectF(finestra_->geometry());
}

void PannelloRegistratore::allarga(bool aperto) {
  if (!finestra_) return;
  // Starts from where the window is now, so a panel the user has moved grows or shrinks from
  // there, within the screen it is on.
  const auto f = riquadro::allargata(inDesign(QRectF(finestra_->geometry())), aperto, schermoVisibile());
  finestra_->setGeometry(inQt(f).toRect());
}

void PannelloRegistratore::tastiera(bool prendi) {
  if (!finestra_ || prendi == conTastiera_) return;
  // Recorded before the focus moves, because the handler of `activeChanged` reads it to tell a
  // release from the user leaving.
  conTastiera_ = prendi;
  if (prendi) {
    // A click may have made the panel active already: then the window noted before stays.
    const auto attiva = suX11() ? piattaforma::x11::finestraAttiva() : 0;
    // Off X11 `attiva` is 0, which is stored as no window to go back to, and the release then
    // activates nothing.
    if (attiva != static_cast<std::uint32_t>(finestra_->winId())) attivaPrima_ = attiva;
    finestra_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    finestra_->requestActivate();
    return;
  }
  // The panel refuses focus again even when there is no window to return to. The noted window is
  // used once: the exchange leaves 0 behind.
  finestra_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  // The keyboard goes back to the window the user was typing in.
  if (attivaPrima_ && attivaPrima_ != static_cast<std::uint32_t>(finestra_->winId()))
    piattaforma::x11::attivaFinestra(std::exchange(attivaPrima_, 0));
}

void PannelloRegistratore::lasciato() {
  if (!finestra_) return;
  difetti_.imposta(chiaveAngolo, riquadro::angoloDi(inDesign(QRectF(finestra_->geometry()))));
}

void PannelloRegistratore::aggiornaOnda() {
  // Redraws run only with a visible window and a recording that is not paused, so this has to be
  // called after a change to either.
  const bool corre = finestra_ && finestra_->isVisible() && !fonte_->inPausa();
  if (corre && !onda_.isActive()) onda_.start();
  if (!corre && onda_.isActive()) onda_.stop();
  emit ondaCambiata();  // a pause shrinks the bars at once
}

QVariantList PannelloRegistratore::barre(int canale, qreal larghezza, qreal altezza) const {
  QVariantList v;
  // Channel 0 is `io` and any other number is `altri`; `coloreCanale` follows the same convention.
  const auto livelli = fonte_->livelli(canale == 0 ? cervello::Canale::io : cervello::Canale::altri);
  for (const auto& b : riquadro::barreOnda(livelli, fonte_->inPausa(), larghezza, altezza))
    v.push_back(QVariantMap{{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}, {"o", b.opacita}});
  return v;
}

QColor PannelloRegistratore::coloreCanale(int canale) const {
  return canale == 0 ? QColor(255, 107, 74) : QColor(111, 134, 255);
}

QString PannelloRegistratore::segnapostoNome() const {
  if (!daNominare_) return {};
  // For a speaker called X this reads "Chi è X? Poi Invio"; the translated pieces carry the spaces
  // and the question mark.
  return QString::fromStdString(fondamenta::tr("Chi è ") + daNominare_->nome + fondamenta::tr("? Poi Invio"));
}

QVariantList PannelloRegistratore::righe() const {
  QVariantList v;
  const auto r = fonte_->riunioneInCorso();
  if (!r) return v;
  int i = 0;
  for (const auto& riga : r->righe()) {
    // The index counts notes and pauses too, because `nomina` uses it as a position in the
    // meeting's full list of rows.
    QVariantMap m{{"indice", i++}};
    if (const auto* t = std::get_if<cervello::RigaTrascrizione>(&riga.valore)) {
      // The tint is an index into `tinteVoci` and must stay between 0 and 5. A segment without one
      // takes a colour by channel.
      const auto tinta = riquadro::tintaVoce(*r, t->segmento);
      m["tipo"] = "intervento";
      m["parlante"] = QString::fromStdString(r->nomeParlante(t->segmento));
      m["colore"] =
          tinta ? tinteVoci[*tinta]
                : (t->segmento.canale == cervello::Canale::altri ? QColor(154, 168, 255) : QColor(255, 107, 74));
      m["testo"] = QString::fromStdString(t->segmento.testo);
    } else if (const auto* a = std::get_if<cervello::Appunto>(&riga.valore)) {
      m["tipo"] = "appunto";
      m["testo"] = QString::fromStdString("✎ " + a->testo);
    } else {
      // Whatever is neither speech nor a note lands here, so a new kind of row would appear as a
      // pause until it gets its own branch.
      m["tipo"] = "pausa";
      m["testo"] = QString::fromStdString(fondamenta::tr("— pausa —"));
    }
    v.push_back(m);
  }
  return v;
}

QStringList PannelloRegistratore::provvisorie() const {
  QStringList v;
  for (const auto& p : fonte_->provvisorieDaMostrare()) v.push_back(QString::fromStdString(p.testo));
  return v;
}

bool PannelloRegistratore::suggerimento() const {
  // A language notice wins even over a full transcript; otherwise the hint shows while there is
  // neither a row nor a provisional phrase.
  if (fonte_->avvisoLingua()) return true;
  const auto r = fonte_->riunioneInCorso();
  return (!r || r->righe().empty()) && fonte_->provvisorieDaMostrare().empty();
}

QString PannelloRegistratore::avvisoLingua() const {
  return QString::fromStdString(fonte_->avvisoLingua().value_or(std::string()));
}

void PannelloRegistratore::chiudiRiquadro(const QString& appunto) {
  if (scrivendo_) {
    // A note still being typed is saved, not lost, and this comes before the source is told that
    // the panel is closed.
    salvaAppunto(appunto);
    imposta(scrivendo_, false);
  }
  fonte_->impostaRiquadroChiuso(true);
}

void PannelloRegistratore::scriviAppunto() {
  imposta(scrivendo_, true);
  // The panel is widened before the keyboard is taken, and `fuoco` goes out last, when the window
  // accepts focus again.
  if (!aperto_) {
    imposta(aperto_, true);
    allarga(true);
  }
  tastiera(true);
  emit fuoco();
}

void PannelloRegistratore::mostraFrasi(bool apri) {
  // Closing ends the writing and returns the keyboard before the panel shrinks; the typed text is
  // not sent to the source here.
  if (!apri) {
    imposta(scrivendo_, false);
    tastiera(false);
  }
  imposta(aperto_, apri);
  allarga(apri);
}

void PannelloRegistratore::salvaAppunto(const QString& appunto) {
  // The text is copied before the field is told to empty. Writing stays on and the keyboard stays
  // here, so several notes can follow one another; `lasciaAppunto` is what ends it.
  const auto testo = spogliato(appunto);
  emit svuota(QStringLiteral("appunto"));
  if (!testo.empty()) fonte_->aggiungiAppunto(testo);
}

void PannelloRegistratore::lasciaAppunto() {
  emit svuota(QStringLiteral("appunto"));
  imposta(scrivendo_, false);
  tastiera(false);
}

void PannelloRegistratore::nomina(int riga) {
  const auto r = fonte_->riunioneInCorso();
  if (!r) return;
  const auto righe = r->righe();
  // The index comes from rows drawn earlier, while the list is read again now, so it is checked.
  // Rows that are not speech have nobody to name.
  if (riga < 0 || riga >= int(righe.size())) return;
  const auto* t = std::get_if<cervello::RigaTrascrizione>(&righe[std::size_t(riga)].valore);
  if (!t) return;
  DaNominare d;
  d.nome = r->nomeParlante(t->segmento);
  // A recognised voice is named by itself, anything else by its whole channel. The dereference
  // below relies on a tint being given only to a segment that carries a voice.
  if (riquadro::tintaVoce(*r, t->segmento)) {
    d.tipo = DaNominare::Tipo::voce;
    d.voce = *t->segmento.voce;
  } else {
    d.tipo = DaNominare::Tipo::canale;
    d.canale = t->segmento.canale;
  }
  impostaDaNominare(d);
  emit svuota(QStringLiteral("nome"));
  // Naming and note writing exclude each other, since one keyboard serves both fields.
  imposta(scrivendo_, false);
  tastiera(true);
  emit fuoco();
}

void PannelloRegistratore::salvaNome(const QString& nome) {
  const auto testo = spogliato(nome);
  const auto r = fonte_->riunioneInCorso();
  // An empty name, or a meeting that ended meanwhile, changes nothing, but the field closes all
  // the same through `lasciaNome`.
  if (daNominare_ && !testo.empty() && r) {
    if (daNominare_->tipo == DaNominare::Tipo::voce) fonte_->nominaVoce(r->id, daNominare_->voce, testo);
    else fonte_->nominaCanale(r->id, daNominare_->canale, testo);
  }
  lasciaNome();
}

void PannelloRegistratore::lasciaNome() {
  impostaDaNominare(std::nullopt);
  emit svuota(QStringLiteral("nome"));
  tastiera(false);
}

}  // namespace velanto

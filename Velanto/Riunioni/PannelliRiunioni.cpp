/*
 * Builds the meetings' panels and carries the user's answers back to the controller. `collega`
 * fills the hooks left empty and creates the translation window, the screen chooser and the
 * recorder panel, in that order. One proposal card exists at a time: its texts are properties the
 * QML reads through `ponte`, and its callback waits in `scelta_` until an answer, the timeout or a
 * newer card. The discard and import dialogs return at once and answer later, so their handlers
 * lock the controller again.
 */
#include "Velanto/Riunioni/PannelliRiunioni.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

#include <fmt/format.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Piattaforma/Audio/FileAudio.hpp"
#include "Fondamenta/Registro.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"
#include "Velanto/Hub/SceltaFile.hpp"
#include "Velanto/Riunioni/FinestraTraduzione.hpp"
#include "Velanto/Riunioni/PannelloRegistratore.hpp"
#include "Velanto/Riunioni/SceltaSchermo.hpp"

namespace velanto {
namespace {
const fondamenta::Registro registroPannelliRiunioni("riunioni");
}

PannelliRiunioni::PannelliRiunioni(QQmlEngine& motore) : motore_(motore) {
  scadenzaProposta_.setSingleShot(true);
  scadenzaProposta_.setInterval(30000);
  // Expiry is not a refusal: the callback is dropped uncalled, so whoever proposed gets no answer.
  connect(&scadenzaProposta_, &QTimer::timeout, this, [this] { chiudiProposta(); });
}

// The card has no parent to delete it and reads its texts from this object, so it goes before the
// members do. If it is already gone the QPointer is null and the delete does nothing.
PannelliRiunioni::~PannelliRiunioni() { delete proposta_.data(); }

void PannelliRiunioni::collega(std::weak_ptr<nucleo::RiunioniApp> riunioni, fondamenta::Difetti& difetti,
                               FonteRiquadroRiunioni::Agganci agganci, std::shared_ptr<nucleo::LivelliOnda> io,
                               std::shared_ptr<nucleo::LivelliOnda> altri,
                               ModelloTraduzioneRiunioni::Agganci traduzione) {
  // `riunioni` is copied here and for the translation model; the recorder's source below takes it
  // by move, so that must stay its last use.
  riunioni_ = riunioni;
  traduzione_ = std::make_unique<FinestraTraduzione>(
      motore_, std::make_shared<ModelloTraduzioneRiunioni>(riunioni, std::move(traduzione)), difetti);
  // Without the translator's own control the panel's button shows the meeting in
  // progress in the window, which says what translating needs.
  if (!agganci.apriTraduzioneInCorso)
    agganci.apriTraduzioneInCorso = [this] {
      auto r = riunioni_.lock();
      if (r && r->registrando()) traduzione_->apri(*r->registrando());
    };
  sceltaSchermo_ = std::make_unique<SceltaSchermo>(
      motore_, [] { return piattaforma::x11::finestreElencate(); }, piattaforma::finestreProprieX11());
  // Hooks supplied by the caller win over these defaults. This one keeps a bare pointer, valid as
  // long as `sceltaSchermo_` holds the same chooser.
  if (!agganci.scegliSchermo)
    agganci.scegliSchermo = [s = sceltaSchermo_.get()](std::function<void(piattaforma::FiltroSchermo)> f) {
      s->apri(std::move(f));
    };
  if (!agganci.scarta) agganci.scarta = [this] { chiediScarto(); };
  // `agganci` is moved into the source here, so every default has to be in place before this
  // point.
  pannello_ = std::make_unique<PannelloRegistratore>(
      motore_,
      std::make_shared<FonteRiquadroRiunioni>(std::move(riunioni), std::move(agganci), std::move(io), std::move(altri)),
      difetti);
  // Wrapped rather than passed directly, so `impostaIconaVassoio` may be called before or after
  // `collega`. An empty rectangle stands for an unknown icon.
  pannello_->impostaIconaVassoio([this] { return iconaVassoio_ ? iconaVassoio_() : QRect(); });
}

QQuickWindow* PannelliRiunioni::registratore() const { return pannello_ ? pannello_->finestra() : nullptr; }

// The app's name is joined between the translated opening and a question mark, so a translation of
// the opening must keep its trailing space.
QString PannelliRiunioni::titoloPer(const std::optional<std::string>& app) {
  if (!app) return QString::fromStdString(fondamenta::tr("Registro la riunione?"));
  return QString::fromStdString(fondamenta::tr("Registro la riunione su ") + *app + "?");
}

QQuickWindow* PannelliRiunioni::creaFinestra(const char* qml) {
  QQmlComponent componente(&motore_, QUrl(QString::fromUtf8(qml)));
  // Qt crashes creating from a component that did not load.
  if (!componente.isReady()) {
    registroPannelliRiunioni.errore("pannello non creato: {}", componente.errorString().toStdString());
    return nullptr;
  }
  // `ponte` is given as an initial property so that the bindings find it at their first
  // evaluation; set after creation, they would first run against null.
  QObject* radice =
      componente.createWithInitialProperties({{QStringLiteral("ponte"), QVariant::fromValue<QObject*>(this)}});
  auto* f = qobject_cast<QQuickWindow*>(radice);
  // Reached both when nothing was created and when the root is not a window; in the second case
  // the root has no other owner and is deleted here.
  if (!f) {
    registroPannelliRiunioni.errore("pannello non creato: {}", componente.errorString().toStdString());
    delete radice;
  }
  return f;
}

void PannelliRiunioni::inAltoADestra(QQuickWindow* f, int margineDestro, int margineAlto) {
  auto* schermo = QGuiApplication::primaryScreen();
  if (!schermo) return;
  const QRect v = schermo->availableGeometry();
  // QRect::right() is one less than left plus width, hence the + 1. On an area 1920 wide starting
  // at 0, a card 360 wide with margin 12 lands at 1919 + 1 - 360 - 12 = 1548.
  f->setPosition(v.right() + 1 - f->width() - margineDestro, v.top() + margineAlto);
}

void PannelliRiunioni::mostraProposta(std::optional<std::string> app, std::function<void(bool)> scelta) {
  proponi(QStringLiteral("registra"), titoloPer(app),
          QString::fromStdString(fondamenta::tr("Ricorda di avvisare chi partecipa.")),
          QString::fromStdString(fondamenta::tr("Registra")), std::move(scelta), std::nullopt);
  registroPannelliRiunioni.notice("proposta di registrare la chiamata");
}

void PannelliRiunioni::mostraPropostaTraduzione(std::function<void(bool)> scelta) {
  proponi(QStringLiteral("traduzione"), QString::fromStdString(fondamenta::tr("Sei in una call internazionale?")),
          QString::fromStdString(fondamenta::tr("Ti apro le frasi tradotte nella tua lingua, mentre parlate.")),
          QString::fromStdString(fondamenta::tr("Apri la traduzione")), std::move(scelta),
          pannello_ ? pannello_->cornice() : std::nullopt);
  registroPannelliRiunioni.notice("proposta di aprire la traduzione");
}

// With a visible area from 0 to 1920 and a card 300 wide, an anchor from 1500 to 1800 gives x =
// 1500 - 300 - 8 = 1192. An anchor from 100 to 400 would give -208, so the card goes right, at
// min(408, 1616) = 408. That upper limit puts staying on screen before leaving the anchor
// uncovered.
QPoint PannelliRiunioni::accanto(const QRectF& ancora, const QRect& visibile, QSize carta) {
  const int a = static_cast<int>(ancora.left()), b = static_cast<int>(ancora.right());
  int x = a - carta.width() - 8;
  if (x < visibile.left() + 4) x = std::min(b + 8, visibile.right() + 1 - carta.width() - 4);
  return {x, static_cast<int>(ancora.top())};
}

void PannelliRiunioni::proponi(QString tipo, QString titolo, QString sottotitolo, QString azione,
                               std::function<void(bool)> scelta, std::optional<QRectF> ancora) {
  // The old card goes first because closing also clears `scelta_`; after the assignment below it
  // would wipe the new callback.
  chiudiProposta();
  tipoProposta_ = std::move(tipo);
  titoloProposta_ = std::move(titolo);
  sottotitoloProposta_ = std::move(sottotitolo);
  azioneProposta_ = std::move(azione);
  // The texts are in place before the window is created, so the card is laid out, and its size
  // read for the position, with the right content.
  emit propostaCambiata();
  scelta_ = std::move(scelta);
  proposta_ = creaFinestra("qrc:/qt/qml/Velanto/Riunioni/PropostaVista.qml");
  if (!proposta_) return;
  // An anchor whose centre lies on no screen falls back to the primary one. Without an anchor the
  // card goes to the top right.
  auto* schermo = ancora ? QGuiApplication::screenAt(ancora->center().toPoint()) : nullptr;
  if (ancora && !schermo) schermo = QGuiApplication::primaryScreen();
  if (ancora && schermo)
    proposta_->setPosition(accanto(*ancora, schermo->availableGeometry(), proposta_->size()));
  else
    inAltoADestra(proposta_, 12, 8);
  // Shown without taking the focus from the call's window.
  proposta_->setProperty("_q_showWithoutActivating", true);
  proposta_->show();
  proposta_->raise();
  // The countdown starts once the card is on screen; a card that could not be created starts none.
  scadenzaProposta_.start();
}

void PannelliRiunioni::chiudiProposta() {
  scadenzaProposta_.stop();
  scelta_ = nullptr;
  if (proposta_) {
    proposta_->hide();
    // Deletion is deferred because the call can come from the card's own button handler, through
    // `scegli`. The pointer is cleared at once, so the card counts as gone already.
    proposta_->deleteLater();
    proposta_.clear();
  }
}

void PannelliRiunioni::scegli(bool accettata) {
  // The answer closes the card first; a card already gone answers nothing.
  auto f = std::exchange(scelta_, nullptr);
  // The callback runs from a local, with `scelta_` already empty: it may close the card or open
  // another proposal without destroying the function being run, and a second click finds nothing
  // to call.
  if (f) f(accettata);
}

void PannelliRiunioni::mostraRegistratore() {
  if (!pannello_) return;
  // A hidden panel still has its window and comes back where it was; after `chiudi` there is none,
  // and `mostra` builds and places a new one.
  if (pannello_->finestra()) pannello_->rimetti();
  else pannello_->mostra(false);
}

void PannelliRiunioni::nascondiRegistratore() {
  if (!pannello_) return;
  // While the meeting still records the user closed the panel; else the recording ended.
  auto r = riunioni_.lock();
  if (r && r->registrando()) {
    pannello_->nascondi();
  } else {
    // Closing drops the window, so the next recording starts with a fresh panel. The screen
    // chooser goes with it, while hiding the panel leaves the chooser open.
    pannello_->chiudi();
    if (sceltaSchermo_) sceltaSchermo_->chiudi();
  }
}

// Starts a controller coroutine on the main executor without waiting for it. The lambda holds the
// controller strongly, unlike this object, and a controller already gone makes the command do
// nothing.
void PannelliRiunioni::comando(fondamenta::Compito<void> (nucleo::RiunioniApp::*op)()) {
  auto r = riunioni_.lock();
  if (!r) return;
  fondamenta::avvia(
      fondamenta::principale(), [r, op]() -> fondamenta::Compito<void> { co_await ((*r).*op)(); }, "riunioni.comando");
}

void PannelliRiunioni::chiediScarto() {
  auto r = riunioni_.lock();
  if (!r || !r->registrando()) return;
  // The answer may come long after the question, so it goes through `comando`, which locks the
  // controller anew instead of keeping the pointer held here.
  auto* domanda = domandaScarto([this] { comando(&nucleo::RiunioniApp::scarta); });
  domanda->open();
  domanda->raise();
  domanda->activateWindow();
}

// The box has no parent and deletes itself when closed; a caller that does not open it has to
// delete it.
QMessageBox* PannelliRiunioni::domandaScarto(std::function<void()> scarta) {
  auto* domanda = new QMessageBox(QMessageBox::Warning, QString::fromStdString(fondamenta::tr("Velanto")),
                                  QString::fromStdString(fondamenta::tr("Scartare questa registrazione?")));
  domanda->setInformativeText(QString::fromStdString(fondamenta::tr(
      "Audio e video si cancellano subito: non ci saranno trascrizione, report né schema, e non va nel cestino.")));
  auto* pulsanteScarta =
      domanda->addButton(QString::fromStdString(fondamenta::tr("Scarta")), QMessageBox::DestructiveRole);
  auto* annulla = domanda->addButton(QString::fromStdString(fondamenta::tr("Annulla")), QMessageBox::RejectRole);
  // Nothing brings the recording back: the keyboard starts on the answer that
  // keeps it, so a stray Return (or Escape) cancels.
  domanda->setDefaultButton(annulla);
  domanda->setEscapeButton(annulla);
  domanda->setAttribute(Qt::WA_DeleteOnClose);
  // With custom buttons the number passed by `finished` does not tell them apart, so the clicked
  // button is compared. Any other way of closing counts as keeping the recording.
  QObject::connect(domanda, &QMessageBox::finished, domanda, [domanda, pulsanteScarta, scarta = std::move(scarta)](int) {
    if (domanda->clickedButton() == pulsanteScarta && scarta) scarta();
  });
  return domanda;
}

void PannelliRiunioni::scegliImportazione(std::optional<fondamenta::Uuid> cartella, QWindow* sopra) {
  // Asked before the dialog opens, and the lock is released right away: the controller is not kept
  // alive while the user browses.
  if (auto r = riunioni_.lock(); !r || !r->puoImportare()) return;
  // Never the folder the app was started from, which means nothing to the user.
  auto* dialogo = new QFileDialog(nullptr, QString::fromStdString(fondamenta::tr("Importa un audio")),
                                  cartellaImportazione_.isEmpty() ? QDir::homePath() : cartellaImportazione_);
  dialogo->setFileMode(QFileDialog::ExistingFiles);
  // The kinds this build reads, the same the reader's error names.
  QStringList estensioni;
  // Qt wants the patterns separated by spaces inside parentheses: an extension `abc` becomes
  // `*.abc`, so the extensions must come without their dot.
  for (const auto& f : piattaforma::formatiLeggibili()) estensioni << "*." + QString::fromStdString(f.estensione);
  dialogo->setNameFilter(QString::fromStdString(fondamenta::tr("Audio e video")) + " (" + estensioni.join(' ') + ")");
  dialogo->setAttribute(Qt::WA_DeleteOnClose);
  modaleSopra(*dialogo, sopra);
  // Cancelling does not emit this signal, so the remembered folder stays as it was. The folder is
  // updated even if the controller has gone in the meantime.
  connect(dialogo, &QFileDialog::filesSelected, this, [this, cartella](const QStringList& scelti) {
    if (!scelti.isEmpty()) cartellaImportazione_ = QFileInfo(scelti.front()).absolutePath();
    auto r = riunioni_.lock();
    if (!r) return;
    std::vector<std::filesystem::path> file;
    for (const auto& f : scelti) file.emplace_back(f.toStdString());
    r->importa(file, cartella);
  });
  dialogo->open();
  dialogo->raise();
  dialogo->activateWindow();
}

}  // namespace velanto

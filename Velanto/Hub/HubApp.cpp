/*
 * Holds the hub's navigation state and runs its guided tour. Starting a tour loads the steps, asks
 * for the hub window and waits in a task until a mark on it is visible; each step then selects its
 * section and starts another task that measures the area to light. Pages register their marks by
 * id, and the steps refer to those ids as anchors. Both tasks run on the main executor, hold the
 * object through a QPointer and are cancelled when replaced, when the tour closes or at
 * destruction.
 */
#include "Velanto/Hub/HubApp.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include "Fondamenta/Difetti.hpp"

namespace velanto {

const std::vector<SezioneHub>& HubApp::tutteLeSezioni() {
  // Titles are only marked for translation here; `sezioniQml` translates them at each call, since
  // this table is built once. Its order is the order QML receives.
  static const std::vector<SezioneHub> t{
      {"home", QT_TRANSLATE_NOOP("HubApp", "Home"), "house", "HomeVista.qml"},
      {"rorurorad", QT_TRANSLATE_NOOP("HubApp", "Rorurorad"), "person.2.wave.2", "RoruroradVista.qml"},
      {"statistiche", QT_TRANSLATE_NOOP("HubApp", "Statistiche"), "chart.bar", "StatisticheVista.qml"},
      {"glossario", QT_TRANSLATE_NOOP("HubApp", "Glossario"), "character.book.closed", "GlossarioHubVista.qml"},
      {"snippet", QT_TRANSLATE_NOOP("HubApp", "Snippet"), "text.insert", "SnippetHubVista.qml"},
      {"stili", QT_TRANSLATE_NOOP("HubApp", "Stili"), "textformat", "StiliVista.qml"},
      {"transforms", QT_TRANSLATE_NOOP("HubApp", "Transforms"), "wand.and.stars", "TransformsVista.qml"},
      {"scratchpad", QT_TRANSLATE_NOOP("HubApp", "Scratchpad"), "note.text", "ScratchpadHubVista.qml"},
      {"cestino", QT_TRANSLATE_NOOP("HubApp", "Cestino"), "trash", "CestinoVista.qml"},
  };
  return t;
}

bool HubApp::eSezione(const QString& id) {
  for (const auto& s : tutteLeSezioni())
    if (id == QLatin1String(s.id)) return true;
  return false;
}

HubApp::HubApp(Collaboratori c, QObject* genitore) : QObject(genitore), c_(std::move(c)) {
  // QML could otherwise take ownership of a parentless object handed to it and collect it.
  QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

HubApp::~HubApp() {
  if (lettura_) lettura_->annulla();
  if (attesa_) attesa_->annulla();
}

QVariantList HubApp::sezioniQml() const {
  QVariantList l;
  for (const auto& s : tutteLeSezioni())
    l.push_back(QVariantMap{{"id", QString::fromLatin1(s.id)},
                            {"titolo", QCoreApplication::translate("HubApp", s.titolo)},
                            {"icona", QString::fromLatin1(s.icona)},
                            {"pagina", QString::fromLatin1(s.pagina)}});
  return l;
}

int HubApp::scheda(const QString& sezione) const {
  auto it = schede_.find(sezione);
  return it == schede_.end() ? 0 : it->second;
}

void HubApp::impostaSezione(const QString& s) {
  // An unknown name becomes the empty section instead of being ignored, so the current selection
  // is lost.
  const QString v = eSezione(s) ? s : QString();
  if (v == sezione_) return;
  sezione_ = v;
  emit sezioneCambiata();
}

void HubApp::impostaGuidaAperta(bool v) {
  if (v == guidaAperta_) return;
  guidaAperta_ = v;
  emit guidaApertaCambiata();
}

void HubApp::impostaElementiCestino(int n) {
  if (n == elementiCestino_) return;
  elementiCestino_ = n;
  emit elementiCestinoCambiati();
}

const nucleo::Guida::Passo* HubApp::passoCorrente() const {
  if (indice_ < 0 || indice_ >= numeroPassi()) return nullptr;
  return &passi_[static_cast<std::size_t>(indice_)];
}

QVariantMap HubApp::passoCorrenteQml() const {
  const auto* p = passoCorrente();
  if (!p) return {};
  return {{"id", QString::fromStdString(p->id)},
          {"sezione", p->sezione ? QString::fromStdString(*p->sezione) : QString()},
          {"ancora", p->ancora ? QString::fromStdString(*p->ancora) : QString()},
          {"titolo", QString::fromStdString(p->titolo)},
          {"testo", QString::fromStdString(p->testo)}};
}

QString HubApp::ancoraAttiva() const {
  const auto* p = passoCorrente();
  return p && p->ancora ? QString::fromStdString(*p->ancora) : QString();
}

void HubApp::avviaTour(const QString& tasto) {
  // Stored before the steps are known, so a call that returns early below has set it too.
  if (c_.difetti) c_.difetti->imposta(fondamenta::Chiave<bool>{kTourVisto, false}, true);
  auto passi = nucleo::Guida::tour(c_.documento ? c_.documento() : std::string{}, c_.sistema, c_.lingua,
                                   tasto.toStdString());
  // A running tour is not restarted, and a document without steps starts none.
  if (!passi_.empty() || passi.empty()) return;
  impostaGuidaAperta(false);
  passi_ = std::move(passi);
  emit passiCambiati();
  vaiAlPasso(0);
  if (c_.apriHub) c_.apriHub();
  if (attesa_) attesa_->annulla();
  attesa_ = fondamenta::avvia(
      fondamenta::principale(), [io = QPointer<HubApp>(this)] { return attendiFinestra(io); }, "hub.tour.finestra");
}

// Shows the veil once the hub window is on screen; gives the tour up after about 3 s.
fondamenta::Compito<void> HubApp::attendiFinestra(QPointer<HubApp> io) {
  for (int i = 0; i < kTentativiFinestra; ++i) {
    // Checked again after each sleep: the hub may have been destroyed or the tour closed in the
    // meantime.
    if (!io || io->passi_.empty()) co_return;
    if (auto* m = io->marca(QStringLiteral("finestra")); m && m->window() && m->window()->isVisible()) {
      io->impostaPannello(true);
      io->aggiornaArea();
      co_return;
    }
    co_await fondamenta::dormi(kPassoFinestra);
    if (fondamenta::annullato()) co_return;
  }
  if (io) io->chiudiTour();
}

void HubApp::vaiAlPasso(int n) {
  const bool cambia = n != indice_;
  indice_ = n;
  if (cambia) emit indiceCambiato();
  // Sent even when the index stays the same: a new tour starts at 0, where the index already was,
  // yet the step is new.
  emit passoCambiato();
  if (const auto* p = passoCorrente(); p && p->sezione && eSezione(QString::fromStdString(*p->sezione)))
    impostaSezione(QString::fromStdString(*p->sezione));
  // A measurement still pending for the previous step would do work that no longer matters.
  if (lettura_) lettura_->annulla();
  lettura_ = fondamenta::avvia(
      fondamenta::principale(), [io = QPointer<HubApp>(this)] { return misura(io); }, "hub.tour.misura");
}

// The page of the new step takes a moment to build and lay out: measured four times.
fondamenta::Compito<void> HubApp::misura(QPointer<HubApp> io) {
  using namespace std::chrono_literals;
  // The waits add up, so the area is read about 30, 150, 400 and 800 ms after the step. Later
  // readings correct the earlier ones if the layout has moved, and `impostaArea` stays silent when
  // it has not.
  for (auto attesa : {30ms, 120ms, 250ms, 400ms}) {
    co_await fondamenta::dormi(attesa);
    if (fondamenta::annullato()) co_return;
    if (!io) co_return;
    io->aggiornaArea();
  }
}

void HubApp::avanti() {
  // With 5 steps, going on from index 4 ends the tour on the home section.
  if (indice_ + 1 == numeroPassi()) {
    impostaSezione(QStringLiteral("home"));
    chiudiTour();
    return;
  }
  vaiAlPasso(indice_ + 1);
}

void HubApp::indietro() {
  if (indice_ > 0) vaiAlPasso(indice_ - 1);
}

void HubApp::chiudiTour() {
  if (lettura_) lettura_->annulla();
  if (attesa_) attesa_->annulla();
  if (!passi_.empty()) {
    passi_.clear();
    emit passiCambiati();
  }
  if (indice_ != 0) {
    indice_ = 0;
    emit indiceCambiato();
  }
  // Sent last among the step signals, when list and index are already cleared, so listeners read
  // an empty step.
  emit passoCambiato();
  impostaArea(std::nullopt);
  impostaPannello(false);
}

void HubApp::aggiornaArea() {
  const auto* p = passoCorrente();
  QQuickItem* m = p && p->ancora ? marca(QString::fromStdString(*p->ancora)) : nullptr;
  QQuickWindow* w = m ? m->window() : nullptr;
  if (!w) {
    impostaArea(std::nullopt);
    return;
  }
  // A page left scrolled may hold the mark out of sight: it is brought into view
  // first, and only what its pages show of it is lit, never the bar above them.
  QRectF tagliata(0, 0, w->width(), w->height());
  for (auto* f = m->parentItem(); f; f = f->parentItem()) {
    // Matched by class name because the Flickable's C++ class is not in Qt's public headers.
    if (!f->inherits("QQuickFlickable")) continue;
    mostraIn(f, m);
    tagliata &= f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
  }
  // The mark is mapped after the scrolling above, which may have moved it. Nothing is lit if no
  // part of it is left inside the window and its pages.
  tagliata &= m->mapRectToScene(QRectF(0, 0, m->width(), m->height()));
  impostaArea(tagliata.isEmpty() ? std::nullopt : std::optional<QRectF>(tagliata));
}

void HubApp::mostraIn(QQuickItem* pagina, QQuickItem* m) {
  // The veil's hole is 10 larger than the mark on each side: room for it too.
  constexpr double margine = 10;
  const QRectF r = m->mapRectToItem(pagina, QRectF(0, 0, m->width(), m->height()));
  const double y = pagina->property("contentY").toDouble();
  double nuovo = y;
  // `r` is relative to the visible page. With a page 400 high scrolled to 100, a mark from 500 to
  // 560 gives 100 + 560 + 10 - 400 = 270, which leaves its bottom at 390. A mark too tall to fit
  // with its margins is aligned by its top.
  if (r.top() < margine || r.height() + 2 * margine > pagina->height()) nuovo = y + r.top() - margine;
  else if (r.bottom() + margine > pagina->height()) nuovo = y + r.bottom() + margine - pagina->height();
  const double inizio = pagina->property("originY").toDouble();
  // Content shorter than the page would put the end before the start, which `std::clamp` does not
  // allow; `max` makes them equal.
  const double fine = std::max(inizio, inizio + pagina->property("contentHeight").toDouble() - pagina->height());
  nuovo = std::clamp(nuovo, inizio, fine);
  if (nuovo != y) pagina->setProperty("contentY", nuovo);
}

void HubApp::impostaArea(std::optional<QRectF> a) {
  if (a == area_) return;
  area_ = a;
  emit areaCambiata();
}

void HubApp::impostaPannello(bool v) {
  if (v == pannello_) return;
  pannello_ = v;
  emit pannelloCambiato();
}

void HubApp::registraMarca(const QString& id, QQuickItem* m) {
  if (m) marche_[id] = m;
}

void HubApp::dimentica(const QString& id, QQuickItem* m) {
  auto it = marche_.find(id);
  // When a page is rebuilt, the new mark may register before the old one says goodbye; the old one
  // must not remove it. An entry whose item is already destroyed can go in any case.
  if (it != marche_.end() && (it->second == m || !it->second)) marche_.erase(it);
}

QRectF HubApp::fumetto(double w, double h, double W, double H) const {
  std::optional<nucleo::Guida::Rettangolo> r;
  // The bubble keeps clear of the veil's hole, not just the mark: an area at 100,50 of 200x40
  // becomes 90,40 of 220x60.
  if (area_) r = nucleo::Guida::Rettangolo{area_->x() - 10, area_->y() - 10, area_->width() + 20, area_->height() + 20};
  const auto f = nucleo::Guida::posizioneFumetto(r, w, h, W, H, 14, 12);
  return {f.x, f.y, f.larghezza, f.altezza};
}

QQuickItem* HubApp::marca(const QString& id) const {
  auto it = marche_.find(id);
  return it == marche_.end() ? nullptr : it->second.data();
}

}  // namespace velanto

#include "Velanto/App/IconaVassoio.hpp"

#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "Velanto/Marchio/Icone.hpp"
#include "Velanto/Marchio/Marchio.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {
namespace {

enum class Cornice { nessuna, anello, disco };

struct Simbolo {
  std::string_view nome;
  std::string_view glifo;  // a name of the icon table
  Cornice cornice;
};

// The tray's symbols as a glyph and what surrounds it.
constexpr Simbolo simboli[] = {
    {"waveform", "waveform", Cornice::nessuna},
    {"waveform.circle.fill", "waveform", Cornice::disco},
    {"exclamationmark.triangle", "exclamationmark.triangle", Cornice::nessuna},
    {"ellipsis.circle", "ellipsis", Cornice::anello},
    {"pause.circle", "pause", Cornice::anello},
    {"record.circle", "record.circle", Cornice::nessuna},
};

QPixmap disegna(const Simbolo& s, int lato, const QColor& colore) {
  QPixmap p(lato, lato);
  p.fill(Qt::transparent);
  const auto icona = Icone::trova(s.glifo);
  if (!icona) return p;
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setRenderHint(QPainter::TextAntialiasing);
  const QRectF tutto(0, 0, lato, lato);
  const double margine = lato / 16.0;
  const QRectF cerchio = tutto.adjusted(margine, margine, -margine, -margine);
  double glifo = lato;
  if (s.cornice == Cornice::disco) {
    g.setPen(Qt::NoPen);
    g.setBrush(colore);
    g.drawEllipse(cerchio);
    // The glyph is cut out of the disc, as the filled symbol shows it.
    g.setCompositionMode(QPainter::CompositionMode_Clear);
    glifo = lato * 0.62;
  } else if (s.cornice == Cornice::anello) {
    const double spessore = std::max(1.0, lato / 12.0);
    g.setPen(QPen(colore, spessore));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(cerchio.adjusted(spessore / 2, spessore / 2, -spessore / 2, -spessore / 2));
    glifo = lato * 0.6;
  }
  QFont f(Marchio::famigliaIcone());
  f.setPixelSize(std::max(1, static_cast<int>(glifo * icona->scala)));
  g.setFont(f);
  g.setPen(colore);
  g.drawText(tutto, Qt::AlignCenter, QString::fromUcs4(&icona->glifo, 1));
  return p;
}

// Data texts shown as they are: "&" would turn into a mnemonic, a tab would split
// off a shortcut column.
QString letterale(const std::string& t) {
  return QString::fromStdString(t)
      .replace(QLatin1Char('&'), QStringLiteral("&&"))
      .replace(QLatin1Char('\t'), QLatin1Char(' '));
}

void riempi(QMenu& menu, const std::vector<VoceMenu>& voci, QObject* contesto);

// The tray's own colours cannot be read, and panels are dark on some desktops and
// light on others: the brand colour reads on both.
QColor coloreIcona() { return Marchio::corallo(); }

}  // namespace

QIcon iconaSimbolo(std::string_view simbolo, const QColor& colore, bool punto) {
  QIcon icona;
  for (const auto& s : simboli) {
    if (s.nome != simbolo) continue;
    for (int lato : {16, 22, 24, 32, 48, 64}) {
      auto p = disegna(s, lato, colore);
      if (punto) {
        // A dot in the top-right corner, with a clear ring cut around it so it
        // reads apart from the symbol.
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        const double d = lato * 6.0 / 22.0, bordo = lato * 1.5 / 22.0;
        const QRectF cerchio(lato - d, 0, d, d);
        g.setPen(Qt::NoPen);
        g.setCompositionMode(QPainter::CompositionMode_Clear);
        g.drawEllipse(cerchio.adjusted(-bordo, -bordo, bordo, bordo));
        g.setCompositionMode(QPainter::CompositionMode_SourceOver);
        g.setBrush(colore);
        g.drawEllipse(cerchio);
      }
      icona.addPixmap(p);
    }
  }
  return icona;
}

void riempiMenu(QMenu& menu, const std::vector<VoceMenu>& voci) { riempi(menu, voci, &menu); }

namespace {
void riempi(QMenu& menu, const std::vector<VoceMenu>& voci, QObject* contesto) {
  for (const auto& v : voci) {
    switch (v.tipo) {
      case VoceMenu::Tipo::separatore: menu.addSeparator(); break;
      case VoceMenu::Tipo::sottomenu: {
        auto* sotto = menu.addMenu(letterale(v.titolo));
        sotto->setObjectName(QString::fromStdString(v.id));
        sotto->menuAction()->setObjectName(QString::fromStdString(v.id));
        riempi(*sotto, v.voci, contesto);
        break;
      }
      case VoceMenu::Tipo::testo:
      case VoceMenu::Tipo::azione: {
        // The shortcut is shown after a tab, in the menu's shortcut column; the
        // keys themselves are held in every window by ScorciatoieMenu. Given to
        // the action too, they would answer twice while the menu is open.
        const QString scorciatoia =
            v.scorciatoia.empty() ? QString()
                                  : QLatin1Char('\t') + QKeySequence(QString::fromStdString(v.scorciatoia))
                                                             .toString(QKeySequence::NativeText);
        auto* a = menu.addAction(letterale(v.titolo) + scorciatoia);
        a->setObjectName(QString::fromStdString(v.id));
        a->setEnabled(v.tipo == VoceMenu::Tipo::azione);
        if (v.spunta) {
          a->setCheckable(true);
          a->setChecked(*v.spunta);
        }
        // On the next turn, once the menu is done with the action: the command may
        // change the model, and the rebuild deletes this action.
        if (v.azione)
          QObject::connect(a, &QAction::triggered, contesto,
                           [contesto, f = v.azione] { QMetaObject::invokeMethod(contesto, f, Qt::QueuedConnection); });
        break;
      }
    }
  }
}
}  // namespace

IconaVassoio::IconaVassoio(AzioniMenu azioni, QObject* genitore)
    : QObject(genitore),
      azioni_(std::move(azioni)),
      menu_(std::make_unique<QMenu>()),
      icona_(std::make_unique<QSystemTrayIcon>()),
      scorciatoie_(std::make_unique<ScorciatoieMenu>([this] { menu_->hide(); })) {
  // The icon font comes with the module's fonts.
  registraModuloQml();
  menu_->setObjectName(QStringLiteral("menuVassoio"));
  icona_->setContextMenu(menu_.get());
  // A left click opens the same menu, as the only thing the icon offers.
  connect(icona_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
  });
  aggiorna(ModelloMenu{});
}

IconaVassoio::~IconaVassoio() { icona_->setContextMenu(nullptr); }

void IconaVassoio::aggiorna(const ModelloMenu& m) {
  if (modello_ == m) return;
  modello_ = m;
  auto a = aspettoIcona(m);
  if (a != aspetto_) {
    icona_->setIcon(iconaSimbolo(a.simbolo, coloreIcona(), a.punto));
    icona_->setToolTip(QString::fromStdString(a.etichetta));
    aspetto_ = std::move(a);
  }
  // Submenus are children, not actions of the menu: clear() would keep them.
  for (auto* s : menu_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) s->deleteLater();
  menu_->clear();
  const auto voci = vociMenu(m, azioni_);
  riempiMenu(*menu_, voci);
  scorciatoie_->aggiorna(voci);
}

void IconaVassoio::mostra() { icona_->show(); }

}  // namespace velanto

#pragma once
// The chooser of what to record of the screen: the whole display, one
// application (the windows of one process) or one window of the desktop (the
// manager's client list, Velanto's own windows left out).
// The choice goes to the callback once, with where the chooser lay over the
// screen (FiltroSchermo::lasciate); closing the chooser chooses nothing.
// Its notice says what a recording shows of Velanto's own panels: the whole
// display shows them; one application or window shows only its own contents
// where the display can give them (Composite), and whatever covers it elsewhere.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

#include "Piattaforma/Registrazione/CatturaSchermo.hpp"
#include "Piattaforma/X11/ElencoFinestre.hpp"

class QQmlEngine;

namespace velanto {

class SceltaSchermo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalle riunioni")
  Q_PROPERTY(QVariantList voci READ voci NOTIFY vociCambiate)
  Q_PROPERTY(QString avviso READ avviso CONSTANT)

 public:
  using Elenco = std::function<std::vector<piattaforma::x11::FinestraElencata>()>;
  // `finestreProprie`: one window is recorded from its own contents
  // (piattaforma::finestreProprieX11).
  SceltaSchermo(QQmlEngine& motore, Elenco elenco, bool finestreProprie);
  ~SceltaSchermo() override;

  // Shows the chooser (or brings it forward) with the windows there are now.
  void apri(std::function<void(piattaforma::FiltroSchermo)> scelto);
  void chiudi();
  QQuickWindow* finestra() const { return finestra_; }

  QVariantList voci() const { return voci_; }
  QString avviso() const;
  static std::string testoAvviso(bool finestreProprie);
  Q_INVOKABLE void scegli(int indice);
  Q_INVOKABLE void aggiorna();

 signals:
  void vociCambiate();

 private:
  QQmlEngine& motore_;
  Elenco elenco_;
  const bool finestreProprie_;
  QPointer<QQuickWindow> finestra_;
  QVariantList voci_;
  std::vector<piattaforma::FiltroSchermo> filtri_;
  std::function<void(piattaforma::FiltroSchermo)> scelto_;
};

}  // namespace velanto

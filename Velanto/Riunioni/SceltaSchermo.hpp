#pragma once
// The chooser of what to record of the screen: the whole display, one
// application (the windows of one process) or one window of the desktop (the
// manager's client list, Velanto's own windows left out).
// The choice goes to the callback once; closing the chooser chooses nothing.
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

 public:
  using Elenco = std::function<std::vector<piattaforma::x11::FinestraElencata>()>;
  SceltaSchermo(QQmlEngine& motore, Elenco elenco);
  ~SceltaSchermo() override;

  // Shows the chooser (or brings it forward) with the windows there are now.
  void apri(std::function<void(piattaforma::FiltroSchermo)> scelto);
  void chiudi();
  QQuickWindow* finestra() const { return finestra_; }

  QVariantList voci() const { return voci_; }
  Q_INVOKABLE void scegli(int indice);
  Q_INVOKABLE void aggiorna();

 signals:
  void vociCambiate();

 private:
  QQmlEngine& motore_;
  Elenco elenco_;
  QPointer<QQuickWindow> finestra_;
  QVariantList voci_;
  std::vector<piattaforma::FiltroSchermo> filtri_;
  std::function<void(piattaforma::FiltroSchermo)> scelto_;
};

}  // namespace velanto

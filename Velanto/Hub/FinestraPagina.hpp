#pragma once
// One page of the main window shown in a window of its own, over its view
// model: the history window ("storico"), and every page in view tests.
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QQmlEngine;
class QQuickView;
class QQuickWindow;

namespace velanto {

class FinestraPagina : public QObject {
  Q_OBJECT
 public:
  // `file`: the page's QML file in the module, e.g. "Hub/CestinoVista.qml".
  FinestraPagina(QString file, QObject* vista, QString titolo, QSize dimensione, QSize minima = {},
                 QObject* genitore = nullptr);
  ~FinestraPagina() override;

  // Creates the window on first use, then shows, raises and activates it; none
  // when the page did not load (logged).
  QQuickWindow* mostra();
  QQuickWindow* finestra() const;

 private:
  QString file_;
  QObject* vista_;
  QString titolo_;
  QSize dimensione_, minima_;
  std::shared_ptr<QQmlEngine> motore_;
  std::unique_ptr<QQuickView> vista_finestra_;
};

}  // namespace velanto

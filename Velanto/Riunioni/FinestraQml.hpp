#pragma once
// Builds a meeting window from its QML file with its view model as the one
// initial property; logs why and answers null when the file does not load.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "Fondamenta/Registro.hpp"

namespace velanto {

inline QQuickWindow* creaFinestraQml(QQmlEngine& motore, const char* qml, const char* proprieta, QObject* vista,
                                     const fondamenta::Registro& registro, const char* cosa) {
  QQmlComponent componente(&motore, QUrl(QString::fromUtf8(qml)));
  if (componente.isError()) {
    registro.errore("{} non creata: {}", cosa, componente.errorString().toStdString());
    return nullptr;
  }
  QObject* radice =
      componente.createWithInitialProperties({{QString::fromUtf8(proprieta), QVariant::fromValue<QObject*>(vista)}});
  auto* finestra = qobject_cast<QQuickWindow*>(radice);
  if (!finestra) {
    registro.errore("{} non creata: {}", cosa, componente.errorString().toStdString());
    delete radice;
  }
  return finestra;
}

}  // namespace velanto

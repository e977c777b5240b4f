#pragma once
// Animation timings for the views. Springs are approximated by an out-cubic curve
// lasting 1.3 × the spring's response (overshoot below 1 % at the damping the
// design uses). `abilitato` false (tests, reduced motion) makes every duration 0.
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace velanto {

class Motion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool abilitato READ abilitato WRITE impostaAbilitato NOTIFY abilitatoCambiato)

 public:
  explicit Motion(QObject* genitore = nullptr);
  static Motion* istanza();
  // QML gets the same instance as C++.
  static Motion* create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(istanza(), QJSEngine::CppOwnership);
    return istanza();
  }

  ~Motion() override;
  bool abilitato() const;
  void impostaAbilitato(bool v);

  // Milliseconds of a spring with the given response in seconds.
  Q_INVOKABLE int molla(double risposta) const;
  // Milliseconds of a plain fade.
  Q_INVOKABLE int durata(double secondi) const;

 signals:
  void abilitatoCambiato();
};

}  // namespace velanto

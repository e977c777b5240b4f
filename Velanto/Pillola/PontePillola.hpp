#pragma once
// What the pill's QML views reach of the core: the model's fields (through the
// generic bridge), the buttons' actions (the model's closures), hover, and the
// frames of the waveform, of the sweep and of the countdown bar at the current date.
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "Nucleo/PannelloPillola/PillolaOnda.hpp"

namespace velanto {

class ModelloQml;

class PontePillola : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the pill's panel")
  Q_PROPERTY(QObject* modello READ modello CONSTANT)

 public:
  PontePillola(std::weak_ptr<nucleo::PillolaOnda> pillola, QObject* genitore = nullptr);

  QObject* modello() const;

  Q_INVOKABLE void fine();
  Q_INVOKABLE void annulla();
  Q_INVOKABLE void tocco();
  Q_INVOKABLE void riposo();
  Q_INVOKABLE void proposta(const QString& lunghezza);
  Q_INVOKABLE void chiudiProposta();
  Q_INVOKABLE void copiaRecupero();
  Q_INVOKABLE void chiudiRecupero();
  Q_INVOKABLE void annullaImparato();
  Q_INVOKABLE void passaggio(bool sopra);

  // 15 bar heights of the waveform now.
  Q_INVOKABLE QVariantList onda() const;
  // 15 heights then 15 opacities of the sweep now.
  Q_INVOKABLE QVariantList scintillio() const;
  // The remaining fraction of the countdown bar now.
  Q_INVOKABLE double restoBarra() const;
  Q_INVOKABLE QString anteprima(const QString& testo) const;
  Q_INVOKABLE bool messaggioLungo(const QString& testo) const;

 private:
  template <class F>
  void chiama(F&& f);
  double secondiOra() const;

  std::weak_ptr<nucleo::PillolaOnda> pillola_;
  ModelloQml* modello_ = nullptr;
};

}  // namespace velanto

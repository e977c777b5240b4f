#pragma once
// The hub's writing-styles page: for the kind of application shown (not kept,
// messages first), the three styles with the example sentence in each, and the
// choice stored in the settings' "stili".
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class Impostazioni;

class VistaStili : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(int gruppo READ gruppo WRITE impostaGruppo NOTIFY cambiata)
  Q_PROPERTY(QStringList gruppi READ gruppi CONSTANT)
  Q_PROPERTY(QString esempi READ esempi NOTIFY cambiata)
  Q_PROPERTY(QVariantList stili READ stili NOTIFY cambiata)

 public:
  static constexpr const char* kEsempio = "Ciao! Domani alle 11 ci vediamo con il team. Porta il portatile.";
  explicit VistaStili(Impostazioni& impostazioni, QObject* genitore = nullptr);

  int gruppo() const { return gruppo_; }
  void impostaGruppo(int g);
  QStringList gruppi() const;
  QString esempi() const;
  QVariantList stili() const;
  // The stored style of the group shown: "formale" when none is stored.
  QString scelto() const;

  Q_INVOKABLE void scegli(int stile);

 signals:
  void cambiata();

 private:
  Impostazioni& impostazioni_;
  int gruppo_ = 0;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto

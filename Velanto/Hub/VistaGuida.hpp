#pragma once
// The help popover's view model: the guide's articles (read again each time the
// popover shows), the search over them, the article being read, and the footer's
// two actions. Made afresh with the popover's content.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Nucleo/Guida/Guida.hpp"

namespace velanto {

class ContestoHub;

class VistaGuida : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(QString cerca READ cerca WRITE impostaCerca NOTIFY cambiata)
  Q_PROPERTY(QVariantList risultati READ risultati NOTIFY cambiata)
  Q_PROPERTY(QString nessunRisultato READ nessunRisultato NOTIFY cambiata)
  Q_PROPERTY(bool inLettura READ inLettura NOTIFY cambiata)
  Q_PROPERTY(QString titoloAperto READ titoloAperto NOTIFY cambiata)
  Q_PROPERTY(QStringList paragrafiAperti READ paragrafiAperti NOTIFY cambiata)

 public:
  static constexpr const char* kSupporto = "mailto:supporto@velanto.app?subject=Aiuto%20con%20Velanto";

  VistaGuida(ContestoHub& contesto, std::function<std::string()> documento, QObject* genitore = nullptr);

  QString cerca() const { return cerca_; }
  void impostaCerca(const QString& t);
  QVariantList risultati() const;
  QString nessunRisultato() const;
  bool inLettura() const { return aperto_.has_value(); }
  QString titoloAperto() const;
  QStringList paragrafiAperti() const;

  Q_INVOKABLE void carica();
  Q_INVOKABLE void apri(int riga);
  Q_INVOKABLE void indietro();
  Q_INVOKABLE void riapriTour();
  Q_INVOKABLE void scrivici();

 signals:
  void cambiata();

 private:
  void ricerca();

  ContestoHub& contesto_;
  std::function<std::string()> documento_;
  QString cerca_;
  std::vector<nucleo::Guida::Articolo> articoli_;
  std::vector<nucleo::Guida::Articolo> risultati_;
  std::optional<nucleo::Guida::Articolo> aperto_;
};

}  // namespace velanto

#pragma once
// The meetings' floating panels on Qt: the card that proposes recording a call
// (closes by itself after 30 s) and the recorder panel at the top right of the
// screen, with the discard prompt and the import file chooser the menu asks for.
// Main thread only; the panels reach the controller weakly.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Nucleo/Riunioni/RiunioniApp.hpp"

class QQmlEngine;

namespace velanto {

class PannelliRiunioni : public QObject, public nucleo::RiunioniApp::Pannelli {
  Q_OBJECT
  Q_PROPERTY(QString titoloProposta READ titoloProposta NOTIFY propostaCambiata)
  Q_PROPERTY(QString tempo READ tempo NOTIFY tempoCambiato)
  Q_PROPERTY(bool inPausa READ inPausa NOTIFY tempoCambiato)

 public:
  explicit PannelliRiunioni(QQmlEngine& motore);
  ~PannelliRiunioni() override;

  void collega(std::weak_ptr<nucleo::RiunioniApp> riunioni) { riunioni_ = std::move(riunioni); }

  void mostraProposta(std::optional<std::string> app, std::function<void(bool)> scelta) override;
  void chiudiProposta() override;
  void mostraRegistratore() override;
  void nascondiRegistratore() override;

  // "Ferma e scarta la registrazione…": asks first, then discards.
  void chiediScarto();
  // "Importa un audio…": a file chooser, then the import.
  void scegliImportazione();

  static QString titoloPer(const std::optional<std::string>& app);

  QString titoloProposta() const { return titoloProposta_; }
  QString tempo() const;
  bool inPausa() const;
  QQuickWindow* proposta() const { return proposta_; }
  QQuickWindow* registratore() const { return registratore_; }

  Q_INVOKABLE void scegli(bool accettata);
  Q_INVOKABLE void alternaPausa();
  Q_INVOKABLE void ferma();
  Q_INVOKABLE void chiudiRiquadro();

 signals:
  void propostaCambiata();
  void tempoCambiato();

 private:
  QQuickWindow* creaFinestra(const char* qml);
  void inAltoADestra(QQuickWindow* f, int margineDestro, int margineAlto);
  void comando(fondamenta::Compito<void> (nucleo::RiunioniApp::*op)());

  QQmlEngine& motore_;
  std::weak_ptr<nucleo::RiunioniApp> riunioni_;
  QPointer<QQuickWindow> proposta_;
  QPointer<QQuickWindow> registratore_;
  QString titoloProposta_;
  std::function<void(bool)> scelta_;
  QTimer scadenzaProposta_;
  QTimer battito_;
};

}  // namespace velanto

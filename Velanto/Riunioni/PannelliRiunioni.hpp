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

#include "Fondamenta/Difetti.hpp"
#include "Nucleo/Riunioni/RiunioniApp.hpp"
#include "Velanto/Riunioni/FonteRiquadro.hpp"
#include "Velanto/Riunioni/ModelloTraduzioneRiunioni.hpp"

class QMessageBox;
class QQmlEngine;

namespace velanto {

class PannelloRegistratore;
class SceltaSchermo;
class FinestraTraduzione;

class PannelliRiunioni : public QObject, public nucleo::RiunioniApp::Pannelli {
  Q_OBJECT
  Q_PROPERTY(QString titoloProposta READ titoloProposta NOTIFY propostaCambiata)
  Q_PROPERTY(QString sottotitoloProposta READ sottotitoloProposta NOTIFY propostaCambiata)
  Q_PROPERTY(QString azioneProposta READ azioneProposta NOTIFY propostaCambiata)
  // "registra" or "traduzione".
  Q_PROPERTY(QString tipoProposta READ tipoProposta NOTIFY propostaCambiata)

 public:
  explicit PannelliRiunioni(QQmlEngine& motore);
  ~PannelliRiunioni() override;

  // Builds the recorder panel over the controller; `agganci` are the operations
  // the controller reaches elsewhere (screen, translation, speaker names).
  void collega(std::weak_ptr<nucleo::RiunioniApp> riunioni, fondamenta::Difetti& difetti,
               FonteRiquadroRiunioni::Agganci agganci = {}, std::shared_ptr<nucleo::LivelliOnda> io = nullptr,
               std::shared_ptr<nucleo::LivelliOnda> altri = nullptr,
               ModelloTraduzioneRiunioni::Agganci traduzione = {});

  // The tray icon's frame (Qt coordinates; empty when unknown), kept clear by the recorder panel.
  void impostaIconaVassoio(std::function<QRect()> icona) { iconaVassoio_ = std::move(icona); }

  void mostraProposta(std::optional<std::string> app, std::function<void(bool)> scelta) override;
  // Offered while a meeting records: the card beside the recorder panel, or at
  // the top right when the panel is hidden.
  void mostraPropostaTraduzione(std::function<void(bool)> scelta) override;
  void chiudiProposta() override;
  void mostraRegistratore() override;
  void nascondiRegistratore() override;

  // "Ferma e scarta la registrazione…": asks first, then discards.
  void chiediScarto();
  // The question itself, unopened; `scarta` runs when the user confirms.
  static QMessageBox* domandaScarto(std::function<void()> scarta);
  // "Importa un audio…": a file chooser modal to `sopra` (the hub, where the new
  // meeting shows), then the chosen files queued into the folder. It opens in the
  // home folder, then where the last files were chosen.
  void scegliImportazione(std::optional<fondamenta::Uuid> cartella = std::nullopt, QWindow* sopra = nullptr);

  static QString titoloPer(const std::optional<std::string>& app);

  QString titoloProposta() const { return titoloProposta_; }
  QString sottotitoloProposta() const { return sottotitoloProposta_; }
  QString azioneProposta() const { return azioneProposta_; }
  QString tipoProposta() const { return tipoProposta_; }
  // Where the card goes beside an anchor (left of it with a gap of 8, else right
  // of it kept 4 inside the visible area), tops aligned; Qt coordinates.
  static QPoint accanto(const QRectF& ancora, const QRect& visibile, QSize carta);
  QQuickWindow* proposta() const { return proposta_; }
  QQuickWindow* registratore() const;
  PannelloRegistratore* pannello() const { return pannello_.get(); }
  SceltaSchermo* sceltaSchermo() const { return sceltaSchermo_.get(); }
  // The live-translation window, opened for a meeting.
  FinestraTraduzione* traduzione() const { return traduzione_.get(); }

  Q_INVOKABLE void scegli(bool accettata);

 signals:
  void propostaCambiata();

 private:
  QQuickWindow* creaFinestra(const char* qml);
  void inAltoADestra(QQuickWindow* f, int margineDestro, int margineAlto);
  void comando(fondamenta::Compito<void> (nucleo::RiunioniApp::*op)());

  QQmlEngine& motore_;
  std::weak_ptr<nucleo::RiunioniApp> riunioni_;
  QPointer<QQuickWindow> proposta_;
  std::unique_ptr<PannelloRegistratore> pannello_;
  std::unique_ptr<SceltaSchermo> sceltaSchermo_;
  std::unique_ptr<FinestraTraduzione> traduzione_;
  QString titoloProposta_, sottotitoloProposta_, azioneProposta_, tipoProposta_;
  void proponi(QString tipo, QString titolo, QString sottotitolo, QString azione, std::function<void(bool)> scelta,
               std::optional<QRectF> ancora);
  std::function<void(bool)> scelta_;
  QTimer scadenzaProposta_;
  QString cartellaImportazione_;
  std::function<QRect()> iconaVassoio_;
};

}  // namespace velanto

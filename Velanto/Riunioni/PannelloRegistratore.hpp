#pragma once
// The floating recorder panel: the window (on top, on every workspace, never
// focused except while one of its text fields is edited), its place and width,
// and the view model its QML reads. The panel state outlives the windows it
// builds, so a naming in progress survives a rebuild. Main thread only.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Difetti.hpp"
#include "Velanto/Riunioni/FonteRiquadro.hpp"
#include "Velanto/Riunioni/Riquadro.hpp"

class QQmlEngine;

namespace velanto {

// The speaker being named: a recognised voice by index, or a channel.
struct DaNominare {
  enum class Tipo { voce, canale } tipo = Tipo::voce;
  int voce = 0;
  cervello::Canale canale = cervello::Canale::io;
  std::string nome;
  bool operator==(const DaNominare&) const = default;
};

class PannelloRegistratore : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatto dalle riunioni")
  Q_PROPERTY(QString tempo READ tempo NOTIFY tempoCambiato)
  Q_PROPERTY(bool inPausa READ inPausa NOTIFY statoCambiato)
  Q_PROPERTY(bool schermoInCorso READ schermoInCorso NOTIFY statoCambiato)
  Q_PROPERTY(bool aperto READ aperto NOTIFY riquadroCambiato)
  Q_PROPERTY(bool scrivendo READ scrivendo NOTIFY riquadroCambiato)
  Q_PROPERTY(bool nominando READ nominando NOTIFY riquadroCambiato)
  Q_PROPERTY(QString segnapostoNome READ segnapostoNome NOTIFY riquadroCambiato)
  Q_PROPERTY(qreal altezza READ altezza NOTIFY riquadroCambiato)
  Q_PROPERTY(QVariantList righe READ righe NOTIFY statoCambiato)
  Q_PROPERTY(QStringList provvisorie READ provvisorie NOTIFY statoCambiato)
  Q_PROPERTY(bool suggerimento READ suggerimento NOTIFY statoCambiato)
  Q_PROPERTY(QString avvisoLingua READ avvisoLingua NOTIFY statoCambiato)
  Q_PROPERTY(int fotogramma READ fotogramma NOTIFY ondaCambiata)

 public:
  PannelloRegistratore(QQmlEngine& motore, std::shared_ptr<FonteRiquadro> fonte, fondamenta::Difetti& difetti);
  ~PannelloRegistratore() override;

  // Where the tray icon is (Qt coordinates; empty when unknown): the panel is
  // not put over it.
  void impostaIconaVassoio(std::function<QRect()> icona) { iconaVassoio_ = std::move(icona); }
  // Builds the panel when there is none; shows it unless `nascosto`.
  void mostra(bool nascosto);
  void nascondi();
  void rimetti();
  void chiudi();
  void allarga(bool aperto);
  Q_INVOKABLE void tastiera(bool prendi);
  // The frame on screen (Qt coordinates) while shown.
  std::optional<QRectF> cornice() const;
  QQuickWindow* finestra() const { return finestra_; }

  QString tempo() const;
  bool inPausa() const { return fonte_->inPausa(); }
  bool schermoInCorso() const { return fonte_->schermoInCorso(); }
  bool aperto() const { return aperto_; }
  bool scrivendo() const { return scrivendo_; }
  bool nominando() const { return daNominare_.has_value(); }
  const std::optional<DaNominare>& daNominare() const { return daNominare_; }
  QString segnapostoNome() const;
  qreal altezza() const { return altezza_; }
  QVariantList righe() const;
  QStringList provvisorie() const;
  // The live pane's hint: shown with neither lines nor grey phrases, and always
  // while the meeting is not transcribed here, when it says so instead.
  bool suggerimento() const;
  QString avvisoLingua() const;
  int fotogramma() const { return fotogramma_; }

  // The bars of a channel's meter (0 the user, 1 the others) for its size.
  Q_INVOKABLE QVariantList barre(int canale, qreal larghezza, qreal altezza) const;
  Q_INVOKABLE QColor coloreCanale(int canale) const;

  // The column's actions.
  Q_INVOKABLE void chiudiRiquadro(const QString& appunto);
  Q_INVOKABLE void alternaPausa() { fonte_->alternaPausa(); }
  Q_INVOKABLE void apriTraduzione() { fonte_->apriTraduzioneInCorso(); }
  Q_INVOKABLE void alternaSchermo() { fonte_->alternaSchermo(); }
  Q_INVOKABLE void ferma() { fonte_->ferma(); }
  Q_INVOKABLE void scarta() { fonte_->scartaRegistrazione(); }
  Q_INVOKABLE void scriviAppunto();
  Q_INVOKABLE void mostraFrasi(bool apri);
  // A mouse-up in the panel: its top-right corner is remembered for the next one.
  Q_INVOKABLE void lasciato();
  // The live pane's fields.
  Q_INVOKABLE void salvaAppunto(const QString& appunto);
  Q_INVOKABLE void lasciaAppunto();
  Q_INVOKABLE void nomina(int riga);
  Q_INVOKABLE void salvaNome(const QString& nome);
  Q_INVOKABLE void lasciaNome();

 signals:
  void tempoCambiato();
  void statoCambiato();
  void riquadroCambiato();
  void ondaCambiata();
  // The view empties the field it names ("appunto" or "nome") and focuses the one shown.
  void svuota(const QString& campo);
  void fuoco();

 private:
  void imposta(bool& campo, bool valore);
  void impostaDaNominare(std::optional<DaNominare> v);
  void aggiornaOnda();
  std::optional<riquadro::Cornice> schermoVisibile() const;

  QQmlEngine& motore_;
  std::shared_ptr<FonteRiquadro> fonte_;
  fondamenta::Difetti& difetti_;
  std::function<QRect()> iconaVassoio_;
  QPointer<QQuickWindow> finestra_;
  std::vector<QPointer<QQuickWindow>> lasciate_;
  bool aperto_ = false;
  bool scrivendo_ = false;
  std::optional<DaNominare> daNominare_;
  std::uint32_t attivaPrima_ = 0;  // the window active before the panel took the keyboard
  bool conTastiera_ = false;
  qreal altezza_ = 0;  // measured when the panel is built
  int fotogramma_ = 0;
  QTimer secondi_;
  QTimer onda_;
};

}  // namespace velanto

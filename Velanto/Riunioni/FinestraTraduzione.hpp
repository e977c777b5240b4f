/*
 * Exposes one meeting's translation to QML as properties and takes the user's actions back as
 * invokable calls. Data flows one way: the model signals a change, cambiata fires, and QML reads
 * the getters again. Actions go to the model or the stored settings, not into fields here. The
 * window comes and goes with apri and closing, while this object and its chosen meeting remain.
 */
#pragma once
// The live-translation window: one window showing one meeting's sentences side
// by side in its language columns, reused for another meeting, its frame, text
// size and keep-on-top remembered. The view model reads the meeting through
// ModelloTraduzione. Main thread only.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "Fondamenta/Difetti.hpp"
#include "Velanto/Riunioni/ModelloTraduzione.hpp"

class QQmlEngine;

namespace velanto {

// QML can name this type but not create it. Apart from sempreSopra the properties are read-only,
// so edits go through the invokable methods. A property that depends on the meeting must notify
// with cambiata, or its bindings go stale.
class FinestraTraduzione : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalle riunioni")
  Q_PROPERTY(bool mostraRiunione READ mostraRiunione NOTIFY cambiata)
  Q_PROPERTY(QString descrizioneVuota READ descrizioneVuota NOTIFY cambiata)
  Q_PROPERTY(bool dalVivo READ dalVivo NOTIFY cambiata)
  Q_PROPERTY(bool accesa READ accesa NOTIFY cambiata)
  Q_PROPERTY(QString titolo READ titolo NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY cambiata)
  Q_PROPERTY(QString etichettaLingua READ etichettaLingua NOTIFY cambiata)
  Q_PROPERTY(bool linguaFissata READ linguaFissata NOTIFY cambiata)
  Q_PROPERTY(QVariantList lingue READ lingue CONSTANT)
  Q_PROPERTY(bool conLink READ conLink NOTIFY cambiata)
  Q_PROPERTY(QString etichettaLink READ etichettaLink NOTIFY cambiata)
  Q_PROPERTY(qreal dimensione READ dimensione NOTIFY impostazioniCambiate)
  Q_PROPERTY(bool sempreSopra READ sempreSopra WRITE impostaSempreSopra NOTIFY impostazioniCambiate)
  Q_PROPERTY(QVariantList colonne READ colonne NOTIFY cambiata)
  Q_PROPERTY(bool puoAggiungere READ puoAggiungere NOTIFY cambiata)
  Q_PROPERTY(QVariantList righe READ righe NOTIFY cambiata)
  Q_PROPERTY(bool senzaRighe READ senzaRighe NOTIFY cambiata)
  Q_PROPERTY(int segmenti READ segmenti NOTIFY cambiata)

 public:
  // The engine and the settings are held by reference and must outlive this object. The model must
  // not be null: its cambiato callback is set here and emptied by the destructor, so one model
  // serves one window object at a time.
  FinestraTraduzione(QQmlEngine& motore, std::shared_ptr<ModelloTraduzione> modello, fondamenta::Difetti& difetti);
  ~FinestraTraduzione() override;

  // Shows the window for the meeting `id`, building it when there is none.
  void apri(const fondamenta::Uuid& id);
  // Null until apri succeeds and again once the window is closed; do not keep the pointer, as
  // closing deletes the window.
  QQuickWindow* finestra() const { return finestra_; }
  // Still set after the window closes, so it does not tell whether a window is open.
  const std::optional<fondamenta::Uuid>& id() const { return id_; }

  bool mostraRiunione() const;
  QString descrizioneVuota() const;
  bool dalVivo() const;
  bool accesa() const;
  QString titolo() const;
  QString errore() const;
  QString etichettaLingua() const;
  bool linguaFissata() const;
  QVariantList lingue() const;
  bool conLink() const;
  QString etichettaLink() const;
  qreal dimensione() const;
  bool sempreSopra() const;
  void impostaSempreSopra(bool sopra);
  QVariantList colonne() const;
  bool puoAggiungere() const;
  QVariantList righe() const;
  bool senzaRighe() const;
  int segmenti() const;

  // Codes offered for the column at `posizione` (-1: a new column).
  Q_INVOKABLE QVariantList codiciPer(int posizione) const;
  Q_INVOKABLE void piuPiccolo();
  Q_INVOKABLE void piuGrande();
  Q_INVOKABLE void impostaLinguaAltri(const QString& codice);  // empty: detected again
  Q_INVOKABLE void creaLink();
  Q_INVOKABLE void copiaLink();
  Q_INVOKABLE void chiudiLink();
  Q_INVOKABLE void alternaTraduzione();
  Q_INVOKABLE void cambiaColonna(int posizione, const QString& codice);
  Q_INVOKABLE void togliColonna(int posizione);
  Q_INVOKABLE void aggiungiColonna(const QString& codice);

 signals:
  void cambiata();
  // For the text size and keep-on-top, which do not depend on the meeting.
  void impostazioniCambiate();

 private:
  std::optional<cervello::Riunione> riunione() const;
  std::vector<std::string> colonneDi(const cervello::Riunione& r) const;
  void applicaSopra();
  void salvaCornice();

  QQmlEngine& motore_;
  std::shared_ptr<ModelloTraduzione> modello_;
  fondamenta::Difetti& difetti_;
  // Created without a parent, so this object deletes it. The QPointer turns null by itself if the
  // window is destroyed elsewhere.
  QPointer<QQuickWindow> finestra_;
  std::optional<fondamenta::Uuid> id_;
};

}  // namespace velanto

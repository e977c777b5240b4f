#pragma once
// The audio player of one meeting page, shared by its transcript, audio and
// questions tabs: the meeting's compressed audio played at 1 to 2 times its speed
// with the pitch kept. The position is read ten times a second only while playing.
//
// Qt 6.4's GStreamer player keeps its sound-server sink slaved to the system
// clock: a pipeline that sat loaded or paused for a while starts late by about as
// long as it sat (the time stays put, nothing is heard) or skips ahead by as much.
// So every start from rest plays through a fresh pipeline, seeked to the place
// as soon as it can seek; the pipeline made at loading only gives the duration.
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QMediaPlayer;
class QAudioOutput;

namespace velanto {

class LettoreRiunione : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl file READ file NOTIFY fileCambiato)
  Q_PROPERTY(double durata READ durata NOTIFY durataCambiata)
  Q_PROPERTY(double posizione READ posizione NOTIFY posizioneCambiata)
  Q_PROPERTY(bool suona READ suona NOTIFY suonaCambiato)
  Q_PROPERTY(bool inUso READ inUso WRITE impostaInUso NOTIFY inUsoCambiato)
  Q_PROPERTY(double velocita READ velocita WRITE impostaVelocita NOTIFY velocitaCambiata)
  Q_PROPERTY(bool conPlayer READ conPlayer NOTIFY fileCambiato)

 public:
  explicit LettoreRiunione(QObject* genitore = nullptr);
  ~LettoreRiunione() override;

  QUrl file() const { return file_; }
  double durata() const { return durata_; }
  double posizione() const { return posizione_; }
  bool suona() const { return suona_; }
  bool inUso() const { return inUso_; }
  double velocita() const { return velocita_; }
  bool conPlayer() const { return static_cast<bool>(player_); }
  // The platform player's own position now, without waiting for the next refresh
  // (the place asked, while a start waits for its pipeline).
  double posizioneReale() const { return attuale(); }
  void impostaInUso(bool v);
  void impostaVelocita(double v);

  // An empty address unloads.
  Q_INVOKABLE void carica(const QUrl& u);
  Q_INVOKABLE void riproduci(double da);
  Q_INVOKABLE void alterna();
  Q_INVOKABLE void pausa();
  Q_INVOKABLE void vai(double a);
  Q_INVOKABLE void ferma();

  // The speeds offered, and a speed's label in the user's locale ("1,25×").
  static QList<double> velocita4() { return {1.0, 1.25, 1.5, 2.0}; }
  Q_INVOKABLE static QString etichettaVelocita(double v);
  Q_INVOKABLE static QString orario(double secondi);

 signals:
  void fileCambiato();
  void durataCambiata();
  void posizioneCambiata();
  void suonaCambiato();
  void inUsoCambiato();
  void velocitaCambiata();

 private:
  void impostaPosizione(double p);
  void impostaSuona(bool v);
  void impostaDurata(double d);
  void aggiorna();
  double attuale() const;
  // A new pipeline over the file; it starts at daAvviare_ once seekable when one is asked.
  void nuovoPlayer();
  // Lets the pipeline go without hearing from it again.
  void lascia();
  void avviaSePronto();

  QUrl file_;
  double durata_ = 0;
  double posizione_ = 0;
  bool suona_ = false;
  bool inUso_ = false;
  double velocita_ = 1.0;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> uscita_;
  QTimer aggiornamento_;
  // Where a start waits for its fresh pipeline, -1 when none waits.
  double daAvviare_ = -1;
};

}  // namespace velanto

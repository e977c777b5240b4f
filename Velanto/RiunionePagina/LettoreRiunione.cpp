/*
 * Plays one audio file through a QMediaPlayer that is replaced for each start from rest, and
 * mirrors its place, length and state in properties. riproduci leaves the asked place in
 * daAvviare_ and builds a player, whose notices call avviaSePronto until it can seek and play.
 * From then on the timer polls the place and notices the end. A daAvviare_ of zero or more means a
 * start is pending, which the other controls must respect. carica comes first: without a player,
 * riproduci and vai do nothing.
 */
#include "LettoreRiunione.hpp"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLocale>
#include <QMediaPlayer>

#include <algorithm>
#include <cmath>

#include "Cervello/Riunioni/Riassunto.hpp"

namespace velanto {

LettoreRiunione::LettoreRiunione(QObject* genitore) : QObject(genitore) {
  aggiornamento_.setInterval(100);
  connect(&aggiornamento_, &QTimer::timeout, this, &LettoreRiunione::aggiorna);
}

LettoreRiunione::~LettoreRiunione() {
  aggiornamento_.stop();
  lascia();
}

void LettoreRiunione::lascia() {
  // Its last notices (a stop reports the media loaded again) are not this player's any more.
  if (player_) {
    player_->disconnect(this);
    player_->stop();
  }
  // The player still points at the audio output, so it goes first.
  player_.reset();
  uscita_.reset();
}

void LettoreRiunione::impostaInUso(bool v) {
  if (inUso_ == v) return;
  inUso_ = v;
  emit inUsoCambiato();
}

void LettoreRiunione::impostaVelocita(double v) {
  v = std::clamp(v, 0.5, 2.0);
  // A pending start gets its rate in avviaSePronto instead.
  if (player_ && suona_ && daAvviare_ < 0) player_->setPlaybackRate(v);
  if (velocita_ == v) return;
  velocita_ = v;
  emit velocitaCambiata();
}

void LettoreRiunione::impostaPosizione(double p) {
  if (posizione_ == p) return;
  posizione_ = p;
  emit posizioneCambiata();
}

void LettoreRiunione::impostaSuona(bool v) {
  if (suona_ == v) return;
  suona_ = v;
  emit suonaCambiato();
}

void LettoreRiunione::impostaDurata(double d) {
  if (durata_ == d) return;
  durata_ = d;
  emit durataCambiata();
}

double LettoreRiunione::attuale() const {
  if (daAvviare_ >= 0) return daAvviare_;
  return player_ ? static_cast<double>(player_->position()) / 1000.0 : 0;
}

void LettoreRiunione::nuovoPlayer() {
  lascia();
  uscita_ = std::make_unique<QAudioOutput>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(uscita_.get());
  connect(player_.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
    // A zero length is passed over, so the fresh player of a new start does not blank the length
    // already known.
    if (ms > 0) impostaDurata(static_cast<double>(ms) / 1000.0);
  });
  connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString&) {
    aggiornamento_.stop();
    daAvviare_ = -1;
    impostaSuona(false);
    impostaDurata(0);
  });
  connect(player_.get(), &QMediaPlayer::seekableChanged, this, [this] { avviaSePronto(); });
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this] { avviaSePronto(); });
  player_->setSource(file_);
}

void LettoreRiunione::avviaSePronto() {
  if (daAvviare_ < 0 || !player_ || !player_->isSeekable()) return;
  const auto s = player_->mediaStatus();
  if (s != QMediaPlayer::LoadedMedia && s != QMediaPlayer::BufferedMedia && s != QMediaPlayer::BufferingMedia) return;
  const double t = daAvviare_;
  // Both signals lead here, in any order. Clearing the pending place before acting makes later
  // calls return at the first test, so one request starts once.
  daAvviare_ = -1;
  player_->setPosition(static_cast<qint64>(std::llround(t * 1000)));
  player_->play();
  player_->setPlaybackRate(velocita_);
}

void LettoreRiunione::carica(const QUrl& u) {
  if (u == file_) return;
  ferma();
  file_ = u;
  lascia();
  impostaDurata(0);
  // A file that cannot be opened leaves the player empty, silently.
  if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) nuovoPlayer();
  impostaPosizione(0);
  emit fileCambiato();
}

void LettoreRiunione::riproduci(double da) {
  if (!player_) return;
  if (!std::isfinite(da)) da = 0;
  // With a length of 60, asking for 75 gives 59.95. While the length is still 0 the upper bound is
  // 0 too, and play starts from the beginning.
  const double t = std::min(std::max(0.0, da), std::max(0.0, durata_ - 0.05));
  impostaPosizione(t);
  if (suona_ && daAvviare_ < 0 && player_->playbackState() == QMediaPlayer::PlayingState) {
    // Already sounding: a seek is enough.
    player_->setPosition(static_cast<qint64>(std::llround(t * 1000)));
  } else {
    daAvviare_ = t;
    nuovoPlayer();
  }
  impostaSuona(true);
  impostaInUso(true);
  aggiornamento_.start();
}

void LettoreRiunione::alterna() {
  if (suona_) {
    pausa();
    return;
  }
  // Within a tenth of a second of the end, play begins again from the start.
  riproduci(posizione_ >= durata_ - 0.1 ? 0 : posizione_);
}

void LettoreRiunione::pausa() {
  // A waiting player has not moved yet: posizione_ already holds the asked place and must not be
  // overwritten with the player's.
  const bool inAttesa = daAvviare_ >= 0;
  daAvviare_ = -1;
  aggiornamento_.stop();
  if (player_ && !inAttesa) {
    player_->pause();
    impostaPosizione(attuale());
  }
  impostaSuona(false);
}

void LettoreRiunione::vai(double a) {
  if (!player_) return;
  if (!std::isfinite(a)) a = 0;
  const double t = std::min(durata_, std::max(0.0, a));
  // A pending start is just given a new place, which avviaSePronto will seek to.
  if (daAvviare_ >= 0)
    daAvviare_ = t;
  else
    player_->setPosition(static_cast<qint64>(std::llround(t * 1000)));
  impostaPosizione(t);
}

void LettoreRiunione::ferma() {
  // Cleared before stop(), whose status notices reach avviaSePronto and would otherwise find a
  // start still pending.
  daAvviare_ = -1;
  if (player_) player_->stop();
  aggiornamento_.stop();
  impostaSuona(false);
}

void LettoreRiunione::aggiorna() {
  if (!player_) {
    aggiornamento_.stop();
    return;
  }
  // The fresh pipeline is still loading: the place stays where it was asked.
  if (daAvviare_ >= 0) return;
  impostaPosizione(attuale());
  // The end of the file is noticed here, by polling: the last place is already stored when the
  // state turns to not playing.
  if (player_->playbackState() != QMediaPlayer::PlayingState) {
    aggiornamento_.stop();
    impostaSuona(false);
  }
}

QString LettoreRiunione::etichettaVelocita(double v) {
  if (v == std::floor(v)) return QString::number(static_cast<int>(v)) + QStringLiteral("×");
  return QLocale().toString(v, 'g', 3) + QStringLiteral("×");
}

QString LettoreRiunione::orario(double secondi) {
  return QString::fromStdString(cervello::formattaOrario(std::max(0.0, secondi)));
}

}  // namespace velanto

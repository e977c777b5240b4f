#pragma once
// What the screen-video tab shows and does for one meeting: the recorded spans,
// the screen recording and the meeting's audio, the save as an MPEG-4 file and
// the removal of the recording. The picture plays in the tab's own player, the
// sound in the page's; this model only names the files and runs the work.
// The recording may be several movies (one per screen recorder of the meeting,
// named by their spans): each meeting moment is shown from the movie that holds
// it, at its place on that movie's own timeline, which starts at the movie's
// first frame.
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Osservabile.hpp"

namespace velanto {

class ModelloVideo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString idRiunione READ idRiunione WRITE impostaIdRiunione NOTIFY cambiata)
  Q_PROPERTY(QString informazioni READ informazioni NOTIFY cambiata)
  Q_PROPERTY(QUrl video READ video NOTIFY cambiata)
  Q_PROPERTY(QString errore READ errore NOTIFY statoCambiato)
  Q_PROPERTY(bool scarica READ scarica NOTIFY statoCambiato)

 public:
  explicit ModelloVideo(QObject* genitore = nullptr);
  ~ModelloVideo() override;

  QString idRiunione() const { return id_; }
  void impostaIdRiunione(const QString& id);
  QString informazioni() const { return riunione_ ? informazioniDi(*riunione_) : QString(); }
  // The first movie of the screen recording when it exists with a size above
  // zero, else empty.
  QUrl video() const { return video_; }
  QString errore() const { return errore_; }
  bool scarica() const { return scarica_; }

  // "Schermo registrato: 1:05–3:20, …", empty without spans; an open span ends
  // with the meeting.
  static QString informazioniDi(const cervello::Riunione& r);

  // Where the picture of the meeting moment `secondi` is: {"video": the movie's
  // URL, "posizione": seconds on its timeline}; before the first movie's start,
  // its beginning; between two movies, the end of the earlier one.
  Q_INVOKABLE QVariantMap doveA(double secondi) const;
  // The meeting moment where the movie after `video` starts; -1 after the last.
  Q_INVOKABLE double inizioDopo(const QUrl& video) const;
  // The player could not open the recording.
  Q_INVOKABLE void nonSiApre(const QString& motivo);
  // The file the save panel proposes.
  Q_INVOKABLE QUrl proposta() const;
  // The recording's picture with the meeting's sound into one MPEG-4 file.
  Q_INVOKABLE void salva(const QUrl& file);
  // Deletes the recording and clears the meeting's spans; a failure shows nothing.
  Q_INVOKABLE void togli();

 signals:
  void cambiata();
  void statoCambiato();

 private:
  void rileggi();
  void impostaStato(std::optional<QString> errore, bool scarica);

  // One movie of the recording: the meeting moment of its first frame, and that
  // frame's time on its own timeline.
  struct Filmato {
    std::filesystem::path file;
    QUrl url;
    double da = 0;
    double inizio = 0;
    bool operator==(const Filmato&) const = default;
  };

  QString id_;
  std::optional<cervello::Riunione> riunione_;
  QUrl video_;
  std::vector<Filmato> filmati_;
  std::map<std::filesystem::path, double> inizi_;  // first-frame times read so far
  QString errore_;
  bool scarica_ = false;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto

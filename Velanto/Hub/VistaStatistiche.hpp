#pragma once
// The hub's statistics page: the summary of the daily counters (read off the
// main thread each time the page shows), the month's change, the share per kind
// of application, the streaks, the map of 20 weeks; and, while signed in, the
// team's leaderboard with the choice to appear in it.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Storico/Riepilogo.hpp"
#include "Velanto/Hub/Server.hpp"
#include "Velanto/Hub/StoricoSeguito.hpp"

namespace nucleo {
class StoricoSQLite;
}

namespace velanto {

class VistaStatistiche : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(QString paroleAlMinuto READ paroleAlMinuto NOTIFY cambiata)
  Q_PROPERTY(QString correzioni READ correzioni NOTIFY cambiata)
  Q_PROPERTY(QString tempoRisparmiato READ tempoRisparmiato NOTIFY cambiata)
  Q_PROPERTY(QString parole READ parole NOTIFY cambiata)
  Q_PROPERTY(QString mese READ mese NOTIFY cambiata)
  Q_PROPERTY(bool meseInCrescita READ meseInCrescita NOTIFY cambiata)
  Q_PROPERTY(QVariantList categorie READ categorie NOTIFY cambiata)
  Q_PROPERTY(QString giorniDiFila READ giorniDiFila NOTIFY cambiata)
  Q_PROPERTY(QString record READ record NOTIFY cambiata)
  Q_PROPERTY(QVariantList mappa READ mappa NOTIFY cambiata)
  Q_PROPERTY(bool collegato READ collegato NOTIFY accountCambiato)
  Q_PROPERTY(bool partecipo READ partecipo NOTIFY classificaCambiata)
  Q_PROPERTY(QString statoClassifica READ statoClassifica NOTIFY classificaCambiata)
  Q_PROPERTY(QVariantList righe READ righe NOTIFY classificaCambiata)

 public:
  struct Classifica {
    bool nascosta = false, partecipo = false;
    struct Riga {
      int posizione = 0;
      std::string nome;
      std::int64_t parole = 0;
      bool sonoIo = false;
      bool operator==(const Riga&) const = default;
    };
    std::vector<Riga> righe;
    bool operator==(const Classifica&) const = default;
  };

  // `annunci` tells "storico" when the history store opens or another takes its
  // place: a page loaded before then reads its numbers again.
  VistaStatistiche(std::function<nucleo::StoricoSQLite*()> storico, ServerHub server,
                   fondamenta::OggettoOsservabile* annunci = nullptr, QObject* genitore = nullptr);
  ~VistaStatistiche() override;

  // "19 min", "2 ore": against typing at 45 words a minute.
  static QString testoRisparmio(std::int64_t parole, double secondi);
  // "-67% questo mese"; empty when the previous month has no words.
  static QString testoMese(std::int64_t questo, std::int64_t prima);
  // The 140 day keys of the map, Monday first, the current week last.
  static std::vector<std::string> settimane(std::chrono::system_clock::time_point adesso);

  QString paroleAlMinuto() const { return QString::number(riepilogo_.paroleAlMinuto()); }
  QString correzioni() const;
  QString tempoRisparmiato() const { return testoRisparmio(riepilogo_.parole, riepilogo_.secondi); }
  QString parole() const;
  QString mese() const { return testoMese(questoMese_, mesePrima_); }
  bool meseInCrescita() const { return questoMese_ >= mesePrima_; }
  QVariantList categorie() const;
  QString giorniDiFila() const;
  QString record() const;
  QVariantList mappa() const;
  bool collegato() const { return server_.collegato && server_.collegato(); }
  bool partecipo() const { return classifica_ && classifica_->partecipo; }
  // "" (no leaderboard), "nascosta", "vuota" or "righe".
  QString statoClassifica() const;
  QVariantList righe() const;
  const std::optional<Classifica>& classifica() const { return classifica_; }

  Q_INVOKABLE void carica();
  Q_INVOKABLE void impostaPartecipazione(bool si);

 signals:
  void cambiata();
  void accountCambiato();
  void classificaCambiata();

 private:
  // The numbers, then the leaderboard when `conClassifica`.
  static fondamenta::Compito<void> leggi(QPointer<VistaStatistiche> io, bool conClassifica);
  void avviaLettura(bool conClassifica);
  static fondamenta::Compito<void> leggiClassifica(QPointer<VistaStatistiche> io);
  static fondamenta::Compito<void> partecipa(QPointer<VistaStatistiche> io, bool si);

  ServerHub server_;
  nucleo::Riepilogo riepilogo_;
  std::int64_t questoMese_ = 0, mesePrima_ = 0;
  std::optional<Classifica> classifica_;
  std::vector<fondamenta::Maniglia<>> compiti_;
  fondamenta::Sottoscrizione osserva_;
  // A snapshot: read at each load, and again only when the store itself opens
  // or is replaced, never on new dictations.
  StoricoSeguito storico_;
  int giro_ = 0;  // bumped by each read: a read begun before another is dropped
};

}  // namespace velanto

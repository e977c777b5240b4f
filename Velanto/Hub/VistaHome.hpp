#pragma once
// The hub's home page: the greeting and the sign-in card, the three summary
// numbers, and the dictations by day, 100 at a time, with a search (0.25 s after
// the last keystroke), copy and replay. The store is read off the main thread.
// The dictations reach the page as rows of a list model with their day's index,
// so the page builds only the rows in view.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Storico/Riepilogo.hpp"
#include "Nucleo/Storico/VoceStorico.hpp"
#include "Velanto/Hub/RigheHome.hpp"
#include "Velanto/Hub/Server.hpp"
#include "Velanto/Hub/StoricoSeguito.hpp"

namespace nucleo {
class StoricoSQLite;
}

namespace velanto {

class VistaHome : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(QString saluto READ saluto NOTIFY accountCambiato)
  Q_PROPERTY(bool mostraAccesso READ mostraAccesso NOTIFY accountCambiato)
  // Why "Accedi…" led nowhere ("Il browser non si apre"), else empty.
  Q_PROPERTY(QString erroreAccesso READ erroreAccesso NOTIFY accountCambiato)
  // "Qui la dettatura trascrive solo l'inglese" while it holds, else empty.
  Q_PROPERTY(QString avvisoLingue READ avvisoLingue NOTIFY lingueCambiate)
  Q_PROPERTY(QString parole READ parole NOTIFY riepilogoCambiato)
  Q_PROPERTY(QString paroleAlMinuto READ paroleAlMinuto NOTIFY riepilogoCambiato)
  Q_PROPERTY(QString giorni READ giorni NOTIFY riepilogoCambiato)
  Q_PROPERTY(QString etichettaGiorni READ etichettaGiorni NOTIFY riepilogoCambiato)
  Q_PROPERTY(QString cerca READ cerca WRITE impostaCerca NOTIFY cercaCambiata)
  Q_PROPERTY(QAbstractItemModel* righe READ righe CONSTANT)
  Q_PROPERTY(QStringList giorniMostrati READ giorniMostrati NOTIFY elencoCambiato)
  Q_PROPERTY(QString testoVuoto READ testoVuoto NOTIFY elencoCambiato)
  Q_PROPERTY(bool mostraVuoto READ mostraVuoto NOTIFY elencoCambiato)
  Q_PROPERTY(bool mostraAltre READ mostraAltre NOTIFY elencoCambiato)
  // The row whose copy was just made (its check mark for 1.5 s), else -1.
  Q_PROPERTY(int copiata READ copiata NOTIFY copiataCambiata)

 public:
  struct Collaboratori {
    std::function<nucleo::StoricoSQLite*()> storico;  // none while the store is not open
    ServerHub account;
    std::function<void(const std::string&)> copia;               // the clipboard
    std::function<void(const std::filesystem::path&)> suona;     // one replay at a time
    std::function<std::optional<std::string>()> avvisoLingue;
    // Tells "lingue" when the engines' languages change, "storico" when the store
    // opens or another takes its place.
    fondamenta::OggettoOsservabile* annunci = nullptr;
  };
  static constexpr int kPagina = 100;
  static constexpr int kRisultati = 500;
  static constexpr fondamenta::Durata kAttesaRicerca = std::chrono::milliseconds(250);
  static constexpr fondamenta::Durata kSegnoCopia = std::chrono::milliseconds(1500);

  explicit VistaHome(Collaboratori c, QObject* genitore = nullptr);
  ~VistaHome() override;

  QString saluto() const;
  bool mostraAccesso() const;
  QString erroreAccesso() const;
  QString avvisoLingue() const;
  QString parole() const;
  QString paroleAlMinuto() const;
  QString giorni() const;
  QString etichettaGiorni() const;
  QString cerca() const { return cerca_; }
  void impostaCerca(const QString& t);
  QAbstractItemModel* righe() { return &righe_; }
  // The labels of the days shown, newest first ("Oggi", "Ieri", the date).
  QStringList giorniMostrati() const { return giorniMostrati_; }
  QString testoVuoto() const;
  bool mostraVuoto() const { return mostrate_.empty() && !caricando_; }
  bool mostraAltre() const { return !finite_ && cerca_.isEmpty() && !voci_.empty(); }
  const std::vector<nucleo::VoceStorico>& mostrate() const { return mostrate_; }
  const nucleo::Riepilogo& riepilogo() const { return riepilogo_; }
  // How many audio paths the page holds: one per entry shown with its audio.
  std::size_t audioTenuti() const { return audio_.size(); }
  int copiata() const { return copiata_; }

  Q_INVOKABLE void carica();
  Q_INVOKABLE void caricaAltre();
  Q_INVOKABLE void copia(int indice);
  Q_INVOKABLE void ascolta(int indice);
  Q_INVOKABLE void accedi();

  // "Oggi", "Ieri" or the date with its weekday, for the day holding `giorno`.
  static QString etichettaGiorno(const QDate& giorno, const QDate& oggi);

 signals:
  void accountCambiato();
  void lingueCambiate();
  void riepilogoCambiato();
  void cercaCambiata();
  void elencoCambiato();
  void copiataCambiata();

 private:
  static fondamenta::Compito<void> leggiTutto(QPointer<VistaHome> io);
  static fondamenta::Compito<void> leggiPagina(QPointer<VistaHome> io);
  static fondamenta::Compito<void> cercaDopo(QPointer<VistaHome> io, std::string testo);
  void mostra(std::vector<nucleo::VoceStorico> voci);
  // The store changed while the page is open: the numbers and the list read again.
  void ricarica();

  Collaboratori c_;
  nucleo::Riepilogo riepilogo_;
  std::vector<nucleo::VoceStorico> voci_;
  std::vector<nucleo::VoceStorico> mostrate_;
  std::map<std::int64_t, std::filesystem::path> audio_;
  RigheHome righe_;
  QStringList giorniMostrati_;  // the labels of the days the rows fall in
  bool finite_ = false;
  bool caricando_ = false;
  QString cerca_;
  int copiata_ = -1;
  std::optional<fondamenta::Maniglia<>> segno_;
  std::vector<fondamenta::Maniglia<>> compiti_;
  std::optional<fondamenta::Maniglia<>> ricerca_;
  fondamenta::Sottoscrizione osserva_;
  StoricoSeguito storico_;
  fondamenta::Sottoscrizione osservaLingue_;
  int giro_ = 0;  // bumped by each reload: a read begun before it is dropped
};

}  // namespace velanto

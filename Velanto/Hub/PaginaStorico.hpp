#pragma once
// The history page: the newest 500 dictations or those matching the search, a
// selection, and the detail of the selected one. The store is read off the
// main thread; a newer load always wins over an older one. A change of the store
// made elsewhere (a new dictation, one restored from the trash) reloads the list.
#include <QObject>
#include <QString>

#include <memory>

#include "Velanto/Hub/ElencoStorico.hpp"
#include "Velanto/Hub/VistaDettaglio.hpp"

namespace velanto {

class PaginaStorico : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* elenco READ elenco CONSTANT)
  Q_PROPERTY(QObject* dettaglio READ dettaglio CONSTANT)
  Q_PROPERTY(QString cerca READ cerca WRITE impostaCerca NOTIFY cercaCambiata)
  Q_PROPERTY(int indiceScelto READ indiceScelto NOTIFY sceltaCambiata)
  Q_PROPERTY(QString testoVuoto READ testoVuoto NOTIFY sceltaCambiata)
  Q_PROPERTY(bool caricando READ caricando NOTIFY caricandoCambiata)

 public:
  static constexpr int limite = 500;

  explicit PaginaStorico(CollaboratoriStorico c, QObject* genitore = nullptr);
  ~PaginaStorico() override;

  QObject* elenco() { return &elenco_; }
  QObject* dettaglio() { return &dettaglio_; }
  ElencoStorico& righe() { return elenco_; }
  VistaDettaglio& vistaDettaglio() { return dettaglio_; }
  QString cerca() const { return cerca_; }
  void impostaCerca(const QString& testo);
  int indiceScelto() const;
  std::optional<qint64> scelta() const { return scelta_; }
  // "Ancora nessuna dettatura" / "Scegli una dettatura", empty while one is shown.
  QString testoVuoto() const;
  bool caricando() const { return caricando_; }

  Q_INVOKABLE void appari();
  // A row chosen in the table (-1: none).
  Q_INVOKABLE void scegli(int riga);
  // Reads the rows again for the current search text.
  Q_INVOKABLE void carica();

 signals:
  void cercaCambiata();
  void sceltaCambiata();
  void caricandoCambiata();

 private:
  void applica(std::vector<nucleo::VoceStorico> righe);
  void aggiornaDettaglio();

  CollaboratoriStorico c_;
  ElencoStorico elenco_;
  VistaDettaglio dettaglio_;
  QString cerca_;
  std::optional<qint64> scelta_;
  std::uint64_t giro_ = 0;
  bool caricando_ = false;
  fondamenta::Maniglia<> lettura_;
  fondamenta::Sottoscrizione storicoCambiato_;
  std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};

}  // namespace velanto

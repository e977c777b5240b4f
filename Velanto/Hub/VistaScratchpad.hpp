#pragma once
// The quick-notes window's view model over the application's notes store: the
// notes of the last load or search (each answer replaces the list when it
// arrives), following the store's changes while open, the selected note and the
// editor's text, each edit stored 0.5 s after the last change (a pending save
// outlives the window, and the store holds it as a draft for a quit meanwhile),
// new notes, removal to the trash here or elsewhere (the editor then moves to the
// next note, or to a new one), and the word that the notes are not saved while the store cannot
// write its file.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/AzioniNote.hpp"

namespace nucleo {
class Taccuino;
}

namespace velanto {

class VistaScratchpad : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dalla finestra")
  Q_PROPERTY(QVariantList note READ noteQml NOTIFY noteCambiate)
  Q_PROPERTY(QString scelta READ scelta WRITE impostaScelta NOTIFY sceltaCambiata)
  Q_PROPERTY(QString testo READ testo WRITE impostaTesto NOTIFY testoCambiato)
  Q_PROPERTY(QString cerca READ cerca WRITE impostaCerca NOTIFY cercaCambiata)
  // "Nessuna nota con «…»." while a search finds nothing; else empty.
  Q_PROPERTY(QString nessunRisultato READ nessunRisultato NOTIFY noteCambiate)
  Q_PROPERTY(bool puoTogliere READ puoTogliere CONSTANT)
  // Empty while the file holds every note; else why not, the store trying again.
  Q_PROPERTY(QString nonSalvata READ nonSalvata NOTIFY salvataggioCambiato)

 public:
  static constexpr fondamenta::Durata kRitardo = std::chrono::milliseconds(500);
  using Cestino = note::Cestino;

  VistaScratchpad(std::shared_ptr<nucleo::Taccuino> taccuino, Cestino cestino, QObject* genitore = nullptr);

  const std::vector<nucleo::NotaRapida>& note() const { return note_; }
  QVariantList noteQml() const;
  QString scelta() const { return scelta_; }
  void impostaScelta(const QString& id);
  QString testo() const { return testo_; }
  void impostaTesto(const QString& t);
  QString cerca() const { return cerca_; }
  void impostaCerca(const QString& q);
  QString nessunRisultato() const;
  bool puoTogliere() const { return static_cast<bool>(cestino_); }
  QString nonSalvata() const { return nonSalvata_; }

  Q_INVOKABLE void carica();
  Q_INVOKABLE void nuova();
  Q_INVOKABLE void togli(const QString& id);

 signals:
  void noteCambiate();
  void sceltaCambiata();
  void testoCambiato();
  void cercaCambiata();
  void salvataggioCambiato();

 private:
  void aggiorna();
  // A new note that takes what is already typed, without touching the field.
  void notaPerIlTesto();
  // The store's answer for the search text replaces the list when it arrives.
  void filtra();
  // The list follows the store while the window is open (see the .cpp).
  void segui();
  // A note removed: its waiting save and its draft are given up.
  void lascia(const fondamenta::Uuid& id);
  // The note in the editor left the list: the first one listed, or a new one.
  void altraNellEditor();
  void leggiSalvataggio();

  std::shared_ptr<nucleo::Taccuino> taccuino_;
  Cestino cestino_;
  std::vector<nucleo::NotaRapida> note_;
  QString scelta_, testo_, cerca_;
  std::optional<fondamenta::Maniglia<>> salvataggio_;
  QString salvataggioDi_;  // the note the pending save stores
  QString nonSalvata_;
  std::set<std::string> tolte_;  // removed here, until the store has let them go
  fondamenta::Sottoscrizione osservaSalvataggio_, osservaCambi_;
};

}  // namespace velanto

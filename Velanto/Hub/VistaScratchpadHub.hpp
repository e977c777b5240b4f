#pragma once
// The hub's quick-notes page: the 20 most recently modified notes, read from the
// application's notes store when the page shows and again after every change to
// it while the page is open, the opening of the
// quick-notes window, and a note's removal into the trash.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "Fondamenta/Osservabile.hpp"
#include "Velanto/Hub/AzioniNote.hpp"

namespace velanto {

class ContestoHub;

class VistaScratchpadHub : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(QVariantList recenti READ recenti NOTIFY recentiCambiate)
  Q_PROPERTY(bool puoTogliere READ puoTogliere CONSTANT)

 public:
  static constexpr int kMostrate = 20;
  VistaScratchpadHub(std::shared_ptr<nucleo::Taccuino> taccuino, note::Cestino cestino, ContestoHub* contesto,
                     QObject* genitore = nullptr);

  QVariantList recenti() const;
  bool puoTogliere() const { return static_cast<bool>(cestino_); }
  Q_INVOKABLE void carica();
  Q_INVOKABLE void apri();
  // Into the trash, out of the store, then the list read again.
  Q_INVOKABLE void togli(const QString& id);

 signals:
  void recentiCambiate();

 private:
  std::shared_ptr<nucleo::Taccuino> taccuino_;
  note::Cestino cestino_;
  ContestoHub* contesto_;
  std::vector<nucleo::NotaRapida> recenti_;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto

#pragma once
// The hub's quick-notes page: the 20 most recently modified notes, read each
// time the page shows, and the opening of the quick-notes window.
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "Velanto/Hub/NoteRapide.hpp"

namespace velanto {

class ContestoHub;

class VistaScratchpadHub : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
  Q_PROPERTY(QVariantList recenti READ recenti NOTIFY recentiCambiate)

 public:
  static constexpr int kMostrate = 20;
  VistaScratchpadHub(std::shared_ptr<NoteRapide> note, ContestoHub* contesto, QObject* genitore = nullptr);

  QVariantList recenti() const;
  Q_INVOKABLE void carica();
  Q_INVOKABLE void apri();

 signals:
  void recentiCambiate();

 private:
  std::shared_ptr<NoteRapide> note_;
  ContestoHub* contesto_;
  std::vector<NotaRapida> recenti_;
};

}  // namespace velanto

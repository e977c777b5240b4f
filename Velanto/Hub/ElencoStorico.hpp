#pragma once
// The history page's rows: one per stored dictation, in the store's order, with
// their texts ready for the table. A load replaces the rows with one reset.
#include <QAbstractListModel>

#include <vector>

#include "Nucleo/Storico/VoceStorico.hpp"

namespace velanto {

class ElencoStorico : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int conta READ conta NOTIFY contaCambiata)

 public:
  enum Ruolo {
    IdVoce = Qt::UserRole + 1,
    Quando,
    App,
    Anteprima,
    Completo,
    ModoTesto,
    ModoSimbolo,
    ModoAiuto,
    Totale,
  };

  explicit ElencoStorico(QObject* genitore = nullptr) : QAbstractListModel(genitore) {}

  int rowCount(const QModelIndex& genitore = {}) const override;
  QVariant data(const QModelIndex& indice, int ruolo) const override;
  QHash<int, QByteArray> roleNames() const override;

  void sostituisci(std::vector<nucleo::VoceStorico> righe);
  const std::vector<nucleo::VoceStorico>& righe() const { return righe_; }
  int conta() const { return static_cast<int>(righe_.size()); }
  // The row of this id (-1 for an entry without one), or -1.
  int riga(qint64 id) const;

 signals:
  void contaCambiata();

 private:
  std::vector<nucleo::VoceStorico> righe_;
};

}  // namespace velanto

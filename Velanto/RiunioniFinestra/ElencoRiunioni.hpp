#pragma once
// The meetings list of the meetings window: one row per listed meeting, with the
// texts the row shows ready-made. A new filter replaces the rows with one reset;
// a change of work in progress touches only its rows.
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"

namespace velanto {

class ElencoRiunioni : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatto dalla finestra delle riunioni")

 public:
  enum Ruolo { IdRiunione = Qt::UserRole + 1, Titolo, Quando, Durata, InRegistrazione, DelTeam, InLavorazione };

  explicit ElencoRiunioni(QObject* genitore = nullptr) : QAbstractListModel(genitore) {}

  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : static_cast<int>(righe_.size()); }
  QVariant data(const QModelIndex& i, int ruolo) const override;
  QHash<int, QByteArray> roleNames() const override;

  void sostituisci(std::vector<cervello::Riunione> righe, const std::set<fondamenta::Uuid>& lavorazione);
  const std::vector<cervello::Riunione>& righe() const { return righe_; }
  Q_INVOKABLE int riga(const QString& id) const;

  // The seconds recorded so far of the meeting being recorded, read at each
  // reading of its row: a meeting's own length is written only when it ends.
  void impostaDurataInCorso(std::function<std::optional<double>(const fondamenta::Uuid&)> f) {
    durataInCorso_ = std::move(f);
  }
  // The recording row's length has moved on: its row redraws.
  void tempoPassato();

  // "d MMM yyyy, HH:mm" in the user's locale.
  static QString testoQuando(cervello::Riunione::Data d);

 private:
  std::vector<cervello::Riunione> righe_;
  std::set<fondamenta::Uuid> lavorazione_;
  std::function<std::optional<double>(const fondamenta::Uuid&)> durataInCorso_;
};

}  // namespace velanto

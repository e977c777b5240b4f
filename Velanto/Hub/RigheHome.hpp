#pragma once
// The home page's rows: one per dictation shown, newest first, with its texts
// ready and its day's label (the list's sections). A new list is applied by the
// entries' identity: rows that went are removed, new ones inserted where they
// fall, changed ones told, so the rows in view and the scrolling stay; only a
// list whose entries lack an id or change order is put in with one reset.
#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velanto {

class RigheHome : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Ruolo { Ora = Qt::UserRole + 1, Testo, Audio, Giorno };
  struct Riga {
    std::optional<std::int64_t> id;
    QString ora;
    QString testo;
    bool audio = false;
    QString giorno;
    bool operator==(const Riga&) const = default;
  };

  explicit RigheHome(QObject* genitore = nullptr) : QAbstractListModel(genitore) {}

  int rowCount(const QModelIndex& genitore = {}) const override;
  QVariant data(const QModelIndex& indice, int ruolo) const override;
  QHash<int, QByteArray> roleNames() const override;

  void sostituisci(std::vector<Riga> righe);
  const std::vector<Riga>& righe() const { return righe_; }

 private:
  // Whether `nuove` can follow the rows by identity: every entry with an id of
  // its own, and the ones kept in the same order.
  bool perIdentita(const std::vector<Riga>& nuove) const;

  std::vector<Riga> righe_;
};

}  // namespace velanto

#pragma once
// The rows of a page's list, each a key and the values of the list's roles. A
// new list is applied by the rows' keys: the rows the two lists share at their
// start and at their end stay (the ones whose values changed are told), and only
// the rows between them are removed and inserted. A change of one entry in a long
// list costs that entry, and a view over the model keeps its rows, its scrolling
// and its selection.
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace velanto {

class ElencoRighe : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int conta READ conta NOTIFY contaCambiata)

 public:
  struct Riga {
    QString chiave;       // the entry's identity in the list: rows of one key are the same row
    QVariantList valori;  // one per role, in the roles' order
    bool operator==(const Riga&) const = default;
  };

  // The roles' names, as the delegates read them.
  explicit ElencoRighe(QList<QByteArray> ruoli, QObject* genitore = nullptr);

  int rowCount(const QModelIndex& genitore = {}) const override;
  QVariant data(const QModelIndex& indice, int ruolo) const override;
  QHash<int, QByteArray> roleNames() const override;

  void sostituisci(std::vector<Riga> nuove) { sostituisciTratto(0, righe_.size(), std::move(nuove)); }
  // The same for the `quante` rows from `da` alone, the others left as they are.
  void sostituisciTratto(std::size_t da, std::size_t quante, std::vector<Riga> nuove);
  const std::vector<Riga>& righe() const { return righe_; }
  int conta() const { return static_cast<int>(righe_.size()); }

 signals:
  void contaCambiata();

 private:
  // Tells the views of the rows from `da` whose values `nuove` changes (`n` rows).
  void aggiornaValori(std::size_t da, std::vector<Riga>& nuove, std::size_t daNuove, std::size_t n);

  QList<QByteArray> ruoli_;
  std::vector<Riga> righe_;
};

}  // namespace velanto

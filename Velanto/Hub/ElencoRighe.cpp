#include "Velanto/Hub/ElencoRighe.hpp"

#include <iterator>

namespace velanto {

ElencoRighe::ElencoRighe(QList<QByteArray> ruoli, QObject* genitore)
    : QAbstractListModel(genitore), ruoli_(std::move(ruoli)) {}

int ElencoRighe::rowCount(const QModelIndex& genitore) const {
  return genitore.isValid() ? 0 : static_cast<int>(righe_.size());
}

QVariant ElencoRighe::data(const QModelIndex& indice, int ruolo) const {
  if (!indice.isValid() || indice.row() < 0 || indice.row() >= rowCount()) return {};
  const auto& valori = righe_[static_cast<std::size_t>(indice.row())].valori;
  const int i = ruolo - (Qt::UserRole + 1);
  return i >= 0 && i < valori.size() ? valori[i] : QVariant();
}

QHash<int, QByteArray> ElencoRighe::roleNames() const {
  QHash<int, QByteArray> nomi;
  for (int i = 0; i < ruoli_.size(); ++i) nomi.insert(Qt::UserRole + 1 + i, ruoli_[i]);
  return nomi;
}

void ElencoRighe::aggiornaValori(std::size_t da, std::vector<Riga>& nuove, std::size_t daNuove, std::size_t n) {
  // A run of changed rows is told at once.
  std::size_t inizio = n;
  for (std::size_t i = 0; i <= n; ++i) {
    const bool cambiata = i < n && righe_[da + i].valori != nuove[daNuove + i].valori;
    if (cambiata) {
      righe_[da + i].valori = std::move(nuove[daNuove + i].valori);
      if (inizio == n) inizio = i;
      continue;
    }
    if (inizio == n) continue;
    emit dataChanged(index(static_cast<int>(da + inizio)), index(static_cast<int>(da + i - 1)));
    inizio = n;
  }
}

void ElencoRighe::sostituisciTratto(std::size_t da, std::size_t quante, std::vector<Riga> nuove) {
  const std::size_t vecchie = quante, tante = nuove.size(), prima = righe_.size();
  // The rows both lists start and end with, by key.
  std::size_t testa = 0;
  while (testa < vecchie && testa < tante && righe_[da + testa].chiave == nuove[testa].chiave) ++testa;
  std::size_t coda = 0;
  while (coda < vecchie - testa && coda < tante - testa &&
         righe_[da + vecchie - 1 - coda].chiave == nuove[tante - 1 - coda].chiave)
    ++coda;
  aggiornaValori(da, nuove, 0, testa);
  aggiornaValori(da + vecchie - coda, nuove, tante - coda, coda);
  // Between them: the old rows out, the new ones in.
  const auto inizio = da + testa;
  if (vecchie - coda > testa) {
    beginRemoveRows({}, static_cast<int>(inizio), static_cast<int>(da + vecchie - coda) - 1);
    righe_.erase(righe_.begin() + static_cast<std::ptrdiff_t>(inizio),
                 righe_.begin() + static_cast<std::ptrdiff_t>(da + vecchie - coda));
    endRemoveRows();
  }
  if (tante - coda > testa) {
    beginInsertRows({}, static_cast<int>(inizio), static_cast<int>(inizio + tante - coda - testa) - 1);
    righe_.insert(righe_.begin() + static_cast<std::ptrdiff_t>(inizio),
                  std::make_move_iterator(nuove.begin() + static_cast<std::ptrdiff_t>(testa)),
                  std::make_move_iterator(nuove.begin() + static_cast<std::ptrdiff_t>(tante - coda)));
    endInsertRows();
  }
  if (righe_.size() != prima) emit contaCambiata();
}

}  // namespace velanto

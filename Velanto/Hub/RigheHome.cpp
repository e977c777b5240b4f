/*
 * Serves the home list to its view and swaps in a new list with the narrowest change signals the
 * entries' ids allow. `sostituisci` first asks `perIdentita`, and a refusal means a full reset.
 * Otherwise it removes the rows that went, then makes one forward pass that updates and inserts.
 * Both steps rely on the unique ids and shared order just checked.
 */
#include "Velanto/Hub/RigheHome.hpp"

#include <iterator>
#include <unordered_set>

namespace velanto {

int RigheHome::rowCount(const QModelIndex& genitore) const {
  return genitore.isValid() ? 0 : static_cast<int>(righe_.size());
}

QVariant RigheHome::data(const QModelIndex& indice, int ruolo) const {
  if (!indice.isValid() || indice.row() < 0 || indice.row() >= rowCount()) return {};
  const auto& r = righe_[static_cast<std::size_t>(indice.row())];
  switch (ruolo) {
    case Ora: return r.ora;
    case Testo: return r.testo;
    case Audio: return r.audio;
    case Giorno: return r.giorno;
    default: return {};
  }
}

QHash<int, QByteArray> RigheHome::roleNames() const {
  return {{Ora, "ora"}, {Testo, "testo"}, {Audio, "audio"}, {Giorno, "giorno"}};
}

bool RigheHome::perIdentita(const std::vector<Riga>& nuove) const {
  std::unordered_set<std::int64_t> nuovi;
  for (const auto& r : nuove)
    if (!r.id || !nuovi.insert(*r.id).second) return false;
  std::unordered_set<std::int64_t> vecchi;
  for (const auto& r : righe_)
    if (!r.id || !vecchi.insert(*r.id).second) return false;
  // The entries in both lists, in the order of each.
  std::size_t i = 0;
  // Rows 1, 2, 3 against new 4, 1, 3: 4 is skipped as new, 1 matches, 2 is stepped over as gone, 3
  // matches, so true. Against 3, 1 the first comparison meets row 1 and gives false.
  for (const auto& r : nuove) {
    if (!vecchi.contains(*r.id)) continue;
    while (i < righe_.size() && !nuovi.contains(*righe_[i].id)) ++i;
    if (i == righe_.size() || righe_[i].id != r.id) return false;
    ++i;
  }
  return true;
}

void RigheHome::sostituisci(std::vector<Riga> nuove) {
  if (!perIdentita(nuove)) {
    beginResetModel();
    righe_ = std::move(nuove);
    endResetModel();
    return;
  }
  std::unordered_set<std::int64_t> restano;
  // Ids are dereferenced without a test from here on, because `perIdentita` refused both lists if
  // one was missing.
  for (const auto& r : nuove) restano.insert(*r.id);
  // The rows that went, from the bottom up, a run at a time.
  for (int i = rowCount() - 1; i >= 0;) {
    if (restano.contains(*righe_[static_cast<std::size_t>(i)].id)) {
      --i;
      continue;
    }
    // Widens the run upwards so neighbouring rows go in one signal; working from the bottom leaves
    // the indexes still to visit unchanged.
    int inizio = i;
    while (inizio > 0 && !restano.contains(*righe_[static_cast<std::size_t>(inizio - 1)].id)) --inizio;
    beginRemoveRows({}, inizio, i);
    righe_.erase(righe_.begin() + inizio, righe_.begin() + i + 1);
    endRemoveRows();
    i = inizio - 1;
  }
  // The rows kept stand in the new list's order: the new ones go in between.
  std::size_t posto = 0;
  // With rows 1, 3 and new 4, 1, 3, entry 4 goes in at row 0, `posto` becomes 1 and row 1 is
  // matched next.
  for (std::size_t j = 0; j < nuove.size();) {
    if (posto < righe_.size() && righe_[posto].id == nuove[j].id) {
      // An identical row sends no signal, so its delegate is left alone.
      if (!(righe_[posto] == nuove[j])) {
        righe_[posto] = std::move(nuove[j]);
        const auto qui = index(static_cast<int>(posto));
        emit dataChanged(qui, qui);
      }
      ++posto;
      ++j;
      continue;
    }
    std::size_t fine = j;
    while (fine < nuove.size() && !(posto < righe_.size() && righe_[posto].id == nuove[fine].id)) ++fine;
    beginInsertRows({}, static_cast<int>(posto), static_cast<int>(posto + (fine - j)) - 1);
    righe_.insert(righe_.begin() + static_cast<std::ptrdiff_t>(posto), std::make_move_iterator(nuove.begin() + j),
                  std::make_move_iterator(nuove.begin() + fine));
    endInsertRows();
    posto += fine - j;
    j = fine;
  }
}

}  // namespace velanto

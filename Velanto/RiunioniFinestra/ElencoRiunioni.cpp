/*
 * Feeds the meetings list to its view from two members: righe_, the rows, and lavorazione_, the
 * ids being worked on. data() reads both on demand and asks durataInCorso_ for the length of a
 * meeting still recording. tempoPassato() announces only those lengths, while sostituisci() swaps
 * the contents with the smallest notice that fits.
 */
#include "Velanto/RiunioniFinestra/ElencoRiunioni.hpp"

#include <QDateTime>
#include <QLocale>

#include "Cervello/Riunioni/Riassunto.hpp"

namespace velanto {

QString ElencoRiunioni::testoQuando(cervello::Riunione::Data d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count();
  const auto t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  const QLocale l;
  // The locale's short time, without seconds where it has them.
  auto ora = l.timeFormat(QLocale::ShortFormat);
  // Turns a pattern such as "HH:mm:ss" into "HH:mm"; one without ":ss" is left as it is.
  ora.remove(QStringLiteral(":ss"));
  return l.toString(t.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + l.toString(t.time(), ora);
}

QVariant ElencoRiunioni::data(const QModelIndex& i, int ruolo) const {
  if (!i.isValid() || i.row() < 0 || i.row() >= rowCount()) return {};
  const auto& r = righe_[static_cast<std::size_t>(i.row())];
  switch (ruolo) {
    case IdRiunione:
      return QString::fromStdString(r.id.testo());
    case Qt::DisplayRole:
    case Titolo:
      return QString::fromStdString(r.titolo);
    case Quando:
      return testoQuando(r.inizio);
    // The live length is used only while recording; with no callback, or no value from it, the
    // stored duration is shown.
    case Durata: {
      const auto inCorso = r.stato == cervello::Riunione::Stato::registrazione && durataInCorso_
                               ? durataInCorso_(r.id)
                               : std::nullopt;
      return QString::fromStdString(cervello::formattaOrario(inCorso.value_or(r.durata)));
    }
    case InRegistrazione:
      return r.stato == cervello::Riunione::Stato::registrazione;
    case DelTeam:
      return r.condivisione == cervello::Riunione::Condivisione::team;
    case InLavorazione:
      return lavorazione_.contains(r.id);
    default:
      return {};
  }
}

// Delegates bind to these names, so renaming one breaks the QML that reads it. They replace Qt's
// default names, so "display" is not among them.
QHash<int, QByteArray> ElencoRiunioni::roleNames() const {
  return {{IdRiunione, "idRiunione"},          {Titolo, "titolo"},   {Quando, "quando"},
          {Durata, "durata"},                  {InRegistrazione, "inRegistrazione"},
          {DelTeam, "delTeam"},                {InLavorazione, "inLavorazione"}};
}

// Stores nothing: the signal makes the view call data() again, which reads the current length.
void ElencoRiunioni::tempoPassato() {
  for (std::size_t i = 0; i < righe_.size(); ++i)
    if (righe_[i].stato == cervello::Riunione::Stato::registrazione) {
      const auto x = index(static_cast<int>(i));
      emit dataChanged(x, x, {Durata});
    }
}

// Gives -1 both for text that is not a valid id and for an id not in the list.
int ElencoRiunioni::riga(const QString& id) const {
  const auto u = fondamenta::Uuid::da(id.toStdString());
  if (!u) return -1;
  for (std::size_t i = 0; i < righe_.size(); ++i)
    if (righe_[i].id == *u) return static_cast<int>(i);
  return -1;
}

void ElencoRiunioni::sostituisci(std::vector<cervello::Riunione> righe, const std::set<fondamenta::Uuid>& lavorazione) {
  if (righe == righe_) {
    // Same rows: only the spinners that changed.
    if (lavorazione == lavorazione_) return;
    // The new set is in place before the first signal, because views may call data() while it is
    // being emitted. If the set goes from {A, B} to {B, C}, only the rows of A and C are
    // announced.
    auto vecchio = std::exchange(lavorazione_, lavorazione);
    for (std::size_t i = 0; i < righe_.size(); ++i)
      if (vecchio.contains(righe_[i].id) != lavorazione_.contains(righe_[i].id)) {
        const auto x = index(static_cast<int>(i));
        emit dataChanged(x, x, {InLavorazione});
      }
    return;
  }
  // Different rows reset the whole model, so views drop their indexes into it. Both members change
  // between begin and end, so rows and spinners appear together.
  beginResetModel();
  righe_ = std::move(righe);
  lavorazione_ = lavorazione;
  endResetModel();
}

}  // namespace velanto

/*
 * Serves stored dictations to views as a flat list model. A reload swaps the whole row vector
 * inside a model reset, and `data` builds the text of the asked role from the entry on each call,
 * so nothing formatted is kept here.
 */
#include "Velanto/Hub/ElencoStorico.hpp"

#include "Velanto/App/MenuVista.hpp"
#include "Velanto/Hub/TestiStorico.hpp"

namespace velanto {

int ElencoStorico::rowCount(const QModelIndex& genitore) const {
  return genitore.isValid() ? 0 : static_cast<int>(righe_.size());
}

QVariant ElencoStorico::data(const QModelIndex& indice, int ruolo) const {
  // With 3 entries, row 3 gets an empty QVariant instead of a read past the vector; the cast below
  // relies on this check.
  if (!indice.isValid() || indice.row() < 0 || indice.row() >= conta()) return {};
  const auto& v = righe_[static_cast<std::size_t>(indice.row())];
  switch (ruolo) {
    case IdVoce:
      return QVariant::fromValue<qint64>(v.id.value_or(-1));
    case Quando:
      return TestiStorico::testoQuando(v.data);
    case App:
      return QString::fromStdString(TestiStorico::nomeMostratoApp(v.programma, v.app));
    case Anteprima:
      return QString::fromStdString(anteprima(v.finale));
    case Completo:
      return QString::fromStdString(v.finale);
    case ModoTesto:
      return TestiStorico::etichettaModo(v.modo).testo;
    case ModoSimbolo:
      return TestiStorico::etichettaModo(v.modo).simbolo;
    case ModoAiuto:
      return TestiStorico::etichettaModo(v.modo).aiuto;
    case Totale:
      return TestiStorico::testoTotale(v.tempi.totale);
    default:
      return {};
  }
}

QHash<int, QByteArray> ElencoStorico::roleNames() const {
  return {{IdVoce, "idVoce"},       {Quando, "quando"},       {App, "app"},
          {Anteprima, "anteprima"}, {Completo, "completo"},   {ModoTesto, "modoTesto"},
          {ModoSimbolo, "modoSimbolo"}, {ModoAiuto, "modoAiuto"}, {Totale, "totale"}};
}

void ElencoStorico::sostituisci(std::vector<nucleo::VoceStorico> righe) {
  beginResetModel();
  righe_ = std::move(righe);
  endResetModel();
  // Sent after the reset so a binding on `conta` reads the new size; it goes out even when the
  // size is the same.
  emit contaCambiata();
}

int ElencoStorico::riga(qint64 id) const {
  // With ids 7, none and 9, asking for 9 gives 2, asking for -1 gives 1 (the first entry without
  // an id) and asking for 4 gives -1.
  for (std::size_t i = 0; i < righe_.size(); ++i)
    if (righe_[i].id.value_or(-1) == id) return static_cast<int>(i);
  return -1;
}

}  // namespace velanto

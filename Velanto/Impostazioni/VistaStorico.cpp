/*
 * Shows how many dictations the history holds and clears it in two steps: a request that raises
 * conferma_, then the deletion. The store is asked for again at each use, since it may not be open
 * yet, and conta both refreshes the number and emits cambiata.
 */
#include "Velanto/Impostazioni/VistaStorico.hpp"

#include <fmt/format.h>

#include "Fondamenta/Asincrono/AncheSeFallisce.hpp"
#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace velanto {

VistaStorico::VistaStorico(Collaboratori c, QObject* genitore) : QObject(genitore), c_(std::move(c)) {}

QString VistaStorico::testoQuante() const { return quante_ ? QString::number(*quante_) : QStringLiteral("—"); }

QString VistaStorico::testoGiorni(int giorni) const {
  return QString::fromStdString(fmt::format(fmt::runtime(fondamenta::tr("Per {} giorni")), giorni));
}

void VistaStorico::conta() {
  // Emptied first, so a count that fails or finds no store shows "—" and not the old number.
  quante_.reset();
  if (auto* s = c_.storico ? c_.storico() : nullptr) {
    fondamenta::ancheSeFallisce(
        fondamenta::Registro("app"), "conteggio dello storico", [&] { quante_ = s->conta(); },
        fondamenta::Dettaglio::privato);
  }
  emit cambiata();
}

void VistaStorico::appari() {
  // Subscribes on the first appearance that finds the store open; later ones see the active
  // subscription and just count.
  if (auto* s = c_.storico ? c_.storico() : nullptr; s && !osserva_.attiva())
    osserva_ = s->osservaCambi([this] { conta(); });
  conta();
}

void VistaStorico::apriStorico() {
  if (c_.apriFinestra) c_.apriFinestra("storico");
}

void VistaStorico::chiediCancellazione() {
  if (!puoCancellare()) return;
  conferma_ = true;
  emit cambiata();
}

void VistaStorico::annulla() {
  conferma_ = false;
  emit cambiata();
}

void VistaStorico::cancellaTutto() {
  // Needs no emit here: conta runs with or without a store and publishes the lowered flag.
  conferma_ = false;
  if (auto* s = c_.storico ? c_.storico() : nullptr) {
    // Not reported: the recount shows what is left.
    fondamenta::ancheSeFallisce(
        fondamenta::Registro("app"), "cancellazione dello storico", [&] { s->eliminaTutto(); },
        fondamenta::Dettaglio::privato);
    if (c_.svuotaDettatureNelCestino) c_.svuotaDettatureNelCestino();
  }
  conta();
  if (c_.aggiornaUltime) c_.aggiornaUltime();
}

}  // namespace velanto

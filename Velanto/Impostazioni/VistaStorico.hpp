#pragma once
// The history tab: how many dictations are stored, opening the history window,
// and clearing the whole history after a confirmation. The store is absent until
// it is open; then the count reads "—" and clearing is disabled. Once shown, the
// count follows every change of the store.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class StoricoSQLite;
}

namespace velanto {

class VistaStorico : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString testoQuante READ testoQuante NOTIFY cambiata)
  Q_PROPERTY(bool conferma READ conferma NOTIFY cambiata)
  Q_PROPERTY(bool puoCancellare READ puoCancellare NOTIFY cambiata)

 public:
  struct Collaboratori {
    std::function<nucleo::StoricoSQLite*()> storico;  // none until the store is open
    std::function<void()> aggiornaUltime;             // reload of the recent dictations
    std::function<void(const std::string&)> apriFinestra;
    std::function<void()> svuotaDettatureNelCestino = nullptr;  // trashed dictations go with the history
  };
  explicit VistaStorico(Collaboratori c, QObject* genitore = nullptr);

  std::optional<std::int64_t> quante() const { return quante_; }
  QString testoQuante() const;
  bool conferma() const { return conferma_; }
  bool puoCancellare() const { return c_.storico && c_.storico(); }

  // "Per 14 giorni".
  Q_INVOKABLE QString testoGiorni(int giorni) const;
  Q_INVOKABLE void appari();
  Q_INVOKABLE void apriStorico();
  Q_INVOKABLE void chiediCancellazione();
  Q_INVOKABLE void annulla();
  Q_INVOKABLE void cancellaTutto();

 signals:
  void cambiata();

 private:
  void conta();
  Collaboratori c_;
  std::optional<std::int64_t> quante_;
  bool conferma_ = false;
  fondamenta::Sottoscrizione osserva_;
};

}  // namespace velanto

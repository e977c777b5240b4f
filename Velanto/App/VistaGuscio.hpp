#pragma once
// The view model of the window that stands in for the tray icon: the status line
// and the menu's lines as flat rows for QML, and the command of a row by its id.
#include <QObject>
#include <QString>
#include <QVariantList>

#include <vector>

#include "Velanto/App/ModelloMenu.hpp"
#include "Velanto/App/MenuVista.hpp"

namespace velanto {

class VistaGuscio : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString stato READ stato NOTIFY cambiata)
  // Rows: {id, tipo: "testo" | "azione" | "separatore" | "gruppo", titolo,
  // spunta: true/false or undefined, livello: 0, or 1 inside a group}.
  Q_PROPERTY(QVariantList righe READ righe NOTIFY cambiata)
 public:
  explicit VistaGuscio(AzioniMenu azioni, QObject* genitore = nullptr);

  void aggiorna(const ModelloMenu& m);

  QString stato() const { return stato_; }
  QVariantList righe() const { return righe_; }
  Q_INVOKABLE void attiva(const QString& id);

 signals:
  void cambiata();

 private:
  AzioniMenu azioni_;
  std::vector<VoceMenu> voci_;
  QString stato_;
  QVariantList righe_;
};

}  // namespace velanto

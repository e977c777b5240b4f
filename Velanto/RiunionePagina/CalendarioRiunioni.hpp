#pragma once
// The calendar a new meeting would take its title and participants from. A Linux
// desktop has no shared calendar store to read, so the lookup never finds an event
// and access is never granted: the meetings settings show why instead of a switch.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/SegmentoRiunione.hpp"

namespace velanto {

class CalendarioRiunioni : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool disponibile READ disponibile CONSTANT)
  Q_PROPERTY(QString avviso READ avviso CONSTANT)

 public:
  struct Evento {
    std::string id;
    std::string titolo;
    std::vector<cervello::Partecipante> partecipanti;
  };

  explicit CalendarioRiunioni(QObject* genitore = nullptr) : QObject(genitore) {}

  static bool disponibile() { return false; }
  static QString avviso() {
    return QStringLiteral(
        "Su Linux Velanto non legge il calendario: la riunione prende il nome dall'app della chiamata e i "
        "partecipanti si aggiungono a mano.");
  }
  static bool chiediAccesso() { return false; }
  static std::optional<Evento> eventoInCorso(std::chrono::system_clock::time_point) { return std::nullopt; }
};

}  // namespace velanto

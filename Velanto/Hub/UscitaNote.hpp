#pragma once
// A quit the user asked for while the notes' file cannot take what was typed (a
// full disk): before anything closes, the editor's waiting edit is written with
// the rest, and when that fails too a small window says so and offers to stay
// open, to copy the notes that would be lost, or to quit anyway. Main thread.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Nucleo/Taccuino/NotaRapida.hpp"

namespace nucleo {
class Taccuino;
}

namespace velanto {

class Finestre;

// The question's window model: what is said, the copy of the notes, the answer.
class VistaUscitaNote : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta all'uscita")
  Q_PROPERTY(QString titolo READ titolo NOTIFY cambiata)
  Q_PROPERTY(QString spiegazione READ spiegazione NOTIFY cambiata)
  Q_PROPERTY(QString motivo READ motivo NOTIFY cambiata)
  Q_PROPERTY(QString testoCopia READ testoCopia NOTIFY cambiata)
  Q_PROPERTY(QString copiata READ copiata NOTIFY cambiata)

 public:
  explicit VistaUscitaNote(std::function<void(const std::string&)> copia, QObject* genitore = nullptr);

  // The notes that would be lost, latest first, and why the file does not take them.
  void imposta(std::vector<nucleo::NotaRapida> note, std::string motivo);

  QString titolo() const;
  QString spiegazione() const;
  QString motivo() const { return motivo_; }
  QString testoCopia() const;
  // Empty until the notes were copied; then what to do with them.
  QString copiata() const { return copiata_; }

  Q_INVOKABLE void resta();
  Q_INVOKABLE void copia();
  Q_INVOKABLE void esci();

 signals:
  void cambiata();
  // True: the application stays open.
  void risposta(bool resta);

 private:
  bool una() const { return note_.size() <= 1; }

  std::function<void(const std::string&)> copia_;
  std::vector<nucleo::NotaRapida> note_;
  QString motivo_, copiata_;
};

namespace note {

// The id of the question's window, registered with the notes' windows.
inline constexpr const char* kFinestraUscita = "note-non-salvate";

// Before a quit the user asked for: the store writes the editor's waiting edit
// and whatever its file lacks; when it still cannot, the question is asked in
// `finestre`. True: stay open (the store keeps trying on its own).
fondamenta::Compito<bool> restaPerLeNote(Finestre& finestre, std::shared_ptr<nucleo::Taccuino> taccuino);

// A quit that cannot wait (a signal) answers a question still open: quit anyway.
void esciComunque(Finestre& finestre);

}  // namespace note
}  // namespace velanto

#pragma once
// The "novita" window: the release notes of the running version, from the notes
// file built into the application.
#include <QObject>
#include <QStringList>

#include <memory>
#include <string>

#include "Velanto/ModuloQml.hpp"

class QQuickWindow;

namespace velanto {

class VistaNovita : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString titolo READ titolo CONSTANT)
  Q_PROPERTY(QStringList note READ note CONSTANT)
  Q_PROPERTY(QString senzaNote READ senzaNote CONSTANT)

 public:
  // `file`: the notes file's text; `lingua`: the interface language.
  VistaNovita(std::string versione, std::string file, std::string lingua, QObject* genitore = nullptr);
  QString titolo() const;
  QStringList note() const { return note_; }
  QString senzaNote() const;

  // The notes file built into the application (empty when missing).
  static std::string fileIncorporato();

 private:
  std::string versione_;
  QStringList note_;
};

class FinestraNovita : public QObject {
  Q_OBJECT
 public:
  FinestraNovita(std::string versione, std::string lingua, QObject* genitore = nullptr);
  // With the notes of `file` (a notes file's text) in place of the built-in ones.
  FinestraNovita(std::string versione, std::string lingua, std::string file, QObject* genitore = nullptr);
  ~FinestraNovita() override;
  QQuickWindow* mostra();
  QQuickWindow* finestra() const;

 private:
  std::unique_ptr<VistaNovita> vista_;
  FinestraNelMotore finestra_;
};

}  // namespace velanto

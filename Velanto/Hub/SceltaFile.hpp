#pragma once
// Picks one text file and hands back its whole content: UTF-8, else read again
// as Latin-1 (one character per byte); nothing when cancelled or unreadable. The
// dialog is the page's QtQuick.Dialogs FileDialog, asked through `apri`; tests
// give a substitute that answers at once.
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velanto {

class SceltaFile : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
 public:
  using Risposta = std::function<void(std::optional<std::string>)>;
  using QObject::QObject;

  // Asks the page's dialog; `fatto` runs once, on the main thread.
  virtual void chiedi(Risposta fatto);
  // The dialog's answers.
  Q_INVOKABLE void scelto(const QUrl& file);
  Q_INVOKABLE void annullato();

  static std::optional<std::string> leggiTesto(const std::filesystem::path& file);

 signals:
  void apri();

 private:
  Risposta inAttesa_;
};

}  // namespace velanto

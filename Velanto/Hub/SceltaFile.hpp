#pragma once
// The app's file pickers. `DialogoFile` is the one dialog every page uses: Qt's
// own file dialog, made from C++ (the desktop's native one where the platform
// theme gives it, else Qt's widget dialog), so no QML module has to be there for
// it and it cannot half load. Pages declare it as they would QtQuick.Dialogs'
// FileDialog, with the same properties and signals; when it cannot be made,
// `open` says false and `errore` tells why, for the page to show by its button.
// Like FileDialog it is modal to `parentWindow`, by default the window of the
// item that declares it: that window takes no input while it is open.
//
// `SceltaFile` picks one text file and hands back its whole content (UTF-8, else
// Latin-1), or why it cannot be imported: unreadable, not a regular file, too
// large, not text; nothing when cancelled. The dialog is the page's
// `DialogoFile`, asked through `apri`; tests give a substitute that answers at once.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QFileDialog;

namespace velanto {

class DialogoFile : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title MEMBER titolo_ NOTIFY cambiato)
  Q_PROPERTY(QStringList nameFilters MEMBER filtri_ NOTIFY cambiato)
  Q_PROPERTY(Modo fileMode MEMBER modo_ NOTIFY cambiato)
  Q_PROPERTY(QString defaultSuffix MEMBER suffisso_ NOTIFY cambiato)
  Q_PROPERTY(QUrl selectedFile READ selectedFile WRITE impostaFile NOTIFY cambiato)
  Q_PROPERTY(QUrl currentFolder MEMBER cartella_ NOTIFY cambiato)
  Q_PROPERTY(QString errore READ errore NOTIFY erroreCambiato)
  Q_PROPERTY(QWindow* parentWindow READ parentWindow WRITE impostaFinestra NOTIFY cambiato)

 public:
  enum Modo { OpenFile, SaveFile };
  Q_ENUM(Modo)
  using QObject::QObject;
  ~DialogoFile() override;

  QUrl selectedFile() const { return file_; }
  void impostaFile(const QUrl& f);
  QString errore() const { return errore_; }
  QWindow* parentWindow() const;
  void impostaFinestra(QWindow* f);

  // Shows the dialog (once: a second call while it is open only raises it);
  // false, with `errore` set, when it cannot be made.
  Q_INVOKABLE bool open();

 signals:
  void accepted();
  void rejected();
  void cambiato();
  void erroreCambiato();

 private:
  void impostaErrore(QString e);

  QString titolo_, suffisso_, errore_;
  QStringList filtri_;
  Modo modo_ = OpenFile;
  QUrl file_, cartella_;
  QPointer<QFileDialog> dialogo_;
  QPointer<QWindow> finestra_;
};

// Makes a dialog made from C++ modal to `finestra`, the window it is opened
// from (none: modal to nothing): Qt blocks that window's input while it is
// open, and the desktop keeps it above that window and centred on it.
void modaleSopra(QDialog& dialogo, QWindow* finestra);

class SceltaFile : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("fatta dall'hub")
 public:
  // The chosen file's text, or the reason it was refused, in the user's words.
  struct Letto {
    std::string testo;
    std::string rifiuto;
    bool operator==(const Letto&) const = default;
  };
  using Risposta = std::function<void(std::optional<Letto>)>;  // none: cancelled
  using QObject::QObject;

  // Asks the page's dialog; `fatto` runs once, on the main thread.
  virtual void chiedi(Risposta fatto);
  // The dialog's answers (`annullato` also when it could not be made).
  Q_INVOKABLE void scelto(const QUrl& file);
  Q_INVOKABLE void annullato();

  static Letto leggi(const std::filesystem::path& file);

 signals:
  void apri();

 private:
  Risposta inAttesa_;
};

}  // namespace velanto

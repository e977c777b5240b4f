#pragma once
// Qt's own opener (QDesktopServices, and so QML's Qt.openUrlExternally) starts
// xdg-open holding every descriptor of the application that lacks close-on-exec,
// those of the libraries included: sockets, a recording being played. The
// schemes the application opens go through its own opener instead, whose child
// starts with the three standard descriptors only.
#include <QObject>
#include <QUrl>

namespace velanto {

class ApritoreQt : public QObject {
  Q_OBJECT

 public:
  // Takes web, mail and file addresses from Qt's opener for as long as the Qt
  // application lives; once per application.
  static void instrada();
  ~ApritoreQt() override;

 public slots:
  void apri(const QUrl& indirizzo);

 private:
  using QObject::QObject;
};

}  // namespace velanto

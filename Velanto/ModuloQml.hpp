#pragma once
// The application's compiled QML module "Velanto": its types, the fonts of the
// brand, the Controls style, and where the links of its views open. Call once,
// after the Qt application exists and before the first QML engine.
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QQmlContext;
class QQmlEngine;
class QQuickWindow;

namespace fondamenta {
class Registro;
}

namespace velanto {

void registraModuloQml();
// Lets an engine find the module's files in the resources.
void preparaMotore(QQmlEngine& motore);

// The application's one QML engine: types, imports and compiled files are loaded
// once for every window. Made on first use (with the module registered) and kept
// while anyone holds it: the application for its whole run, a window while it
// exists.
std::shared_ptr<QQmlEngine> motoreCondiviso();

// Runs `poi` on a later loop turn each time the user (or `close`) closes the
// window and it stays closed; never once the window is gone.
void dopoLaChiusura(QQuickWindow* finestra, std::function<void()> poi);

// A top-level window made from a QML file in the shared engine, with a context of
// its own for the names its file reads. The window goes with this object or with
// `rilascia`, then its context; the engine stays for the others.
class FinestraNelMotore {
 public:
  using Nomi = std::vector<std::pair<QString, QVariant>>;
  FinestraNelMotore();  // out of line: QQmlContext is complete only there
  ~FinestraNelMotore();
  FinestraNelMotore(const FinestraNelMotore&) = delete;
  FinestraNelMotore& operator=(const FinestraNelMotore&) = delete;

  // Null, with the file's errors logged as "<cosa> non si è aperta", when it does
  // not load or its root is not a window.
  // `rilasciaChiusa`: once the user closes it the window goes, and the next `crea`
  // makes it again.
  QQuickWindow* crea(const QString& url, const Nomi& nomi, const fondamenta::Registro& registro, const char* cosa,
                     bool rilasciaChiusa = true);
  QQuickWindow* finestra() const { return finestra_.get(); }
  void rilascia();

 private:
  std::shared_ptr<QQmlEngine> motore_;
  std::unique_ptr<QQmlContext> contesto_;
  std::unique_ptr<QQuickWindow> finestra_;
};

}  // namespace velanto

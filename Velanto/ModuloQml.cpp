#include "Velanto/ModuloQml.hpp"

#include <QQmlEngine>
#include <QQuickStyle>

#include "Fondamenta/Registro.hpp"
#include "Velanto/ApritoreQt.hpp"
#include "Velanto/Marchio/Marchio.hpp"

// Made by the build for the module's C++ types.
void qml_register_types_Velanto();

namespace velanto {
namespace {
const fondamenta::Registro registroModuloQml("app");
}

void registraModuloQml() {
  static bool fatto = false;
  if (fatto) return;
  fatto = true;
  qml_register_types_Velanto();
  // The same look on every desktop, fully stylable.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  // Links the views open with Qt.openUrlExternally.
  ApritoreQt::instrada();
  const auto mancanti = Marchio::caricaCaratteri();
  if (!mancanti.isEmpty())
    registroModuloQml.avviso("app: caratteri mancanti: {}", mancanti.join(QStringLiteral(", ")).toStdString());
}

void preparaMotore(QQmlEngine& motore) { motore.addImportPath(QStringLiteral("qrc:/qt/qml")); }

}  // namespace velanto

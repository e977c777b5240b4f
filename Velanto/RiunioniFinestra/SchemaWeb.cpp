// Linked only by the programs that host the web engine.
#include <QWebEngineUrlScheme>

#include "Velanto/RiunioniFinestra/VistaSchema.hpp"

namespace velanto {

void VistaSchema::registraSchema() {
  // Known to the engine, the time links reach the page's navigation policy
  // instead of the desktop's handler of unknown schemes.
  QWebEngineUrlScheme schema("velanto");
  schema.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  QWebEngineUrlScheme::registerScheme(schema);
}

}  // namespace velanto

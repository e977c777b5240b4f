#pragma once
// The application's compiled QML module "Velanto": its types, the fonts of the
// brand, the Controls style, and where the links of its views open. Call once,
// after the Qt application exists and before the first QML engine.
class QQmlEngine;

namespace velanto {

void registraModuloQml();
// Lets an engine find the module's files in the resources.
void preparaMotore(QQmlEngine& motore);

}  // namespace velanto

#pragma once
// An item by object name among the child items (repeated delegates are child
// items, not child objects).
#include <QQuickItem>

namespace prova_modelli {

inline QQuickItem* elemento(QQuickItem* da, const QString& nome) {
  if (!da) return nullptr;
  for (auto* f : da->childItems()) {
    if (f->objectName() == nome) return f;
    if (auto* t = elemento(f, nome)) return t;
  }
  return nullptr;
}

}  // namespace prova_modelli

#pragma once
// The design names its symbols by their system names; here each maps to a glyph of
// the Material Icons font. An unmapped name draws an outlined "?" and is logged once.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string_view>
#include <vector>

namespace velanto {

struct Icona {
  std::string_view nome;
  char32_t glifo;
  double scala = 1;
  std::string_view nota;  // where the glyph only approximates the symbol
};

class Icone : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  explicit Icone(QObject* genitore = nullptr) : QObject(genitore) {}

  static const std::vector<Icona>& tabella();
  static std::optional<Icona> trova(std::string_view nome);

  // The glyph's text, or an empty text for an unmapped name.
  Q_INVOKABLE QString glifo(const QString& nome) const;
  Q_INVOKABLE double scala(const QString& nome) const;
};

}  // namespace velanto

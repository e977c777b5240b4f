#include "Velanto/RiunioniFinestra/VociCartella.hpp"

#include <QCoreApplication>
#include <QVariantMap>

namespace velanto {

QVariantList vociCartella(const std::vector<cervello::CartellaRiunioni>& cartelle,
                          const std::optional<fondamenta::Uuid>& dove) {
  QVariantList l{QVariantMap{{"id", QString()},
                             {"nome", QCoreApplication::translate("VociCartella", "Nessuna cartella")},
                             {"abilitata", dove.has_value()}}};
  for (const auto& c : cartelle)
    l.push_back(QVariantMap{{"id", QString::fromStdString(c.id.testo())},
                            {"nome", QString::fromStdString(c.nome)},
                            {"abilitata", dove != c.id}});
  return l;
}

}  // namespace velanto

#pragma once
// What the report templates' views are made from, set once by the application
// (or by a test): the templates sheet's collaborators and the chooser's files
// and settings. Unset, the views offer nothing and the pages keep the default template.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "Velanto/ModelliRapporto/SceltaModelloRapporto.hpp"
#include "Velanto/ModelliRapporto/VistaModelliPersonali.hpp"

namespace velanto {

struct ServiziModelliRapporto {
  std::function<VistaModelliPersonali::Collaboratori()> modelli;
  // Without the meeting and the choice's receiver: the page adds them.
  std::function<SceltaModelloRapporto::Collaboratori()> scelta;
  static ServiziModelliRapporto& attuali();
};

class FabbricaModelli : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE static bool disponibili() { return static_cast<bool>(ServiziModelliRapporto::attuali().modelli); }
  // A fresh templates sheet model owned by `genitore`; null when unset.
  Q_INVOKABLE static QObject* modelliPersonali(QObject* genitore);
};

}  // namespace velanto

namespace velanto {

class StatoApp;

// The application's wiring: the app state's settings, trash and account.
void collegaServiziModelli(std::weak_ptr<StatoApp> stato);

}  // namespace velanto

#include "Velanto/Marchio/Motion.hpp"

#include <QList>
#include <cmath>

namespace velanto {
namespace {
Motion* unica = nullptr;
// One switch for every instance (C++ and each QML engine); main thread only.
bool abilitatoOvunque = true;
QList<Motion*>& vive() {
  static QList<Motion*> l;
  return l;
}
}  // namespace

Motion::Motion(QObject* genitore) : QObject(genitore) { vive().append(this); }
Motion::~Motion() { vive().removeAll(this); }

bool Motion::abilitato() const { return abilitatoOvunque; }

// One instance for QML and C++ alike (the engine does not own it).
Motion* Motion::istanza() {
  if (!unica) unica = new Motion();
  return unica;
}

void Motion::impostaAbilitato(bool v) {
  if (v == abilitatoOvunque) return;
  abilitatoOvunque = v;
  for (auto* m : vive()) emit m->abilitatoCambiato();
}

int Motion::molla(double risposta) const { return abilitato() ? static_cast<int>(std::lround(1300 * risposta)) : 0; }
int Motion::durata(double secondi) const { return abilitato() ? static_cast<int>(std::lround(1000 * secondi)) : 0; }

}  // namespace velanto

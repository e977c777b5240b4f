#include "Velanto/Riunioni/SceltaSchermo.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QWindow>
#include <algorithm>

#include "Fondamenta/Localizzazione.hpp"
#include "Fondamenta/Registro.hpp"
#include "Velanto/Riunioni/FinestraQml.hpp"

namespace velanto {

namespace {
const fondamenta::Registro registroSceltaSchermo("schermo");
}

SceltaSchermo::SceltaSchermo(QQmlEngine& motore, Elenco elenco) : motore_(motore), elenco_(std::move(elenco)) {}

SceltaSchermo::~SceltaSchermo() { delete finestra_.data(); }

void SceltaSchermo::aggiorna() {
  std::vector<std::uint32_t> nostre;
  for (auto* w : QGuiApplication::allWindows())
    if (w->handle()) nostre.push_back(static_cast<std::uint32_t>(w->winId()));
  voci_.clear();
  ids_.clear();
  voci_.push_back(
      QVariantMap{{"titolo", QString::fromStdString(fondamenta::tr("Tutto lo schermo"))}, {"schermo", true}});
  ids_.push_back(0);
  for (const auto& f : elenco_ ? elenco_() : std::vector<piattaforma::x11::FinestraElencata>{}) {
    if (std::find(nostre.begin(), nostre.end(), f.id) != nostre.end()) continue;
    voci_.push_back(QVariantMap{{"titolo", QString::fromStdString(f.titolo)}, {"schermo", false}});
    ids_.push_back(f.id);
  }
  emit vociCambiate();
}

void SceltaSchermo::apri(std::function<void(piattaforma::FiltroSchermo)> scelto) {
  scelto_ = std::move(scelto);
  aggiorna();
  if (!finestra_) {
    finestra_ = creaFinestraQml(motore_, "qrc:/qt/qml/Velanto/Riunioni/SceltaSchermoVista.qml", "scelta", this,
                                registroSceltaSchermo, "scelta dello schermo");
    if (!finestra_) return;
    // Closing it by the title bar chooses nothing.
    connect(finestra_, &QWindow::visibleChanged, this, [this](bool visibile) {
      if (!visibile) scelto_ = nullptr;
    });
  }
  finestra_->show();
  finestra_->raise();
  finestra_->requestActivate();
}

void SceltaSchermo::chiudi() {
  scelto_ = nullptr;
  if (finestra_) finestra_->hide();
}

void SceltaSchermo::scegli(int indice) {
  if (indice < 0 || indice >= int(ids_.size())) return;
  auto f = std::exchange(scelto_, nullptr);
  const piattaforma::FiltroSchermo filtro{ids_[std::size_t(indice)]};
  chiudi();
  if (f) f(filtro);
}

}  // namespace velanto

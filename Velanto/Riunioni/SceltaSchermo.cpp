/*
 * Lists what can be recorded and hands the picked filter to the callback that apri() stored.
 * aggiorna() rebuilds voci_, which QML shows, and filtri_, which holds the matching filters, so
 * the index passed to scegli() is valid for both. scelto_ is non-null only while a choice is
 * awaited; hiding the window in whatever way clears it.
 */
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

SceltaSchermo::SceltaSchermo(QQmlEngine& motore, Elenco elenco, bool finestreProprie)
    : motore_(motore), elenco_(std::move(elenco)), finestreProprie_(finestreProprie) {}

std::string SceltaSchermo::testoAvviso(bool finestreProprie) {
  if (finestreProprie)
    return fondamenta::tr(
        "Registrando tutto lo schermo si vedono anche i riquadri di Velanto; un'applicazione o una finestra sola no.");
  return fondamenta::tr(
      "Registrando tutto lo schermo si vedono anche i riquadri di Velanto; registrando un'applicazione o una "
      "finestra sola si vede anche quello che le copre, riquadri di Velanto compresi.");
}

QString SceltaSchermo::avviso() const { return QString::fromStdString(testoAvviso(finestreProprie_)); }

SceltaSchermo::~SceltaSchermo() { delete finestra_.data(); }

void SceltaSchermo::aggiorna() {
  std::vector<std::uint32_t> nostre;
  // winId() would create a native window for one that has none yet, so only windows with a handle
  // are asked.
  for (auto* w : QGuiApplication::allWindows())
    if (w->handle()) nostre.push_back(static_cast<std::uint32_t>(w->winId()));
  // Without a list source the chooser still offers the whole display.
  auto finestre = elenco_ ? elenco_() : std::vector<piattaforma::x11::FinestraElencata>{};
  std::erase_if(finestre, [&](const auto& f) { return std::find(nostre.begin(), nostre.end(), f.id) != nostre.end(); });
  voci_.clear();
  filtri_.clear();
  // The one place that adds entries: pushing to both lists together keeps their indices equal.
  auto voce = [this](const std::string& titolo, const char* tipo, const std::string& dettaglio,
                     piattaforma::FiltroSchermo filtro) {
    voci_.push_back(QVariantMap{{"titolo", QString::fromStdString(titolo)},
                                {"tipo", QString::fromLatin1(tipo)},
                                {"dettaglio", QString::fromStdString(dettaglio)}});
    filtri_.push_back(std::move(filtro));
  };
  // A default filter, with neither window nor application, stands for the whole display and is
  // always index 0.
  voce(fondamenta::tr("Tutto lo schermo"), "schermo", {}, {});
  for (const auto& a : piattaforma::x11::applicazioniElencate(finestre)) {
    // The titles tell two copies of one program apart.
    std::string titoli;
    // Walks `finestre`, not a.finestre, because the titles are there; two windows read as "A · B".
    for (const auto& f : finestre)
      if (std::find(a.finestre.begin(), a.finestre.end(), f.id) != a.finestre.end())
        titoli += (titoli.empty() ? "" : " · ") + f.titolo;
    const auto quante = a.finestre.size() == 1 ? fondamenta::tr("Applicazione con 1 finestra: ")
                                               : fondamenta::tr("Applicazione con ") +
                                                     std::to_string(a.finestre.size()) + fondamenta::tr(" finestre: ");
    voce(a.nome, "applicazione", quante + titoli, {0, piattaforma::FiltroSchermo::Applicazione{a.processo, a.classe}});
  }
  for (const auto& f : finestre) voce(f.titolo, "finestra", {}, {f.id, std::nullopt});
  emit vociCambiate();
}

void SceltaSchermo::apri(std::function<void(piattaforma::FiltroSchermo)> scelto) {
  scelto_ = std::move(scelto);
  aggiorna();
  // The window is built once and then reused; the QPointer turns null if it is destroyed
  // elsewhere, and the next call builds another.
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
  if (indice < 0 || indice >= int(filtri_.size())) return;
  // Taken out before chiudi(), which clears scelto_. A second pick finds it null and only closes
  // the chooser.
  auto f = std::exchange(scelto_, nullptr);
  // A copy, so the area added below stays with this choice and the filter survives a refresh of
  // filtri_ from the callback.
  auto filtro = filtri_[std::size_t(indice)];
  // The chooser lies over what is picked: gone, it may still show in the windows
  // under it until they draw themselves again.
  if (f && finestra_ && finestra_->isVisible() && QGuiApplication::platformName() == QLatin1String("xcb"))
    if (auto a = piattaforma::areaConCorniceX11(static_cast<std::uint32_t>(finestra_->winId())))
      filtro.lasciate.push_back(*a);
  // Hidden before the callback runs, but after its frame was read, which needs it still visible.
  chiudi();
  if (f) f(filtro);
}

}  // namespace velanto

/*
 * Hosts one QML page in a QQuickView that lives from the first show until it is closed. The view
 * and its share of the engine are made together and dropped together, view first, while the view
 * model is a bare pointer that must outlive the window.
 */
#include "Velanto/Hub/FinestraPagina.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "Fondamenta/Registro.hpp"
#include "Velanto/Marchio/Marchio.hpp"
#include "Velanto/ModuloQml.hpp"

namespace velanto {

FinestraPagina::FinestraPagina(QString file, QObject* vista, QString titolo, QSize dimensione, QSize minima,
                               QObject* genitore)
    : QObject(genitore),
      file_(std::move(file)),
      vista_(vista),
      titolo_(std::move(titolo)),
      dimensione_(dimensione),
      minima_(minima) {}

FinestraPagina::~FinestraPagina() {
  // The window goes before the engine and the view model its bindings read.
  vista_finestra_.reset();
  motore_.reset();
}

QQuickWindow* FinestraPagina::finestra() const {
  // A view whose page failed to load has no root object and counts as no window.
  return vista_finestra_ && vista_finestra_->rootObject() ? vista_finestra_.get() : nullptr;
}

QQuickWindow* FinestraPagina::mostra() {
  if (!vista_finestra_) {
    motore_ = motoreCondiviso();
    vista_finestra_ = std::make_unique<QQuickView>(motore_.get(), nullptr);
    vista_finestra_->setTitle(titolo_);
    vista_finestra_->setColor(Marchio::sfondo());
    vista_finestra_->setResizeMode(QQuickView::SizeRootObjectToView);
    // Must come before `setSource`, which creates the page: bindings on `vista` then find the
    // model at their first evaluation.
    vista_finestra_->setInitialProperties({{QStringLiteral("vista"), QVariant::fromValue(vista_)}});
    vista_finestra_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velanto/") + file_));
    if (!vista_finestra_->rootObject()) {
      for (const auto& e : vista_finestra_->errors())
        fondamenta::Registro("app").errore("pagina {}: {}", file_.toStdString(), e.toString().toStdString());
      vista_finestra_.reset();
      return nullptr;
    }
    vista_finestra_->resize(dimensione_);
    // The default QSize is -1 by -1, hence not valid, and leaves the window without a minimum.
    if (minima_.isValid()) vista_finestra_->setMinimumSize(minima_);
    // A closed page is no longer drawn: its objects go, and the next show makes it again.
    dopoLaChiusura(vista_finestra_.get(), [this, f = vista_finestra_.get()] {
      // A late call for an earlier view must not destroy the one that took its place.
      if (vista_finestra_.get() != f) return;
      vista_finestra_.reset();
      motore_.reset();
    });
  }
  vista_finestra_->show();
  vista_finestra_->raise();
  vista_finestra_->requestActivate();
  return vista_finestra_.get();
}

}  // namespace velanto

#pragma once
// The pill's panel on Qt: a frameless tool window that stays on top and never takes
// the keyboard focus, hosting the pill view; click-through by the input-transparent
// flag; fades on the root item's opacity.
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QRegion>
#include <memory>

#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/PannelloPillola/PannelloPillola.hpp"
#include "Nucleo/PannelloPillola/PillolaOnda.hpp"

class QQmlEngine;

namespace velanto {

class PontePillola;

class PannelloPillolaQt : public nucleo::PannelloPillola {
 public:
  PannelloPillolaQt(QQmlEngine& motore, std::weak_ptr<nucleo::PillolaOnda> pillola);
  ~PannelloPillolaQt() override;

  // The pill driver with its panel on this engine, following screen changes.
  static std::shared_ptr<nucleo::PillolaOnda> creaPillola(QQmlEngine& motore,
                                                          std::shared_ptr<nucleo::LivelliOnda> livelli);

  bool visibile() const override;
  double alfa() const override;
  void impostaAlfa(double alfa) override;
  void animaAlfa(double verso, fondamenta::Durata durata) override;
  void ordinaDavanti() override;
  void ordinaFuori() override;
  void ignoraMouse(bool ignora) override;
  nucleo::Rettangolo cornice() const override;
  void impostaCornice(const nucleo::Rettangolo& cornice) override;

  QQuickWindow* finestra() const { return finestra_; }

  // A rounded rectangle as a region of whole pixels, its corners cut row by row.
  static QRegion regioneArrotondata(const QRect& r, int raggio);

 private:
  // Without a compositor the window's transparent pixels show as black: the
  // window is shaped to what the pill draws, taken again at every frame.
  void aggiornaSagoma();

  QPointer<QQuickWindow> finestra_;
  PontePillola* ponte_ = nullptr;
  std::unique_ptr<QPropertyAnimation> animazione_;
  // A state put up and not yet drawn fully opaque: the first such frame is logged.
  bool daAnnunciare_ = false;
  bool senzaCompositore_ = false;
  QRegion sagoma_;
};

}  // namespace velanto

#pragma once
// The floating panel that hosts the pill, as the driver sees it: a window that
// never takes focus, stays on top, and can let clicks pass through. Frames are in
// the global bottom-left coordinates of the screen choice. Main thread only.
#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/PannelloPillola/PosizionePillola.hpp"

namespace nucleo {

class PannelloPillola {
 public:
  virtual ~PannelloPillola() = default;
  virtual bool visibile() const = 0;
  virtual double alfa() const = 0;
  virtual void impostaAlfa(double alfa) = 0;
  // Starts a fade to `verso`; the driver decides what happens when it ends.
  virtual void animaAlfa(double verso, fondamenta::Durata durata) = 0;
  // Shows the panel above other windows without activating it.
  virtual void ordinaDavanti() = 0;
  virtual void ordinaFuori() = 0;
  virtual void ignoraMouse(bool ignora) = 0;
  virtual Rettangolo cornice() const = 0;
  virtual void impostaCornice(const Rettangolo& cornice) = 0;
};

}  // namespace nucleo

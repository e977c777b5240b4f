#pragma once
// The history store a hub page reads, followed as the app gets it: the main
// window can open before the start has opened the history (no tray area), and
// another store can take its place later. After its first load the page is told
// to read again when the app announces "storico"; optionally also on each change
// the store itself announces.
#include <functional>

#include "Fondamenta/Osservabile.hpp"

namespace nucleo {
class StoricoSQLite;
}

namespace velanto {

class StoricoSeguito {
 public:
  struct Come {
    std::function<nucleo::StoricoSQLite*()> storico;  // the app's store now, none while it is not open
    fondamenta::OggettoOsservabile* annunci = nullptr;  // tells "storico" when the store opens or changes
    std::function<void()> rileggi;                      // the page reads again
    bool ancheICambi = false;                           // also when the store's entries or counts change
  };
  explicit StoricoSeguito(Come c);
  StoricoSeguito(const StoricoSeguito&) = delete;
  StoricoSeguito& operator=(const StoricoSeguito&) = delete;

  // At each load of the page: the store to read (none while it is not open),
  // followed from here on.
  nucleo::StoricoSQLite* prendi();

 private:
  nucleo::StoricoSQLite* adesso() const { return c_.storico ? c_.storico() : nullptr; }
  void segui();

  Come c_;
  bool preso_ = false;  // the page asked for its first load
  nucleo::StoricoSQLite* seguito_ = nullptr;
  fondamenta::Sottoscrizione osservaAnnunci_;
  fondamenta::Sottoscrizione osservaCambi_;
};

}  // namespace velanto

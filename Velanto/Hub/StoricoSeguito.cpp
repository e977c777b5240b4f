/*
 * Keeps a page tied to whichever store the app has now. `prendi` starts the following, and later
 * announcements go through `segui`.
 */
#include "Velanto/Hub/StoricoSeguito.hpp"

#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace velanto {

StoricoSeguito::StoricoSeguito(Come c) : c_(std::move(c)) {
  if (c_.annunci)
    osservaAnnunci_ = c_.annunci->cambiato.collega([this](const std::string& campo) {
      // Before its first load the page reads whatever store there is then.
      if (campo != "storico" || !preso_) return;
      // Follow first, then reload: `rileggi` may call `prendi`, which then finds the current store
      // already followed.
      segui();
      if (c_.rileggi) c_.rileggi();
    });
}

nucleo::StoricoSQLite* StoricoSeguito::prendi() {
  if (!preso_ || seguito_ != adesso()) segui();
  preso_ = true;
  return seguito_;
}

void StoricoSeguito::segui() {
  seguito_ = adesso();
  osservaCambi_ = seguito_ && c_.ancheICambi ? seguito_->osservaCambi([this] {
    if (c_.rileggi) c_.rileggi();
  })
                                             : fondamenta::Sottoscrizione{};
}

}  // namespace velanto

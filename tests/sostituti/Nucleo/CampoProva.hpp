#pragma once
// A watched field whose readings follow a script: from each instant (counted from
// the field's making) it reads what the script says; before the first, nothing.
// Records when each reading was made.
#include <iterator>
#include <map>
#include <vector>

#include "Fondamenta/Asincrono/Tempo.hpp"
#include "Nucleo/OsservaCorrezioni/CampoOsservato.hpp"

namespace nucleo::prova {

class CampoProva : public CampoOsservato {
 public:
  CampoProva() : t0_(fondamenta::orologio().adesso()) {}
  std::map<fondamenta::Durata, LetturaCampo> dal;
  std::vector<fondamenta::Durata> letture;

  fondamenta::Compito<LetturaCampo> leggi() override {
    const auto t = fondamenta::orologio().adesso() - t0_;
    letture.push_back(t);
    auto i = dal.upper_bound(t);
    co_return i == dal.begin() ? LetturaCampo::illeggibile() : std::prev(i)->second;
  }
  fondamenta::Istante inizio() const { return t0_; }

 private:
  fondamenta::Istante t0_;
};

}  // namespace nucleo::prova

#include "Piattaforma/Appunti/Fotografia.hpp"

#include <algorithm>
#include <string>

#include "Fondamenta/Testo/Maiuscole.hpp"

namespace piattaforma {

bool tipoPromesso(std::string_view tipo) {
  return fondamenta::testo::minuscolo(tipo).find("promise") != std::string::npos;
}

Fotografia fotografa(Lavagna& lavagna, std::size_t limite, fondamenta::Istante entro) {
  using E = LetturaAppunti::Esito;
  Fotografia r;
  auto elenco = lavagna.tipi();
  r.completa = elenco.completo;
  // An owner that did not say what it holds gave nothing.
  r.nonDati = !elenco.completo;
  for (std::size_t i = 0; i < elenco.elementi.size(); ++i) {
    const auto& tipi = elenco.elementi[i];
    // Every type is asked at once, as of the list's moment (a read that
    // reaches a later owner is refused); then kept in the item's order, within
    // the limit.
    std::vector<std::string> daLeggere;
    for (const auto& tipo : tipi)
      if (!tipoPromesso(tipo) && !lavagna.tipoRipetuto(tipo, tipi)) daLeggere.push_back(tipo);
    auto lette = lavagna.leggiTutti(i, daLeggere, limite - static_cast<std::size_t>(r.byte), entro, elenco.dalle);
    std::vector<TipoDati> letti;
    std::size_t k = 0;
    for (const auto& tipo : tipi) {
      if (tipoPromesso(tipo)) {
        r.completa = false;
        continue;
      }
      if (auto di = lavagna.tipoRipetuto(tipo, tipi)) {
        letti.push_back({tipo, {}, *di});
        continue;
      }
      auto& l = lette.at(k++);
      if (l.esito == E::letto && l.dati.size() > limite - static_cast<std::size_t>(r.byte)) l = {E::oltreTetto, {}};
      switch (l.esito) {
        case E::letto:
          r.byte += static_cast<std::int64_t>(l.dati.size());
          letti.push_back({tipo, std::move(l.dati), {}});
          break;
        case E::assente: break;
        case E::oltreTetto:
          r.completa = false;
          r.troppoGrande = true;
          break;
        case E::nonRisponde:
          r.completa = false;
          r.nonDati = true;
          break;
      }
    }
    // A name for data that were not kept stands for nothing.
    std::vector<std::string> conDati;
    for (const auto& t : letti)
      if (t.di.empty()) conDati.push_back(t.tipo);
    std::erase_if(letti, [&](const TipoDati& t) {
      return !t.di.empty() && std::find(conDati.begin(), conDati.end(), t.di) == conDati.end();
    });
    if (!letti.empty()) r.elementi.push_back(std::move(letti));
  }
  return r;
}

}  // namespace piattaforma

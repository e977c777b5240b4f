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
    std::vector<TipoDati> letti;
    for (const auto& tipo : tipi) {
      if (tipoPromesso(tipo)) {
        r.completa = false;
        continue;
      }
      if (auto di = lavagna.tipoRipetuto(tipo, tipi)) {
        letti.push_back({tipo, {}, *di});
        continue;
      }
      // As of the list's moment: a read that reaches a later owner is refused.
      auto l = lavagna.leggi(i, tipo, limite - static_cast<std::size_t>(r.byte), entro, elenco.dalle);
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

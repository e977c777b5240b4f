#include "Nucleo/Incolla/Promessa.hpp"

namespace nucleo {

Promessa::Promessa(cervello::DaIncollare contenuto, std::string tipoTesto, std::string tipoHTML)
    : contenuto_(std::move(contenuto)), tipoTesto_(std::move(tipoTesto)), tipoHTML_(std::move(tipoHTML)) {}

std::string Promessa::fornisci(const std::string& tipo, const piattaforma::Richiedente& chi) {
  auto ora = fondamenta::orologio().adesso();
  stato_.con([&](Stato& s) {
    s.letture.push_back({ora, chi.cliente, chi.diraSePreso ? Lettura::Stato::attesa : Lettura::Stato::presa});
  });
  return valore(tipo);
}

void Promessa::lettoAltrove(std::uint32_t cliente) {
  auto ora = fondamenta::orologio().adesso();
  stato_.con([&](Stato& s) { s.letture.push_back({ora, cliente, Lettura::Stato::presa}); });
}

void Promessa::esito(const piattaforma::Richiedente& chi, bool preso) {
  stato_.con([&](Stato& s) {
    for (auto l = s.letture.rbegin(); l != s.letture.rend(); ++l)
      if (l->cliente == chi.cliente && l->stato == Lettura::Stato::attesa) {
        l->stato = preso ? Lettura::Stato::presa : Lettura::Stato::rifiutata;
        return;
      }
  });
}

std::string Promessa::valore(const std::string& tipo) const {
  if (tipo == tipoTesto_) return contenuto_.testo;
  if (tipo == tipoHTML_) return contenuto_.html.value_or("");
  return {};
}

void Promessa::impostaComando(fondamenta::Istante quando) {
  stato_.con([&](Stato& s) { s.comando = quando; });
}

std::vector<fondamenta::Durata> Promessa::ritardiLetture(std::optional<std::uint32_t> cliente) const {
  return stato_.con([&](const Stato& s) {
    std::vector<fondamenta::Durata> r;
    if (!s.comando) return r;
    for (const auto& l : s.letture)
      if ((!cliente || l.cliente == *cliente) && l.stato == Lettura::Stato::presa) r.push_back(l.quando - *s.comando);
    return r;
  });
}

bool Promessa::rifiutata(std::optional<std::uint32_t> cliente) const {
  return stato_.con([&](const Stato& s) {
    bool rifiutata = false;
    for (const auto& l : s.letture)
      if (!cliente || l.cliente == *cliente) {
        if (l.stato != Lettura::Stato::rifiutata) return false;
        rifiutata = true;
      }
    return rifiutata;
  });
}

}  // namespace nucleo

#include "Velanto/Impostazioni/TastiModoGrezzi.hpp"

#include <algorithm>

#include "Fondamenta/Localizzazione.hpp"

namespace velanto {

namespace {

constexpr std::string_view kRiservate = "ACDEFHMNQ";
constexpr std::string_view kRiservateControlloOpzione = "KNR";

bool contiene(const std::vector<std::string>& a, const std::string& t) {
  return std::find(a.begin(), a.end(), t) != a.end();
}

}  // namespace

std::optional<std::string> tastoModoDa(std::string_view grezzo) {
  if (grezzo == "ctrl" || grezzo == "shift" || grezzo == "alt") return std::string(grezzo);
  if (grezzo.size() != 1) return std::nullopt;
  char c = grezzo[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return std::string(1, c);
}

bool tastoModoModificatore(std::string_view grezzo) { return grezzo.size() > 1; }

std::vector<std::string> tastiModoAmmessi(nucleo::SceltaTasto scelta) {
  std::vector<std::string> a;
  if (scelta != nucleo::SceltaTasto::controlloOpzione) a = {"ctrl", "shift", "alt"};
  else a = {"shift"};
  for (char c = 'A'; c <= 'Z'; ++c) {
    const bool riservata = kRiservate.find(c) != std::string_view::npos ||
                           (scelta == nucleo::SceltaTasto::controlloOpzione &&
                            kRiservateControlloOpzione.find(c) != std::string_view::npos);
    if (!riservata) a.emplace_back(1, c);
  }
  return a;
}

std::pair<std::string, std::string> tastiModoValidi(nucleo::SceltaTasto scelta, const std::string& prompt,
                                                    const std::string& punteggiatura) {
  const auto a = tastiModoAmmessi(scelta);
  std::optional<std::string> daEvitare;
  if (!contiene(a, prompt) && contiene(a, punteggiatura)) daEvitare = punteggiatura;
  auto primo = [&](std::vector<std::string> candidati, const std::optional<std::string>& evita,
                   const std::string& altrimenti) {
    candidati.insert(candidati.end(), a.begin(), a.end());
    for (auto& t : candidati)
      if (contiene(a, t) && (!evita || t != *evita)) return t;
    return altrimenti;
  };
  auto p = primo({prompt, "P"}, daEvitare, "P");
  auto q = primo({punteggiatura, "shift"}, p, "shift");
  return {p, q};
}

std::string etichettaTasto(nucleo::SceltaTasto scelta) {
  switch (scelta) {
    case nucleo::SceltaTasto::fn: return fondamenta::tr("Ctrl destro");
    case nucleo::SceltaTasto::comandoDestro: return "Alt Gr";
    case nucleo::SceltaTasto::controlloOpzione: return "Ctrl+Alt";
  }
  return "";
}

std::string etichettaTastoModo(std::string_view g) {
  if (g == "ctrl") return fondamenta::tr("Ctrl");
  if (g == "shift") return fondamenta::tr("⇧ Maiuscole");
  if (g == "alt") return fondamenta::tr("Alt");
  return std::string(g);
}

std::string combinazioneTastoModo(nucleo::SceltaTasto scelta, std::string_view g) {
  std::string simbolo = g == "ctrl" ? "Ctrl" : g == "shift" ? "⇧" : g == "alt" ? "Alt" : std::string(g);
  return etichettaTasto(scelta) + "+" + simbolo;
}

std::string elencaConE(const std::vector<std::string>& voci) {
  if (voci.empty()) return {};
  std::string r = voci.front();
  for (std::size_t i = 1; i < voci.size(); ++i) r += (i + 1 == voci.size() ? fondamenta::tr(" e ") : ", ") + voci[i];
  return r;
}

}  // namespace velanto

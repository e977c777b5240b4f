/*
 * Turns daily count rows into totals, per-day and per-category sums and runs of consecutive days.
 * `daRighe` fills the maps first, because both run counts are read from `perGiorno`; the two
 * derived figures then use only the totals.
 */
#include "Nucleo/Storico/Riepilogo.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Fondamenta/Testo/Date.hpp"

namespace nucleo {

namespace ft = fondamenta::testo;

std::optional<CategoriaApp> categoriaDa(std::string_view grezzo) {
  for (auto c : {CategoriaApp::prompt, CategoriaApp::messaggi, CategoriaApp::lavoro, CategoriaApp::email,
                 CategoriaApp::documenti, CategoriaApp::altro})
    if (nome(c) == grezzo) return c;
  return std::nullopt;
}

std::string RigaConteggio::giornoDi(std::chrono::system_clock::time_point data, std::string_view zona) {
  if (zona.empty()) return ft::chiaveGiornoLocale(data);
  return ft::chiaveGiorno(ft::giornoInZona(data, zona));
}

std::string Giorni::sposta(std::string_view chiave, int n) {
  auto g = ft::leggiChiaveGiorno(chiave);
  if (!g) return std::string(chiave);
  return ft::chiaveGiorno(ft::aggiungiGiorni(*g, n));
}

Riepilogo Riepilogo::daRighe(const std::vector<RigaConteggio>& righe, std::string_view oggi) {
  Riepilogo r;
  for (const auto& riga : righe) {
    r.parole += riga.parole;
    r.dettature += riga.dettature;
    r.correzioni += riga.correzioni;
    r.secondi += riga.secondi;
    // A row without dictations, such as one with corrections only, adds to the totals but does not
    // make its day active.
    if (riga.dettature >= 1) r.perGiorno[riga.giorno] += riga.parole;
    r.perCategoria[riga.categoria] += riga.parole;
  }
  auto attivo = [&](const std::string& g) { return r.perGiorno.count(g) > 0; };
  // A run is not broken until today ends: without a dictation today it counts from yesterday.
  std::string g = attivo(std::string(oggi)) ? std::string(oggi) : Giorni::prima(oggi);
  // A key that does not parse comes back unchanged from the shift: stop there.
  while (attivo(g)) {
    ++r.giorniDiFila;
    auto p = Giorni::prima(g);
    if (p == g) break;
    g = std::move(p);
  }
  std::int64_t corsa = 0;
  const std::string* precedente = nullptr;
  for (const auto& [giorno, _] : r.perGiorno) {  // a std::map: sorted as strings
    // Days 3, 4 and 6 give runs of 1, 2 and 1, so the record is 2. The pointer to the previous key
    // stays valid because the map is not changed here.
    corsa = precedente && Giorni::dopo(*precedente) == giorno ? corsa + 1 : 1;
    r.recordGiorniDiFila = std::max(r.recordGiorniDiFila, corsa);
    precedente = &giorno;
  }
  return r;
}

std::int64_t Riepilogo::paroleAlMinuto() const {
  // Written this way, the test also catches NaN. Example: 300 words in 120 s give 150.
  if (!(secondi > 0)) return 0;
  return static_cast<std::int64_t>(std::round(static_cast<double>(parole) / (secondi / 60)));
}

std::int64_t Riepilogo::minutiRisparmiati() const {
  // 900 words in 300 s give 20 - 5 = 15; a negative result becomes 0.
  double m = std::round(static_cast<double>(parole) / 45 - secondi / 60);
  return m > 0 ? static_cast<std::int64_t>(m) : 0;
}

}  // namespace nucleo

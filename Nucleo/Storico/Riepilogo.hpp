#pragma once
// The daily count rows the history keeps, day-key arithmetic and the statistics
// summary built from the rows: pure values, callable from any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nucleo/Storico/CategoriaApp.hpp"
#include "Nucleo/Storico/Conteggio.hpp"

namespace nucleo {

// Nothing for a raw value outside the six.
std::optional<CategoriaApp> categoriaDa(std::string_view grezzo);

struct RigaConteggio {
  std::string giorno;
  CategoriaApp categoria = CategoriaApp::altro;
  std::int64_t parole = 0;
  std::int64_t dettature = 0;
  double secondi = 0;
  std::int64_t correzioni = 0;
  bool operator==(const RigaConteggio&) const = default;

  // The "yyyy-MM-dd" key of the moment in the zone (empty: the user's current zone).
  static std::string giornoDi(std::chrono::system_clock::time_point data, std::string_view zona = {});
};

namespace Giorni {
// The key n days later (earlier for n < 0), in UTC calendar days; a key that is
// not a date comes back unchanged.
std::string sposta(std::string_view chiave, int n);
inline std::string prima(std::string_view chiave) { return sposta(chiave, -1); }
inline std::string dopo(std::string_view chiave) { return sposta(chiave, 1); }
}  // namespace Giorni

struct Riepilogo {
  std::int64_t parole = 0;
  std::int64_t dettature = 0;
  double secondi = 0;
  std::int64_t correzioni = 0;
  std::int64_t giorniDiFila = 0;
  std::int64_t recordGiorniDiFila = 0;
  std::map<std::string, std::int64_t> perGiorno;
  std::map<CategoriaApp, std::int64_t> perCategoria;
  bool operator==(const Riepilogo&) const = default;

  static Riepilogo daRighe(const std::vector<RigaConteggio>& righe, std::string_view oggi);
  std::int64_t paroleAlMinuto() const;
  std::int64_t minutiRisparmiati() const;
};

}  // namespace nucleo

#pragma once
// Many dictations written into a history store in one statement.
#include <nlohmann/json.hpp>

#include "Nucleo/Storico/StoricoSQLite.hpp"

namespace prova_hub {

// `quante` dictations one minute apart from 1 January 2026, the last the newest;
// "Dettatura numero <i> del giorno" each, in gedit.
inline void riempiStorico(nucleo::StoricoSQLite& storico, int quante) {
  const auto tempi = nlohmann::json(nucleo::TempiDettatura{}).dump();
  storico.esegui(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)\n"
      "INSERT INTO dettature (data, app, grezzo, finale, motore_trascrizione, motore_formattazione, ripieghi, note,\n"
      "                       tempi, latenza, durata_audio, esito, audio)\n"
      "SELECT 1767225600 + i * 60, 'org.gnome.gedit', 'dettatura numero ' || i, 'Dettatura numero ' || i || ' del "
      "giorno',\n"
      "       'whisper', 'regole', '[]', '[]', ?2, 1.2, 3.0, 'incollato', NULL FROM n",
      {static_cast<std::int64_t>(quante), tempi});
}

}  // namespace prova_hub

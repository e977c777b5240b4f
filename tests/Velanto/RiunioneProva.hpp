#pragma once
// A finished meeting of the desktop tests that run the real application, and
// where its archive keeps it, so the application finds it at launch.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Riunione.hpp"

namespace prova_riunione {

struct Riga {
  cervello::Canale canale;
  double da, a;
  std::string testo;
};

// "Bilancio", finished, `durata` seconds long, with these lines.
inline cervello::Riunione finita(double durata, const std::vector<Riga>& righe) {
  cervello::Riunione r;
  r.id = fondamenta::Uuid::casuale();
  r.titolo = "Bilancio";
  r.inizio = std::chrono::system_clock::time_point(std::chrono::seconds(1765965600));
  r.durata = durata;
  r.stato = cervello::Riunione::Stato::pronta;
  for (const auto& riga : righe) {
    cervello::SegmentoRiunione s;
    s.canale = riga.canale;
    s.da = riga.da;
    s.a = riga.a;
    s.testo = riga.testo;
    r.segmenti.push_back(s);
  }
  return r;
}

// Its folder in the archive under `dati` (the application's XDG_DATA_HOME), its note written.
inline std::filesystem::path archivia(const std::filesystem::path& dati, const cervello::Riunione& r) {
  const auto cartella = dati / "Velanto/riunioni" / r.id.testo();
  std::filesystem::create_directories(cartella);
  std::ofstream(cartella / "nota.json") << r.datiJSON();
  return cartella;
}

}  // namespace prova_riunione

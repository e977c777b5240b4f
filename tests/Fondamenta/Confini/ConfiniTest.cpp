// The boundaries between modules, checked on the sources. Only Fondamenta reads
// clocks, sleeps or starts threads: everything else goes through the runtime, so
// the virtual-time test loop sees all of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Each line of the C++ sources below `cartella`; the number of files read. A
// module folder that is missing or holds no source is a fault of the check (a
// renamed module would silently drop out of it), so the callers assert on it.
template <class F>
int perOgniRiga(const fs::path& cartella, F f) {
  int file = 0;
  if (!fs::is_directory(cartella)) return file;
  for (auto& voce : fs::recursive_directory_iterator(cartella)) {
    auto est = voce.path().extension();
    if (est != ".cpp" && est != ".hpp" && est != ".h") continue;
    ++file;
    std::ifstream in(voce.path());
    std::string riga;
    int n = 0;
    while (std::getline(in, riga)) f(voce.path(), ++n, riga);
  }
  return file;
}

TEST(Confini, NoClockSleepOrThreadOutsideFondamenta) {
  const std::regex vietato(
      R"(std::(j?thread)\b(?!::hardware_concurrency)|pthread_create|sleep_for|sleep_until|\busleep\s*\(|\bnanosleep\s*\(|)"
      R"((steady_clock|system_clock|high_resolution_clock)::now|clock_gettime|\btime\s*\(\s*(nullptr|NULL|0)\s*\))");
  // The speech service is a program of its own, outside the app's runtime: its
  // entry point, its server's worker and its door (one thread per request of the
  // app) keep their own threads and clock. Any other file of it follows the rule.
  const std::set<std::string> processoProprio = {"Servizi/velanto_voce.cpp", "Servizi/Voce/ServerVoce.cpp",
                                                 "Servizi/Voce/ServerVoce.hpp", "Servizi/Voce/Portineria.cpp",
                                                 "Servizi/Voce/Portineria.hpp"};
  std::vector<std::string> violazioni;
  fs::path radice(VELANTO_SORGENTI);
  for (const char* modulo : {"Piattaforma", "Cervello", "Nucleo", "Servizi", "Velanto"}) {
    const int letti = perOgniRiga(radice / modulo, [&](const fs::path& file, int n, const std::string& riga) {
      const auto relativo = fs::relative(file, radice).string();
      if (processoProprio.contains(relativo)) return;
      // std::regex is slow in the sanitized build: only lines that name a suspect reach it.
      if (riga.find("thread") == std::string::npos && riga.find("sleep") == std::string::npos &&
          riga.find("clock") == std::string::npos && riga.find("time") == std::string::npos)
        return;
      auto commento = riga.find("//");
      std::string codice = commento == std::string::npos ? riga : riga.substr(0, commento);
      if (std::regex_search(codice, vietato)) violazioni.push_back(relativo + ":" + std::to_string(n) + ": " + riga);
    });
    EXPECT_GT(letti, 0) << modulo << ": no source to check";
  }
  std::ostringstream elenco;
  for (auto& v : violazioni) elenco << v << "\n";
  EXPECT_TRUE(violazioni.empty()) << "use fondamenta's clocks, dormi() and executors instead:\n" << elenco.str();
}

// The layers: each module includes only from itself and the modules below it.
// Fondamenta < Piattaforma, Cervello < Sonetrakit (the speech package, over the
// platform layers) < Nucleo < NucleoVoci < Velanto; the speech service (Servizi) is
// a process of its own and may lean on Fondamenta and the one ONNX Runtime loader; the
// speaker recogniser's own process (NucleoVoci/velanto_voci.cpp) is held by the
// service's isolation, and takes it from there. Qt stays
// in the application: the layers below it build and test without it, except the
// platform layers made of Qt (the off-screen web page), each a library of its own.
TEST(Confini, EachModuleIncludesOnlyFromItselfAndTheModulesBelow) {
  const std::vector<std::pair<std::string, std::set<std::string>>> ammessi = {
      {"Fondamenta", {"Fondamenta"}},
      {"Piattaforma", {"Fondamenta", "Piattaforma"}},
      {"Cervello", {"Fondamenta", "Cervello"}},
      {"Sonetrakit", {"Fondamenta", "Piattaforma", "Sonetrakit"}},
      {"Nucleo", {"Fondamenta", "Piattaforma", "Cervello", "Sonetrakit", "Nucleo"}},
      {"NucleoVoci", {"Fondamenta", "Piattaforma", "Cervello", "Sonetrakit", "Nucleo", "NucleoVoci"}},
      {"Servizi", {"Fondamenta", "Servizi"}},
      {"Velanto", {"Fondamenta", "Piattaforma", "Cervello", "Sonetrakit", "Nucleo", "NucleoVoci", "Velanto"}},
  };
  std::set<std::string> moduli;
  for (const auto& [m, _] : ammessi) moduli.insert(m);
  const std::regex inclusione(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  const std::regex qt(R"(^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*(\.h)?$|q[a-z]+\.h$))");
  std::vector<std::string> violazioni;
  const fs::path radice = fs::canonical(VELANTO_SORGENTI);
  for (const auto& [modulo, permessi] : ammessi) {
    const int letti = perOgniRiga(radice / modulo, [&, &modulo = modulo, &permessi = permessi](
                                                        const fs::path& file, int n, const std::string& riga) {
      std::smatch m;
      if (riga.find("include") == std::string::npos || !std::regex_search(riga, m, inclusione)) return;
      const std::string nome = m[2];
      auto dove = [&](const std::string& perche) {
        violazioni.push_back(fs::relative(file, radice).string() + ":" + std::to_string(n) + ": " + riga + "  (" +
                             perche + ")");
      };
      const bool stratoQt = fs::relative(file, radice).string().rfind("Piattaforma/Registrazione/PaginaSchema", 0) == 0;
      if (modulo != "Velanto" && !stratoQt && std::regex_search(nome, qt)) return dove("Qt below the application");
      // A quoted name beside the file ("../Nucleo/x.hpp") counts where it lands.
      fs::path bersaglio = nome;
      if (m[1] == "\"" && fs::exists(file.parent_path() / nome))
        bersaglio = fs::relative(fs::weakly_canonical(file.parent_path() / nome), radice);
      const std::string primo = bersaglio.begin() == bersaglio.end() ? "" : bersaglio.begin()->string();
      const bool caricatoreOnnx = modulo == "Servizi" && bersaglio.string().rfind("Piattaforma/Onnx/", 0) == 0;
      const bool isolamentoVoci = fs::relative(file, radice) == "NucleoVoci/velanto_voci.cpp" &&
                                  bersaglio.string().rfind("Servizi/Voce/", 0) == 0;
      if (moduli.contains(primo) && !permessi.contains(primo) && !caricatoreOnnx && !isolamentoVoci)
        dove(modulo + " may not include " + primo);
    });
    EXPECT_GT(letti, 0) << modulo << ": no source to check";
  }
  std::ostringstream elenco;
  for (auto& v : violazioni) elenco << v << "\n";
  EXPECT_TRUE(violazioni.empty()) << "includes that cross the layers upwards or sideways:\n" << elenco.str();
}

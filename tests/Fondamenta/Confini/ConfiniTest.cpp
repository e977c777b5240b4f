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

// Each line of the C++ sources below `cartella` (none when it is missing).
template <class F>
void perOgniRiga(const fs::path& cartella, F f) {
  if (!fs::exists(cartella)) return;
  for (auto& voce : fs::recursive_directory_iterator(cartella)) {
    auto est = voce.path().extension();
    if (est != ".cpp" && est != ".hpp" && est != ".h") continue;
    std::ifstream in(voce.path());
    std::string riga;
    int n = 0;
    while (std::getline(in, riga)) f(voce.path(), ++n, riga);
  }
}

TEST(Confini, NoClockSleepOrThreadOutsideFondamenta) {
  const std::regex vietato(
      R"(std::(j?thread)\b|pthread_create|sleep_for|sleep_until|\busleep\s*\(|\bnanosleep\s*\(|)"
      R"((steady_clock|system_clock|high_resolution_clock)::now|clock_gettime|\btime\s*\(\s*(nullptr|NULL|0)\s*\))");
  std::vector<std::string> violazioni;
  fs::path radice(VELANTO_SORGENTI);
  for (const char* modulo : {"Piattaforma", "Cervello", "Sonetrakit", "Nucleo", "NucleoVoci", "Velanto"}) {
    perOgniRiga(radice / modulo, [&](const fs::path& file, int n, const std::string& riga) {
      auto commento = riga.find("//");
      std::string codice = commento == std::string::npos ? riga : riga.substr(0, commento);
      if (std::regex_search(codice, vietato))
        violazioni.push_back(fs::relative(file, radice).string() + ":" + std::to_string(n) + ": " + riga);
    });
  }
  std::ostringstream elenco;
  for (auto& v : violazioni) elenco << v << "\n";
  EXPECT_TRUE(violazioni.empty()) << "use fondamenta's clocks, dormi() and executors instead:\n" << elenco.str();
}

// The layers: each module includes only from itself and the modules below it.
// Fondamenta < Piattaforma, Cervello < Nucleo < Velanto; the speech service
// (Servizi) is a process of its own and may lean on Fondamenta only. Qt stays
// in the application: the layers below it build and test without it, except the
// platform layers made of Qt (the off-screen web page), each a library of its own.
TEST(Confini, EachModuleIncludesOnlyFromItselfAndTheModulesBelow) {
  const std::vector<std::pair<std::string, std::set<std::string>>> ammessi = {
      {"Fondamenta", {"Fondamenta"}},
      {"Piattaforma", {"Fondamenta", "Piattaforma"}},
      {"Cervello", {"Fondamenta", "Cervello"}},
      {"Nucleo", {"Fondamenta", "Piattaforma", "Cervello", "Nucleo"}},
      {"Servizi", {"Fondamenta", "Servizi"}},
      {"Velanto", {"Fondamenta", "Piattaforma", "Cervello", "Nucleo", "Velanto"}},
  };
  std::set<std::string> moduli;
  for (const auto& [m, _] : ammessi) moduli.insert(m);
  const std::regex inclusione(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  const std::regex qt(R"(^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*(\.h)?$|q[a-z]+\.h$))");
  std::vector<std::string> violazioni;
  const fs::path radice = fs::canonical(VELANTO_SORGENTI);
  for (const auto& [modulo, permessi] : ammessi) {
    perOgniRiga(radice / modulo, [&](const fs::path& file, int n, const std::string& riga) {
      std::smatch m;
      if (!std::regex_search(riga, m, inclusione)) return;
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
      if (moduli.contains(primo) && !permessi.contains(primo)) dove(modulo + " may not include " + primo);
    });
  }
  std::ostringstream elenco;
  for (auto& v : violazioni) elenco << v << "\n";
  EXPECT_TRUE(violazioni.empty()) << "includes that cross the layers upwards or sideways:\n" << elenco.str();
}

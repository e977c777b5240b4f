// Only Fondamenta reads clocks, sleeps or starts threads: everything else goes
// through the runtime, so the virtual-time test loop sees all of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(Confini, NoClockSleepOrThreadOutsideFondamenta) {
  const std::regex vietato(
      R"(std::(j?thread)\b|pthread_create|sleep_for|sleep_until|\busleep\s*\(|\bnanosleep\s*\(|)"
      R"((steady_clock|system_clock|high_resolution_clock)::now|clock_gettime|\btime\s*\(\s*(nullptr|NULL|0)\s*\))");
  std::vector<std::string> violazioni;
  fs::path radice(VELANTO_SORGENTI);
  for (const char* modulo : {"Piattaforma", "Cervello", "Sonetrakit", "Nucleo", "NucleoVoci", "Velanto"}) {
    if (!fs::exists(radice / modulo)) continue;
    for (auto& voce : fs::recursive_directory_iterator(radice / modulo)) {
      auto est = voce.path().extension();
      if (est != ".cpp" && est != ".hpp" && est != ".h") continue;
      std::ifstream in(voce.path());
      std::string riga;
      int n = 0;
      while (std::getline(in, riga)) {
        ++n;
        auto commento = riga.find("//");
        std::string codice = commento == std::string::npos ? riga : riga.substr(0, commento);
        if (std::regex_search(codice, vietato))
          violazioni.push_back(fs::relative(voce.path(), radice).string() + ":" + std::to_string(n) + ": " + riga);
      }
    }
  }
  std::ostringstream elenco;
  for (auto& v : violazioni) elenco << v << "\n";
  EXPECT_TRUE(violazioni.empty()) << "use fondamenta's clocks, dormi() and executors instead:\n" << elenco.str();
}

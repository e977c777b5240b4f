// What a killed run leaves, cleared by the next start of the app state: the
// temporaries of the files written atomically (the trash index, the local
// glossary, the voice print) and its stand-in runtime folder, and only those.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BancoStato.hpp"
#include "tests/Fondamenta/Basi/AmbienteSalvato.hpp"

namespace prova_stato {
namespace {

namespace fs = std::filesystem;
using ResiduiTest = BancoStato;

void scriviResiduo(const fs::path& file, const std::string& testo) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << testo;
}

TEST_F(ResiduiTest, TheStartClearsWhatAKilledRunLeft) {
  prova_basi::AmbienteSalvato ambiente({"TMPDIR"});
  const fs::path temporanea = *cartella / "tmp";
  fs::create_directories(temporanea);
  ::setenv("TMPDIR", temporanea.c_str(), 1);
  const fs::path lasciati[] = {dati / "cestino" / ".cestino.json.0A1B2C3D.tmp",
                               dati / "glossario" / ".glossario-locale.json.DEADBEEF.tmp",
                               dati / ".impronta-voce.json.12345678.tmp"};
  const auto altrui = dati / ".impronta-voce.json.bozza.tmp";
  for (const auto& f : lasciati) scriviResiduo(f, "[mezzo");
  scriviResiduo(altrui, "di qualcun altro");
  // A stand-in runtime folder whose owner died: its lock file is held by no one.
  const auto sostituta = temporanea / ("velanto-" + std::to_string(::getuid()) + "-k1ll3d");
  fs::create_directory(sostituta);
  fs::permissions(sostituta, fs::perms::owner_all, fs::perm_options::replace);
  scriviResiduo(sostituta / "vivo", "");
  fs::create_directory(sostituta / "voce-1");
  avvia();
  for (const auto& f : lasciati) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(altrui));
  EXPECT_FALSE(fs::exists(sostituta));
}

}  // namespace
}  // namespace prova_stato

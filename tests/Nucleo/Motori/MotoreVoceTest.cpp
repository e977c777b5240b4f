// The engine names, the installed marker and the engine chosen from it.
#include <gtest/gtest.h>

#include <fstream>

#include "Nucleo/Motori/MotoreVoce.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

using nucleo::MotoreVoce;
using nucleo::SegnoVoce;

namespace {

// Each call overwrites the same file, so table rows can share one folder without seeing an earlier
// row's marker.
std::filesystem::path scrivi(const prova_basi::CartellaProvvisoria& c, const std::string& testo) {
  auto p = c / "installato.json";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is handed to a reader.
  std::ofstream(p, std::ios::binary) << testo;
  return p;
}

}  // namespace

TEST(MotoreVoce, NamesAndRawValues) {
  EXPECT_EQ(nucleo::valoreGrezzo(MotoreVoce::mlx), "mlx");
  EXPECT_EQ(nucleo::valoreGrezzo(MotoreVoce::parakeet), "parakeet");
  EXPECT_EQ(nucleo::nome(MotoreVoce::mlx), "mlx-whisper");
  EXPECT_EQ(nucleo::nome(MotoreVoce::parakeet), "parakeet");
  EXPECT_EQ(nucleo::nomeVisibile(MotoreVoce::mlx), "Whisper");
  EXPECT_EQ(nucleo::nomeVisibile(MotoreVoce::parakeet), "Parakeet");
  EXPECT_EQ(nucleo::motoreVoceDa("mlx"), MotoreVoce::mlx);
  EXPECT_EQ(nucleo::motoreVoceDa("parakeet"), MotoreVoce::parakeet);
  // The lookup matches the raw value exactly: another letter case fails, and so does the text that
  // nome() returns for the same engine.
  EXPECT_EQ(nucleo::motoreVoceDa("MLX"), std::nullopt);
  EXPECT_EQ(nucleo::motoreVoceDa("mlx-whisper"), std::nullopt);
}

// A key that is missing or null leaves its field empty, and unknown keys are ignored. A known key
// of the wrong type discards the whole marker: "versione":"1" loses the valid engine and machine
// beside it too.
TEST(SegnoVoce, ReadsKeysLeniently) {
  prova_basi::CartellaProvvisoria c;
  struct Caso {
    std::string testo;
    std::optional<SegnoVoce> atteso;
  };
  for (const auto& k : std::vector<Caso>{
           {R"({"versione":2,"motore":"mlx","macchina":"x86_64","altro":[1]})", SegnoVoce{2, "mlx", "x86_64"}},
           {R"({})", SegnoVoce{}},
           {R"({"motore":"parakeet","versione":null})", SegnoVoce{std::nullopt, "parakeet", std::nullopt}},
           {R"({"versione":"1","motore":"mlx","macchina":"x86_64"})", std::nullopt},
           {R"({"versione":1.5})", std::nullopt},
           {R"({"motore":7})", std::nullopt},
           {R"({"macchina":true})", std::nullopt},
           {R"(["mlx"])", std::nullopt},
           {R"({"motore":"mlx")", std::nullopt},
           {"", std::nullopt},
           {"\xff\xfe{}", std::nullopt},
       }) {
    EXPECT_EQ(SegnoVoce::leggi(scrivi(c, k.testo)), k.atteso) << k.testo;
  }
  EXPECT_EQ(SegnoVoce::leggi(c / "manca.json"), std::nullopt);
  EXPECT_EQ(SegnoVoce::leggi(*c), std::nullopt);  // a folder
  // A marker that names no machine counts as arm64, which is why {"motore":"mlx"} is not followed
  // on x86_64 in the next test.
  EXPECT_EQ(SegnoVoce{}.macchinaEffettiva(), "arm64");
}

// The marker's engine counts only if its machine equals the given architecture, letter case
// included, and the engine name is known. Otherwise the architecture decides: parakeet for x86_64,
// mlx for arm64.
TEST(SegnoVoce, EngineFollowsTheMarkerOnlyForThisArchitecture) {
  prova_basi::CartellaProvvisoria c;
  struct Caso {
    std::optional<std::string> testo;  // absent: no location given
    std::string architettura;
    MotoreVoce atteso;
  };
  // Stands for a path whose file does not exist, as distinct from an absent text, which passes no
  // path at all.
  const std::string manca = "(manca)";
  for (const auto& k : std::vector<Caso>{
           {std::nullopt, "x86_64", MotoreVoce::parakeet},
           {manca, "x86_64", MotoreVoce::parakeet},
           {R"({"motore":"mlx","macchina":"x86_64"})", "x86_64", MotoreVoce::mlx},
           {R"({"motore":"mlx"})", "x86_64", MotoreVoce::parakeet},
           {R"({"motore":"whisper","macchina":"x86_64"})", "x86_64", MotoreVoce::parakeet},
           {R"({"versione":"1","motore":"mlx","macchina":"x86_64"})", "x86_64", MotoreVoce::parakeet},
           {R"({"motore":"mlx","macchina":"X86_64"})", "x86_64", MotoreVoce::parakeet},
           {std::nullopt, "arm64", MotoreVoce::mlx},
           {manca, "arm64", MotoreVoce::mlx},
           {R"({"motore":"parakeet"})", "arm64", MotoreVoce::parakeet},
           {R"({"motore":"parakeet","macchina":"x86_64"})", "arm64", MotoreVoce::mlx},
       }) {
    std::optional<std::filesystem::path> p;
    if (k.testo == manca) {
      // Nothing writes this name, so the file stays missing even after earlier rows have written
      // installato.json to the same folder.
      p = c / "nessuno.json";
    } else if (k.testo) {
      p = scrivi(c, *k.testo);
    }
    EXPECT_EQ(nucleo::motoreVoceDaSegno(p, k.architettura), k.atteso)
        << k.testo.value_or("(nessun percorso)") << " " << k.architettura;
  }
}

TEST(VoceDelMac, ReadsTheEngineForThisBuild) {
  prova_basi::CartellaProvvisoria c;
  // The expectations below depend on this value: the marker is followed because its machine
  // matches, and without a path the x86_64 default applies.
  EXPECT_EQ(nucleo::architetturaCorrente, "x86_64");
  auto v = nucleo::VoceDelMac::leggi(scrivi(c, R"({"versione":1,"motore":"mlx","macchina":"x86_64"})"));
  EXPECT_EQ(v.motore, MotoreVoce::mlx);
  EXPECT_EQ(v.riservaApple, nucleo::VoceDelMac::riservaDisponibile());
  EXPECT_EQ(nucleo::VoceDelMac::leggi(std::nullopt).motore, MotoreVoce::parakeet);
}

// The dictation sounds with a recording player on the virtual-time loop: which
// file or theme sound each one is, its length, its volume, restarts.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Audio/SuoniDettatura.hpp"
#include "Piattaforma/Audio/Suoni.hpp"
#include "Piattaforma/FileAudio/FissiAudio.hpp"

using nucleo::SuoniDiSistema;
using nucleo::SuonoDettatura;
using prova_file_audio::Fissi;
namespace fs = std::filesystem;

namespace {

struct Registratore : piattaforma::Riproduttore {
  std::vector<std::pair<std::string, std::shared_ptr<const piattaforma::Suono>>> suonati;
  void suona(const std::string& chiave, std::shared_ptr<const piattaforma::Suono> s) override {
    suonati.emplace_back(chiave, std::move(s));
  }
};

struct Suoni : ::testing::Test {
  fondamenta::prova::Ambiente env;
  std::shared_ptr<Registratore> registratore = std::make_shared<Registratore>();
  fs::path vuota = [] {
    auto p = Fissi::condivisi().cartella() / "nessun-suono";
    fs::create_directories(p);
    return p;
  }();
  SuoniDiSistema::CercaNelTema nessuno = [](std::string_view) { return std::nullopt; };
};

TEST_F(Suoni, TheThemeSoundsAndTheirLengths) {
  SuoniDiSistema s(0.5f, registratore);
  // The decoded lengths of Debian's freedesktop sounds "device-added" and "device-removed".
  EXPECT_NEAR(s.suona(SuonoDettatura::inizio), 0.222, 0.004);
  EXPECT_NEAR(s.suona(SuonoDettatura::fine), 0.222, 0.004);
  EXPECT_TRUE(registratore->suonati.empty()) << "suonato prima di tornare";
  env.eseguiFinoAQuiete();
  ASSERT_EQ(registratore->suonati.size(), 2u);
  EXPECT_EQ(registratore->suonati[0].first, "inizio");
  EXPECT_EQ(registratore->suonati[1].first, "fine");
}

TEST_F(Suoni, WithNothingToLoadNothingPlaysAndTheLengthIsZero) {
  SuoniDiSistema s(0.5f, registratore, vuota, nessuno);
  EXPECT_EQ(s.suona(SuonoDettatura::inizio), 0);
  EXPECT_EQ(s.suona(SuonoDettatura::fine), 0);
  env.eseguiFinoAQuiete();
  EXPECT_TRUE(registratore->suonati.empty());
}

TEST_F(Suoni, AMissingFileFallsBackToTheThemesNamedSoundAtTheVolumeGiven) {
  auto campana = Fissi::condivisi().ffmpeg("campana.wav", {"-f", "lavfi", "-i", "aevalsrc=0.8:s=48000:d=0.5",
                                                            "-c:a", "pcm_f32le"});
  std::vector<std::string> cercati;
  SuoniDiSistema s(0.5f, registratore, vuota, [&](std::string_view n) -> std::optional<fs::path> {
    cercati.emplace_back(n);
    if (n == "bell") return campana;
    return std::nullopt;
  });
  EXPECT_EQ(cercati, (std::vector<std::string>{"bell", "message"}));
  EXPECT_DOUBLE_EQ(s.suona(SuonoDettatura::inizio), 0.5);
  EXPECT_EQ(s.suona(SuonoDettatura::fine), 0);
  env.eseguiFinoAQuiete();
  ASSERT_EQ(registratore->suonati.size(), 1u);
  auto& suono = *registratore->suonati[0].second;
  ASSERT_EQ(suono.campioni.size(), 24000u);
  EXPECT_FLOAT_EQ(suono.campioni[100], 0.4f);
}

TEST_F(Suoni, TwoStartsInARowBothPlayTheWholeSound) {
  SuoniDiSistema s(0.5f, registratore);
  const double d = s.durataInizio();
  EXPECT_EQ(s.suona(SuonoDettatura::inizio), d);
  EXPECT_EQ(s.suona(SuonoDettatura::inizio), d);
  env.eseguiFinoAQuiete();
  ASSERT_EQ(registratore->suonati.size(), 2u);
  EXPECT_EQ(registratore->suonati[0].second, registratore->suonati[1].second);
}

}  // namespace

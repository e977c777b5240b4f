// The microphone list on the scripted sound system and the virtual-time loop:
// devices coming and going, the default input, the program's own devices left
// out, observers told only of real changes, and the choice recording would make.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Audio/ElencoMicrofoni.hpp"
#include "SistemaAudioProva.hpp"

using namespace fondamenta;
using nucleo::ElencoMicrofoni;
using prova_audio::sorgente;
namespace tr = piattaforma::trasporto;

namespace {

struct Elenco : ::testing::Test {
  prova::Ambiente env;
  std::shared_ptr<prova_audio::SistemaAudioProva> sistema = std::make_shared<prova_audio::SistemaAudioProva>();
  int cambiElenco = 0, cambiPredefinito = 0;
  std::vector<Sottoscrizione> sottoscrizioni;

  void SetUp() override {
    sistema->elenco = {sorgente(1, "interno", tr::integrato, 48000), sorgente(2, "cuffie", tr::bluetooth, 16000)};
    sistema->predefinito = 2;
  }
  std::shared_ptr<ElencoMicrofoni> crea() {
    auto e = ElencoMicrofoni::crea(sistema, env.principale());
    sottoscrizioni.push_back(e->osservaMicrofoni([this](const auto&) { ++cambiElenco; }));
    sottoscrizioni.push_back(e->osservaPredefinito([this](const auto&) { ++cambiPredefinito; }));
    return e;
  }
  std::vector<std::string> uid(const ElencoMicrofoni& e) {
    std::vector<std::string> v;
    for (auto& d : e.microfoni()) v.push_back(d.uid);
    return v;
  }
  void cambia() {
    sistema->cambia();
    env.eseguiFinoAQuiete();
  }
};

TEST_F(Elenco, FilledAtOnceAndKeptCurrentAsDevicesComeAndGo) {
  auto e = crea();
  EXPECT_EQ(uid(*e), (std::vector<std::string>{"interno", "cuffie"}));
  EXPECT_EQ(e->predefinito(), 2u);
  sistema->elenco.insert(sistema->elenco.begin() + 1, sorgente(3, "usb", tr::usb, 44100));
  cambia();
  EXPECT_EQ(uid(*e), (std::vector<std::string>{"interno", "usb", "cuffie"}));  // where the system lists it
  EXPECT_EQ(cambiElenco, 1);
  sistema->elenco.erase(sistema->elenco.begin() + 1);
  cambia();
  EXPECT_EQ(uid(*e), (std::vector<std::string>{"interno", "cuffie"}));
  EXPECT_EQ(cambiElenco, 2);
  EXPECT_EQ(cambiPredefinito, 0);
}

TEST_F(Elenco, ANoticeThatChangesNothingTellsNoObserver) {
  auto e = crea();
  cambia();
  EXPECT_EQ(cambiElenco, 0);
  EXPECT_EQ(cambiPredefinito, 0);
  sistema->elenco[0].nome = "Microfono MacBook";  // any field counts
  cambia();
  EXPECT_EQ(cambiElenco, 1);
}

TEST_F(Elenco, TheDefaultInputAndTheAutomaticChoiceFollowTheSystem) {
  auto e = crea();
  EXPECT_EQ(e->microfonoScelto(std::nullopt, true)->uid, "interno");  // Bluetooth default, built-in preferred
  EXPECT_EQ(e->microfonoScelto(std::nullopt, false)->uid, "cuffie");
  sistema->predefinito = 1;
  cambia();
  EXPECT_EQ(cambiPredefinito, 1);
  sistema->predefinito.reset();
  cambia();
  EXPECT_EQ(cambiPredefinito, 2);  // from an id to none counts
  EXPECT_EQ(e->predefinito(), std::nullopt);
  // A preferred device that is not connected: the fallback rules; no device: none.
  EXPECT_EQ(e->microfonoScelto("staccato", false)->uid, "interno");
  EXPECT_EQ(e->microfonoScelto("cuffie", true)->uid, "cuffie");
  sistema->elenco.clear();
  cambia();
  EXPECT_EQ(e->microfonoScelto("cuffie", true), std::nullopt);
}

TEST_F(Elenco, TheProgramsOwnDevicesAreNotMicrophones) {
  sistema->elenco.push_back(sorgente(9, "it.morvale.velanto.riunione.1", tr::virtuale, 48000, 2));
  sistema->elenco.push_back(sorgente(10, "it.morvale.velantoX", tr::usb, 48000));
  auto e = crea();
  EXPECT_EQ(uid(*e), (std::vector<std::string>{"interno", "cuffie", "it.morvale.velantoX"}));
}

TEST_F(Elenco, GoneListsStopListening) {
  {
    auto e = crea();
    EXPECT_EQ(sistema->ascoltatori(), 1u);
  }
  EXPECT_EQ(sistema->ascoltatori(), 0u);
  cambia();  // nothing left to call
}

}  // namespace

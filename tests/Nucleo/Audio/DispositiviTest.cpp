// The device list and the shared rule that picks the recording device.
#include <gtest/gtest.h>

#include "Nucleo/Audio/Dispositivi.hpp"
#include "SistemaAudioProva.hpp"

using nucleo::DispositivoAudio;
namespace Dispositivi = nucleo::Dispositivi;
namespace tr = piattaforma::trasporto;

namespace {

// The name repeats the uid, and channels and rate are fixed at 1 and 48000, so the cases below
// differ only in id, uid and transport.
DispositivoAudio d(std::uint32_t id, std::string uid, std::uint32_t trasporto) {
  return DispositivoAudio{id, uid, uid, trasporto, 1, 48000};
}

// `predefinito` is matched by device id, `preferito` and `atteso` by uid. An empty `atteso` means
// the rule must pick nothing.
struct CasoScelta {
  const char* nome;
  std::vector<DispositivoAudio> lista;
  std::optional<std::uint32_t> predefinito;
  std::optional<std::string> preferito;
  bool integrato;
  std::optional<std::string> atteso;  // uid
};

class Scelta : public ::testing::TestWithParam<CasoScelta> {};

TEST_P(Scelta, PicksTheDeviceTheRuleNames) {
  const auto& c = GetParam();
  auto scelto = Dispositivi::scegli(c.lista, c.predefinito, c.preferito, c.integrato);
  // Returns here because the checks below dereference both optionals.
  if (!c.atteso) {
    EXPECT_FALSE(scelto) << c.nome;
    return;
  }
  ASSERT_TRUE(scelto) << c.nome;
  EXPECT_EQ(scelto->uid, *c.atteso) << c.nome;
}

// The table below writes these ids as bare numbers in `predefinito`, so renumbering a device here
// changes what its cases test; 99 must stay unused.
const auto kBuiltIn = d(1, "interno", tr::integrato);
const auto kUsb = d(2, "usb", tr::usb);
const auto kCuffia = d(3, "cuffia", tr::bluetooth);
const auto kCuffiaLE = d(4, "cuffiaLE", tr::bluetoothLE);
const auto kBuiltIn2 = d(5, "interno2", tr::integrato);

// List order matters: with default 4 and the flag on, "interno" wins although "usb" comes first,
// so the result cannot be a plain first-in-list pick. Tests are named by index because gtest names
// cannot hold the spaces and colons of `nome`, which appears in failure messages instead.
INSTANTIATE_TEST_SUITE_P(
    Regola, Scelta,
    ::testing::Values(
        CasoScelta{"preferito presente anche se Bluetooth", {kBuiltIn, kCuffia}, 1, "cuffia", true, "cuffia"},
        CasoScelta{"preferito assente: predefinito", {kBuiltIn, kUsb}, 2, "scollegato", false, "usb"},
        CasoScelta{
            "predefinito BLE, flag acceso: integrato", {kUsb, kCuffiaLE, kBuiltIn}, 4, std::nullopt, true, "interno"},
        CasoScelta{
            "predefinito BLE, flag spento: cuffia", {kUsb, kCuffiaLE, kBuiltIn}, 4, std::nullopt, false, "cuffiaLE"},
        CasoScelta{"predefinito Bluetooth senza integrato", {kUsb, kCuffia}, 3, std::nullopt, true, "cuffia"},
        CasoScelta{"nessun predefinito: primo integrato",
                   {kUsb, kBuiltIn, kBuiltIn2},
                   std::nullopt,
                   std::nullopt,
                   false,
                   "interno"},
        CasoScelta{
            "predefinito non in elenco, niente integrato: primo", {kUsb, kCuffia}, 99, std::nullopt, false, "usb"},
        CasoScelta{"elenco vuoto", {}, 1, "usb", true, std::nullopt}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Dispositivi, ListsInputsInOrderSkippingThoseWithoutUidOrChannels) {
  prova_audio::SistemaAudioProva s;
  // Ids 3 (empty uid) and 4 (zero channels) must drop out; 7 before 1 shows the list is not sorted
  // by id.
  s.elenco = {prova_audio::sorgente(7, "b", tr::usb, 44100, 2), prova_audio::sorgente(3, "", tr::usb, 48000),
              prova_audio::sorgente(4, "muto", tr::usb, 48000, 0), prova_audio::sorgente(1, "a", tr::integrato, 48000)};
  s.elenco[3].nome = "";
  auto l = Dispositivi::ingressi(s);
  ASSERT_EQ(l.size(), 2u);
  // Channels come before the rate here, the reverse of `sorgente`'s arguments.
  EXPECT_EQ(l[0], (DispositivoAudio{7, "b", "Microfono b", tr::usb, 2, 44100}));
  EXPECT_EQ(l[1].nome, "a");  // no name: listed under its UID
  EXPECT_TRUE(l[1].integrato());
  EXPECT_EQ(Dispositivi::canaliIngresso(s, 7), 2);
  EXPECT_EQ(Dispositivi::canaliIngresso(s, 99), 0);
  EXPECT_EQ(Dispositivi::frequenzaNominale(s, 7), 44100);
  // A zero rate must read as no rate at all, not as 0 Hz.
  s.elenco[0].frequenza = 0;
  EXPECT_FALSE(Dispositivi::frequenzaNominale(s, 7));
}

}  // namespace

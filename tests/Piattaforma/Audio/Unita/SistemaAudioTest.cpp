// What the audio layer decides without a server: transport codes from the bus,
// and the wording of its errors.
#include <gtest/gtest.h>

#include "Piattaforma/Audio/SistemaAudio.hpp"

namespace tr = piattaforma::trasporto;

namespace {

TEST(SistemaAudio, TransportFromTheBus) {
  struct Caso {
    const char* bus;
    const char* forma;
    std::uint32_t atteso;
  };
  for (auto c : {Caso{"pci", "", tr::integrato}, Caso{"", "internal", tr::integrato}, Caso{"usb", "webcam", tr::usb},
                 Caso{"usb", "internal", tr::integrato}, Caso{"bluetooth", "headset", tr::bluetooth},
                 Caso{"firewire", "", tr::firewire}, Caso{"", "", 0}, Caso{"qualcosa", "", 0}})
    EXPECT_EQ(tr::daBus(c.bus, c.forma), c.atteso) << c.bus << "/" << c.forma;
  EXPECT_EQ(tr::integrato, 0x626c746eu);    // 'bltn'
  EXPECT_EQ(tr::bluetoothLE, 0x626c6561u);  // 'blea'
}

TEST(SistemaAudio, ErrorTextKeepsItsWordingWithTheServerCode) {
  piattaforma::ErroreAudio e("AudioOutputUnitStart", 6);
  EXPECT_EQ(e.descrizione(), "Server audio: AudioOutputUnitStart non riuscito (6).");
  EXPECT_EQ(e.operazione(), "AudioOutputUnitStart");
  EXPECT_EQ(e.codice(), 6);
  EXPECT_EQ(piattaforma::ErroreAudio("AUHAL", -1).descrizione(), "Server audio: AUHAL non riuscito (-1).");
}

}  // namespace

// Audio files through the offline manager: the estimated length chooses between
// reading the file into memory and a disk-backed copy run in windows.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "Sonetrakit/Audio/AudioConverter.hpp"
#include "Sonetrakit/Tdt/AsrManager.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace sonetrakit {
namespace {

std::string erroreDelFile(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nessun errore)";
}

// Up to the threshold a file is read into memory and decoded from the caller's
// state; beyond it (with streaming on) a disk-backed copy goes to the long-audio
// runner, whose windows start from states of their own.
TEST(FileDelGestore, LaLunghezzaStimataSceglieLaStrada) {
  prova_basi::CartellaProvvisoria cartella;
  auto file = [&](int campioni) {
    const auto p = cartella / (std::to_string(campioni) + ".wav");
    const auto byte = AudioWAV::wavData(std::vector<float>(static_cast<std::size_t>(campioni), 0.1f), 16000, false);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(byte.data()), static_cast<std::streamsize>(byte.size()));
    return p;
  };
  AsrManager m;
  m.config.streamingThreshold = 48000;
  int decodifiche = 0;
  m.windowInference = [&](const AsrManager::WindowRequest&, const AsrManager::WindowLengths& l, InferenceLengthPolicy,
                          TdtDecoderState& s) {
    ++decodifiche;
    s.lastToken = 42;
    const TdtHypothesis vuota;
    return AsrManager::WindowResult{vuota, l.decodableFrames};
  };
  struct Caso {
    int campioni;
    bool streaming, inMemoria;
  };
  for (const auto& c : {Caso{48000, true, true}, Caso{48001, true, false}, Caso{48001, false, true}}) {
    SCOPED_TRACE(std::to_string(c.campioni) + (c.streaming ? " streaming" : ""));
    m.config.streamingEnabled = c.streaming;
    decodifiche = 0;
    TdtDecoderState s;
    const auto r = m.transcribeFile(file(c.campioni), s, std::nullopt);
    EXPECT_EQ(decodifiche, 1);
    EXPECT_DOUBLE_EQ(r.duration, c.campioni / 16000.0);
    EXPECT_EQ(s.lastToken.has_value(), c.inMemoria);
  }
  // The disk-backed road checks the length and the models too.
  m.config.streamingEnabled = true;
  m.config.streamingThreshold = 0;
  decodifiche = 0;
  TdtDecoderState s;
  EXPECT_EQ(erroreDelFile([&] { m.transcribeFile(file(4799), s, std::nullopt); }),
            "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
  EXPECT_EQ(decodifiche, 0);
  EXPECT_NE(erroreDelFile([&] { m.transcribeFile(cartella / "assente.wav", s, std::nullopt); }), "(nessun errore)");
  m.cleanup();
  EXPECT_EQ(erroreDelFile([&] { m.transcribeDiskBacked(file(48000), std::nullopt); }),
            "AsrManager not initialized. Call initialize() first.");
}

}  // namespace
}  // namespace sonetrakit

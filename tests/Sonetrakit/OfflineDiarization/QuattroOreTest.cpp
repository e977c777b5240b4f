// Four hours of silence through the whole preparation with the shipped
// models' geometry, from a disk-backed source: the run ends with "no speech"
// and its peak memory stays within a fixed bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Sonetrakit/OfflineDiarization/ModelliScritti.hpp"
#include "Sonetrakit/OfflineDiarization/OfflineDiarizerManager.hpp"

namespace sonetrakit {
namespace {

using namespace offlineprove;
namespace fs = std::filesystem;

// ThreadSanitizer's shadow memory is anonymous memory of the process too, so
// the bound holds only without it; the threads of the run are checked by the
// other tests of this program.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUATTRO_ORE_SOTTO_TSAN
#endif
#endif
#ifndef QUATTRO_ORE_SOTTO_TSAN
// The process's anonymous resident memory in MiB: the mapped recording's pages
// are file cache, not the run's own memory.
double anonimaMiB() {
  std::ifstream in("/proc/self/status");
  std::string riga;
  while (std::getline(in, riga))
    if (riga.rfind("RssAnon:", 0) == 0) return std::stod(riga.substr(8)) / 1024.0;
  return 0;
}

// A 16-bit mono WAV of silence whose samples are a hole in the file: nothing on disk.
void wavDiSilenzio(const fs::path& p, std::uint32_t campioni) {
  const std::uint32_t dati = campioni * 2;
  unsigned char h[44];
  auto u32 = [&](int o, std::uint32_t v) { std::memcpy(h + o, &v, 4); };
  auto u16 = [&](int o, std::uint16_t v) { std::memcpy(h + o, &v, 2); };
  std::memcpy(h, "RIFF", 4);
  u32(4, 36 + dati);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  u32(16, 16);
  u16(20, 1);
  u16(22, 1);
  u32(24, 16000);
  u32(28, 32000);
  u16(32, 2);
  u16(34, 16);
  std::memcpy(h + 36, "data", 4);
  u32(40, dati);
  const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, h, sizeof h), 44);
  ASSERT_EQ(::ftruncate(fd, 44 + static_cast<off_t>(dati)), 0);
  ::close(fd);
}

InProcessModel fbankLeggera() {
  InProcessModel im;
  im.description.inputs.push_back(arrayDescritto("audio", {1, 1, 160000}));
  im.description.outputs.push_back(arrayDescritto("fbank_features", {1, 1, 2, 998}));
  im.predict = [](const FeatureProvider&, State*, std::map<std::string, FeatureValue>& out) {
    out["fbank_features"] = FeatureValue::make(MultiArray::make({1, 1, 2, 998}, DataType::Float32));
  };
  return im;
}

TEST(QuattroOre, SilenzioDaDiscoConMemoriaLimitata) {
  CartellaProvvisoria cartella("quattro-ore");
  Scritti scritti;
  scritti.frameFbank = 998;
  scritti.formaPesi = {1, 589};
  SegmentazioneSemplice segmentazione;
  segmentazione.frame = 589;
  const fs::path c = cartella.percorso / "speaker-diarization";
  std::vector<InProcessRegistry::Registration> r;
  auto aggiungi = [&](const char* file, InProcessModel m) {
    r.push_back(InProcessRegistry::shared().add(std::string("quattro-ore-") + file, std::move(m)));
    writeBundle(c / file, std::string("quattro-ore-") + file);
  };
  aggiungi("Segmentation.mlmodelc", segmentazione.modello());
  aggiungi("FBank.mlmodelc", fbankLeggera());
  aggiungi("Embedding.mlmodelc", scritti.embedding());
  aggiungi("PldaRho.mlmodelc", scritti.plda());
  std::ofstream(c / "plda-parameters.json") << R"({"tensors": {"psi": {"data_base64": "AACAPw=="}}})";
  const std::uint32_t campioni = 4u * 3600u * 16000u;
  wavDiSilenzio(cartella.percorso / "silenzio.wav", campioni);

  OfflineDiarizerManager g;
  g.prepareModels(cartella.percorso);
  const double prima = anonimaMiB();
  double picco = prima;
  std::int64_t ultimo = 0;
  try {
    g.processFile(cartella.percorso / "silenzio.wav", [&](std::int64_t n, std::int64_t) {
      ultimo = n;
      if (n % 50 == 0) picco = std::max(picco, anonimaMiB());
    });
    FAIL() << "quattro ore di silenzio senza errore";
  } catch (const OfflineDiarizationError& e) {
    EXPECT_EQ(e.kind(), OfflineDiarizationError::Kind::noSpeechDetected);
  }
  EXPECT_EQ(ultimo, static_cast<std::int64_t>(campioni / 32000));  // every 2 s window was segmented
  const double crescita = std::max(picco, anonimaMiB()) - prima;
  RecordProperty("crescita_picco_MiB", std::to_string(static_cast<int>(crescita)));
  std::printf("quattro ore: picco +%.0f MiB\n", crescita);
  // The per-frame segmentation values of 7200 windows (4.2 million frames)
  // dominate and grow with the recording; under the sanitizer every small row
  // carries its guard zones and freed memory waits in quarantine (about
  // 1.2 GiB here; the one-hour benchmark of a release build adds about 180 MiB).
  // The audio itself is never held in memory.
  EXPECT_LT(crescita, 1500.0);
}
#endif

}  // namespace
}  // namespace sonetrakit

// The voice activity detector on the real Silero weights, wrapped into its
// 256 ms geometry and served by the fake hub under the catalogue's VAD name:
// download, cache and load through the detector's own initialiser, then real
// speech with planted pauses cut into segments and reported as streaming events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/ModelliVeri/Silero.hpp"
#include "Sonetrakit/Vad/VadManager.hpp"

namespace sonetrakit {
namespace {

using finto_hub::FintoHub;

class VadPesiVeri : public prova_download::ConHub {
 protected:
  void SetUp() override {
    ConHub::SetUp();
    prova::usaRuntimeDiProva();
    const std::string repo(fullRemotePath(Repo::vad));
    for (const auto& [percorso, byte] : prova::bundleVad256())
      hub.aggiungi(repo, percorso, byte, percorso.ends_with(".onnx"));
  }
  std::shared_ptr<VadManager> crea() {
    VadConfig c;
    c.computeUnits = piattaforma::mlcore::ComputeUnits::cpuOnly;
    return completa(VadManager::create(c, cartella));
  }
};

// Within one chunk plus the padding of the planted voice. An end may lie one
// 512-sample window further: the chunk's probability is the largest of its eight
// windows, and the window right after the voice still carries it in its state.
constexpr std::int64_t kTolleranza = VadManager::chunkSize + 1600;
constexpr std::int64_t kCodaFinestra = 512;

TEST_F(VadPesiVeri, SegmentiEdEventiVicinoAllePausePiantate) {
  auto vad = crea();
  ASSERT_TRUE(vad->isAvailable());
  EXPECT_TRUE(registro->contiene("VAD model loaded successfully"));
  EXPECT_TRUE(registro->contiene("VAD system initialized in "));

  const auto audio = prova::parlatoConPause();
  const auto piantati = prova::limitiPiantati();
  ASSERT_EQ(piantati.size(), 3u);
  const auto segmenti = vad->segmentSpeech(audio, VadSegmentationConfig::defaults());
  ASSERT_EQ(segmenti.size(), piantati.size());
  for (std::size_t i = 0; i < segmenti.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << i << ": " << segmenti[i].startSample(16000) << "-"
                                      << segmenti[i].endSample(16000));
    EXPECT_LE(std::llabs(segmenti[i].startSample(16000) - piantati[i].first), kTolleranza);
    EXPECT_LE(std::llabs(segmenti[i].endSample(16000) - piantati[i].second), kTolleranza + kCodaFinestra);
  }
  // The slices are the segments' samples.
  auto pezzi = vad->segmentSpeechAudio(audio, VadSegmentationConfig::defaults());
  ASSERT_EQ(pezzi.size(), segmenti.size());
  for (std::size_t i = 0; i < pezzi.size(); ++i)
    EXPECT_EQ(static_cast<std::int64_t>(pezzi[i].size()), segmenti[i].sampleCount(16000));

  // Live, chunk after chunk: one start and one end per phrase, at the offline bounds.
  auto stato = VadManager::makeStreamState();
  std::vector<VadStreamEvent> eventi;
  for (std::size_t a = 0; a < audio.size(); a += VadManager::chunkSize) {
    std::vector<float> pezzo(audio.begin() + a, audio.begin() + std::min(audio.size(), a + VadManager::chunkSize));
    auto r = vad->processStreamingChunk(pezzo, stato, VadSegmentationConfig::defaults());
    stato = r.state;
    if (r.event) eventi.push_back(*r.event);
  }
  ASSERT_EQ(eventi.size(), 2 * segmenti.size());
  for (std::size_t i = 0; i < segmenti.size(); ++i) {
    EXPECT_TRUE(eventi[2 * i].isSpeechStart());
    EXPECT_EQ(eventi[2 * i].sampleIndex, segmenti[i].startSample(16000));
    EXPECT_TRUE(eventi[2 * i + 1].isSpeechEnd());
    EXPECT_EQ(eventi[2 * i + 1].sampleIndex, segmenti[i].endSample(16000));
  }
}

// The recurrent state is carried: a run equals chunk after chunk with the state
// handed on, and differs from chunks each started afresh; a restart loads from
// the cache without a request and answers the same.
TEST_F(VadPesiVeri, StatoPortatoDaUnBloccoAlSuccessivoERiavvioDallaCache) {
  auto vad = crea();
  const auto audio = prova::parlatoConPause();
  const std::vector<float> inizio(audio.begin(), audio.begin() + 12 * VadManager::chunkSize);
  const auto tutti = vad->processSamples(inizio);
  ASSERT_EQ(tutti.size(), 12u);
  VadState stato = VadState::initial();
  bool diversoDaFresco = false;
  for (std::size_t i = 0; i < tutti.size(); ++i) {
    std::vector<float> pezzo(inizio.begin() + i * VadManager::chunkSize,
                             inizio.begin() + (i + 1) * VadManager::chunkSize);
    auto r = vad->processChunk(pezzo, stato);
    EXPECT_EQ(r.probability, tutti[i].probability);
    EXPECT_EQ(r.outputState, tutti[i].outputState);
    diversoDaFresco |= vad->processChunk(pezzo).probability != r.probability;
    stato = r.outputState;
  }
  EXPECT_TRUE(diversoDaFresco);

  hub.svuotaRegistro();
  auto riavvio = crea();
  EXPECT_TRUE(hub.richieste().empty());
  const auto ancora = riavvio->processSamples(inizio);
  for (std::size_t i = 0; i < tutti.size(); ++i) EXPECT_EQ(ancora[i].probability, tutti[i].probability);
}

}  // namespace
}  // namespace sonetrakit

// The sliding-window recogniser loads its own transducer set: from the fake hub
// through the real download, cache and load into the folder it is given, and
// then transcribes a live stream with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fondamenta/FileAtomico.hpp"
#include "Piantati.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/SlidingWindow/SlidingWindowAsrManager.hpp"

#ifdef VELANTO_TDT_PROVA
namespace {

namespace fs = std::filesystem;
using namespace sonetrakit;

// Loads, starts, streams the audio as 16 kHz mono buffers of 0.5 s and finishes.
fondamenta::Compito<std::string> caricaETrascrivi(std::shared_ptr<SlidingWindowAsrManager> m,
                                                  std::shared_ptr<ModelCacheAccess> accesso, fs::path dove,
                                                  std::vector<float> audio) {
  co_await m->loadModels(*accesso, dove);
  co_await m->start(AudioSource::microphone);
  const auto formato = *AudioFormat::make(CommonFormat::pcmFormatFloat32, 16000, 1);
  for (std::size_t da = 0; da < audio.size(); da += 8000) {
    const auto n = std::min<std::size_t>(8000, audio.size() - da);
    auto b = *PCMBuffer::make(formato, n);
    b.frameLength = n;
    b.floatChannelData[0].assign(audio.begin() + static_cast<std::ptrdiff_t>(da),
                                 audio.begin() + static_cast<std::ptrdiff_t>(da + n));
    m->streamAudio(std::move(b));
  }
  co_return co_await m->finish();
}

class FinestraDalHub : public prova_download::ConHub {};

// The set published as v3's repository is the generated one whose networks read
// planted levels back, with a ladder of encoder functions and a vocabulary of
// its own: the words come back from the folder the recogniser was given.
TEST_F(FinestraDalHub, LoadModelsScaricaCaricaETrascrive) {
  piattaforma::mlcore::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  const fs::path sorgente = fs::path(VELANTO_TDT_PROVA) / "parakeet-scala";
  for (const auto& e : fs::recursive_directory_iterator(sorgente)) {
    if (!e.is_regular_file()) continue;
    const auto percorso = fs::relative(e.path(), sorgente).string();
    hub.aggiungi(remotePath(Repo::parakeetV3), percorso, fondamenta::FileAtomico::leggi(e.path()),
                 percorso.ends_with(".onnx"));
  }
  const auto p = prova_piantati::paroleALivello(40 * 16000, 4);
  auto m = SlidingWindowAsrManager::make({10.24, 1.0, 2.0, 2.0, 10.0, 0.85, std::nullopt, std::nullopt});
  const auto dove = cartella / "Modelli" / "parakeet-tdt-0.6b-v3";
  EXPECT_EQ(completa(caricaETrascrivi(m, std::make_shared<HubModelCacheAccess>(), dove, p.audio)), p.testo);
  EXPECT_EQ(m->accumulatedTokens(), p.token);
  EXPECT_TRUE(fs::exists(dove / "Encoder.mlmodelc" / "functions" / "enc_10000ms" / "model.onnx"));
  EXPECT_TRUE(fs::exists(dove / "parakeet_vocab.json"));
  EXPECT_TRUE(registro->contiene("Loading ASR models..."));
  EXPECT_TRUE(registro->contiene("Encoder ladder: 10.0 s, 15.0 s"));
  EXPECT_TRUE(registro->contiene("SlidingWindowAsrManager loaded successfully"));
}

}  // namespace
#endif

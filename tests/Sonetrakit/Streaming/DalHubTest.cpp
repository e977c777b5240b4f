// The unified streaming recogniser and the option-choice classifier from the
// fake hub through the real gate, download, cache and load.
#include <gtest/gtest.h>

#include <filesystem>

#include "Fondamenta/FileAtomico.hpp"
#include "Sonetrakit/Classifier/QorS1FormsManager.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Ctc/Toni.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"
#include "Sonetrakit/Unified/StreamingUnifiedAsrManager.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = piattaforma::mlcore;
using namespace sonetrakit;

class DalHub : public prova_download::ConHub {
 protected:
  void SetUp() override {
    ConHub::SetUp();
    ml::Model::setRuntimeLibraryPath(fs::path(VELANTO_MLCORE_PROVA) / "libonnxruntime.so.1");
  }
  // The named files and bundles of the generated folder, on the repository.
  void pubblica(Repo repo, const std::vector<std::string>& nomi) {
    const fs::path sorgente = VELANTO_UNIFICATI_PROVA;
    for (const auto& n : nomi) {
      if (fs::is_regular_file(sorgente / n)) {
        hub.aggiungi(remotePath(repo), n, fondamenta::FileAtomico::leggi(sorgente / n), false);
        continue;
      }
      for (const auto& e : fs::recursive_directory_iterator(sorgente / n)) {
        if (!e.is_regular_file()) continue;
        const auto percorso = (fs::path(n) / fs::relative(e.path(), sorgente / n)).string();
        hub.aggiungi(remotePath(repo), percorso, fondamenta::FileAtomico::leggi(e.path()), percorso.ends_with(".onnx"));
      }
    }
  }
};

TEST_F(DalHub, RiconoscitoreEClassificatoreDalHub) {
  const auto config = UnifiedConfig::parakeetEnglish(2, 2);
  pubblica(Repo::parakeetUnified, {config.streamingEncoderFile(UnifiedEncoderPrecision::int8), config.decoderFile(),
                                   config.jointFile(), "vocab.json"});
  hub.aggiungi(remotePath(Repo::parakeetUnified), "metadata.json", "{}", false);
  HubModelCacheAccess accesso;
  StreamingUnifiedAsrManager m(std::nullopt, config);
  completa(m.downloadAndLoadModels(accesso, cartella / "Models", std::nullopt));
  EXPECT_TRUE(fs::exists(cartella / "Models" / folderName(Repo::parakeetUnified) / config.decoderFile()));
  // A symbol on frame 10 (both halves: the third token) comes back.
  std::vector<float> audio(16000, 0.0f);
  for (std::int64_t i = 10 * 1280; i < 11 * 1280; ++i) audio[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / 16000.0));
  m.appendSamples(audio);
  EXPECT_EQ(m.finish(), "tre");

  pubblica(Repo::qorS1Forms, {"qor_s1_forms_fp16_options32.mlmodelc"});
  auto c = completa(QorS1FormsManager::downloadAndLoad(accesso, cartella / "Models", ml::ComputeUnits::cpuOnly));
  EXPECT_EQ(c->classify("sole", {"luna", "sole"}).selectedIndex, 1);
}

// The streaming protocol's load takes no argument and blocks until the models
// are in the default models folder (under the user's data folder) and loaded.
// A latency whose encoder the repository lacks fails with the gate's error
// (what the real hub's Core ML-only repositories give) and stays unusable.
TEST_F(DalHub, IlCaricamentoDelProtocolloAttendeIModelli) {
  const auto config = UnifiedConfig::parakeetEnglish(2, 2);
  const auto dati = cartella / "dati";
  prova_ctc_toni::DatiUtenteIn inDati(dati);
  pubblica(Repo::parakeetUnified, {config.streamingEncoderFile(UnifiedEncoderPrecision::int8),
                                   config.offlineEncoderFile(UnifiedEncoderPrecision::int8), config.decoderFile(),
                                   config.jointFile(), "vocab.json"});
  hub.aggiungi(remotePath(Repo::parakeetUnified), "metadata.json", "{}", false);
  // A symbol on frame 10 (both halves: the third token) comes back from each.
  std::vector<float> audio(16000, 0.0f);
  for (std::int64_t i = 10 * 1280; i < 11 * 1280; ++i)
    audio[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / 16000.0));
  auto b = *PCMBuffer::make(AudioFormat{}, audio.size());
  b.frameLength = audio.size();
  b.floatChannelData[0] = audio;
  for (auto v : {StreamingModelVariant::parakeetUnified320ms, StreamingModelVariant::parakeetUnifiedOffline15s}) {
    auto m = StreamingModelVariants::createManager(v);
    m->loadModels();
    m->appendAudio(b);
    EXPECT_EQ(m->finish(), "tre") << m->displayName();
  }
  EXPECT_TRUE(fs::exists(dati / "Sonetrakit" / "Models" / folderName(Repo::parakeetUnified) / config.decoderFile()));

  auto senza = StreamingModelVariants::createManager(StreamingModelVariant::parakeetUnified2080ms);
  try {
    senza->loadModels();
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot load Core ML model parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc of "
                 "SonetraLabs/parakeet-unified-en-0.6b-coreml at revision main: the repository publishes no ONNX "
                 "form of it, and compiled Core ML models cannot run on Linux; nothing was downloaded.");
  }
  senza->appendAudio(b);
  EXPECT_THROW(senza->finish(), ASRError);
}

}  // namespace

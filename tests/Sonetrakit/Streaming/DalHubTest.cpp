// The unified streaming recogniser and the option-choice classifier from the
// fake hub through the real gate, download, cache and load.
#include <gtest/gtest.h>

#include <filesystem>

#include "Fondamenta/FileAtomico.hpp"
#include "Sonetrakit/Classifier/QorS1FormsManager.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ProvaHub.hpp"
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

}  // namespace

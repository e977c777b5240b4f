/*
 * Reads a model folder into a complete NemotronTranscribeLiteModels value, or throws.
 * downloadAndLoad passes load to ModelFolder as a callback, and load runs loadModel,
 * loadVocabulary and loadFloatTable in turn before it compares the vocabulary and mel table sizes
 * with the constants in NemotronTranscribeLiteConfig. The value under construction is local to
 * load, so a failure at one step leaves the caller with no partly filled set.
 */
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteModels.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/NemotronTranscribeLite/NemotronTranscribeLiteConfig.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;
namespace NTL = ModelNames::NemotronTranscribeLite;

namespace {

const AppLogger& registroModelliNtl() {
  static const AppLogger r("NemotronTranscribeLiteModels");
  return r;
}

// The bounded reader reports failure as an empty result; turning that into an exception here lets
// both file parsers use the bytes without a check of their own.
std::string byteNtl(const fs::path& file) {
  auto bytes = readBoundedFile(file);
  if (!bytes) throw fondamenta::Errore("Cannot read " + file.string());
  return std::move(*bytes);
}

}  // namespace

fs::path NemotronTranscribeLiteModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::defaultModelsDirectory();
}

std::shared_ptr<mlcore::Model> NemotronTranscribeLiteModels::loadModel(const std::string& path, const fs::path& folder,
                                                                       const mlcore::ModelConfiguration& config) {
  // A null pointer is the sign that neither form of the model could be loaded, so encoder and
  // ctcHead are non-null in a set returned by load.
  if (auto m = ModelFolder::loadCompiledOrPackage(folder / path, config)) return m;
  throw ASRError::processingFailed("Nemotron 3.5 Transcribe Lite model not found: " + path);
}

std::vector<std::string> NemotronTranscribeLiteModels::loadVocabulary(const fs::path& file) {
  // A syntax error is the parser's own.
  const auto j = nlohmann::json::parse(byteNtl(file));
  std::vector<std::string> v;
  // One entry that is not a string rejects the whole file, because skipping it would shift the
  // token ids after it. For ["a", 7, "b"] the loop stops at 7 and the partly filled v is
  // discarded.
  bool buono = j.is_array();
  if (buono) {
    v.reserve(j.size());
    for (const auto& e : j) {
      if (!e.is_string()) {
        buono = false;
        break;
      }
      v.push_back(e.get<std::string>());
    }
  }
  if (!buono)
    throw ASRError::processingFailed("Failed to parse " + file.filename().string() + " (expected a JSON array)");
  return v;
}

std::vector<float> NemotronTranscribeLiteModels::loadFloatTable(const fs::path& file) {
  const auto b = byteNtl(file);
  // 1600 bytes make 400 values, while 1602 leave a remainder of 2 and are refused. An empty file
  // passes this test and gives an empty table.
  if (b.size() % 4 != 0) throw ASRError::processingFailed(file.filename().string() + " is not a float32 table");
  std::vector<float> v(b.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::uint32_t u = 0;
    // Assembles the value from the highest byte down, so the result does not depend on the host's
    // byte order. The bytes 00 00 80 3F give u = 0x3F800000, which memcpy then reinterprets as
    // 1.0f.
    for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(b[i * 4 + static_cast<std::size_t>(k)]);
    std::memcpy(&v[i], &u, 4);
  }
  return v;
}

NemotronTranscribeLiteModels NemotronTranscribeLiteModels::load(const fs::path& folder,
                                                                mlcore::ComputeUnits computeUnits) {
  mlcore::ModelConfiguration config;
  config.computeUnits = computeUnits;
  NemotronTranscribeLiteModels m;
  m.encoder = loadModel(std::string(NTL::encoder), folder, config);
  m.ctcHead = loadModel(std::string(NTL::ctcHead), folder, config);
  m.vocabulary = loadVocabulary(folder / NTL::vocabulary);
  m.melWindow = loadFloatTable(folder / NTL::melWindow);
  m.melFilterbank = loadFloatTable(folder / NTL::melFilterbank);
  using C = NemotronTranscribeLiteConfig;
  // loadFloatTable accepts any whole number of floats, so the exact counts are enforced here,
  // before the set is returned.
  if (m.melWindow.size() != static_cast<std::size_t>(C::melWindowValues) ||
      m.melFilterbank.size() != static_cast<std::size_t>(C::melFilterbankValues))
    throw ASRError::processingFailed("Unexpected mel table sizes: window " + std::to_string(m.melWindow.size()) +
                                     ", filterbank " + std::to_string(m.melFilterbank.size()));
  if (m.vocabulary.size() != static_cast<std::size_t>(C::vocabSize))
    throw ASRError::processingFailed("Unexpected vocabulary size " + std::to_string(m.vocabulary.size()) +
                                     ", expected " + std::to_string(C::vocabSize));
  registroModelliNtl().info("Loaded Nemotron 3.5 Transcribe Lite (vocab " + std::to_string(C::vocabSize) + ")");
  return m;
}

fondamenta::Compito<NemotronTranscribeLiteModels> NemotronTranscribeLiteModels::downloadAndLoad(
    mlcore::ComputeUnits computeUnits, ProgressHandler progressHandler) {
  auto caricamento = ModelFolder::downloadAndLoad<NemotronTranscribeLiteModels>(
      Repo::nemotron35TranscribeLite, ModelNames::requiredModelNames(Repo::nemotron35TranscribeLite, std::nullopt),
      std::nullopt, std::move(progressHandler),
      [computeUnits](const fs::path& cartella) { return load(cartella, computeUnits); });
  co_return co_await std::move(caricamento);
}

}  // namespace sonetrakit

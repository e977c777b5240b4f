#pragma once
// One language's token-and-duration transducer model set: which files make it up
// is told by a configuration type; the set is downloaded, checked and loaded
// through the package's shared load routine, with one recovery after a failed
// first load, and the vocabulary is read from JSON (an array or an id map).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"
#include "Sonetrakit/Tdt/AsrModelsError.hpp"

namespace sonetrakit {

// The eleven properties a language's configuration type gives, read from the
// type's static members by `of<C>()`.
struct ParakeetLanguageModelConfig {
  int blankId = 0;
  Repo repo{};
  std::string displayName, logCategory, preprocessorFileName, encoderFileName, decoderFileName, vocabularyFileName;
  std::optional<std::string> jointFileName;
  bool hasEncoderVariants = false;
  std::optional<std::string> fp32EncoderFileName;

  template <class C>
  static ParakeetLanguageModelConfig of() {
    return {C::blankId,         C::repo,
            C::displayName,     C::logCategory,
            C::preprocessorFileName, C::encoderFileName,
            C::decoderFileName, C::vocabularyFileName,
            C::jointFileName,   C::hasEncoderVariants,
            C::fp32EncoderFileName};
  }
  // The encoder file for the precision asked, and how the load line names it.
  std::string chosenEncoder(bool useInt8Encoder) const;
  std::string encoderLabel(bool useInt8Encoder) const;
};

struct ParakeetLanguageModels {
  using ModelRef = std::shared_ptr<piattaforma::mlcore::Model>;
  ModelRef preprocessor, encoder, decoder;
  ModelRef joint;  // null when the set names none
  piattaforma::mlcore::ModelConfiguration configuration;
  std::map<int, std::string> vocabulary;
  int blankId = 0;

  static piattaforma::mlcore::ModelConfiguration defaultConfiguration();
  static std::filesystem::path defaultCacheDirectory(const ParakeetLanguageModelConfig& c);

  static fondamenta::Compito<ParakeetLanguageModels> load(
      ModelCacheAccess& access, ParakeetLanguageModelConfig c, std::filesystem::path folder,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration, bool useInt8Encoder);
  static fondamenta::Compito<std::filesystem::path> download(ModelCacheAccess& access, ParakeetLanguageModelConfig c,
                                                             std::optional<std::filesystem::path> folder,
                                                             bool useInt8Encoder, bool includeAllEncoders, bool force);
  static fondamenta::Compito<ParakeetLanguageModels> downloadAndLoad(
      ModelCacheAccess& access, ParakeetLanguageModelConfig c, std::optional<std::filesystem::path> folder,
      std::optional<piattaforma::mlcore::ModelConfiguration> configuration, bool useInt8Encoder);
  static bool modelsExist(const ParakeetLanguageModelConfig& c, const std::filesystem::path& folder);
  static std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder,
                                                   const ParakeetLanguageModelConfig& c);
};

}  // namespace sonetrakit

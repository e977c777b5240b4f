/*
 * Maps an encoder precision to its file names, and checks, fetches and loads the preprocessor, the
 * encoder and the vocabulary by those names. The folder and network work is handed to ModelFolder,
 * with this family's repository, names and logger. downloadAndLoad passes load as the callback
 * that turns the fetched folder into a model set. Between precisions only the encoder's file and
 * its compute units differ.
 */
#include "Sonetrakit/SenseVoice/SenseVoiceModels.hpp"

#include <vector>

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelFolder.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlcore = piattaforma::mlcore;

namespace {

constexpr const char* kFamigliaSenseVoice = "SenseVoice";

const AppLogger& registroSenseVoiceModelli() {
  static const AppLogger r("SenseVoiceModels");
  return r;
}

// The names come out of a set, so they are in alphabetical order and free of duplicates.
std::vector<std::string> nomiSenseVoice(SenseVoiceEncoderPrecision p) {
  auto s = SenseVoiceModels::requiredModelNames(p);
  return {s.begin(), s.end()};
}

}  // namespace

std::string rawValue(SenseVoiceEncoderPrecision p) {
  switch (p) {
    case SenseVoiceEncoderPrecision::fp16: return "fp16";
    case SenseVoiceEncoderPrecision::int8: return "int8";
    case SenseVoiceEncoderPrecision::fp32: return "fp32";
  }
  // Reached only by a value outside the three enumerators, which is then named like fp16.
  return "fp16";
}

// Compares against rawValue itself, so the spellings live in one place and the two functions stay
// inverse: "int8" gives int8, "INT8" gives nothing.
std::optional<SenseVoiceEncoderPrecision> senseVoiceEncoderPrecisionFromRaw(const std::string& raw) {
  for (auto p : {SenseVoiceEncoderPrecision::fp16, SenseVoiceEncoderPrecision::int8, SenseVoiceEncoderPrecision::fp32})
    if (rawValue(p) == raw) return p;
  return std::nullopt;
}

std::string encoderModelName(SenseVoiceEncoderPrecision p) {
  namespace S = ModelNames::SenseVoice;
  const std::string_view c = p == SenseVoiceEncoderPrecision::fp16   ? S::model
                             : p == SenseVoiceEncoderPrecision::int8 ? S::modelInt8
                                                                     : S::modelFp32;
  // The suffix is cut by length without looking at it, so each catalogue name used here has to end
  // in ".mlmodelc". requiredModelNames puts the suffix back for the file on disk.
  return std::string(c.substr(0, c.size() - std::string_view(".mlmodelc").size()));
}

fs::path SenseVoiceModels::defaultModelsDirectory() { return MLModelConfigurationUtils::defaultModelsDirectory(); }

std::set<std::string> SenseVoiceModels::requiredModelNames(SenseVoiceEncoderPrecision p) {
  return {std::string(ModelNames::SenseVoice::preprocessor), encoderModelName(p) + ".mlmodelc",
          std::string(ModelNames::SenseVoice::vocabulary)};
}

bool SenseVoiceModels::modelsExist(const fs::path& folder, SenseVoiceEncoderPrecision p) {
  return ModelFolder::modelsExist(folder, nomiSenseVoice(p));
}

fondamenta::Compito<fs::path> SenseVoiceModels::download(SenseVoiceEncoderPrecision p, bool force,
                                                         ProgressHandler progressHandler) {
  // modelsExist and this call take their names from the same helper, so what is looked for is what
  // gets fetched.
  auto cartella = co_await ModelFolder::download(Repo::senseVoiceSmall, kFamigliaSenseVoice, nomiSenseVoice(p), force,
                                                 std::move(progressHandler), registroSenseVoiceModelli(), rawValue(p),
                                                 ModelFolder::DownloadAnnouncement::success);
  co_return cartella;
}

std::shared_ptr<mlcore::Model> SenseVoiceModels::loadModel(const std::string& name, const fs::path& folder,
                                                           const mlcore::ModelConfiguration& config) {
  return ModelFolder::loadModel(name, folder, config, kFamigliaSenseVoice);
}

std::map<int, std::string> SenseVoiceModels::loadVocabulary(const fs::path& folder) {
  return ModelFolder::loadVocabulary(folder);
}

SenseVoiceModels SenseVoiceModels::load(const fs::path& folder, SenseVoiceEncoderPrecision p) {
  mlcore::ModelConfiguration cpu, encoder;
  // The preprocessor runs on the CPU at every precision; only the encoder's units depend on p.
  cpu.computeUnits = mlcore::ComputeUnits::cpuOnly;
  // fp16 and int8 leave the GPU out, while fp32 may be placed on any unit.
  encoder.computeUnits =
      p == SenseVoiceEncoderPrecision::fp32 ? mlcore::ComputeUnits::all : mlcore::ComputeUnits::cpuAndNeuralEngine;
  SenseVoiceModels m;
  m.preprocessor = loadModel("SenseVoicePreprocessor", folder, cpu);
  m.encoder = loadModel(encoderModelName(p), folder, encoder);
  m.vocabulary = loadVocabulary(folder);
  registroSenseVoiceModelli().info("Loaded SenseVoice (encoder: " + rawValue(p) + ", vocab: " + std::to_string(m.vocabulary.size()) +
                  ")");
  return m;
}

fondamenta::Compito<SenseVoiceModels> SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision p,
                                                                        ProgressHandler progressHandler) {
  auto nomi = requiredModelNames(p);
  auto caricamento = ModelFolder::downloadAndLoad<SenseVoiceModels>(
      Repo::senseVoiceSmall, NameSet(nomi.begin(), nomi.end()), rawValue(p), std::move(progressHandler),
      [p](const fs::path& cartella) { return load(cartella, p); });
  co_return co_await std::move(caricamento);
}

}  // namespace sonetrakit

/*
 * Locates, downloads and loads the mel-spectrogram model, the encoder and the token table. The hub
 * route resolves a target folder, fetches each model under that folder's parent with its own
 * compute units, then reads vocab.json from the folder itself. The direct route reads everything
 * from one folder on the caller's thread and compiles a model only when it will not load as it
 * stands. The overloads without a cache access make a hub access of their own and forward to the
 * ones that take it.
 */
#include "Sonetrakit/Ctc/CtcModels.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Fondamenta/Testo/Numeri.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Tdt/ParakeetLanguageModels.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;

namespace {

// The logger is built on first use, so it does not depend on the order in which static objects are
// set up; call_once makes threads that arrive together wait for the one instance.
const AppLogger& ctcLogger() {
  static std::once_flag once;
  static std::optional<AppLogger> logger;
  std::call_once(once, [] { logger.emplace("CtcModels"); });
  return *logger;
}

const char* ctcUnitsName(mlc::ComputeUnits u) {
  switch (u) {
    case mlc::ComputeUnits::cpuOnly: return "cpuOnly";
    case mlc::ComputeUnits::cpuAndGPU: return "cpuAndGPU";
    case mlc::ComputeUnits::all: return "all";
    case mlc::ComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
  }
  // Reached only for a value outside the four enumerators.
  return "unknown";
}

// The compiled copy lives in a folder of its own, removed once the model is loaded.
CtcModels::ModelRef loadCompiledCopy(const fs::path& path, const mlc::ModelConfiguration& config) {
  // Process id plus counter keeps parallel loads apart, within one process and between processes:
  // the first call in process 812 uses sonetrakit-ctc-812-1, the next one sonetrakit-ctc-812-2.
  static std::atomic<int> counter{0};
  const fs::path temporary = fs::temp_directory_path() / ("sonetrakit-ctc-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(++counter));
  // Declared before the folder is created, so a throw from the copy, the compile or the load still
  // removes it. The error_code overload keeps a failed removal from throwing out of a destructor.
  struct Removal {
    fs::path p;
    ~Removal() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } removal{temporary};
  // The suffix is swapped for the compile step: MelSpectrogram.mlmodelc is copied as
  // MelSpectrogram.mlpackage.
  const fs::path package = temporary / (path.stem().string() + ".mlpackage");
  fs::create_directories(temporary);
  fs::copy(path, package, fs::copy_options::recursive);
  const fs::path compiled = mlc::Model::compile(package);
  // If the compiled model lies directly in the temporary folder, the path is empty and this guard
  // removes nothing, since the first one covers it.
  Removal compiledRemoval{compiled.parent_path() == temporary ? fs::path() : compiled.parent_path()};
  // The return value is built before the two guards run, so the files are still there while the
  // model loads.
  return mlc::Model::load(compiled, config);
}

// A missing path is reported as modelNotFound before any load, so compilation is tried only for
// something that exists. A path that cannot be examined counts as missing.
CtcModels::ModelRef loadDirectModel(const fs::path& folder, std::string_view file, const std::string& name,
                                    const mlc::ModelConfiguration& config) {
  const fs::path path = folder / file;
  std::error_code ec;
  if (!fs::exists(path, ec)) throw AsrModelsError::modelNotFound(name, path);
  try {
    auto m = mlc::Model::load(path, config);
    ctcLogger().info("Loaded " + name + " directly from: " + path.string());
    return m;
  } catch (...) {
    // The exception of the direct load is dropped; a failure that reaches the caller comes from
    // the compile route.
    ctcLogger().info("Direct load failed, attempting compilation...");
  }
  return loadCompiledCopy(path, config);
}

}  // namespace

namespace CtcModelVariants {

// A two-way choice, as in displayName and repo below: a third variant would fall into the ctc06b
// branch until all three are extended, and fromRawValue finds only what allCases lists.
std::string rawValue(CtcModelVariant v) { return v == CtcModelVariant::ctc110m ? "ctc110m" : "ctc06b"; }

// Inverts rawValue by comparing against each case, so the match is exact and case-sensitive:
// "ctc06b" is found, "CTC06B" gives nullopt.
std::optional<CtcModelVariant> fromRawValue(std::string_view raw) {
  for (auto v : allCases)
    if (rawValue(v) == raw) return v;
  return std::nullopt;
}

std::string displayName(CtcModelVariant v) {
  return v == CtcModelVariant::ctc110m ? "Parakeet CTC 110M (hybrid)" : "Parakeet CTC 0.6B (pure)";
}

Repo repo(CtcModelVariant v) { return v == CtcModelVariant::ctc110m ? Repo::parakeetCtc110m : Repo::parakeetCtc06b; }

}  // namespace CtcModelVariants

mlc::ModelConfiguration CtcModels::defaultConfiguration() {
  return MLModelConfigurationUtils::makeConfiguration(mlc::ComputeUnits::cpuAndNeuralEngine);
}

// load names cpuOnly itself for the mel model and loadDirectly has it in its log text, so a change
// of units here must be carried over to both.
mlc::ModelConfiguration CtcModels::melSpectrogramConfiguration() {
  return MLModelConfigurationUtils::makeConfiguration(mlc::ComputeUnits::cpuOnly);
}

// The last path component is the repository's folder name, so download, which takes the parent and
// appends that name, arrives at this same folder.
fs::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
  return MLModelConfigurationUtils::defaultModelsDirectory(folderName(CtcModelVariants::repo(variant)));
}

// Tests presence only and opens nothing. A folder with both models but no vocab.json counts as
// incomplete, and so does one that cannot be examined.
bool CtcModels::modelsExist(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / melSpectrogramFile, ec) && fs::exists(folder / audioEncoderFile, ec) &&
         fs::exists(folder / "vocab.json", ec);
}

// Throws when the file is missing, cannot be read or is not valid JSON; a valid file of the wrong
// shape does not throw.
std::map<int, std::string> CtcModels::loadVocabulary(const fs::path& folder) {
  const fs::path file = folder / "vocab.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) throw AsrModelsError::modelNotFound("vocab.json", file);
  const auto bytes = readBoundedFile(file);
  if (!bytes) throw fondamenta::Errore("Cannot read " + file.string());
  const auto root = nlohmann::json::parse(*bytes);
  std::map<int, std::string> vocabulary;
  // One value that is not a string empties the whole table: {"0":"a","1":2} yields no tokens, not
  // one.
  bool allStrings = root.is_object();
  if (allStrings)
    for (const auto& [k, v] : root.items()) allStrings = allStrings && v.is_string();
  if (allStrings) {
    for (const auto& [k, v] : root.items()) {
      // Keys are parsed as 64-bit so that an id such as 3000000000 is seen to be out of range and
      // skipped, where a direct cast to int would change its value.
      const auto id = fondamenta::testo::leggiIntero<std::int64_t>(k);
      // Ids beyond the platform's integer are not ids of a token list.
      if (!id || *id < INT32_MIN || *id > INT32_MAX) continue;
      vocabulary[static_cast<int>(*id)] = v.get<std::string>();
    }
  }
  ctcLogger().info("Loaded CTC vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " +
                   file.string());
  return vocabulary;
}

fondamenta::Compito<fs::path> CtcModels::download(ModelCacheAccess& access, std::optional<fs::path> folder,
                                                  CtcModelVariant variant, bool force) {
  const fs::path target = folder.value_or(defaultCacheDirectory(variant));
  const std::string display = CtcModelVariants::displayName(variant);
  ctcLogger().info("Preparing CTC models (" + display + ") at: " + target.string());
  const fs::path modelsRoot = target.parent_path();
  const Repo repo = CtcModelVariants::repo(variant);
  // With force the presence check is skipped as well, so the loader calls below run whatever the
  // folder holds.
  if (force) {
    // Only the variant's own folder: the given folder may be a shared one.
    const fs::path versionFolder = modelsRoot / folderName(repo);
    // symlink_status looks at the link itself, so a dangling link is found and removed too;
    // remove_all deletes a link without following it. A failed removal throws and stops the
    // download.
    if (fs::exists(fs::symlink_status(versionFolder))) fs::remove_all(versionFolder);
  } else if (modelsExist(target)) {
    ctcLogger().info("CTC models already present at: " + target.string());
    co_return target;
  }
  // The loaded models are discarded; the calls serve to fill modelsRoot. There is one call per
  // file because the compute units differ, and the encoder starts after the mel model is done.
  co_await ModelHub::loadModelsWithRecovery(access, repo, {std::string(melSpectrogramFile)}, modelsRoot,
                                            melSpectrogramConfiguration().computeUnits, std::nullopt);
  co_await ModelHub::loadModelsWithRecovery(access, repo, {std::string(audioEncoderFile)}, modelsRoot,
                                            defaultConfiguration().computeUnits, std::nullopt);
  ctcLogger().info("Successfully downloaded CTC models (" + display + ")");
  co_return target;
}

// The folder is taken by value, so the coroutine keeps its own copy across suspensions. The cache
// access is held by reference and must outlive the returned task.
fondamenta::Compito<CtcModels> CtcModels::load(ModelCacheAccess& access, fs::path folder, CtcModelVariant variant) {
  const std::string display = CtcModelVariants::displayName(variant);
  ctcLogger().info("Loading CTC models (" + display + ") from: " + folder.string());
  const fs::path modelsRoot = folder.parent_path();
  const auto configuration = defaultConfiguration();
  const Repo repo = CtcModelVariants::repo(variant);
  auto mel = co_await ModelHub::loadModelsWithRecovery(access, repo, {std::string(melSpectrogramFile)}, modelsRoot,
                                                       mlc::ComputeUnits::cpuOnly, std::nullopt);
  auto enc = co_await ModelHub::loadModelsWithRecovery(access, repo, {std::string(audioEncoderFile)}, modelsRoot,
                                                       configuration.computeUnits, std::nullopt);
  const auto m = mel.find(std::string(melSpectrogramFile));
  const auto e = enc.find(std::string(audioEncoderFile));
  // An absent entry and a null model fail alike; the end checks come first so that neither
  // iterator is dereferenced when nothing was found.
  if (m == mel.end() || e == enc.end() || !m->second || !e->second)
    throw AsrModelsError::loadingFailed("Failed to load CTC MelSpectrogram or AudioEncoder models");
  // The stored configuration is the encoder's, not the mel model's. An empty vocabulary does not
  // make the load fail.
  CtcModels models{m->second, e->second, configuration, loadVocabulary(folder), variant};
  ctcLogger().info("Successfully loaded CTC models (" + display + ") and vocabulary");
  co_return models;
}

fondamenta::Compito<CtcModels> CtcModels::downloadAndLoad(ModelCacheAccess& access, std::optional<fs::path> folder,
                                                          CtcModelVariant variant) {
  const fs::path target = co_await download(access, std::move(folder), variant, false);
  co_return co_await load(access, target, variant);
}

fondamenta::Compito<fs::path> CtcModels::download(std::optional<fs::path> folder, CtcModelVariant variant,
                                                  bool force) {
  // The access lives in this coroutine's frame, and co_await keeps the frame alive until the inner
  // task ends. Returning the inner task directly would leave it with a dangling reference; the two
  // wrappers below rely on the same thing.
  HubModelCacheAccess access;
  co_return co_await download(access, std::move(folder), variant, force);
}

fondamenta::Compito<CtcModels> CtcModels::load(fs::path folder, CtcModelVariant variant) {
  HubModelCacheAccess access;
  co_return co_await load(access, std::move(folder), variant);
}

fondamenta::Compito<CtcModels> CtcModels::downloadAndLoad(std::optional<fs::path> folder, CtcModelVariant variant) {
  HubModelCacheAccess access;
  co_return co_await downloadAndLoad(access, std::move(folder), variant);
}

// An ordinary blocking function. Pieces are read in the order mel model, encoder, vocabulary, so
// the first one missing decides which error is thrown.
CtcModels CtcModels::loadDirectly(const fs::path& folder, CtcModelVariant variant) {
  ctcLogger().info("Loading CTC models directly from: " + folder.string());
  const auto configuration = defaultConfiguration();
  const auto melConfiguration = melSpectrogramConfiguration();
  auto mel = loadDirectModel(folder, melSpectrogramFile, "MelSpectrogram", melConfiguration);
  auto encoder = loadDirectModel(folder, audioEncoderFile, "AudioEncoder", configuration);
  ctcLogger().info(std::string("CTC encoder loaded with computeUnits: ") +
                   ctcUnitsName(configuration.computeUnits) + " (MelSpectrogram: cpuOnly)");
  auto vocabulary = loadVocabulary(folder);
  ctcLogger().info("Successfully loaded CTC models directly (" + std::to_string(vocabulary.size()) +
                   " vocab tokens)");
  return CtcModels{std::move(mel), std::move(encoder), configuration, std::move(vocabulary), variant};
}

}  // namespace sonetrakit

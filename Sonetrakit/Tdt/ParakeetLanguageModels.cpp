/*
 * Fetches, loads and checks the Core ML models and the vocabulary of one language configuration.
 * Both loading and downloading build a list of model names from the configuration and pass it to a
 * shared coroutine that retries once after deleting the named cache entries. Loading then picks
 * the models out of the result by name, requires each configured one, and reads the vocabulary
 * from the same folder. Downloading returns early when the files are already present, and
 * otherwise discards the loaded models and returns just the folder. The combined call runs the two
 * in that order, so loading uses the folder that downloading settled on.
 */
#include "Sonetrakit/Tdt/ParakeetLanguageModels.hpp"

#include <charconv>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;

// The int8 choice matters only for a configuration with variants, and a missing fp32 name falls
// back to encoderFileName.
std::string ParakeetLanguageModelConfig::chosenEncoder(bool useInt8Encoder) const {
  if (!hasEncoderVariants || useInt8Encoder) return encoderFileName;
  return fp32EncoderFileName.value_or(encoderFileName);
}

std::string ParakeetLanguageModelConfig::encoderLabel(bool useInt8Encoder) const {
  if (!hasEncoderVariants) return "default";
  return useInt8Encoder ? "int8" : "fp32";
}

mlc::ModelConfiguration ParakeetLanguageModels::defaultConfiguration() {
  mlc::ModelConfiguration c;
  c.computeUnits = mlc::ComputeUnits::cpuAndNeuralEngine;
  c.allowLowPrecisionAccumulationOnGPU = true;
  return c;
}

// The last path component is folderName(c.repo), which the recovery step also uses to rebuild the
// cache path from its parent.
fs::path ParakeetLanguageModels::defaultCacheDirectory(const ParakeetLanguageModelConfig& c) {
  return MLModelConfigurationUtils::defaultModelsDirectory(folderName(c.repo));
}

namespace {

std::string unisciParakeet(const std::vector<std::string>& nomi) {
  std::string t;
  for (std::size_t i = 0; i < nomi.size(); ++i) t += (i ? ", " : "") + nomi[i];
  return t;
}

// The shared load routine with the recovery of a failed first attempt.
fondamenta::Compito<ModelHub::LoadedModels> caricaConRecuperoParakeet(ModelCacheAccess& access,
                                                                      const ParakeetLanguageModelConfig& c,
                                                                      std::vector<std::string> nomi, fs::path radice,
                                                                      mlc::ComputeUnits unita) {
  const AppLogger logger(c.logCategory);
  // The exception is stored and handled after the block because C++ does not allow co_await inside
  // a catch handler, and the recovery has to await.
  std::exception_ptr errore;
  try {
    co_return co_await ModelHub::loadModels(access, c.repo, nomi, radice, unita, std::nullopt);
  } catch (...) {
    errore = std::current_exception();
  }
  const auto descrizione = fondamenta::descrizioneDi(errore);
  // The checks that rethrow must all come before the deletion. Offline, deleted models could not
  // be fetched again, so the cache is left alone.
  if (access.offlineMode()) {
    logger.warning("Offline mode: load failed and re-download blocked. " + descrizione);
    std::rethrow_exception(errore);
  }
  // A cancelled load says nothing about the state of the files, so they are kept.
  if (access.isCancellationError(errore)) {
    logger.info("Load cancelled; preserving model cache. " + descrizione);
    std::rethrow_exception(errore);
  }
  if (access.isTransientNetworkError(errore)) {
    logger.warning("Load failed with transient network error; preserving model cache for resume. " + descrizione);
    std::rethrow_exception(errore);
  }
  // A bundle this platform cannot run would fail again after every fresh download.
  if (ModelHub::preservesModelCache(errore)) {
    logger.warning("Load failed; the cached models are kept. " + descrizione);
    std::rethrow_exception(errore);
  }
  logger.warning("First load failed: " + descrizione);
  logger.info("Deleting " + unisciParakeet(nomi) + " and re-downloading\u2026");
  // Removes only the names requested in this call; other entries in the repository folder, such as
  // an encoder variant not asked for, are not named here.
  access.deleteCorruptedCacheEntries(NameSet(nomi.begin(), nomi.end()), radice / folderName(c.repo));
  std::exception_ptr secondo;
  try {
    co_return co_await ModelHub::loadModels(access, c.repo, nomi, radice, unita, std::nullopt);
  } catch (...) {
    secondo = std::current_exception();
  }
  // A cancelled retry skips the diagnosis, which would otherwise do further work after the caller
  // has given up.
  if (access.isCancellationError(secondo)) std::rethrow_exception(secondo);
  // The diagnosis gets the repository's required names together with the requested ones, since the
  // two sets may differ. The second error is then rethrown, unless the diagnosis itself throws.
  NameSet tutti = ModelNames::requiredModelNames(c.repo, std::nullopt);
  tutti.insert(nomi.begin(), nomi.end());
  co_await ModelHub::diagnoseLoadFailure(access, c.repo, radice, tutti);
  std::rethrow_exception(secondo);
}

// An absent name gives a null reference instead of an exception, which load turns into its own
// error.
ParakeetLanguageModels::ModelRef trovaParakeet(const ModelHub::LoadedModels& m, const std::string& n) {
  auto it = m.find(n);
  return it == m.end() ? nullptr : it->second;
}

// Accepts a key only if the whole text is an integer that fits in int. One leading "+" is removed
// first because from_chars rejects it: "12" and "+7" give 12 and 7, while "", "12a" and an
// overflowing number give no value.
std::optional<int> chiaveParakeet(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int v = 0;
  auto [fine, e] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || e != std::errc{} || fine != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

// The configuration is taken by value, so it lives in the coroutine frame and the reference handed
// to the helper stays valid across suspensions. The cache access is held by reference and must
// outlive the task.
fondamenta::Compito<ParakeetLanguageModels> ParakeetLanguageModels::load(
    ModelCacheAccess& access, ParakeetLanguageModelConfig c, fs::path folder,
    std::optional<mlc::ModelConfiguration> configuration, bool useInt8Encoder) {
  const AppLogger logger(c.logCategory);
  logger.info("Loading " + c.displayName + " models from: " + folder.string());
  const auto config = configuration.value_or(defaultConfiguration());
  const auto encoder = c.chosenEncoder(useInt8Encoder);
  std::vector<std::string> nomi{c.preprocessorFileName, encoder, c.decoderFileName};
  if (c.jointFileName) nomi.push_back(*c.jointFileName);
  // The helper receives the parent and adds folderName(c.repo) again when it deletes entries,
  // while the vocabulary is read from folder itself. The last component of folder must therefore
  // be that name. Only the compute units of config reach the loader.
  auto modelli = co_await caricaConRecuperoParakeet(access, c, nomi, folder.parent_path(), config.computeUnits);
  ParakeetLanguageModels r;
  r.preprocessor = trovaParakeet(modelli, c.preprocessorFileName);
  r.encoder = trovaParakeet(modelli, encoder);
  r.decoder = trovaParakeet(modelli, c.decoderFileName);
  if (!r.preprocessor || !r.encoder || !r.decoder)
    throw AsrModelsError::loadingFailed("Failed to load " + c.displayName +
                                        " models (preprocessor, encoder, or decoder missing)");
  if (c.jointFileName) {
    r.joint = trovaParakeet(modelli, *c.jointFileName);
    if (!r.joint) throw AsrModelsError::loadingFailed("Failed to load " + c.displayName + " joint model");
  }
  logger.info("Loaded preprocessor, encoder (" + c.encoderLabel(useInt8Encoder) + "), decoder" +
              (r.joint ? ", and joint" : ""));
  // A missing or malformed vocabulary throws here, after the models have loaded, so the caller
  // never receives a partly filled result.
  r.vocabulary = loadVocabulary(folder, c);
  logger.info("Successfully loaded " + c.displayName + " models with " + std::to_string(r.vocabulary.size()) +
              " tokens");
  r.configuration = config;
  r.blankId = c.blankId;
  co_return r;
}

fondamenta::Compito<fs::path> ParakeetLanguageModels::download(ModelCacheAccess& access,
                                                               ParakeetLanguageModelConfig c,
                                                               std::optional<fs::path> folder, bool useInt8Encoder,
                                                               bool includeAllEncoders, bool force) {
  const AppLogger logger(c.logCategory);
  const fs::path cartella = folder.value_or(defaultCacheDirectory(c));
  logger.info("Preparing " + c.displayName + " models at: " + cartella.string());
  if (force) {
    // symlink_status does not follow links, so a dangling link is also found, and remove_all then
    // removes the link and not its target.
    if (fs::exists(fs::symlink_status(cartella))) fs::remove_all(cartella);
  } else if (modelsExist(c, cartella)) {
    logger.info(c.displayName + " models already present at: " + cartella.string());
    co_return cartella;
  }
  const auto encoder = c.chosenEncoder(useInt8Encoder);
  std::vector<std::string> nomi{c.preprocessorFileName, c.decoderFileName, encoder};
  // Adds whichever encoder was not chosen: the fp32 file if the default one was picked, and the
  // default file otherwise.
  if (includeAllEncoders && c.hasEncoderVariants && c.fp32EncoderFileName)
    nomi.push_back(encoder == c.encoderFileName ? *c.fp32EncoderFileName : c.encoderFileName);
  if (c.jointFileName) nomi.push_back(*c.jointFileName);
  // The models are loaded as part of the download, so the same recovery applies; the result is
  // dropped and only the files on disk matter.
  co_await caricaConRecuperoParakeet(access, c, nomi, cartella.parent_path(), mlc::ComputeUnits::cpuAndNeuralEngine);
  logger.info("Successfully downloaded " + c.displayName + " models");
  co_return cartella;
}

fondamenta::Compito<ParakeetLanguageModels> ParakeetLanguageModels::downloadAndLoad(
    ModelCacheAccess& access, ParakeetLanguageModelConfig c, std::optional<fs::path> folder,
    std::optional<mlc::ModelConfiguration> configuration, bool useInt8Encoder) {
  // The configuration is copied here because load still needs it afterwards; only the last use may
  // move it.
  auto cartella = co_await download(access, c, std::move(folder), useInt8Encoder, false, false);
  co_return co_await load(access, std::move(c), cartella, std::move(configuration), useInt8Encoder);
}

// Checks presence, not content. Either encoder variant is enough, and the error code makes a path
// that cannot be examined count as absent instead of throwing.
bool ParakeetLanguageModels::modelsExist(const ParakeetLanguageModelConfig& c, const fs::path& folder) {
  std::error_code e;
  auto c_e = [&](const std::string& n) { return fs::exists(folder / n, e); };
  const bool encoder = c_e(c.encoderFileName) ||
                       (c.hasEncoderVariants && c.fp32EncoderFileName && c_e(*c.fp32EncoderFileName));
  return c_e(c.preprocessorFileName) && c_e(c.decoderFileName) && encoder &&
         (!c.jointFileName || c_e(*c.jointFileName)) && c_e(c.vocabularyFileName);
}

std::map<int, std::string> ParakeetLanguageModels::loadVocabulary(const fs::path& folder,
                                                                  const ParakeetLanguageModelConfig& c) {
  const auto file = folder / c.vocabularyFileName;
  std::error_code ec;
  if (!fs::exists(file, ec)) throw AsrModelsError::modelNotFound("vocab.json", file);
  const auto bytes = readBoundedFile(file);
  if (!bytes) throw fondamenta::Errore("Cannot read " + file.string());
  // With exceptions turned off, malformed JSON yields a discarded value, which is neither array
  // nor object and so ends in the format error below.
  const auto j = nlohmann::json::parse(*bytes, nullptr, false);
  std::map<int, std::string> v;
  auto tuttiTesti = [](const nlohmann::json& x) {
    for (const auto& e : x)
      if (!e.is_string()) return false;
    return true;
  };
  // Two layouts are accepted. In an array the position is the id, so ["a","b"] gives 0 and 1; in
  // an object the key is the id, as in {"5":"a"}. A single non-string value rejects the file, so
  // the inverted form {"a":5} fails.
  if (j.is_array() && tuttiTesti(j)) {
    for (std::size_t i = 0; i < j.size(); ++i) v[static_cast<int>(i)] = j[i].get<std::string>();
  } else if (j.is_object() && tuttiTesti(j)) {
    for (const auto& [k, testo] : j.items())
      if (auto id = chiaveParakeet(k)) v[*id] = testo.get<std::string>();
  } else {
    throw AsrModelsError::loadingFailed("Failed to parse vocab.json - expected array or dictionary format");
  }
  AppLogger(c.logCategory)
      .info("Loaded " + c.displayName + " vocabulary with " + std::to_string(v.size()) + " tokens from " +
            file.string());
  return v;
}

}  // namespace sonetrakit

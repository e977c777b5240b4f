/*
 * Maps each model version to its repository, file names and sizes, and downloads, checks and loads
 * the matching set of speech models with their vocabulary. The tables in AsrModelVersions feed
 * every other step, so file names and folders agree between download, presence check and load. The
 * hub paths work on the parent of the given directory and find the version's own folder there,
 * while loadLocal reads straight from the directory it receives. Encoder compute units pass
 * through one resolver that can refuse a choice. Optional parts, such as the encoder ladder and
 * the CTC head, may be absent without failing a load.
 */
#include "Sonetrakit/Tdt/AsrModels.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Fondamenta/FileAtomico.hpp"
#include "Fondamenta/FileFlussi.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Download/ModelLoading.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"
#include "Sonetrakit/Foundation/DecimalText.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit {

namespace fs = std::filesystem;
namespace mlc = piattaforma::mlcore;
using V = AsrModelVersion;

// The message is composed before name and url are moved into the error, since both are empty or
// unspecified afterwards.
AsrModelsError AsrModelsError::modelNotFound(std::string name, fs::path url) {
  AsrModelsError e(Kind::modelNotFound, "ASR model '" + name + "' not found at: " + url.string());
  e.name_ = std::move(name);
  e.url_ = std::move(url);
  return e;
}

AsrModelsError AsrModelsError::downloadFailed(std::string message) {
  AsrModelsError e(Kind::downloadFailed, "Failed to download ASR models: " + message);
  e.message_ = std::move(message);
  return e;
}

AsrModelsError AsrModelsError::loadingFailed(std::string message) {
  AsrModelsError e(Kind::loadingFailed, "Failed to load ASR models: " + message);
  e.message_ = std::move(message);
  return e;
}

AsrModelsError AsrModelsError::modelCompilationFailed(std::string message) {
  AsrModelsError e(Kind::modelCompilationFailed,
                   "Failed to compile ASR models: " + message + ". Try deleting the models and re-downloading.");
  e.message_ = std::move(message);
  return e;
}

namespace AsrModelVersions {

const std::vector<V>& all() {
  static const std::vector<V> v{V::v2,    V::v3,    V::nerix,      V::ultra,      V::tarsil2,
                                V::tarsil25, V::vask3, V::vask3Clean, V::tdtCtc110m, V::tdtJa};
  return v;
}

Repo repo(V v) {
  switch (v) {
    case V::v2: return Repo::parakeetV2;
    case V::v3: return Repo::parakeetV3;
    case V::nerix: return Repo::parakeetNerix;
    case V::ultra: return Repo::parakeetUltra;
    case V::tarsil2: return Repo::tarsil2;
    case V::tarsil25: return Repo::tarsil25;
    case V::vask3: return Repo::vask3;
    case V::vask3Clean: return Repo::vask3Clean;
    case V::tdtCtc110m: return Repo::parakeetTdtCtc110m;
    case V::tdtJa: return Repo::parakeetJa;
  }
  // Reached only by a value outside the enumeration.
  return Repo::parakeetV3;
}

// Ids below the blank are real tokens; loadLocal insists that the vocabulary holds each of them,
// such as 0 to 1023 for v2.
int blankId(V v) { return v == V::v2 || v == V::tdtCtc110m ? 1024 : v == V::tdtJa ? 3072 : 8192; }
int decoderLayers(V v) { return v == V::tdtCtc110m ? 1 : 2; }
int encoderHiddenSize(V v) { return v == V::tdtCtc110m ? 512 : 1024; }
// A fused version has no encoder file: its encoder name is empty, its encoder model stays null,
// and its preprocessor runs on the configured units instead of the CPU alone.
bool hasFusedEncoder(V v) { return v == V::tdtCtc110m; }

std::optional<std::string> encoderFileName(V v, ParakeetEncoderPrecision p) {
  if (hasFusedEncoder(v)) return std::nullopt;
  // Precision selects a file for v3 only. The qualified name reaches the outer function, which
  // this one would otherwise hide.
  if (v == V::v3) return std::string(sonetrakit::encoderFileName(p));
  return std::string(ModelNames::ASR::encoder);
}

std::string decoderFileName(V v) { return v == V::tdtJa ? "Decoderv2.mlmodelc" : std::string(ModelNames::ASR::decoder); }

std::string jointFileName(V v) {
  if (v == V::tdtJa) return "Jointerv2.mlmodelc";
  return std::string(isV3Family(v) ? ModelNames::ASR::jointV3 : ModelNames::ASR::joint);
}

std::string vocabularyFileName(V v) { return v == V::tdtJa ? "vocab.json" : std::string(ModelNames::ASR::vocabulary); }

// The vocabulary is not part of this set; modelsExist adds it, and download fetches it separately.
NameSet requiredModelNames(V v, ParakeetEncoderPrecision p) {
  NameSet n{std::string(ModelNames::ASR::preprocessor), decoderFileName(v), jointFileName(v)};
  if (auto e = encoderFileName(v, p)) n.insert(*e);
  return n;
}

// Only v3 comes in several precisions, so the hub calls get no variant for the other versions.
std::optional<std::string> variant(V v, ParakeetEncoderPrecision p) {
  if (v != V::v3) return std::nullopt;
  return std::string(rawValue(p));
}

std::string localFolderName(V v) { return folderName(repo(v)); }
std::string defaultRevision(V v) { return std::string(revision(repo(v))); }

void checkOSSupport(V) {}

}  // namespace AsrModelVersions

namespace {

const AppLogger& registro() {
  static const AppLogger l("AsrModels");
  return l;
}

namespace AMV = AsrModelVersions;

// Where the version's files live: its local folder under the directory's parent.
fs::path cartellaVersione(const fs::path& directory, V v) {
  // The last part of the path is replaced, not extended: "models/custom" leads to the version's
  // folder inside "models". A trailing slash counts as an empty last part, so "models/custom/"
  // leads inside "custom" instead.
  return directory.parent_path() / AMV::localFolderName(v);
}

std::string hubRevision(V v) {
  return ModelRegistry::resolveRevision(remotePath(AMV::repo(v)), AMV::defaultRevision(v));
}

std::string trimmed(std::string t) {
  // isspace is undefined for negative values, hence the unsigned char. Line ends count as space,
  // so a marker file that ends in a newline still compares equal.
  auto spazio = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!t.empty() && spazio(static_cast<unsigned char>(t.back()))) t.pop_back();
  std::size_t i = 0;
  while (i < t.size() && spazio(static_cast<unsigned char>(t[i]))) ++i;
  return t.substr(i);
}

// Checks the byte pattern: the lead byte tells how many continuation bytes must follow. For 0xC3,
// c >> 5 is 6, so one byte with top bits 10 is required; a text that ends before it is rejected.
bool utf8Valido(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0) return false;
    for (int k = 1; k <= n; ++k)
      if (i + static_cast<std::size_t>(k) >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

// A whole base-10 Int: optional sign, digits only, within 64 bits.
std::optional<std::int64_t> interoIntero(std::string_view t) {
  // from_chars accepts a minus sign but no plus, so the plus is taken off first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto [fine, e] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Requiring the parse to stop at the end rejects "12a"; a number beyond 64 bits fails through
  // the error code.
  if (t.empty() || e != std::errc{} || fine != t.data() + t.size()) return std::nullopt;
  return v;
}

// The last dimension of the "mel" input is the number of frames the model takes; loadEncoderLadder
// uses it to tell which encoder function a model is. Without such an input there is no answer.
std::optional<std::int64_t> ultimaDimensioneMel(const mlc::Model& m) {
  for (const auto& x : m.description().inputs)
    if (x.name == "mel" && x.type == mlc::FeatureType::multiArray && !x.shape.empty()) return x.shape.back();
  return std::nullopt;
}

}  // namespace

std::string AsrModels::computeUnitsName(mlc::ComputeUnits u) {
  switch (u) {
    case mlc::ComputeUnits::cpuOnly: return "cpuOnly";
    case mlc::ComputeUnits::cpuAndGPU: return "cpuAndGPU";
    case mlc::ComputeUnits::all: return "all";
    case mlc::ComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
  }
  return "unknown(" + std::to_string(static_cast<int>(u)) + ")";
}

// The CTC head and the vocabulary are not carried over, so a caller that needs them must take them
// from this object.
TdtModelSet AsrModels::modelSet() const {
  TdtModelSet s;
  s.preprocessorModel = preprocessor;
  s.encoderModel = encoder;
  s.decoderModel = decoder;
  s.jointModel = joint;
  s.encoderLadder = encoderLadder;
  s.version = version;
  return s;
}

const NameSet& AsrModels::v2RequiredModelNames() {
  // The precision given has no effect for v2, whose encoder has a single file name.
  static const NameSet n = AMV::requiredModelNames(V::v2, ParakeetEncoderPrecision::int8);
  return n;
}

mlc::ModelConfiguration AsrModels::defaultConfiguration() {
  mlc::ModelConfiguration c;
  c.allowLowPrecisionAccumulationOnGPU = true;
  c.computeUnits = mlc::ComputeUnits::cpuAndNeuralEngine;
  return c;
}

mlc::ModelConfiguration AsrModels::optimizedConfiguration(bool allowLowPrecisionAccumulationOnGPU) {
  mlc::ModelConfiguration c;
  // It is enough that the CI variable exists; even an empty value selects the CPU.
  c.computeUnits = std::getenv("CI") ? mlc::ComputeUnits::cpuOnly : mlc::ComputeUnits::cpuAndNeuralEngine;
  c.allowLowPrecisionAccumulationOnGPU = allowLowPrecisionAccumulationOnGPU;
  return c;
}

mlc::PredictionOptions AsrModels::optimizedPredictionOptions() { return {}; }

fs::path AsrModels::defaultCacheDirectory(V v) {
  return MLModelConfigurationUtils::defaultModelsDirectory(AMV::localFolderName(v));
}

// An explicit choice beats the configured units. Tarsil-2.5 is limited to CPU or CPU with GPU:
// without a choice, cpuOnly stays and anything else, such as cpuAndNeuralEngine, becomes
// cpuAndGPU, but an explicit choice outside those two throws. A resolved value passes through
// again unchanged, which downloadAndLoad relies on.
mlc::ComputeUnits AsrModels::resolveEncoderComputeUnits(V v, mlc::ComputeUnits base,
                                                        std::optional<mlc::ComputeUnits> scelta) {
  mlc::ComputeUnits u = scelta.value_or(base);
  if (v != V::tarsil25) return u;
  if (!scelta) u = base == mlc::ComputeUnits::cpuOnly ? mlc::ComputeUnits::cpuOnly : mlc::ComputeUnits::cpuAndGPU;
  if (u != mlc::ComputeUnits::cpuOnly && u != mlc::ComputeUnits::cpuAndGPU)
    throw AsrModelsError::loadingFailed(
        "Tarsil-2.5 supports the GPU encoder or CPU-only diagnostics; ANE encoder parity is not validated. Use "
        "encoderComputeUnits: .cpuAndGPU.");
  return u;
}

std::optional<V> AsrModels::inferVersion(const fs::path& folder) {
  // The order matters in the second search: where one folder name contains another, the version
  // listed first wins, so a longer name has to precede the shorter one.
  static const std::vector<V> ordine{V::tdtCtc110m, V::v2,      V::v3,         V::nerix, V::ultra,
                                     V::tarsil25,   V::tarsil2, V::vask3Clean, V::vask3, V::tdtJa};
  auto minuscolo = [](std::string t) {
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const auto tutto = minuscolo(folder.string());
  const auto ultimo = minuscolo(folder.filename().string());
  // An exact match of the last folder goes first, so that a version name higher up in the path
  // can't override it. Both searches ignore case.
  for (auto v : ordine)
    if (minuscolo(AMV::localFolderName(v)) == ultimo) return v;
  for (auto v : ordine)
    if (tutto.find(minuscolo(AMV::localFolderName(v))) != std::string::npos) return v;
  return std::nullopt;
}

bool AsrModels::modelsExist(const fs::path& directory, V v, ParakeetEncoderPrecision p) {
  NameSet nomi = AMV::requiredModelNames(v, p);
  nomi.insert(AMV::vocabularyFileName(v));
  // The cache's own missing-or-incomplete test: a bundle needs its
  // coremldata.bin and no partial download, a plain file only to exist.
  return ModelHub::missingOrIncompleteModels(cartellaVersione(directory, v), nomi).empty();
}

bool AsrModels::modelsExist(const fs::path& directory) {
  // A path that names no known version is checked as v3.
  return modelsExist(directory, inferVersion(directory).value_or(V::v3), ParakeetEncoderPrecision::int8);
}

// Accepts two layouts: an array, where the position is the id, and an object, where the key is the
// id in decimal. Every value must be text. An empty container is accepted and gives an empty map,
// so completeness has to be checked by the caller, as loadLocal does.
std::map<int, std::string> AsrModels::parseVocabulary(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    registro().warning("Vocabulary file not found at " + file.string() +
                       ". Please ensure the vocab file is downloaded with the models.");
    throw AsrModelsError::modelNotFound(file.filename().string(), file);
  }
  try {
    const auto bytes = readBoundedFile(file);
    if (!bytes) throw fondamenta::Errore("The file couldn\u2019t be opened.");
    const auto j = nlohmann::json::parse(*bytes);
    // Only a container is a JSON document here; a bare value is unreadable.
    if (!j.is_array() && !j.is_object())
      throw fondamenta::Errore("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    std::map<int, std::string> v;
    auto tuttiTesti = [](const nlohmann::json& x) {
      return std::all_of(x.begin(), x.end(), [](const nlohmann::json& e) { return e.is_string(); });
    };
    if (j.is_array() && tuttiTesti(j)) {
      for (std::size_t i = 0; i < j.size(); ++i) v[static_cast<int>(i)] = j[i].get<std::string>();
    } else if (j.is_object() && tuttiTesti(j)) {
      for (const auto& [k, testo] : j.items()) {
        // Keys that are no whole number, or don't fit an int, are passed over without an error:
        // "12" becomes id 12, while "abc" and "5000000000" are ignored.
        auto id = interoIntero(k);
        if (id && *id >= std::numeric_limits<int>::min() && *id <= std::numeric_limits<int>::max())
          v[static_cast<int>(*id)] = testo.get<std::string>();
      }
    } else {
      throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
    }
    registro().info("Loaded vocabulary with " + std::to_string(v.size()) + " tokens from " + file.string());
    return v;
  } catch (const AsrModelsError&) {
    // Already the error callers expect, so it passes through instead of being reported as a
    // general parsing failure.
    throw;
  } catch (const std::exception& e) {
    registro().error("Failed to load or parse vocabulary file at " + file.string() + ": " + e.what());
    throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
  }
}

// Looks in the version's folder beside the given directory, unlike loadLocal, which parses the
// file in the directory itself.
std::map<int, std::string> AsrModels::loadVocabulary(V v, const fs::path& directory) {
  return parseVocabulary(cartellaVersione(directory, v) / AMV::vocabularyFileName(v));
}

// Collects the encoder's functions for different audio lengths, shortest first. Functions are
// recognised by names like "enc_5000ms"; others are ignored. The ladder is an extra: if the names
// can't be read the result is empty, and a function that fails to load is logged and left out.
std::vector<EncoderLadderFunction> AsrModels::loadEncoderLadder(const fs::path& encoder, mlc::ComputeUnits units,
                                                                const ModelRef& caricato) {
  std::vector<std::string> funzioni;
  try {
    funzioni = mlc::Model::functionNames(encoder);
  } catch (...) {
    return {};
  }
  const auto base = caricato ? ultimaDimensioneMel(*caricato) : std::nullopt;
  std::vector<EncoderLadderFunction> gradini;
  for (const auto& nome : funzioni) {
    if (!nome.starts_with("enc_") || !nome.ends_with("ms") || nome.size() < 6) continue;
    // Cuts the 4 characters of "enc_" and the 2 of "ms", leaving the milliseconds.
    const auto ms = interoIntero(std::string_view(nome).substr(4, nome.size() - 6));
    if (!ms) continue;
    const double secondi = static_cast<double>(*ms) / 1000.0;
    // At 100 mel frames per second plus one, "enc_5000ms" gives 5.0 seconds and 501 frames.
    const auto atteso = static_cast<std::int64_t>(secondi * 100) + 1;
    // The model already loaded takes this length, so it is reused instead of loading the same
    // function a second time.
    if (base && *base == atteso) {
      gradini.push_back({secondi, *base, caricato});
      continue;
    }
    mlc::ModelConfiguration c;
    c.computeUnits = units;
    c.allowLowPrecisionAccumulationOnGPU = true;
    c.functionName = nome;
    const auto inizio = std::chrono::steady_clock::now();
    try {
      auto m = mlc::Model::load(encoder, c);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio).count();
      // Braced values are evaluated left to right, so the mel size is read before m is moved. The
      // computed frame count stands in if the model reports none.
      gradini.push_back({secondi, ultimaDimensioneMel(*m).value_or(atteso), std::move(m)});
      char t[32];
      std::snprintf(t, sizeof t, "%.0f", ms);
      registro().info("Loaded encoder function " + nome + " in " + t + " ms");
    } catch (const std::exception& e) {
      registro().warning("Encoder function " + nome + " failed to load: " + e.what());
    }
  }
  std::stable_sort(gradini.begin(), gradini.end(),
                   [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
  return gradini;
}

// Only the low-precision flag is taken from base; the units come from the argument, and any other
// setting keeps its default. A missing file raises modelNotFound, with no attempt to download it.
AsrModels::ModelRef AsrModels::loadModel(const std::string& nome, const fs::path& directory, mlc::ComputeUnits units,
                                         const mlc::ModelConfiguration& base) {
  const auto percorso = directory / nome;
  std::error_code ec;
  if (!fs::exists(percorso, ec)) throw AsrModelsError::modelNotFound(nome, percorso);
  mlc::ModelConfiguration c;
  c.computeUnits = units;
  c.allowLowPrecisionAccumulationOnGPU = base.allowLowPrecisionAccumulationOnGPU;
  return mlc::Model::load(percorso, c);
}

// Loads from files already in directory, without the hub. Units and vocabulary are checked first,
// so a bad choice or an incomplete vocabulary fails before any model is loaded. The encoder ladder
// stays empty here, and the CTC head is loaded for whichever version has the file.
AsrModels AsrModels::loadLocal(const fs::path& directory, V v, std::optional<mlc::ModelConfiguration> configuration,
                               ParakeetEncoderPrecision precision,
                               std::optional<mlc::ComputeUnits> encoderComputeUnits) {
  AMV::checkOSSupport(v);
  const auto config = configuration.value_or(defaultConfiguration());
  const auto unitaEncoder = resolveEncoderComputeUnits(v, config.computeUnits, encoderComputeUnits);
  auto vocabolario = parseVocabulary(directory / AMV::vocabularyFileName(v));
  // A gap would leave an id the decoder can emit without text. The blank itself needs no entry.
  for (int id = 0; id < AMV::blankId(v); ++id)
    if (!vocabolario.count(id))
      throw AsrModelsError::loadingFailed("Local vocabulary must contain every token before the blank ID");
  AsrModels r;
  if (auto e = AMV::encoderFileName(v, precision)) r.encoder = loadModel(*e, directory, unitaEncoder, config);
  std::error_code ec;
  if (fs::exists(directory / std::string(ModelNames::ASR::ctcHead), ec))
    r.ctcHead = loadModel(std::string(ModelNames::ASR::ctcHead), directory, config.computeUnits, config);
  // A separate preprocessor runs on the CPU; a fused one contains the encoder and therefore gets
  // the configured units.
  r.preprocessor = loadModel(std::string(ModelNames::ASR::preprocessor), directory,
                             AMV::hasFusedEncoder(v) ? config.computeUnits : mlc::ComputeUnits::cpuOnly, config);
  r.decoder = loadModel(AMV::decoderFileName(v), directory, config.computeUnits, config);
  r.joint = loadModel(AMV::jointFileName(v), directory, config.computeUnits, config);
  r.configuration = config;
  r.vocabulary = std::move(vocabolario);
  r.version = v;
  return r;
}

// Makes the version's files present and returns the directory it was given, not the version's
// folder, so the result can be passed on to load. The task keeps access by reference, so that
// object must outlive it. An existing folder is used as it stands only if its revision marker fits
// and no required file is missing or incomplete.
fondamenta::Compito<fs::path> AsrModels::download(ModelCacheAccess& access, std::optional<fs::path> directory,
                                                  bool force, V v, ParakeetEncoderPrecision precision,
                                                  std::optional<mlc::ComputeUnits> encoderComputeUnits) {
  AMV::checkOSSupport(v);
  const fs::path cartella = directory.value_or(defaultCacheDirectory(v));
  registro().info("Downloading ASR models to: " + cartella.string());
  const auto voluta = hubRevision(v);
  const auto variante = AMV::variant(v, precision);
  const auto locale = cartellaVersione(cartella, v);

  // The revision marker decides whether the folder may be used as it is.
  enum class Passo { presenza, forza, scarica } passo;
  // One that can't be read (a folder in its place, no permission) counts as missing.
  std::optional<std::string> marcatore;
  try {
    marcatore = fondamenta::FileAtomico::leggiSePresente(locale / ".sonetrakit-revision");
  } catch (const fondamenta::Errore&) {
  }
  if (force) {
    passo = Passo::forza;
  } else if (!marcatore) {
    // A folder without a marker gives no revision, so it is accepted only when the wanted one is
    // "main".
    passo = voluta == "main" ? Passo::presenza : Passo::scarica;
  } else if (!utf8Valido(*marcatore)) {
    passo = Passo::scarica;
  } else {
    // A fitting marker only earns the presence check; if files are missing, control still goes on
    // to the loads below.
    passo = trimmed(*marcatore) == voluta ? Passo::presenza : Passo::scarica;
  }
  if (passo == Passo::presenza) {
    if (modelsExist(cartella, v, precision)) {
      registro().info("ASR models already present at: " + cartella.string());
      co_return cartella;
    }
  } else if (passo == Passo::forza) {
    // Only the version's own folder: a shared models folder keeps every other model.
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone is found and removed
    // too. remove_all throws on failure, which stops a forced download from going on with old
    // files.
    if (fs::exists(fs::symlink_status(locale, ec))) fs::remove_all(locale);
  }

  // The units come from the default configuration, as download receives none from the caller;
  // downloadAndLoad passes its resolved encoder units for that reason.
  const auto base = defaultConfiguration().computeUnits;
  struct Voce {
    std::string nome;
    mlc::ComputeUnits unita;
  };
  std::vector<Voce> piano;
  const auto ane = mlc::ComputeUnits::cpuAndNeuralEngine;
  if (AMV::hasFusedEncoder(v)) {
    piano = {{std::string(ModelNames::ASR::preprocessor), ane}, {AMV::decoderFileName(v), ane},
             {AMV::jointFileName(v), ane}};
  } else {
    const auto unitaEncoder = resolveEncoderComputeUnits(v, base, encoderComputeUnits);
    piano = {{std::string(ModelNames::ASR::preprocessor), mlc::ComputeUnits::cpuOnly},
             {*AMV::encoderFileName(v, precision), unitaEncoder},
             {AMV::decoderFileName(v), ane},
             {AMV::jointFileName(v), ane}};
  }
  // One call for each file, because the units differ between them. The loaded models are let go at
  // once: what counts here is that the files are in place.
  for (const auto& voce : piano) {
    auto caricati = co_await ModelHub::loadModelsWithRecovery(access, AMV::repo(v), {voce.nome}, cartella.parent_path(),
                                                              voce.unita, variante);
    (void)caricati;
  }

  const auto nomeVocabolario = AMV::vocabularyFileName(v);
  const auto fileVocabolario = locale / nomeVocabolario;
  std::error_code ec;
  // Only a vocabulary that the model downloads did not bring along is fetched on its own, from the
  // same revision as the models.
  if (!fs::exists(fileVocabolario, ec)) {
    registro().info("Vocabulary " + nomeVocabolario + " missing after model download; fetching directly");
    const auto indirizzo = ModelRegistry::baseURL() + "/" + ModelRegistry::resolveRepoId(remotePath(AMV::repo(v))) +
                           "/resolve/" + voluta + "/" + nomeVocabolario;
    // The base address can be configured, so the combined one is checked before any request is
    // made.
    if (!ModelRegistry::parsesAsURL(indirizzo)) throw ModelRegistry::Error::invalidURL(indirizzo);
    auto byte =
        co_await access.fetchFile(AMV::repo(v), voluta, cartella.parent_path(), indirizzo, nomeVocabolario, 4, 1.0);
    fondamenta::FileAtomico::Opzioni o;
    o.permessi = 0644;
    o.creaCartella = true;
    o.permessiCartella = 0755;
    fondamenta::FileAtomico::scrivi(fileVocabolario, byte, o);
    registro().info("Downloaded vocabulary " + nomeVocabolario + " (" + std::to_string(byte.size() / 1024) + " KB)");
  }
  registro().info("Successfully downloaded ASR models");
  co_return cartella;
}

// Loads everything through the hub, in order: preprocessor and encoder, ladder, decoder, joint,
// CTC head, vocabulary. The directory is taken by value because the coroutine still needs it after
// it has been suspended; access is a reference and must outlive the task. A missing required model
// ends in loadingFailed.
fondamenta::Compito<AsrModels> AsrModels::load(ModelCacheAccess& access, fs::path directory,
                                               std::optional<mlc::ModelConfiguration> configuration, V v,
                                               ParakeetEncoderPrecision precision,
                                               std::optional<mlc::ComputeUnits> encoderComputeUnits) {
  AMV::checkOSSupport(v);
  registro().info("Loading ASR models from: " + directory.string());
  const auto config = configuration.value_or(defaultConfiguration());
  const auto radice = directory.parent_path();
  const auto variante = AMV::variant(v, precision);
  struct Voce {
    std::string nome;
    mlc::ComputeUnits unita;
  };
  std::vector<Voce> piano;
  if (AMV::hasFusedEncoder(v)) {
    piano = {{std::string(ModelNames::ASR::preprocessor), config.computeUnits}};
  } else {
    piano = {{std::string(ModelNames::ASR::preprocessor), mlc::ComputeUnits::cpuOnly},
             {*AMV::encoderFileName(v, precision),
              resolveEncoderComputeUnits(v, config.computeUnits, encoderComputeUnits)}};
  }
  ModelHub::LoadedModels caricati;
  for (const auto& voce : piano) {
    auto m = co_await ModelHub::loadModelsWithRecovery(access, AMV::repo(v), {voce.nome}, radice, voce.unita, variante);
    auto it = m.find(voce.nome);
    // A model the hub did not return is passed over here and reported below, where the message can
    // say which part is missing.
    if (it == m.end()) continue;
    caricati[voce.nome] = it->second;
    registro().info("Loaded " + voce.nome + " with compute units: " + computeUnitsName(voce.unita));
  }
  AsrModels r;
  auto trova = [&](const std::string& n) -> ModelRef {
    auto it = caricati.find(n);
    return it == caricati.end() ? nullptr : it->second;
  };
  r.preprocessor = trova(std::string(ModelNames::ASR::preprocessor));
  if (!r.preprocessor) throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
  if (auto e = AMV::encoderFileName(v, precision)) {
    r.encoder = trova(*e);
    if (!r.encoder) throw AsrModelsError::loadingFailed("Failed to load encoder model (required for split frontend)");
    // piano[1] exists here because an encoder name is returned only for versions that are not
    // fused, and their plan has two entries. The ladder functions thus use the same units as the
    // encoder itself.
    r.encoderLadder = loadEncoderLadder(directory / *e, piano[1].unita, r.encoder);
    if (!r.encoderLadder.empty()) {
      std::string t;
      for (std::size_t i = 0; i < r.encoderLadder.size(); ++i)
        t += (i ? ", " : "") + decimalText(r.encoderLadder[i].seconds) + " s";
      registro().info("Encoder ladder: " + t);
    }
  }
  const auto nomeDecoder = AMV::decoderFileName(v);
  auto d = co_await ModelHub::loadModelsWithRecovery(access, AMV::repo(v), {nomeDecoder}, radice, config.computeUnits,
                                                     variante);
  if (!d.count(nomeDecoder)) throw AsrModelsError::loadingFailed("Failed to load decoder model");
  r.decoder = d.at(nomeDecoder);
  const auto nomeJoint = AMV::jointFileName(v);
  auto j = co_await ModelHub::loadModelsWithRecovery(access, AMV::repo(v), {nomeJoint}, radice, config.computeUnits,
                                                     variante);
  if (!j.count(nomeJoint))
    throw AsrModelsError::loadingFailed(
        "Failed to load joint model " + nomeJoint +
        (isV3Family(v) ? " (required for v3; delete the models directory to force a fresh download)" : ""));
  r.joint = j.at(nomeJoint);
  registro().info("Loaded " + nomeJoint);
  // The CTC head is optional. A copy in the version's folder is tried first, then the hub;
  // failures of either are logged, and the load goes on with a null head.
  if (v == V::tdtCtc110m) {
    const auto locale = radice / folderName(AMV::repo(v)) / std::string(ModelNames::ASR::ctcHead);
    std::error_code ec;
    if (fs::exists(locale, ec)) {
      try {
        mlc::ModelConfiguration c;
        c.computeUnits = config.computeUnits;
        r.ctcHead = mlc::Model::load(locale, c);
        registro().info("[Beta] Loaded CTC head model from local directory");
      } catch (...) {
        registro().warning("CTC head model found but failed to load: " + locale.string());
      }
    }
    if (!r.ctcHead) {
      // The error is kept and described after the handler. If the hub answers without the file
      // there is no error to report, and the head just stays null.
      std::exception_ptr errore;
      try {
        auto h = co_await ModelHub::loadModelsWithRecovery(access, Repo::parakeetCtc110m,
                                                           {std::string(ModelNames::ASR::ctcHead)}, radice,
                                                           config.computeUnits, std::nullopt);
        auto it = h.find(std::string(ModelNames::ASR::ctcHead));
        if (it != h.end()) {
          r.ctcHead = it->second;
          registro().info("[Beta] Loaded CTC head model from HF repo");
        }
      } catch (...) {
        errore = std::current_exception();
      }
      if (errore) registro().warning("CTC head model not available: " + fondamenta::descrizioneDi(errore));
    }
  }
  // Read last, so a missing or broken vocabulary surfaces only after all required models have been
  // loaded.
  r.vocabulary = loadVocabulary(v, directory);
  r.configuration = config;
  r.version = v;
  registro().info("Successfully loaded all ASR models with optimized compute units");
  co_return r;
}

fondamenta::Compito<AsrModels> AsrModels::load(ModelCacheAccess& access, V v,
                                               std::optional<mlc::ModelConfiguration> configuration,
                                               std::optional<mlc::ComputeUnits> encoderComputeUnits) {
  co_return co_await load(access, defaultCacheDirectory(v), std::move(configuration), v, ParakeetEncoderPrecision::int8,
                          encoderComputeUnits);
}

// Without a version argument the load is for v3 in int8, even if the directory's name suggests
// another version.
fondamenta::Compito<AsrModels> AsrModels::load(ModelCacheAccess& access, std::optional<fs::path> directory,
                                               std::optional<mlc::ModelConfiguration> configuration,
                                               std::optional<mlc::ComputeUnits> encoderComputeUnits) {
  co_return co_await load(access, directory.value_or(defaultCacheDirectory(V::v3)), std::move(configuration), V::v3,
                          ParakeetEncoderPrecision::int8, encoderComputeUnits);
}

// Resolves the encoder units once, from the caller's configuration, and hands them to both steps
// as an explicit choice, so both use the same ones. A combination that isn't allowed throws before
// anything is downloaded.
fondamenta::Compito<AsrModels> AsrModels::downloadAndLoad(ModelCacheAccess& access, std::optional<fs::path> directory,
                                                          std::optional<mlc::ModelConfiguration> configuration, V v,
                                                          ParakeetEncoderPrecision precision,
                                                          std::optional<mlc::ComputeUnits> encoderComputeUnits) {
  AMV::checkOSSupport(v);
  // value_or copies here, so configuration is still intact when it is moved into load.
  const auto base = configuration.value_or(defaultConfiguration()).computeUnits;
  const auto unita = resolveEncoderComputeUnits(v, base, encoderComputeUnits);
  // Without force, a folder that is complete and of the right revision is reused.
  auto cartella = co_await download(access, std::move(directory), false, v, precision, unita);
  co_return co_await load(access, std::move(cartella), std::move(configuration), v, precision, unita);
}

}  // namespace sonetrakit

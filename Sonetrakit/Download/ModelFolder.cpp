/*
 * Gets a model family's folder onto disk and turns its contents into loaded models, a vocabulary
 * and tensors. The download path checks for the wanted names first and goes to the hub only when
 * one is absent or a fresh copy is forced; loading then prefers a compiled bundle over a package.
 * The remaining helpers serve inference: they scale audio for the preprocessor, build scalar
 * inputs, pick the best token per frame and trim text. None of them keeps state between calls.
 */
#include "Sonetrakit/Download/ModelFolder.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "Fondamenta/Errore.hpp"
#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Foundation/BoundedRead.hpp"

namespace sonetrakit::ModelFolder {

namespace fs = std::filesystem;

namespace {

// Length in bytes of a tab or a Unicode space separator at s[i], 0 otherwise.
std::size_t spazioOrizzontale(const std::string& s, std::size_t i) {
  // Reading past the end yields 0, which matches no pattern, so a sequence cut off at the end of
  // the string is not taken for a space.
  auto u = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (u(0) == ' ' || u(0) == '\t') return 1;
  if (u(0) == 0xC2 && u(1) == 0xA0) return 2;
  if (u(0) == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;
  if (u(0) == 0xE2 && u(1) == 0x80 && ((u(2) >= 0x80 && u(2) <= 0x8A) || u(2) == 0xAF)) return 3;
  if (u(0) == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;
  if (u(0) == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;
  return 0;
}

}  // namespace

std::string trimHorizontalSpace(const std::string& s) {
  std::size_t a = 0;
  while (a < s.size())
    if (auto l = spazioOrizzontale(s, a)) a += l;
    else break;
  // From the end: the last character that is not a space closes the text.
  std::size_t b = a;
  // The scan runs forward because a UTF-8 character is recognised from its lead byte. For " a b "
  // a is 1, b moves to 2 after "a" and to 4 after "b", and the result is the 3 bytes "a b". Text
  // made only of spaces leaves b equal to a and gives an empty string.
  for (std::size_t i = a; i < s.size();) {
    if (auto l = spazioOrizzontale(s, i)) {
      i += l;
    } else {
      // Steps over the whole character, continuation bytes included, so the cut never falls inside
      // one.
      do ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
      b = i;
    }
  }
  return s.substr(a, b - a);
}


// Tests existence only, not whether a bundle is complete. An empty list counts as present.
bool modelsExist(const fs::path& folder, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (!fs::exists(folder / n)) return false;
  return true;
}

// A coroutine: `logger` is held by reference across the await, so it must outlive the returned
// task, while the by-value parameters live in the coroutine itself.
fondamenta::Compito<fs::path> download(Repo repo, std::string family, std::vector<std::string> names, bool force,
                                       ProgressHandler progress, const AppLogger& logger,
                                       std::optional<std::string> variant, DownloadAnnouncement announcement) {
  const fs::path modelli = MLModelConfigurationUtils::defaultModelsDirectory();
  const fs::path cartella = modelli / folderName(repo);
  // With force the names are not consulted at all, so the fetch runs even when the removal failed.
  // Without it, an empty `names` is enough to skip the fetch.
  if (force) {
    std::error_code ec;
    fs::remove_all(cartella, ec);
  } else if (modelsExist(cartella, names)) {
    logger.info(family + " models already present at: " + cartella.string());
    co_return cartella;
  }
  logger.info("Downloading " + family + " models from HuggingFace...");
  auto scaricamento = fetchRepository(repo, std::move(variant), std::move(progress));
  auto scaricata = co_await std::move(scaricamento);
  if (announcement == DownloadAnnouncement::success) logger.info("Successfully downloaded " + family + " models");
  co_return scaricata;
}

fondamenta::Compito<fs::path> fetchRepository(Repo repo, std::optional<std::string> variant, ProgressHandler progress) {
  const fs::path modelli = MLModelConfigurationUtils::defaultModelsDirectory();
  // The fetched set comes from the catalogue for this variant, not from the names the caller of
  // download checked for.
  NameSet tutti = ModelNames::requiredModelNames(repo, variant);
  auto scaricamento = ModelHub::downloadRepo(descriptorOf(repo), modelli, std::move(tutti), DownloadConfig::defaults(),
                                             std::move(progress));
  co_await std::move(scaricamento);
  co_return modelli / folderName(repo);
}

std::map<int, std::string> loadVocabulary(const fs::path& folder) {
  const auto file = folder / "vocab.json";
  const auto testo = readBoundedFile(file);
  if (!testo) throw fondamenta::Errore("Cannot read " + file.string());
  // With exceptions off, malformed JSON gives a discarded value that is neither array nor object,
  // so it ends in the same error as a wrong shape.
  const auto j = nlohmann::json::parse(*testo, nullptr, false);
  auto tuttiTesti = [](const nlohmann::json& x) {
    for (const auto& e : x)
      if (!e.is_string()) return false;
    return true;
  };
  std::map<int, std::string> v;
  // One value that is not a string rejects the whole file, whereas an unusable key in an object
  // drops only its own entry.
  if (j.is_array() && tuttiTesti(j)) {
    for (std::size_t i = 0; i < j.size(); ++i) v[static_cast<int>(i)] = j[i].get<std::string>();
  } else if (j.is_object() && tuttiTesti(j)) {
    for (const auto& [k, testo] : j.items()) {
      std::string_view t = k;
      // from_chars does not accept a leading plus, so it is removed first: "+12" becomes id 12.
      if (!t.empty() && t.front() == '+') t.remove_prefix(1);
      int id = 0;
      auto [fine, e] = std::from_chars(t.data(), t.data() + t.size(), id);
      // The number must use up the whole key: "12a" stops early and is skipped, as is a value too
      // large for int.
      if (!t.empty() && e == std::errc{} && fine == t.data() + t.size()) v[id] = testo.get<std::string>();
    }
  } else {
    throw ASRError::processingFailed("Failed to parse vocab.json (expected array or dict)");
  }
  return v;
}

std::shared_ptr<piattaforma::mlcore::Model> loadCompiledOrPackage(
    const fs::path& compiled, const piattaforma::mlcore::ModelConfiguration& configuration) {
  using piattaforma::mlcore::Model;
  // The package is tried only when the compiled path is absent. If a bundle is there but fails to
  // load, that error goes to the caller.
  if (fs::exists(compiled)) return Model::load(compiled, configuration);
  auto pacchetto = compiled;
  pacchetto.replace_extension(".mlpackage");
  if (fs::exists(pacchetto)) return Model::loadCompilingTemporarily(pacchetto, configuration);
  return nullptr;
}

std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name, const fs::path& folder,
                                                      const piattaforma::mlcore::ModelConfiguration& configuration,
                                                      const std::string& family) {
  // The suffix is appended to the name, so the later extension swap touches only that suffix:
  // "v1.5" becomes "v1.5.mlmodelc" and then "v1.5.mlpackage".
  if (auto m = loadCompiledOrPackage(folder / (name + ".mlmodelc"), configuration)) return m;
  throw ASRError::processingFailed(family + " model not found: " + name);
}

std::shared_ptr<piattaforma::mlcore::MultiArray> waveformFeatures(const piattaforma::mlcore::Model& preprocessor,
                                                                  const std::vector<float>& samples,
                                                                  const std::string& family) {
  namespace mlcore = piattaforma::mlcore;
  auto onda = mlcore::MultiArray::make({1, static_cast<std::int64_t>(samples.size())}, mlcore::DataType::Float32);
  // Brings samples from the -1 to 1 range to the 16-bit integer scale while keeping them as
  // floats: 0.5 becomes 16384.
  for (std::size_t i = 0; i < samples.size(); ++i) onda->setLinear(static_cast<std::int64_t>(i), samples[i] * 32768.0f);
  auto uscite = preprocessor.predict(mlcore::DictionaryFeatureProvider({{"waveform", mlcore::FeatureValue::make(onda)}}));
  auto v = uscite->featureValue("features");
  auto caratteristiche = v ? v->multiArray() : nullptr;
  // A missing output and one that is not an array both end here, so callers never receive null.
  if (!caratteristiche) throw ASRError::processingFailed(family + " preprocessor produced no `features`");
  return caratteristiche;
}

std::shared_ptr<piattaforma::mlcore::MultiArray> int32Scalar(std::int32_t v) {
  auto a = piattaforma::mlcore::MultiArray::make({1}, piattaforma::mlcore::DataType::Int32);
  a->setLinear(0, v);
  return a;
}

std::vector<int> frameArgmax(const piattaforma::mlcore::MultiArray& logits, std::int64_t n) {
  const auto& forma = logits.shape();
  // Logits of another rank give an empty result rather than an error.
  if (forma.size() != 3) return {};
  // Keeps the loop within the frames the array really has; a zero or negative n gives no ids.
  n = std::min(n, forma[1]);
  std::vector<int> ids;
  for (std::int64_t r = 0; r < n; ++r) {
    std::int64_t migliore = 0;
    double massimo = -std::numeric_limits<double>::infinity();
    // The strict comparison keeps the earlier index on a tie: scores 1, 3, 3 give id 1. Only batch
    // entry 0 is read.
    for (std::int64_t c = 0; c < forma[2]; ++c)
      if (const double x = logits.get({0, r, c}); x > massimo || c == 0) massimo = x, migliore = c;
    ids.push_back(static_cast<int>(migliore));
  }
  return ids;
}

}  // namespace sonetrakit::ModelFolder

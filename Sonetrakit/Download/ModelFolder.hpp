#pragma once
// Model families that keep their own folder under the models folder: the folder
// fetched whole from the hub unless its models are there, or loaded through the
// shared recovery with the family's own loader; and a model found by base name,
// compiled (temporarily) when only its package is.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/CoreMLSupport/MLModelConfigurationUtils.hpp"
#include "Sonetrakit/Download/DownloadError.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Foundation/AppLogger.hpp"

namespace sonetrakit::ModelFolder {

// Whether every named file or folder is in `folder`.
bool modelsExist(const std::filesystem::path& folder, const std::vector<std::string>& names);

// The models folder + the repository's folder. With `force` the folder is removed
// first (a failure to remove is ignored); otherwise, when `names` all exist there,
// "<family> models already present at: <folder>" is logged and nothing is fetched.
// Else "Downloading <family> models from HuggingFace..." and the whole repository
// is fetched with the loaders' download settings (the catalogue's names for
// `variant`), then, for the families that announce it, "Successfully downloaded
// <family> models". Download errors are thrown.
enum class DownloadAnnouncement { none, success };
fondamenta::Compito<std::filesystem::path> download(Repo repo, std::string family, std::vector<std::string> names,
                                                    bool force, ProgressHandler progress, const AppLogger& logger,
                                                    std::optional<std::string> variant = std::nullopt,
                                                    DownloadAnnouncement announcement = DownloadAnnouncement::none);

// "vocab.json" of the folder: an array of strings (index = id) or an object of
// decimal ids (optional sign) to strings, other keys skipped; anything else is
// ASRError.processingFailed "Failed to parse vocab.json (expected array or dict)".
// An unreadable file is reported as such.
std::map<int, std::string> loadVocabulary(const std::filesystem::path& folder);

// The repository's required names for `variant` fetched into the models folder,
// with the loaders' download settings; returns models folder + repository folder.
fondamenta::Compito<std::filesystem::path> fetchRepository(Repo repo, std::optional<std::string> variant,
                                                           ProgressHandler progress);

// The families' download-and-load: the repository folder inside the models
// folder checked against `names` and fetched (behind the Linux-form gate) when
// something is missing, then `load` on that folder; when the load fails because
// of the cached files, the folder is deleted, fetched once more and loaded once
// more (the shared recovery of every model owner).
template <class T>
fondamenta::Compito<T> downloadAndLoad(Repo repo, NameSet names, std::optional<std::string> variant,
                                       ProgressHandler progress, std::function<T(const std::filesystem::path&)> load) {
  const std::filesystem::path modelli = MLModelConfigurationUtils::defaultModelsDirectory();
  const std::filesystem::path cartella = modelli / folderName(repo);
  ModelHub::Loader<T> carica = [load = std::move(load), cartella]() -> fondamenta::Compito<T> { co_return load(cartella); };
  co_return co_await ModelHub::loadWithRecovery<T>(repo, modelli, std::move(names), std::move(variant),
                                                   DownloadConfig::defaults(), std::move(progress), std::move(carica));
}

// The compiled bundle at `compiled`, else the package beside it (same stem,
// ".mlpackage") compiled for this load only; null when neither exists.
std::shared_ptr<piattaforma::mlcore::Model> loadCompiledOrPackage(
    const std::filesystem::path& compiled, const piattaforma::mlcore::ModelConfiguration& configuration);

// `name`.mlmodelc in the folder, else `name`.mlpackage compiled for this load
// only; else ASRError.processingFailed "<family> model not found: <name>".
std::shared_ptr<piattaforma::mlcore::Model> loadModel(const std::string& name, const std::filesystem::path& folder,
                                                      const piattaforma::mlcore::ModelConfiguration& configuration,
                                                      const std::string& family);

// The families' preprocessor contract: the samples × 32768 as "waveform" [1, N];
// the "features" array, or ASRError.processingFailed
// "<family> preprocessor produced no `features`".
std::shared_ptr<piattaforma::mlcore::MultiArray> waveformFeatures(const piattaforma::mlcore::Model& preprocessor,
                                                                  const std::vector<float>& samples,
                                                                  const std::string& family);

// Without tabs and Unicode space separators at both ends; line breaks stay.
std::string trimHorizontalSpace(const std::string& s);

// A [1] Int32 array holding v, the families' length and prompt inputs.
std::shared_ptr<piattaforma::mlcore::MultiArray> int32Scalar(std::int32_t v);

// The best token of each of the first `n` frames of [1, T, V] logits, the lowest
// id among equal maxima; `n` is held to T.
std::vector<int> frameArgmax(const piattaforma::mlcore::MultiArray& logits, std::int64_t n);

}  // namespace sonetrakit::ModelFolder

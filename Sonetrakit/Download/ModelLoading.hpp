#pragma once
// Model loading from the cache with recovery: make sure the repository's folder
// holds the models at the right revision (downloading when it does not, never
// when no Linux form exists), run the owner's loader, and when the cache is to
// blame delete it, fetch once more and load again. A load is tried twice at most.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit::ModelHub {

using LoadedModels = std::map<std::string, std::shared_ptr<piattaforma::mlcore::Model>>;
template <class T>
using Loader = std::function<fondamenta::Compito<T>()>;

// The loader-agnostic core of loadWithRecovery: `load` is awaited at most twice.
fondamenta::Compito<> runWithRecovery(ModelCacheAccess& access, Repo repo, std::filesystem::path directory,
                                      NameSet modelNames, std::optional<std::string> variant, Loader<void> load);

// Cache check, download when needed, the owner's loader; on a failure the cache
// caused, delete the repository folder, fetch again and load once more.
template <class T>
fondamenta::Compito<T> loadWithRecovery(ModelCacheAccess& access, Repo repo, std::filesystem::path directory,
                                        NameSet modelNames, std::optional<std::string> variant, Loader<T> load) {
  if constexpr (std::is_void_v<T>) {
    co_await runWithRecovery(access, repo, std::move(directory), std::move(modelNames), std::move(variant),
                             std::move(load));
  } else {
    std::optional<T> risultato;
    co_await runWithRecovery(access, repo, std::move(directory), std::move(modelNames), std::move(variant),
                             [&]() -> fondamenta::Compito<> { risultato.emplace(co_await load()); });
    co_return std::move(*risultato);
  }
}

// Cache check, download when needed, then every model of `modelNames` loaded
// (packages compiled first) with the compute units.
fondamenta::Compito<LoadedModels> loadModels(ModelCacheAccess& access, Repo repo, std::vector<std::string> modelNames,
                                             std::filesystem::path directory,
                                             piattaforma::mlcore::ComputeUnits computeUnits,
                                             std::optional<std::string> variant);

// loadModels with recovery: on a failure the cache caused, only the named
// entries are deleted before the second attempt.
fondamenta::Compito<LoadedModels> loadModelsWithRecovery(ModelCacheAccess& access, Repo repo,
                                                         std::vector<std::string> modelNames,
                                                         std::filesystem::path directory,
                                                         piattaforma::mlcore::ComputeUnits computeUnits,
                                                         std::optional<std::string> variant);

// Compares the local files with their published sizes and logs whether a new
// download could help. Never fails.
fondamenta::Compito<> diagnoseLoadFailure(ModelCacheAccess& access, Repo repo, std::filesystem::path directory,
                                          NameSet names);

// True when the failure says nothing about the cached files: an error that says
// so itself, or the model layer's platform and runtime refusals (a Core ML
// bundle, a missing runtime), anywhere in the underlying chain.
bool preservesModelCache(const std::exception_ptr& e);

// The bracketed list of quoted names of the log lines: ["a", "b"].
std::string quotedList(const std::vector<std::string>& names);

}  // namespace sonetrakit::ModelHub

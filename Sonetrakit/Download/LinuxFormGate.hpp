#pragma once
// Before any download: does the repository publish its models in the Linux form
// (bundles holding an ONNX graph)? The answer is remembered per revision in the
// models folder, so a repository of Core ML bundles only is refused at once and
// never fetched.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit {

// The model bundle a relative path lies in, if any: compiled (".mlmodelc"), package
// (".mlpackage") or Core AI (".aimodel") folder.
std::optional<std::string> modelBundleOf(const std::string& path);
// The bundles of a listing that hold an ONNX graph.
NameSet bundlesWithGraph(const std::vector<RemoteFile>& listing);
// How the gate names a repository: its hub id, then its sub-folder if any.
std::string gatedRepository(const std::string& remotePath, const std::optional<std::string>& subPath);

class LinuxFormGate {
 public:
  // The memory file inside the models folder.
  static constexpr const char* kMemoryFile = ".sonetrakit-linux-forms.json";

  explicit LinuxFormGate(std::filesystem::path modelsDirectory);

  // The bundles with a graph remembered for the repository at `revision`. A
  // repository is named by its hub id with its sub-folder ("owner/name/sub").
  std::optional<NameSet> remembered(Repo repo, const std::string& revision) const;
  std::optional<NameSet> remembered(const std::string& repository, const std::string& revision) const;
  void remember(Repo repo, const std::string& revision, const NameSet& bundlesWithGraph);
  void remember(const std::string& repository, const std::string& revision, const NameSet& bundlesWithGraph);

  // Passes when every bundle among `names` has a graph at `revision`, listing the
  // repository with `list` only when no answer is remembered; otherwise throws the
  // cache-preserving unsupported-platform error of the model layer. Names outside
  // bundles (vocabularies, tables) never need a Linux form.
  using Lister = std::function<fondamenta::Compito<std::vector<RemoteFile>>()>;
  fondamenta::Compito<> check(Repo repo, std::string revision, NameSet names, Lister list);
  // The same for any hub entry. Without names (a file or a folder of the
  // repository, whose bundles are not known beforehand) the repository passes
  // when at least one of its bundles has a graph.
  fondamenta::Compito<> check(std::string repository, std::string revision, std::optional<NameSet> names,
                              Lister list);

 private:
  std::filesystem::path file_;
};

}  // namespace sonetrakit

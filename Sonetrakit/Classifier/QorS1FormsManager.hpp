#pragma once
// The option-choice classifier: given a context and 2 to 32 options, the model
// reads both as UTF-8 bytes and scores every option slot; the manager checks the
// model's contract when it takes it, encodes a request into the fixed tensors,
// checks the outputs strictly and picks the option by its own softmax of the
// live logits. Loading from a package (materialising symbolic links without
// leaving it), from a compiled bundle, or from the hub with the loaders'
// recovery. One request at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/Compito.hpp"
#include "Fondamenta/Errore.hpp"
#include "Piattaforma/MLCore/Model.hpp"
#include "Sonetrakit/Download/ModelCacheAccess.hpp"

namespace sonetrakit {

class QorS1FormsError : public fondamenta::Errore {
 public:
  enum class Kind { invalidOptionCount, emptyOption, invalidModel, invalidOutput, emptyContext };
  static QorS1FormsError invalidOptionCount(std::int64_t received);
  static QorS1FormsError emptyOption(std::int64_t index);
  static QorS1FormsError invalidModel(const std::string& detail);
  static QorS1FormsError invalidOutput(const std::string& detail);
  static QorS1FormsError emptyContext();
  Kind kind() const { return kind_; }
  // The count, the index or the detail.
  const std::string& payload() const { return payload_; }
  bool operator==(const QorS1FormsError& o) const { return kind_ == o.kind_ && payload_ == o.payload_; }

 private:
  QorS1FormsError(Kind k, std::string payload, std::string text)
      : fondamenta::Errore(std::move(text)), kind_(k), payload_(std::move(payload)) {}
  Kind kind_;
  std::string payload_;
};

struct QorS1FormsResult {
  std::int64_t selectedIndex = 0;
  std::string selectedOption;
  std::vector<float> probabilities;
  std::vector<float> rawProbabilities;
  std::vector<float> logits;
  bool contextWasTruncated = false;
  std::vector<std::int64_t> truncatedOptionIndices;
};

// A package made ready for compiling: itself, or its copy with every link
// replaced by what it points to.
struct QorS1FormsPackage {
  std::filesystem::path url;
  std::optional<std::filesystem::path> temporaryDirectory;

  static QorS1FormsPackage prepare(const std::filesystem::path& package);
  void removeTemporaryDirectory() const;
  // `visited` holds the folders of the current descent only.
  static void copyResolvingLinks(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::set<std::string> visited);
};

class QorS1FormsManager {
 public:
  static constexpr std::int64_t maxContextBytes = 224;
  static constexpr std::int64_t maxOptionBytes = 96;
  static constexpr std::int64_t maxOptions = 32;
  static constexpr std::int64_t minOptions = 2;

  struct Encoded {
    std::vector<std::int32_t> contextIds, optionIds, optionMask;
    bool contextWasTruncated = false;
    std::vector<std::int64_t> truncatedOptionIndices;
  };
  struct Postprocessed {
    std::int64_t selectedIndex = 0;
    std::vector<float> logits, probabilities, rawProbabilities;
  };

  // Throws QorS1FormsError.invalidModel when the model does not fit the contract.
  explicit QorS1FormsManager(std::shared_ptr<const piattaforma::mlcore::Model> model);

  QorS1FormsResult classify(const std::string& context, const std::vector<std::string>& options) const;

  static Encoded encode(const std::string& context, const std::vector<std::string>& options);
  static Postprocessed postprocess(const std::vector<float>& logits, const std::vector<float>& probabilities,
                                   std::int64_t optionCount);

  // A local path or file URL of a *.mlpackage (compiled for this load only) or *.mlmodelc.
  static std::shared_ptr<QorS1FormsManager> load(const std::string& url, piattaforma::mlcore::ComputeUnits units);
  static fondamenta::Compito<std::shared_ptr<QorS1FormsManager>> downloadAndLoad(
      ModelCacheAccess& access, std::optional<std::filesystem::path> directory, piattaforma::mlcore::ComputeUnits units);

  const std::shared_ptr<const piattaforma::mlcore::Model>& model() const { return model_; }

 private:
  std::shared_ptr<const piattaforma::mlcore::Model> model_;
};

}  // namespace sonetrakit

#pragma once
// Feature providers that hold the caller's values by reference (no copies), so a
// runner can feed pooled arrays, or one model's output, straight into a model.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Piattaforma/MLCore/Features.hpp"

namespace sonetrakit {

using FeatureDictionary = std::map<std::string, piattaforma::mlcore::FeatureValue>;

// The inputs of the diarization models; not meant to be subclassed.
class ZeroCopyDiarizerFeatureProvider final : public piattaforma::mlcore::FeatureProvider {
 public:
  explicit ZeroCopyDiarizerFeatureProvider(FeatureDictionary features) : features_(std::move(features)) {}
  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;
  const FeatureDictionary& features() const { return features_; }

  // `provider`'s value under `outputName`, stored under `inputName` beside the
  // additional features (the chained value wins a clash); none when absent.
  static std::shared_ptr<ZeroCopyDiarizerFeatureProvider> chained(const piattaforma::mlcore::FeatureProvider& provider,
                                                                  const std::string& outputName,
                                                                  const std::string& inputName,
                                                                  FeatureDictionary additionalFeatures = {});
  // One provider per (waveform, mask) pair, as many as the shorter list.
  static std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> makeBatch(
      const std::vector<std::shared_ptr<piattaforma::mlcore::MultiArray>>& waveforms,
      const std::vector<std::shared_ptr<piattaforma::mlcore::MultiArray>>& masks);

 private:
  const FeatureDictionary features_;
};

// The general-purpose twin, open to subclassing.
class ZeroCopyFeatureProvider : public piattaforma::mlcore::FeatureProvider {
 public:
  explicit ZeroCopyFeatureProvider(FeatureDictionary features) : features_(std::move(features)) {}
  std::set<std::string> featureNames() const override;
  std::optional<piattaforma::mlcore::FeatureValue> featureValue(const std::string& name) const override;
  const FeatureDictionary& features() const { return features_; }

  // One feature: `provider`'s value under `outputName`, as `inputName`; none when absent.
  static std::shared_ptr<ZeroCopyFeatureProvider> chained(const piattaforma::mlcore::FeatureProvider& provider,
                                                          const std::string& outputName, const std::string& inputName);

 protected:
  const FeatureDictionary features_;
};

}  // namespace sonetrakit

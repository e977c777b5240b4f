/*
 * Answers a model's feature queries from a name-to-value dictionary fixed at construction. Both
 * provider classes share the two lookup helpers below; the chained factories take one output of
 * another provider and rename it as an input, and makeBatch pairs up two lists of arrays.
 */
#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"

namespace sonetrakit {

using piattaforma::mlcore::FeatureValue;

namespace {

std::set<std::string> nomiDelDizionario(const FeatureDictionary& d) {
  std::set<std::string> n;
  for (const auto& [k, _] : d) n.insert(k);
  return n;
}

std::optional<FeatureValue> valoreDelDizionario(const FeatureDictionary& d, const std::string& name) {
  auto it = d.find(name);
  // An unknown name is an empty optional, not an error; the chained factories test for the same
  // answer from their source provider.
  if (it == d.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::set<std::string> ZeroCopyDiarizerFeatureProvider::featureNames() const { return nomiDelDizionario(features_); }
std::optional<FeatureValue> ZeroCopyDiarizerFeatureProvider::featureValue(const std::string& name) const {
  return valoreDelDizionario(features_, name);
}
std::set<std::string> ZeroCopyFeatureProvider::featureNames() const { return nomiDelDizionario(features_); }
std::optional<FeatureValue> ZeroCopyFeatureProvider::featureValue(const std::string& name) const {
  return valoreDelDizionario(features_, name);
}

std::shared_ptr<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::chained(
    const piattaforma::mlcore::FeatureProvider& provider, const std::string& outputName, const std::string& inputName,
    FeatureDictionary additionalFeatures) {
  auto v = provider.featureValue(outputName);
  if (!v) return nullptr;
  // The dictionary is a by-value parameter, so it can be changed here, and it must be complete
  // before construction because features_ is const. Assigning through operator[] is what lets the
  // chained value replace an additional feature of the same name.
  additionalFeatures[inputName] = std::move(*v);
  return std::make_shared<ZeroCopyDiarizerFeatureProvider>(std::move(additionalFeatures));
}

std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> ZeroCopyDiarizerFeatureProvider::makeBatch(
    const std::vector<std::shared_ptr<piattaforma::mlcore::MultiArray>>& waveforms,
    const std::vector<std::shared_ptr<piattaforma::mlcore::MultiArray>>& masks) {
  std::vector<std::shared_ptr<ZeroCopyDiarizerFeatureProvider>> r;
  // Pairs go by index, and the surplus of the longer list is ignored: 3 waveforms and 2 masks give
  // 2 providers.
  for (std::size_t i = 0; i < waveforms.size() && i < masks.size(); ++i)
    r.push_back(std::make_shared<ZeroCopyDiarizerFeatureProvider>(
        FeatureDictionary{{"waveform", FeatureValue::make(waveforms[i])}, {"mask", FeatureValue::make(masks[i])}}));
  return r;
}

std::shared_ptr<ZeroCopyFeatureProvider> ZeroCopyFeatureProvider::chained(
    const piattaforma::mlcore::FeatureProvider& provider, const std::string& outputName, const std::string& inputName) {
  auto v = provider.featureValue(outputName);
  if (!v) return nullptr;
  return std::make_shared<ZeroCopyFeatureProvider>(FeatureDictionary{{inputName, std::move(*v)}});
}

}  // namespace sonetrakit

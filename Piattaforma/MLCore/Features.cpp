/*
 * Reads feature values back out of their variant and looks features up by name or index. A getter
 * asked for a kind the value does not hold gives null, zero or an empty string instead of
 * throwing, except that the two number kinds convert into each other.
 */
#include "Piattaforma/MLCore/Features.hpp"

#include "Piattaforma/MLCore/DomainError.hpp"

namespace piattaforma::mlcore {

FeatureType FeatureValue::type() const {
  // The cases are positions in v_ and must follow its declaration; position 0, no value, ends as
  // invalid.
  switch (v_.index()) {
    case 1: return FeatureType::int64;
    case 2: return FeatureType::double_;
    case 3: return FeatureType::string;
    case 4: return FeatureType::multiArray;
  }
  return FeatureType::invalid;
}

const std::shared_ptr<MultiArray>& FeatureValue::multiArray() const {
  // The getter returns a reference, so the empty result needs static storage.
  static const std::shared_ptr<MultiArray> nessuno;
  auto* a = std::get_if<std::shared_ptr<MultiArray>>(&v_);
  return a ? *a : nessuno;
}

std::int64_t FeatureValue::int64Value() const {
  if (auto* v = std::get_if<std::int64_t>(&v_)) return *v;
  // Drops the fraction: 2.9 gives 2, -2.9 gives -2.
  if (auto* d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
  return 0;
}

double FeatureValue::doubleValue() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  if (auto* v = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*v);
  return 0;
}

const std::string& FeatureValue::stringValue() const {
  static const std::string vuota;
  auto* s = std::get_if<std::string>(&v_);
  return s ? *s : vuota;
}

std::set<std::string> DictionaryFeatureProvider::featureNames() const {
  std::set<std::string> n;
  for (const auto& [k, _] : features_) n.insert(k);
  return n;
}

std::optional<FeatureValue> DictionaryFeatureProvider::featureValue(const std::string& name) const {
  auto it = features_.find(name);
  if (it == features_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<const FeatureProvider> ArrayBatchProvider::features(std::size_t index) const {
  if (index >= providers_.size()) throw mlcoreError(generic, "Batch index out of range");
  return providers_[index];
}

}  // namespace piattaforma::mlcore

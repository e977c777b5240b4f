/*
 * Wraps one model value of any supported kind and defines the interfaces through which predictions
 * take inputs and give outputs. Features are read from a provider by name, and a batch is an
 * indexed run of providers. An array is held by shared pointer, so copying a value, or getting it
 * from a provider, shares its elements.
 */
#pragma once
// Feature values and the providers that carry a prediction's inputs and outputs.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Piattaforma/MLCore/MultiArray.hpp"

namespace piattaforma::mlcore {

enum class FeatureType { invalid, int64, double_, string, multiArray };

// One feature: a multi-array, an integer, a double or a string.
class FeatureValue {
 public:
  // Holds nothing: type() is invalid.
  FeatureValue() = default;
  static FeatureValue make(std::shared_ptr<MultiArray> a) { return FeatureValue(std::move(a)); }
  // A plain int fits this overload and the double one equally well and does not compile: pass a
  // std::int64_t.
  static FeatureValue make(std::int64_t v) { return FeatureValue(v); }
  static FeatureValue make(double v) { return FeatureValue(v); }
  static FeatureValue make(std::string v) { return FeatureValue(std::move(v)); }

  FeatureType type() const;
  // Null for the other kinds.
  const std::shared_ptr<MultiArray>& multiArray() const;
  std::int64_t int64Value() const;
  double doubleValue() const;
  const std::string& stringValue() const;

 private:
  // Private, so that a value with content comes only from make, whose argument types are exactly
  // the variant's.
  template <class T>
  explicit FeatureValue(T v) : v_(std::move(v)) {}
  // type() switches on the position in this list: a new kind goes at the end, with a case there.
  std::variant<std::monostate, std::int64_t, double, std::string, std::shared_ptr<MultiArray>> v_;
};

class FeatureProvider {
 public:
  virtual ~FeatureProvider() = default;
  virtual std::set<std::string> featureNames() const = 0;
  // None when the provider holds nothing under `name`.
  virtual std::optional<FeatureValue> featureValue(const std::string& name) const = 0;
};

class DictionaryFeatureProvider : public FeatureProvider {
 public:
  explicit DictionaryFeatureProvider(std::map<std::string, FeatureValue> features = {})
      : features_(std::move(features)) {}
  std::set<std::string> featureNames() const override;
  std::optional<FeatureValue> featureValue(const std::string& name) const override;
  // The reference holds as long as the provider lives.
  const std::map<std::string, FeatureValue>& dictionary() const { return features_; }

 private:
  std::map<std::string, FeatureValue> features_;
};

class BatchProvider {
 public:
  virtual ~BatchProvider() = default;
  virtual std::size_t count() const = 0;
  virtual std::shared_ptr<const FeatureProvider> features(std::size_t index) const = 0;
};

class ArrayBatchProvider : public BatchProvider {
 public:
  explicit ArrayBatchProvider(std::vector<std::shared_ptr<const FeatureProvider>> providers)
      : providers_(std::move(providers)) {}
  std::size_t count() const override { return providers_.size(); }
  std::shared_ptr<const FeatureProvider> features(std::size_t index) const override;
  const std::vector<std::shared_ptr<const FeatureProvider>>& arrayOfFeatureProviders() const { return providers_; }

 private:
  std::vector<std::shared_ptr<const FeatureProvider>> providers_;
};

}  // namespace piattaforma::mlcore

/*
 * Checks that the feature providers pass arrays between models by reference, comparing pointers
 * rather than contents. Both provider classes are built from a dictionary or, through chained,
 * from an output of an earlier prediction renamed as the next input. The diarizer class also
 * builds batches, and the open class can be subclassed to change how lookups are answered.
 */
#include <gtest/gtest.h>

#include "Sonetrakit/CoreMLSupport/ZeroCopyFeatureProvider.hpp"

using namespace sonetrakit;
using piattaforma::mlcore::DataType;
using piattaforma::mlcore::DictionaryFeatureProvider;
using piattaforma::mlcore::FeatureValue;
using piattaforma::mlcore::MultiArray;

TEST(ZeroCopyFeatureProvider, NomiEValori) {
  auto a = MultiArray::make({2}, DataType::Float32);
  ZeroCopyDiarizerFeatureProvider p({{"audio", FeatureValue::make(a)}});
  EXPECT_EQ(p.featureNames(), std::set<std::string>{"audio"});
  EXPECT_EQ(p.featureValue("audio")->multiArray(), a);  // the very array, no copy
  EXPECT_FALSE(p.featureValue("waveform").has_value());
  EXPECT_TRUE(ZeroCopyDiarizerFeatureProvider(FeatureDictionary{}).featureNames().empty());
  ZeroCopyFeatureProvider q({{"x", FeatureValue::make(a)}});
  EXPECT_EQ(q.featureValue("x")->multiArray(), a);
  EXPECT_TRUE(ZeroCopyFeatureProvider(FeatureDictionary{}).featureNames().empty());
}

TEST(ZeroCopyFeatureProvider, Concatenati) {
  auto uscita = MultiArray::make({3}, DataType::Float32);
  auto altro = MultiArray::make({1}, DataType::Float32);
  DictionaryFeatureProvider precedente({{"embeddings", FeatureValue::make(uscita)}});
  // A missing output gives a null pointer rather than an exception, so callers have to test the
  // result.
  EXPECT_EQ(ZeroCopyDiarizerFeatureProvider::chained(precedente, "manca", "x"), nullptr);
  EXPECT_EQ(ZeroCopyFeatureProvider::chained(precedente, "manca", "x"), nullptr);
  // The extra features also define "input", with another array. The chained output wins that
  // clash, while "mask" is kept.
  auto c = ZeroCopyDiarizerFeatureProvider::chained(
      precedente, "embeddings", "input", {{"input", FeatureValue::make(altro)}, {"mask", FeatureValue::make(altro)}});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->featureValue("input")->multiArray(), uscita);
  EXPECT_EQ(c->featureNames(), (std::set<std::string>{"input", "mask"}));
  auto d = ZeroCopyFeatureProvider::chained(precedente, "embeddings", "x");
  EXPECT_EQ(d->featureNames(), std::set<std::string>{"x"});
  EXPECT_EQ(d->featureValue("x")->multiArray(), uscita);
}

TEST(ZeroCopyFeatureProvider, LottoDiForme) {
  std::vector<std::shared_ptr<MultiArray>> onde, maschere;
  for (int i = 0; i < 3; ++i) onde.push_back(MultiArray::make({1}, DataType::Float32));
  for (int i = 0; i < 2; ++i) maschere.push_back(MultiArray::make({1}, DataType::Float32));
  // Pairs are formed by index up to the shorter list: 3 waveforms and 2 masks give 2 providers,
  // and the third waveform is dropped.
  auto lotto = ZeroCopyDiarizerFeatureProvider::makeBatch(onde, maschere);
  // ASSERT stops the test here on a wrong size, before the loop indexes past the end.
  ASSERT_EQ(lotto.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lotto[i]->featureNames(), (std::set<std::string>{"waveform", "mask"}));
    EXPECT_EQ(lotto[i]->featureValue("waveform")->multiArray(), onde[i]);
    EXPECT_EQ(lotto[i]->featureValue("mask")->multiArray(), maschere[i]);
  }
  EXPECT_TRUE(ZeroCopyDiarizerFeatureProvider::makeBatch({}, maschere).empty());
}

// A subclass of the open twin answers through its own overrides.
TEST(ZeroCopyFeatureProvider, SottoclasseAperta) {
  struct ConDefault : ZeroCopyFeatureProvider {
    using ZeroCopyFeatureProvider::ZeroCopyFeatureProvider;
    std::optional<FeatureValue> featureValue(const std::string& name) const override {
      // The qualified call reaches the base lookup; an unqualified one would call this override
      // again without end.
      auto v = ZeroCopyFeatureProvider::featureValue(name);
      return v ? v : std::optional<FeatureValue>(FeatureValue::make(std::int64_t{0}));
    }
  };
  ConDefault p(FeatureDictionary{});
  // Asking through the interface proves that the lookup is dispatched virtually: an unknown name
  // gets the subclass's default 0 instead of an empty optional.
  const piattaforma::mlcore::FeatureProvider& base = p;
  EXPECT_EQ(base.featureValue("qualunque")->int64Value(), 0);
}

/*
 * Checks the tables that tie each streaming variant to its identifier, names, repository and chunk
 * sizes, then the managers built from them. The first two tests call static lookups only, so they
 * need no models or audio. The last one builds managers through the factory and inspects them
 * before any model is loaded, which is why it can compare names and folders but expects loading to
 * throw.
 */
#include <gtest/gtest.h>

#include "Sonetrakit/Streaming/StreamingModelVariant.hpp"
#include "Sonetrakit/Streaming/StreamingNemotronAsrManager.hpp"

using namespace sonetrakit;
using V = StreamingModelVariants;

TEST(Varianti, IdentificatoriENomi) {
  // Adding a variant means updating this count, and the first and last entries pin the ends of the
  // list.
  ASSERT_EQ(V::allCases().size(), 11u);
  EXPECT_EQ(V::allCases().front(), StreamingModelVariant::parakeetEou160ms);
  EXPECT_EQ(V::allCases().back(), StreamingModelVariant::parakeetUnifiedOffline15s);
  for (auto v : V::allCases()) {
    EXPECT_EQ(V::fromRawValue(V::rawValue(v)), v);
    EXPECT_EQ(V::hash(v), std::hash<std::string>{}(V::rawValue(v)));
  }
  // Lookup is exact: a capital letter, a dropped suffix or a leading space yields no variant.
  for (const char* no : {"Nemotron-560ms", "nemotron-560", " nemotron-560ms", ""})
    EXPECT_EQ(V::fromRawValue(no), std::nullopt) << no;
  EXPECT_EQ(V::displayName(StreamingModelVariant::parakeetUnified640ms), "Parakeet Unified 0.6B (640ms)");
  EXPECT_EQ(V::displayName(StreamingModelVariant::parakeetUnifiedOffline15s),
            "Parakeet Unified 0.6B (offline 15s batch)");
  EXPECT_EQ(V::familyFromRawValue("parakeet-unified"), StreamingEngineFamily::parakeetUnified);
  EXPECT_EQ(V::familyFromRawValue("Nemotron"), std::nullopt);
  EXPECT_EQ(V::repo(StreamingModelVariant::nemotron1120ms), Repo::nemotronStreaming1120);
  EXPECT_EQ(V::eouChunkSize(StreamingModelVariant::parakeetEou320ms), StreamingChunkSize::ms320);
  // A lookup for another family's variant returns nullopt, so callers must test the result before
  // dereferencing it.
  EXPECT_EQ(V::eouChunkSize(StreamingModelVariant::nemotron560ms), std::nullopt);
  EXPECT_EQ(V::nemotronChunkSize(StreamingModelVariant::nemotron560ms), NemotronChunkSize::ms560);
  EXPECT_EQ(V::unifiedChunkFrames(StreamingModelVariant::parakeetUnified640ms), (std::pair<std::int64_t, std::int64_t>{7, 1}));
  EXPECT_EQ(V::unifiedChunkFrames(StreamingModelVariant::parakeetUnifiedOffline15s), std::nullopt);
  // The number in a unified name is (chunk + right) × 80 ms.
  for (auto v : {StreamingModelVariant::parakeetUnified2080ms, StreamingModelVariant::parakeetUnified1120ms,
                 StreamingModelVariant::parakeetUnified320ms, StreamingModelVariant::parakeetUnified640ms}) {
    // The offline variant has no chunk pair, so adding it to this list would dereference an empty
    // optional. For 640 ms the pair is 7 and 1, and (7 + 1) × 80 = 640.
    const auto [c, r] = *V::unifiedChunkFrames(v);
    EXPECT_NE(V::displayName(v).find("(" + std::to_string((c + r) * 80) + "ms)"), std::string::npos);
  }
}

TEST(Varianti, GeometriaDeiChunk) {
  using S = StreamingChunkSizes;
  for (auto c : S::allCases()) {
    // The division truncates: a window of 10080 samples gives 10192 / 160 = 63, plus 1, so 64
    // frames.
    EXPECT_EQ(S::melFrames(c), (S::windowSamples(c) + 512 - 400) / 160 + 1);
    EXPECT_EQ(S::msPerEncoderFrame(c), c == StreamingChunkSize::ms160 ? 40 : 80);
  }
  EXPECT_EQ(S::windowMs(StreamingChunkSize::ms320), 630);
  EXPECT_EQ(S::label(StreamingChunkSize::ms1280), "1280ms");
  EXPECT_EQ(S::preCacheFrames(StreamingChunkSize::ms320), 9);
}

TEST(Varianti, Fabbrica) {
  for (auto v : {StreamingModelVariant::nemotron2240ms, StreamingModelVariant::nemotron560ms}) {
    auto m = V::createManager(v);
    ASSERT_TRUE(m);
    // Not loaded: the configuration stays at its default until a load step.
    EXPECT_EQ(m->displayName(), "Nemotron 0.6B (2240ms)");
    auto* n = dynamic_cast<StreamingNemotronAsrManager*>(m.get());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->mlConfiguration().computeUnits, piattaforma::mlcore::ComputeUnits::all);
    // Both managers show the same display name at this point, so the folder is what proves the
    // factory passed the chunk size on.
    EXPECT_EQ(n->modelFolder("/r").filename(), NemotronChunkSizes::rawValue(*V::nemotronChunkSize(v)) == 560 ? "560ms" : "2240ms");
    EXPECT_THROW(m->loadModels(), ASRError);
  }
  // The variant says 320 ms, its recogniser the window of 630 ms.
  auto eou = V::createManager(StreamingModelVariant::parakeetEou320ms);
  ASSERT_TRUE(eou);
  EXPECT_EQ(eou->displayName(), "Parakeet EOU 120M (630ms)");
  EXPECT_EQ(V::displayName(StreamingModelVariant::parakeetEou320ms), "Parakeet EOU 120M (320ms)");
  EXPECT_EQ(V::createManager(StreamingModelVariant::parakeetUnified320ms)->displayName(), "Parakeet Unified 0.6B (320ms)");
}

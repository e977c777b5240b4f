/*
 * Checks how the streaming recognisers read the JSON that describes their models: the metadata,
 * the language prompt table and the vocabulary. The file-based cases write a small JSON text into
 * a private folder, pass its path to the code under test and compare the fields that come back.
 * The English and the multilingual configuration are given the same metadata, and the expected
 * values show where the two part. The last cases turn token ids into text, with and without
 * language tag tokens.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <unistd.h>

#include "Sonetrakit/Foundation/ASRTypes.hpp"
#include "Sonetrakit/Streaming/NemotronStreamingConfig.hpp"
#include "Sonetrakit/Streaming/StreamingAsrUtils.hpp"
#include "Sonetrakit/Streaming/Tokenizer.hpp"

using namespace sonetrakit;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder: the process id keeps parallel runs apart and the test name keeps
// tests apart. GoogleTest builds a new fixture object per test, with the current test already set,
// so the member initialiser can read its name.
class FileTemporanei : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("streaming-cfg-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary, closed at the end of its statement, so the whole text is on disk
  // before the path is returned. Writing the same name again truncates the file, which the
  // metadata table relies on.
  fs::path scrivi(const std::string& nome, const std::string& testo) {
    std::ofstream(dir / nome, std::ios::binary) << testo;
    return dir / nome;
  }
};

}  // namespace

TEST(ChunkSize, ValoriNomiECostruzione) {
  // A wrong size must stop the test here, because the next lines index entries 0 and 2.
  ASSERT_EQ(NemotronChunkSizes::allCases().size(), 3u);
  EXPECT_EQ(NemotronChunkSizes::rawValue(NemotronChunkSizes::allCases()[0]), 2240);
  EXPECT_EQ(NemotronChunkSizes::rawValue(NemotronChunkSizes::allCases()[2]), 560);
  EXPECT_EQ(NemotronChunkSizes::fromRawValue(560), NemotronChunkSize::ms560);
  EXPECT_EQ(NemotronChunkSizes::fromRawValue(700), std::nullopt);
  EXPECT_EQ(NemotronChunkSizes::coremlFolderName(NemotronChunkSize::ms560), "nemotron_coreml_560ms");
}

TEST(StreamingConfig, ValoriPredefiniti) {
  const NemotronStreamingConfig en;
  EXPECT_EQ(en.chunkMelFrames, 224);
  EXPECT_EQ(en.totalMelFrames, 233);
  EXPECT_EQ(en.cacheChannelShape, (std::vector<std::int64_t>{1, 24, 70, 1024}));
  const NemotronMultilingualStreamingConfig ml;
  EXPECT_EQ(ml.blankIdx, 13087);
  // 17920 samples are 1120 ms at 16 kHz, or 112 hops of 160 samples.
  EXPECT_EQ(ml.chunkSamples(), 17920);
  EXPECT_EQ(ml.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
}

TEST_F(FileTemporanei, MetadataChiaviEPredefiniti) {
  struct Caso {
    const char* json;
    std::int64_t enFrames, enMs, enTotal, enBlank, mlFrames, mlMs, mlTotal, mlBlank;
  };
  // An empty object gives the English configuration 112 frames, not the 224 of a
  // default-constructed one. With 56 frames the multilingual side derives 56 × 10 = 560 ms and 56
  // + 9 = 65 total frames, while the English side keeps 1120 and 121. Only the multilingual blank
  // follows vocab_size. A string, a fraction or a boolean falls back to the default instead of
  // throwing, and a pre_encode_cache of 7 leaves the total at 121, not 119.
  const Caso casi[] = {
      {"{}", 112, 1120, 121, 1024, 112, 1120, 121, 13087},
      {R"({"chunk_mel_frames": 56})", 56, 1120, 121, 1024, 56, 560, 65, 13087},
      {R"({"vocab_size": 2000})", 112, 1120, 121, 1024, 112, 1120, 121, 2000},
      {R"({"chunk_mel_frames": 112.0})", 112, 1120, 121, 1024, 112, 1120, 121, 13087},
      {R"({"chunk_mel_frames": "56"})", 112, 1120, 121, 1024, 112, 1120, 121, 13087},
      {R"({"chunk_mel_frames": 56.5})", 112, 1120, 121, 1024, 112, 1120, 121, 13087},
      {R"({"chunk_mel_frames": true})", 112, 1120, 121, 1024, 112, 1120, 121, 13087},
      {R"({"pre_encode_cache": 7, "chunk_mel_frames": 112})", 112, 1120, 121, 1024, 112, 1120, 121, 13087},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.json);
    const auto f = scrivi("metadata.json", c.json);
    const auto en = NemotronStreamingConfig::fromMetadataFile(f);
    EXPECT_EQ(en.chunkMelFrames, c.enFrames);
    EXPECT_EQ(en.chunkMs, c.enMs);
    EXPECT_EQ(en.totalMelFrames, c.enTotal);
    EXPECT_EQ(en.blankIdx, c.enBlank);
    const auto ml = NemotronMultilingualStreamingConfig::fromMetadataFile(f);
    EXPECT_EQ(ml.chunkMelFrames, c.mlFrames);
    EXPECT_EQ(ml.chunkMs, c.mlMs);
    EXPECT_EQ(ml.totalMelFrames, c.mlTotal);
    EXPECT_EQ(ml.blankIdx, c.mlBlank);
    EXPECT_EQ(ml.numPrompts, 128);
    EXPECT_EQ(ml.defaultPromptId, 101);
    EXPECT_TRUE(ml.langTagTokenIds.empty());
  }
}

TEST_F(FileTemporanei, MetadataListeEDizionario) {
  const auto f = scrivi("m.json", R"({"cache_channel_shape": [1, 2, 3], "cache_time_shape": [1, "x"],
    "lang_tag_token_ids": [5, 3, 5], "prompt_dictionary": {"it": 4, "fr": 7}, "sample_rate": 8000})");
  // One element of the wrong type discards the whole list, so cache_time_shape keeps its default.
  // The repeated tag id 5 collapses in the set. The dictionary from the file replaces the default
  // one instead of merging with it, which is why "auto" is gone.
  const auto ml = NemotronMultilingualStreamingConfig::fromMetadataFile(f);
  EXPECT_EQ(ml.cacheChannelShape, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(ml.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
  EXPECT_EQ(ml.langTagTokenIds, (std::set<std::int64_t>{3, 5}));
  EXPECT_EQ(ml.promptDictionary.at("fr"), 7);
  EXPECT_EQ(ml.promptDictionary.count("auto"), 0u);
  EXPECT_EQ(ml.sampleRate, 8000);
}

TEST_F(FileTemporanei, MetadataErrori) {
  try {
    NemotronStreamingConfig::fromMetadataFile(scrivi("a.json", "[1]"));
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_EQ(e.kind(), ASRError::Kind::processingFailed);
    EXPECT_NE(std::string(e.what()).find("Invalid metadata.json format"), std::string::npos);
  }
  try {
    NemotronMultilingualStreamingConfig::fromMetadataFile(scrivi("b.json", "[1]"));
    FAIL();
  } catch (const ASRError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid multilingual metadata.json format"), std::string::npos);
  }
  // Text that is not JSON at all surfaces as the parser's own exception; only valid JSON with the
  // wrong root becomes an ASRError.
  EXPECT_THROW(NemotronStreamingConfig::fromMetadataFile(scrivi("c.json", "")), nlohmann::json::parse_error);
  EXPECT_ANY_THROW(NemotronStreamingConfig::fromMetadataFile(dir / "assente.json"));
}

TEST(StreamingConfig, PromptPerLingua) {
  NemotronMultilingualStreamingConfig c;
  c.promptDictionary = {{"auto", 101}, {"en-US", 5}, {"fr", 7}};
  // Case is ignored and an underscore counts as a hyphen. A region without an entry falls back to
  // its language, so "fr-CA" gives 7, and a stray hyphen at either end does not matter. A missing,
  // empty or unknown code gives 101.
  const std::pair<std::optional<std::string>, std::int64_t> casi[] = {
      {std::nullopt, 101}, {"", 101}, {"en_US", 5}, {"en-us", 5}, {"EN-us", 5}, {"fr-CA", 7},
      {"FR", 7},           {"de", 101}, {"-fr", 7}, {"fr-", 7}};
  for (const auto& [codice, atteso] : casi) EXPECT_EQ(c.promptIdForLanguage(codice), atteso) << codice.value_or("-");
}

TEST_F(FileTemporanei, TokenizerIdEDecodifica) {
  const auto f = scrivi("vocab.json", R"({"0": "\u2581Hello", "1": "\u2581", "+2": "\u2581world", "x": "y",
    "007": "\u2581sette", " 8": "no", "9.0": "no", "-3": "\t"})");
  Tokenizer t(f);
  EXPECT_EQ(t.vocab().at("x"), "y");
  // Of the eight keys only 0, 1, +2, 007 and -3 parse as ids. A leading space, a decimal point or
  // a letter keeps a key out of the id table, though "x" is still found in vocab().
  EXPECT_EQ(t.idToToken().size(), 5u);
  EXPECT_EQ(t.tokenText(7), "\u2581sette");
  EXPECT_EQ(t.tokenText(8), std::nullopt);
  // Each word marker becomes a space and the ends are trimmed, so the lone marker of id 1 leaves
  // two spaces in the middle. The multilingual decoder below yields a single space for the same
  // ids.
  EXPECT_EQ(t.decode({0, 1, 2}), "Hello  world");
  EXPECT_EQ(t.decode({}), "");
  EXPECT_EQ(t.decode({40, 41}), "");
  EXPECT_EQ(t.decode({-3, 0, -3}), "Hello");
  EXPECT_EQ(StreamingAsrUtils::decodeTokens({0, 2}, t), "Hello world");
  NemotronMultilingualTokenizer m(f, {});
  EXPECT_EQ(m.decode({0, 1, 2}).text, "Hello world");
  EXPECT_ANY_THROW(Tokenizer(scrivi("v2.json", R"({"0": 3})")));
  EXPECT_ANY_THROW(Tokenizer(scrivi("v3.json", "[]")));
  EXPECT_ANY_THROW(Tokenizer(dir / "assente.json"));
}

TEST(Tokenizer, TagDiLingua) {
  auto base = std::make_shared<const Tokenizer>(std::map<std::string, std::string>{
      {"1", "<fr>"}, {"2", "<de>"}, {"4", "es"}, {"5", "<es"}, {"6", "\u2581ciao"}, {"7", "<EN>"}});
  struct Caso {
    std::vector<std::int64_t> ids;
    std::string testo;
    std::optional<std::string> lingua;
  };
  // Id 3 is listed as a tag but has no text, so {3, 2, 6} takes its language from id 2. Otherwise
  // the first tag wins, as {1, 2, 6} gives "fr", and tags add nothing to the text.
  NemotronMultilingualTokenizer t(base, {1, 2, 3, 4, 5, 7});
  const Caso casi[] = {{{3, 2, 6}, "ciao", "de"},  {{1, 2, 6}, "ciao", "fr"}, {{4, 6}, "ciao", "es"},
                       {{5}, "", "<es"},           {{1, 2}, "", "fr"},       {{6}, "ciao", std::nullopt}};
  for (const auto& c : casi) EXPECT_EQ(t.decode(c.ids), (NemotronMultilingualDecoded{c.testo, c.lingua}));
  EXPECT_EQ(NemotronMultilingualTokenizer::languageCode("<en>"), "en");
  EXPECT_EQ(NemotronMultilingualTokenizer::languageCode("<>"), "");
  // Brackets are stripped only as a pair, and a single character cannot be both ends.
  EXPECT_EQ(NemotronMultilingualTokenizer::languageCode("<"), "<");
  EXPECT_EQ(t.languageTagTokenId("de"), 2);
  EXPECT_EQ(t.languageTagTokenId("it"), std::nullopt);
  // The lookup is case-sensitive: the vocabulary holds "<EN>", so only "EN" finds id 7.
  EXPECT_EQ(t.languageTagTokenId("en"), std::nullopt);
  EXPECT_EQ(t.languageTagTokenId("EN"), 7);
}

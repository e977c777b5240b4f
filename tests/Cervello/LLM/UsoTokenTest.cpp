/*
 * Checks how token counts are pulled out of a provider's raw reply and stored as JSON.
 * UsoToken::da takes the body with either a format or a provider; both ways end in the same four
 * counts, in the order ingresso, uscita, ragionamento, daCache, or in nullopt. The first test is a
 * table that covers the arithmetic and the rejected shapes, the second covers the choice of format
 * by provider, and the last covers the stored form.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/LLM/UsoToken.hpp"
#include "Fondamenta/Json.hpp"

using namespace cervello;
using F = UsoToken::Formato;

namespace {

TEST(UsoToken, ReadsEachFormatsUsageBlock) {
  struct Caso {
    std::string corpo;
    F formato;
    // nullopt means the body yields no usage at all. In the rows below, an optional count that is
    // null or absent becomes 0, but a required one that is missing, null, a string or a fraction
    // voids the whole result, as does a details field that is an array. Empty or truncated JSON
    // also gives nullopt and does not throw.
    std::optional<UsoToken> atteso;
  };
  // The formats add up differently. generaContenuto adds the thoughts to the output, 40 + 100 =
  // 140, and reports the 100 again as ragionamento. chatCompletions leaves its totals alone: 20
  // stays 20 with 15 of reasoning. messaggi sums three input counts, 10 + 200 + 3000 = 3210, of
  // which 3000 is also daCache.
  for (
      const auto& c : std::vector<Caso>{
          {R"({"usageMetadata":{"promptTokenCount":12}})", F::generaContenuto, UsoToken{12, 0, 0, 0}},
          {R"({"candidates":[],"usageMetadata":{"promptTokenCount":12,"candidatesTokenCount":40,"thoughtsTokenCount":100,"cachedContentTokenCount":8,"totalTokenCount":160}})",
           F::generaContenuto, UsoToken{12, 140, 100, 8}},
          {R"({"usageMetadata":{"promptTokenCount":5,"candidatesTokenCount":null}})", F::generaContenuto,
           UsoToken{5, 0, 0, 0}},
          {R"({"usage":{"prompt_tokens":30,"completion_tokens":20,"completion_tokens_details":{"reasoning_tokens":15},"prompt_tokens_details":{"cached_tokens":10}}})",
           F::chatCompletions, UsoToken{30, 20, 15, 10}},
          {R"({"usage":{"prompt_tokens":30,"completion_tokens":20,"completion_tokens_details":null,"prompt_tokens_details":{}}})",
           F::chatCompletions, UsoToken{30, 20, 0, 0}},
          {R"({"usage":{"input_tokens":10,"output_tokens":7,"cache_creation_input_tokens":200,"cache_read_input_tokens":3000}})",
           F::messaggi, UsoToken{3210, 7, 0, 3000}},
          {R"({"usage":{"input_tokens":10,"output_tokens":7,"cache_creation_input_tokens":null}})", F::messaggi,
           UsoToken{10, 7, 0, 0}},
          // Nothing usable.
          {R"({"usage":{"prompt_tokens":30}})", F::chatCompletions, std::nullopt},
          {R"({"usage":{"prompt_tokens":30,"completion_tokens":null}})", F::chatCompletions, std::nullopt},
          {R"({"usage":{"prompt_tokens":"30","completion_tokens":1}})", F::chatCompletions, std::nullopt},
          {R"({"usage":{"prompt_tokens":30,"completion_tokens":1,"prompt_tokens_details":[1]}})", F::chatCompletions,
           std::nullopt},
          {R"({"usageMetadata":{"promptTokenCount":12}})", F::messaggi, std::nullopt},
          {R"({"usage":null})", F::messaggi, std::nullopt},
          {R"({"usage":[{"input_tokens":1}]})", F::messaggi, std::nullopt},
          {R"({"usageMetadata":{"candidatesTokenCount":3}})", F::generaContenuto, std::nullopt},
          {R"({"usageMetadata":{"promptTokenCount":1.5}})", F::generaContenuto, std::nullopt},
          {"", F::generaContenuto, std::nullopt},
          {"[1]", F::chatCompletions, std::nullopt},
          {"{\"usage\":{\"prompt_tok", F::chatCompletions, std::nullopt},
      })
    EXPECT_EQ(UsoToken::da(c.corpo, c.formato), c.atteso) << c.corpo;
}

TEST(UsoToken, TheProviderPicksTheFormat) {
  enum class Servizio { gemini, groq, anthropic, openai };
  const std::string chat = R"({"usage":{"prompt_tokens":3,"completion_tokens":4}})";
  const std::string gemini = R"({"usageMetadata":{"promptTokenCount":12}})";
  const std::string anthropic = R"({"usage":{"input_tokens":1,"output_tokens":2}})";
  EXPECT_EQ(UsoToken::da(chat, Servizio::groq), (UsoToken{3, 4, 0, 0}));
  EXPECT_EQ(UsoToken::da(chat, Servizio::openai), (UsoToken{3, 4, 0, 0}));
  EXPECT_EQ(UsoToken::da(gemini, Servizio::gemini), (UsoToken{12, 0, 0, 0}));
  EXPECT_EQ(UsoToken::da(anthropic, Servizio::anthropic), (UsoToken{1, 2, 0, 0}));
  // A body in another provider's shape must give nullopt and not a row of zeros, which would look
  // like a real count.
  EXPECT_EQ(UsoToken::da(gemini, Servizio::anthropic), std::nullopt);
  EXPECT_EQ(UsoToken::da(chat, Servizio::gemini), std::nullopt);
}

TEST(UsoToken, SerialisesWithAllFourKeysRequired) {
  // Four different values make two swapped fields show up in the comparison.
  const UsoToken u{1, 2, 3, 4};
  EXPECT_EQ(nlohmann::json(u), (nlohmann::json{{"ingresso", 1}, {"uscita", 2}, {"ragionamento", 3}, {"daCache", 4}}));
  EXPECT_EQ(fondamenta::Json::decodifica<UsoToken>(nlohmann::json(u)), u);
  // ragionamento is left out here. Decoding the stored form then throws, although the same count
  // missing from a provider's body is read as 0.
  EXPECT_THROW(fondamenta::Json::decodifica<UsoToken>(nlohmann::json{{"ingresso", 1}, {"uscita", 2}, {"daCache", 4}}),
               fondamenta::ErroreJson);
}

}  // namespace

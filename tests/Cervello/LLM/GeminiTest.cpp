/*
 * Checks the formatting requests for Gemini and the reading of its answers. Requests are built
 * from a small dictation, parsed back and compared with the prompts they should carry; the output
 * budget follows the text, and the thinking setting follows the model name. Answers are literal
 * bodies whose result, text or exception, esito turns into one line to compare.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/LLM/Gemini.hpp"
#include "Fondamenta/Json.hpp"
#include "tests/Cervello/LLM/Esito.hpp"

using namespace cervello;
using prova_llm::esito;

namespace {

// Leaves everything but the raw text and the language at its default. The expected user message is
// made from a second request with equal values.
RichiestaFormattazione richiesta(std::string grezzo, LinguaDettatura lingua = LinguaDettatura::it) {
  RichiestaFormattazione r;
  r.grezzo = std::move(grezzo);
  r.contesto.lingua = lingua;
  return r;
}

// Dereferences the body, so it suits formatting requests and not the model check, which has none.
nlohmann::json corpo(const RichiestaHTTP& h) { return fondamenta::Json::analizza(*h.corpo); }

TEST(Gemini, FormattingRequestShape) {
  auto h =
      Gemini::richiesta(richiesta("ciao a tutti"), "gemini-3.5-flash-lite", "AIza-chiave", 0, "http://127.0.0.1:9");
  EXPECT_EQ(h.metodo, "POST");
  EXPECT_EQ(h.url, "http://127.0.0.1:9/v1beta/models/gemini-3.5-flash-lite:generateContent");
  EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                {"x-goog-api-key", "AIza-chiave"}}));
  // The key goes in a header and must not appear in the address, where logs and error messages
  // could repeat it.
  EXPECT_EQ(h.url.find("AIza"), std::string::npos);
  EXPECT_TRUE(h.corpo->starts_with("{\"contents\":[{\"parts\":[{\"text\":"));
  auto j = corpo(h);
  EXPECT_EQ(*h.corpo, jsonCompatto(j, true));
  // The system prompt has its own field outside contents, in the same parts list that the messages
  // use.
  EXPECT_EQ(j["systemInstruction"], (nlohmann::json{{"parts", {{{"text", Prompt::sistema(LinguaDettatura::it)}}}}}));
  const auto& contenuti = j["contents"];
  const auto& esempi = Prompt::esempi(LinguaDettatura::it);
  // Without a system entry the list has 2n + 1 items for n examples: even positions are the
  // user's, and the last one, 2n, is the dictated text.
  ASSERT_EQ(contenuti.size(), esempi.size() * 2 + 1);
  for (std::size_t i = 0; i < contenuti.size(); ++i) {
    // The answering role is called "model" here, not "assistant" as in the other two formats.
    EXPECT_EQ(contenuti[i]["role"], i % 2 == 0 ? "user" : "model");
    ASSERT_EQ(contenuti[i]["parts"].size(), 1u);
  }
  // Position 1 is the answer of the first example, which shows that the pairs are in order and not
  // just alternating in role.
  EXPECT_EQ(contenuti[1]["parts"][0]["text"], esempi[0].second);
  EXPECT_EQ(contenuti.back()["parts"][0]["text"], messaggioUtente(richiesta("ciao a tutti")));
  EXPECT_EQ(j["generationConfig"]["temperature"], 0);
  EXPECT_EQ(corpo(Gemini::richiesta(richiesta("hi", LinguaDettatura::en), "m", "k",
                                    0))["systemInstruction"]["parts"][0]["text"],
            Prompt::sistema(LinguaDettatura::en));
  // The temperature is passed through from the caller, not fixed at 0.
  EXPECT_EQ(corpo(Gemini::richiesta(richiesta("x"), "m", "k", 0.3))["generationConfig"]["temperature"], 0.3);
  EXPECT_EQ(Gemini::indirizzo("gemini-2.5-flash-lite"),
            "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash-lite:generateContent");
}

TEST(Gemini, OutputBudgetAndThinkingFollowTextAndModel) {
  struct Caso {
    std::string grezzo, modello;
    int budget;
    nlohmann::json pensiero;
  };
  // The 2.5 model switches thinking off with a budget of 0, while the others, "gemini-2" included,
  // get the level "minimal". The token budget depends on the text alone: 50 for none, 51 for one
  // character, 53 for the 7 characters of the accented row, which take 16 bytes.
  for (const auto& c : std::vector<Caso>{
           {"", "gemini-2.5-flash-lite", 50, {{"thinkingBudget", 0}}},
           {std::string(100, 'a'), "gemini-3.1-flash-lite", 93, {{"thinkingLevel", "minimal"}}},
           {"èàù😀éìò", "gemini-3.5-flash-lite", 53, {{"thinkingLevel", "minimal"}}},
           {"x", "gemini-2", 51, {{"thinkingLevel", "minimal"}}},
       }) {
    // The auto makes a copy. A reference would point into the JSON returned by corpo, which is
    // destroyed at the end of this statement.
    auto config = corpo(Gemini::richiesta(richiesta(c.grezzo), c.modello, "k", 0))["generationConfig"];
    EXPECT_EQ(config["maxOutputTokens"], c.budget) << c.grezzo;
    EXPECT_EQ(config["thinkingConfig"], c.pensiero) << c.modello;
  }
}

TEST(Gemini, ModelCheckRequest) {
  auto h = Gemini::verificaModello("gemini-3.5-flash-lite", "k");
  EXPECT_EQ(h.metodo, "GET");
  // The address names the model alone, without the :generateContent action that the formatting
  // request adds.
  EXPECT_EQ(h.url, "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.5-flash-lite");
  EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"x-goog-api-key", "k"}}));
  EXPECT_FALSE(h.corpo);
}

TEST(Gemini, ReadingAnswers) {
  struct Caso {
    std::string corpo, atteso;
  };
  // A blockReason wins over usable text, while an empty promptFeedback changes nothing. Missing or
  // empty candidates, a content without parts and thoughts alone are empty answers, not shape
  // errors; in chat completions a missing choices list is a JSON error instead. Wrong types are
  // errors, such as a "thought" that is a string, and so is a second candidate that is not an
  // object, even though a well formed one has no effect.
  for (
      const auto& c : std::vector<Caso>{
          {R"({"candidates":[{"content":{"parts":[{"text":" Ciao,"},{"text":"\r\nmondo. "}]},"finishReason":"STOP"}]})",
           "testo: Ciao,\nmondo. "},
          // No finish reason reads as STOP; the second candidate is never looked at.
          {R"({"candidates":[{"content":{"parts":[{"text":"primo"}]}},{"content":{"parts":[{"text":"secondo"}]},"finishReason":"MAX_TOKENS"}]})",
           "testo:primo"},
          {R"({"candidates":[{"content":{"parts":[{"text":"pensavo","thought":true},{"text":"Detto.","thought":false}]}}]})",
           "testo:Detto."},
          {R"({"candidates":[{"content":{"parts":[{"text":"mezzo"}]},"finishReason":"MAX_TOKENS"}]})", "troncata"},
          {R"({"candidates":[{"content":{"parts":[{"text":"x"}]},"finishReason":"SAFETY"}]})", "bloccata:SAFETY"},
          {R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},"candidates":[{"content":{"parts":[{"text":"buono"}]}}]})",
           "bloccata:PROHIBITED_CONTENT"},
          {R"({"promptFeedback":{}, "candidates":[{"content":{"parts":[{"text":"buono"}]}}]})", "testo:buono"},
          {R"({"candidates":[]})", "vuota"},
          {R"({"usageMetadata":{}})", "vuota"},
          {R"({"candidates":[{"content":{"parts":[{"text":"solo pensiero","thought":true}]}}]})", "vuota"},
          {R"({"candidates":[{"content":{"parts":[{"text":" \r\n\t"}]}}]})", "vuota"},
          {R"({"candidates":[{"content":{"role":"model"},"finishReason":"STOP"}]})", "vuota"},
          {R"({"candidates":[{"finishReason":"STOP"}]})", "vuota"},
          {"", "json"},
          {"<html><body>502 Bad Gateway</body></html>", "json"},
          {R"({"candidates":[{"content":{"parts":[{"te)", "json"},
          {"[1,2]", "json"},
          {R"({"candidates":{"content":{}}})", "json"},
          {R"({"candidates":[{"content":{"parts":[{"text":7}]}}]})", "json"},
          {R"({"candidates":[{"content":{"parts":[{"text":"x","thought":"si"}]}}]})", "json"},
          {R"({"candidates":[{"content":{"parts":[{"text":"x"}]}},"secondo non oggetto"]})", "json"},
      })
    EXPECT_EQ(esito([&] { return Gemini::testo(c.corpo); }), c.atteso) << c.corpo;
}

}  // namespace

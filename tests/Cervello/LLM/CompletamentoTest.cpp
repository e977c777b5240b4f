/*
 * Checks the general completion requests, a system text and a user text with a token limit, for
 * Gemini, chat completions and Anthropic, and the Gemini reader that goes with them. The tests
 * share one constant job and copy it before changing its two wishes, reasoning and caching. The
 * tables use a null JSON value for a field that must be absent, and the checks read fields through
 * value() so that a missing key and that null compare equal.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/LLM/CompatibileOpenAI.hpp"
#include "Cervello/LLM/Completamento.hpp"
#include "Fondamenta/Json.hpp"
#include "tests/Cervello/LLM/Esito.hpp"

using namespace cervello;
using prova_llm::esito;
using nlohmann::json;

namespace {

// The slash in "a/b" is there to show up as an escaped one in the Gemini body below. Both wishes
// start as false.
const RichiestaLLM kLavoro{"Sei un redattore. Usa a/b.", "Riscrivi: ciao", 2000, false, false};

json corpo(const RichiestaHTTP& h) { return fondamenta::Json::analizza(*h.corpo); }

TEST(Completamento, GeminiRequest) {
  auto h = Gemini::richiestaCompletamento(kLavoro, "gemini-3.5-flash-lite", "AIza-k", "http://127.0.0.1:9");
  EXPECT_EQ(h.metodo, "POST");
  EXPECT_EQ(h.url, "http://127.0.0.1:9/v1beta/models/gemini-3.5-flash-lite:generateContent");
  EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                {"x-goog-api-key", "AIza-k"}}));
  // The whole body is compared as text, which fixes key order, spacing and escaping at once. In a
  // raw string the backslash of a\/b is a real character of the body. The limit of 2000 goes out
  // unchanged even though thinking is on at a low level.
  EXPECT_EQ(*h.corpo,
            R"({"contents":[{"parts":[{"text":"Riscrivi: ciao"}],"role":"user"}],"generationConfig":{"maxOutputTokens":2000,"temperature":0.2,"thinkingConfig":{"thinkingLevel":"low"}},"systemInstruction":{"parts":[{"text":"Sei un redattore. Usa a\/b."}]}})");
  // The wishes change nothing here.
  auto conDesideri = kLavoro;
  conDesideri.ragiona = conDesideri.inCache = true;
  // Compares the complete requests, so a wish that altered a header or the address would show as
  // well.
  EXPECT_EQ(Gemini::richiestaCompletamento(conDesideri, "gemini-3.5-flash-lite", "AIza-k", "http://127.0.0.1:9"), h);
}

TEST(Completamento, ChatCompletionsRequestDependsOnTheModel) {
  struct Caso {
    std::string modello;
    int budget;
    json temperatura, sforzo, includi;
  };
  // The three reasoning models ask for 1024 tokens more, 2000 + 1024 = 3024, and send an effort in
  // place of a temperature. Only the gpt-oss name adds include_reasoning, and the llama name gets
  // no reasoning field at all, unlike in the Groq formatting request, which sends them to a llama
  // name too.
  for (const auto& c : std::vector<Caso>{
           {"gpt-5-mini", 3024, nullptr, "low", nullptr},
           {"o4-mini", 3024, nullptr, "low", nullptr},
           {"openai/gpt-oss-20b", 3024, nullptr, "low", false},
           {"gpt-4.1-mini", 2000, 0.2, nullptr, nullptr},
           {"llama-3.3-70b-versatile", 2000, 0.2, nullptr, nullptr},
       }) {
    SCOPED_TRACE(c.modello);
    auto h = CompatibileOpenAI::richiestaCompletamento(kLavoro, c.modello, "sk-k", "http://127.0.0.1:9/x/y");
    // The last argument is the full address here and is used as it is; the Gemini and Anthropic
    // builders add their own path to a base.
    EXPECT_EQ(h.url, "http://127.0.0.1:9/x/y");
    EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                  {"Authorization", "Bearer sk-k"}}));
    auto j = corpo(h);
    EXPECT_EQ(*h.corpo, jsonCompatto(j, true));
    EXPECT_EQ(j["model"], c.modello);
    EXPECT_EQ(j["messages"], (json{{{"role", "system"}, {"content", kLavoro.sistema}},
                                   {{"role", "user"}, {"content", kLavoro.utente}}}));
    EXPECT_EQ(j["max_completion_tokens"], c.budget);
    // value() returns the given default for a missing key and, unlike operator[], leaves j
    // unchanged, which matters for the count of keys below.
    EXPECT_EQ(j.value("temperature", json()), c.temperatura);
    EXPECT_EQ(j.value("reasoning_effort", json()), c.sforzo);
    EXPECT_EQ(j.value("include_reasoning", json()), c.includi);
    // Closes a gap of the checks above, where a key present with a null value would look absent.
    // Model, messages and budget make 3; gpt-4.1-mini adds a temperature for 4, gpt-oss adds
    // effort and include_reasoning for 5.
    EXPECT_EQ(j.size(), 3u + !c.temperatura.is_null() + !c.sforzo.is_null() + !c.includi.is_null());
  }
}

TEST(Completamento, AnthropicRequestHonoursTheWishes) {
  struct Caso {
    std::string modello;
    bool ragiona, inCache;
    json temperatura, pensiero, sforzo;
  };
  // The reasoning wish counts only where the model allows it. claude-haiku-4-5 ignores it and
  // keeps its temperature; claude-haiku-5-5 turns it into adaptive thinking with low effort, and
  // without it sends thinking as disabled; claude-sonnet-4-5 gets none of the three fields.
  for (const auto& c : std::vector<Caso>{
           {"claude-haiku-4-5", true, false, 0.2, nullptr, nullptr},
           {"claude-haiku-5-5", true, false, nullptr, {{"type", "adaptive"}}, {{"effort", "low"}}},
           {"claude-haiku-5-5", false, true, nullptr, {{"type", "disabled"}}, nullptr},
           {"claude-sonnet-4-5", true, true, nullptr, nullptr, nullptr},
       }) {
    // Two rows have the same model, so the trace also names the wishes to tell them apart.
    SCOPED_TRACE(c.modello + (c.ragiona ? " ragiona" : "") + (c.inCache ? " cache" : ""));
    auto job = kLavoro;
    job.ragiona = c.ragiona;
    job.inCache = c.inCache;
    auto h = Anthropic::richiestaCompletamento(job, c.modello, "sk-ant", "http://127.0.0.1:9");
    EXPECT_EQ(h.url, "http://127.0.0.1:9/v1/messages");
    EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"x-api-key", "sk-ant"},
                                                                  {"anthropic-version", "2023-06-01"},
                                                                  {"Content-Type", "application/json"}}));
    auto j = corpo(h);
    EXPECT_EQ(*h.corpo, jsonCompatto(j, true));
    // The limit stays the same with or without reasoning, unlike in chat completions.
    EXPECT_EQ(j["max_tokens"], 2000);
    // The outer braces matter: they make an array holding one object. With one pair less, nlohmann
    // would build the bare object.
    EXPECT_EQ(j["messages"], (json{{{"role", "user"}, {"content", kLavoro.utente}}}));
    // The caching wish changes the form of the system text: a string cannot carry cache_control,
    // so it becomes a list with one text block.
    if (c.inCache) {
      EXPECT_EQ(j["system"], (json{{{"type", "text"},
                                    {"text", kLavoro.sistema},
                                    {"cache_control", {{"type", "ephemeral"}}}}}));
    } else {
      EXPECT_EQ(j["system"], kLavoro.sistema);
    }
    EXPECT_EQ(j.value("temperature", json()), c.temperatura);
    EXPECT_EQ(j.value("thinking", json()), c.pensiero);
    EXPECT_EQ(j.value("output_config", json()), c.sforzo);
  }
  EXPECT_EQ(Anthropic::richiestaCompletamento(kLavoro, "claude-haiku-5-5", "k").url,
            "https://api.anthropic.com/v1/messages");
}

// This reader is not the one used for formatting. It returns text that stopped for SAFETY, where
// the other reports a block, and takes a blockReason without candidates as an empty answer. A
// content without parts is a JSON error here and an empty answer there. Both skip thought parts,
// join the rest and turn CRLF into LF.
TEST(Completamento, ReadingGeminiAnswers) {
  struct Caso {
    std::string corpo, atteso;
  };
  for (const auto& c : std::vector<Caso>{
           {R"({"candidates":[{"content":{"parts":[{"text":"penso","thought":true},{"text":"Primo "},{"text":"secondo\r\n"}]},"finishReason":"STOP"}]})",
            "testo:Primo secondo\n"},
           {R"({"candidates":[{"content":{"parts":[{"text":"Testo sicuro"}]},"finishReason":"SAFETY"}]})",
            "testo:Testo sicuro"},
           {R"({"candidates":[{"content":{"parts":[{"text":"mezzo"}]},"finishReason":"MAX_TOKENS"}]})", "troncata"},
           {R"({"promptFeedback":{"blockReason":"OTHER"}})", "vuota"},
           {R"({"candidates":[]})", "vuota"},
           {R"({"candidates":[{"finishReason":"STOP"}]})", "vuota"},
           {R"({"candidates":[{"content":{"parts":[{"text":"solo","thought":true}]}}]})", "vuota"},
           {R"({"candidates":[{"content":{"parts":[{"text":"\n \n"}]}}]})", "vuota"},
           {R"({"candidates":[{"content":{"role":"model"}}]})", "json"},
           {R"({"candidates":[{"content":{"parts":[{"text":false}]}}]})", "json"},
           {"not json", "json"},
       })
    EXPECT_EQ(esito([&] { return Gemini::testoCompletamento(c.corpo); }), c.atteso) << c.corpo;
}

}  // namespace

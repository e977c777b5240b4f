/*
 * Checks the chat completions requests for Groq and OpenAI and the answer reader they share.
 * Requests are built from a small dictation, their bodies parsed back and compared field by field,
 * with one helper checking the message list for both services. The services differ in the fields
 * they send for reasoning, in the output budget and in how a content filter stop is read. Answers
 * go through esito, which turns text or exception into one line that a table can hold.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/LLM/CompatibileOpenAI.hpp"
#include "Fondamenta/Json.hpp"
#include "tests/Cervello/LLM/Esito.hpp"

using namespace cervello;
using prova_llm::esito;

namespace {

// Only the raw text and the language are set; the other fields keep their defaults, so the
// expected user message must be built from an equal request.
RichiestaFormattazione richiesta(std::string grezzo, LinguaDettatura lingua = LinguaDettatura::it) {
  RichiestaFormattazione r;
  r.grezzo = std::move(grezzo);
  r.contesto.lingua = lingua;
  return r;
}

// Needs a request that has a body: the model checks carry none, so they must not be passed here.
nlohmann::json corpo(const RichiestaHTTP& h) { return fondamenta::Json::analizza(*h.corpo); }

// Expects the system prompt first, then the examples as user and assistant pairs, then the
// dictated text: 2n + 2 messages for n examples. Unlike the Anthropic and Gemini requests, the
// system prompt is itself a message here.
void controllaMessaggi(const nlohmann::json& messaggi, LinguaDettatura lingua, const std::string& grezzo) {
  const auto& esempi = Prompt::esempi(lingua);
  // A failed ASSERT leaves this function before the indexing below, but not the test that called
  // it, which goes on with its own checks.
  ASSERT_EQ(messaggi.size(), esempi.size() * 2 + 2);
  EXPECT_EQ(messaggi[0], (nlohmann::json{{"role", "system"}, {"content", Prompt::sistema(lingua)}}));
  for (std::size_t i = 0; i < esempi.size(); ++i) {
    // The system message shifts the pairs by one: example 0 is at 1 and 2, example 1 at 3 and 4.
    EXPECT_EQ(messaggi[1 + 2 * i], (nlohmann::json{{"role", "user"}, {"content", esempi[i].first}}));
    EXPECT_EQ(messaggi[2 + 2 * i], (nlohmann::json{{"role", "assistant"}, {"content", esempi[i].second}}));
  }
  EXPECT_EQ(messaggi.back(),
            (nlohmann::json{{"role", "user"}, {"content", messaggioUtente(richiesta(grezzo, lingua))}}));
}

TEST(CompatibileOpenAI, GroqFormattingRequestShape) {
  auto h = Groq::richiesta(richiesta("ciao"), "openai/gpt-oss-20b", "gsk-chiave", 0, "http://127.0.0.1:9");
  EXPECT_EQ(h.metodo, "POST");
  EXPECT_EQ(h.url, "http://127.0.0.1:9/openai/v1/chat/completions");
  EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                {"Authorization", "Bearer gsk-chiave"}}));
  // Keys are written in sorted order, so include_reasoning opens the body and the budget follows.
  EXPECT_TRUE(h.corpo->starts_with("{\"include_reasoning\":false,\"max_completion_tokens\":"));
  auto j = corpo(h);
  EXPECT_EQ(*h.corpo, jsonCompatto(j, true));
  EXPECT_EQ(j["model"], "openai/gpt-oss-20b");
  EXPECT_EQ(j["reasoning_effort"], "low");
  EXPECT_EQ(j["temperature"], 0);
  controllaMessaggi(j["messages"], LinguaDettatura::it, "ciao");
  // A model name with no link to gpt-oss gets the same reasoning fields: this request does not
  // choose them by name. The temperature is the caller's, 0 above and 0.3 here.
  auto en = corpo(Groq::richiesta(richiesta("hi", LinguaDettatura::en), "llama-qualcosa", "k", 0.3));
  controllaMessaggi(en["messages"], LinguaDettatura::en, "hi");
  EXPECT_EQ(en["temperature"], 0.3);
  EXPECT_EQ(en["include_reasoning"], false);
  EXPECT_EQ(en["reasoning_effort"], "low");
  EXPECT_EQ(Groq::indirizzo(), "https://api.groq.com/openai/v1/chat/completions");
}

TEST(CompatibileOpenAI, OpenAIFormattingRequestShape) {
  auto h = OpenAI::richiesta(richiesta("ciao"), "gpt-5-mini", "sk-chiave", "http://127.0.0.1:9");
  EXPECT_EQ(h.url, "http://127.0.0.1:9/v1/chat/completions");
  EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                {"Authorization", "Bearer sk-chiave"}}));
  // With no include_reasoning in an OpenAI body, the budget is the first key in sorted order.
  EXPECT_TRUE(h.corpo->starts_with("{\"max_completion_tokens\":"));
  auto j = corpo(h);
  EXPECT_EQ(*h.corpo, jsonCompatto(j, true));
  controllaMessaggi(j["messages"], LinguaDettatura::it, "ciao");
  EXPECT_EQ(OpenAI::indirizzo(), "https://api.openai.com/v1/chat/completions");
}

TEST(CompatibileOpenAI, ReasoningModelsAreToldByTheStartOfTheName) {
  struct Caso {
    std::string modello;
    bool ragiona;
  };
  // The test on the name is case sensitive and looks at its start: "GPT-5" and "chat-gpt-5" do not
  // match. "omni-qualcosa" does, so a lowercase "o" needs no digit after it.
  for (const auto& c : std::vector<Caso>{{"gpt-5-mini", true},
                                         {"gpt-5", true},
                                         {"gpt-5.1-nano", true},
                                         {"o3", true},
                                         {"omni-qualcosa", true},
                                         {"gpt-4.1-mini", false},
                                         {"GPT-5", false},
                                         {"O3", false},
                                         {"chat-gpt-5", false}}) {
    EXPECT_EQ(OpenAI::ragiona(c.modello), c.ragiona) << c.modello;
    auto j = corpo(OpenAI::richiesta(richiesta("x"), c.modello, "k"));
    // Temperature and reasoning_effort exclude each other: a model gets one or the other, never
    // both.
    EXPECT_EQ(j.contains("temperature"), !c.ragiona) << c.modello;
    EXPECT_EQ(j.contains("reasoning_effort"), c.ragiona) << c.modello;
    if (c.ragiona) {
      EXPECT_EQ(j["reasoning_effort"], "minimal");
    } else {
      EXPECT_EQ(j["temperature"], 0);
    }
    EXPECT_FALSE(j.contains("include_reasoning"));
  }
}

TEST(CompatibileOpenAI, OutputBudgets) {
  struct Caso {
    std::string grezzo;
    int groq, ragiona, altro;
  };
  // Where reasoning is expected the budget has 256 more tokens than the plain one: 50 becomes 306,
  // 93 becomes 349. Groq adds them even for the model "m", while OpenAI adds them for gpt-5-mini
  // and not for gpt-4.1. The last two rows have 7 characters each and must agree, whatever their
  // length in bytes.
  for (const auto& c : std::vector<Caso>{{"", 306, 306, 50},
                                         {std::string(100, 'a'), 349, 349, 93},
                                         {"abcdefg", 309, 309, 53},
                                         {"èàù😀éìò", 309, 309, 53}}) {
    EXPECT_EQ(corpo(Groq::richiesta(richiesta(c.grezzo), "m", "k", 0))["max_completion_tokens"], c.groq);
    EXPECT_EQ(corpo(OpenAI::richiesta(richiesta(c.grezzo), "gpt-5-mini", "k"))["max_completion_tokens"], c.ragiona);
    EXPECT_EQ(corpo(OpenAI::richiesta(richiesta(c.grezzo), "gpt-4.1", "k"))["max_completion_tokens"], c.altro);
  }
}

TEST(CompatibileOpenAI, ModelChecksAppendTheNameUnchanged) {
  auto g = Groq::verificaModello("openai/gpt-oss-20b", "k");
  EXPECT_EQ(g.metodo, "GET");
  // The slash inside the model name stays a path separator; encoding it as %2F would give another
  // address.
  EXPECT_EQ(g.url, "https://api.groq.com/openai/v1/models/openai/gpt-oss-20b");
  // With no body there is no Content-Type either, so this map differs from that of the formatting
  // request.
  EXPECT_EQ(g.intestazioni, (std::map<std::string, std::string>{{"Authorization", "Bearer k"}}));
  EXPECT_FALSE(g.corpo);
  auto o = OpenAI::verificaModello("gpt-5-mini", "k", "http://127.0.0.1:9");
  EXPECT_EQ(o.url, "http://127.0.0.1:9/v1/models/gpt-5-mini");
  EXPECT_EQ(o.intestazioni, (std::map<std::string, std::string>{{"Authorization", "Bearer k"}}));
  EXPECT_FALSE(o.corpo);
}

TEST(CompatibileOpenAI, ReadingAnswers) {
  struct Caso {
    // The same body is read twice, with the filter flag on and off. The two columns differ only
    // where finish_reason is "content_filter": on, the answer is blocked; off, the text is used if
    // there is any.
    std::string corpo, filtroAcceso, filtroSpento;
  };
  // What is absent decides the error. An empty choices list, or a message whose content is
  // missing, null or blank, is an empty answer; a missing choices or message, or a field of the
  // wrong type, is a JSON error. The type check reaches past the first choice too: a 5 in second
  // place spoils the body, although a well formed second choice has no effect.
  for (
      const auto& c : std::vector<Caso>{
          {R"({"choices":[{"message":{"content":" Ciao,\r\nmondo. "},"finish_reason":"stop"}]})",
           "testo: Ciao,\nmondo. ", "testo: Ciao,\nmondo. "},
          {R"({"choices":[{"message":{"content":"mezzo"},"finish_reason":"length"}]})", "troncata", "troncata"},
          {R"({"choices":[{"message":{"content":"censurato"},"finish_reason":"content_filter"}]})",
           "bloccata:filtro dei contenuti", "testo:censurato"},
          {R"({"choices":[{"message":{"content":null},"finish_reason":"content_filter"}]})",
           "bloccata:filtro dei contenuti", "vuota"},
          // Only the first choice counts.
          {R"({"choices":[{"message":{"content":"primo"},"finish_reason":null},{"message":{"content":"x"},"finish_reason":"length"}]})",
           "testo:primo", "testo:primo"},
          {R"({"choices":[{"message":{"content":"primo"}}]})", "testo:primo", "testo:primo"},
          {R"({"choices":[]})", "vuota", "vuota"},
          {R"({"choices":[{"message":{"role":"assistant"}}]})", "vuota", "vuota"},
          {R"({"choices":[{"message":{"content":" \n\r\n "}}]})", "vuota", "vuota"},
          {R"({"choices":[{"message":{"content":""}}]})", "vuota", "vuota"},
          {R"({"id":"x"})", "json", "json"},
          {R"({"choices":[{"finish_reason":"stop"}]})", "json", "json"},
          {R"({"choices":[{"message":{"content":["a"]}}]})", "json", "json"},
          {R"({"choices":[{"message":{"content":"a"}, "finish_reason":3}]})", "json", "json"},
          {R"({"choices":[{"message":{"content":"ok"}}, 5]})", "json", "json"},
          {R"({"choices":[{"message":{"content":"ta)", "json", "json"},
          {"<html>500</html>", "json", "json"},
          {"", "json", "json"},
      }) {
    // The call is wrapped in a lambda so that it runs inside the try of esito; called directly,
    // its exception would end the test.
    EXPECT_EQ(esito([&] { return CompatibileOpenAI::testo(c.corpo, true); }), c.filtroAcceso) << c.corpo;
    EXPECT_EQ(esito([&] { return CompatibileOpenAI::testo(c.corpo, false); }), c.filtroSpento) << c.corpo;
  }
  // These two fix the flag behind each service's own reader: OpenAI blocks on the filter, Groq
  // returns the text.
  EXPECT_EQ(esito([] {
              return OpenAI::testo(R"({"choices":[{"message":{"content":"x"},"finish_reason":"content_filter"}]})");
            }),
            "bloccata:filtro dei contenuti");
  EXPECT_EQ(esito([] {
              return Groq::testo(R"({"choices":[{"message":{"content":"x"},"finish_reason":"content_filter"}]})");
            }),
            "testo:x");
}

}  // namespace

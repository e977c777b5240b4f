/*
 * Checks the requests built for the Anthropic Messages API and the reading of its answers, with no
 * network traffic. The request tests build a request value, parse its body back to JSON and
 * compare fields, so key order and escaping need a separate comparison with the raw body. The
 * answer tests feed literal bodies to the reader and tell a formatter error, raised for a well
 * formed but unusable answer, from a JSON error, raised for a body of another shape.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/Formattazione/Prompt.hpp"
#include "Cervello/LLM/Anthropic.hpp"
#include "Fondamenta/Json.hpp"
#include "tests/Cervello/LLM/Aiuti.hpp"

using namespace cervello;
using prova_llm::corpo;
using prova_llm::richiesta;

namespace {

TEST(Anthropic, FormattingRequestShape) {
  auto h = Anthropic::richiesta(richiesta("ciao a tutti"), "claude-haiku-4-5", "sk-chiave", "http://127.0.0.1:9");
  EXPECT_EQ(h.metodo, "POST");
  EXPECT_EQ(h.url, "http://127.0.0.1:9/v1/messages");
  // Comparing whole maps means that an extra header fails the test just as a missing one does.
  EXPECT_EQ(h.intestazioni, (std::map<std::string, std::string>{{"x-api-key", "sk-chiave"},
                                                                {"anthropic-version", "2023-06-01"},
                                                                {"Content-Type", "application/json"}}));
  // Compact, keys sorted, slashes escaped.
  EXPECT_TRUE(h.corpo->starts_with("{\"max_tokens\":"));
  auto j = corpo(h);
  // Parsing and writing the body again must give the same bytes. The nlohmann object keeps its
  // keys sorted, so a body written in another order or with spaces would differ here even though
  // its fields are right.
  EXPECT_EQ(*h.corpo, jsonCompatto(j, true));
  auto messaggi = j["messages"];
  const auto& esempi = Prompt::esempi(LinguaDettatura::it);
  // Each example gives a user and an assistant message, and the dictated text comes last: 3
  // examples would make 7 messages. The lines below rely on at least one example, since they read
  // the message before the last and esempi.back().
  ASSERT_EQ(messaggi.size(), esempi.size() * 2 + 1);
  int blocchi = 0;
  for (std::size_t i = 0; i < messaggi.size(); ++i) {
    EXPECT_EQ(messaggi[i]["role"], i % 2 == 0 ? "user" : "assistant");
    // Plain messages hold their content as a string; a list of blocks is the form that can carry
    // cache_control. Exactly one message may have it, the last example's answer, so the cached
    // prefix ends just before the text that changes with each request.
    if (messaggi[i]["content"].is_array()) ++blocchi;
  }
  EXPECT_EQ(blocchi, 1);
  const auto& ultimoEsempio = messaggi[messaggi.size() - 2]["content"];
  ASSERT_TRUE(ultimoEsempio.is_array());
  EXPECT_EQ(
      ultimoEsempio[0],
      (nlohmann::json{{"type", "text"}, {"text", esempi.back().second}, {"cache_control", {{"type", "ephemeral"}}}}));
  EXPECT_EQ(messaggi.back()["content"], messaggioUtente(richiesta("ciao a tutti")));
  EXPECT_EQ(j["system"], Prompt::sistema(LinguaDettatura::it));
  EXPECT_EQ(corpo(Anthropic::richiesta(richiesta("hi", LinguaDettatura::en), "m", "k"))["system"],
            Prompt::sistema(LinguaDettatura::en));
}

// The budget starts at 50 and grows with the text: 100 characters add 43, 7 add 3. The accented
// row has 7 characters but 16 bytes in UTF-8, and must get the same 53 as "abcdefg"; a count of
// bytes would ask for more.
TEST(Anthropic, OutputBudgetCountsCharacters) {
  struct Caso {
    std::string grezzo;
    int budget;
  };
  for (const auto& c : std::vector<Caso>{{"", 50}, {std::string(100, 'a'), 93}, {"abcdefg", 53}, {"èàù😀éìò", 53}})
    EXPECT_EQ(corpo(Anthropic::richiesta(richiesta(c.grezzo), "m", "k"))["max_tokens"], c.budget) << c.grezzo;
}

// The two fields are independent: one model gets a temperature, one gets thinking switched off,
// and the third gets neither. That last row keeps the absence of one field from being read as the
// presence of the other.
TEST(Anthropic, TemperatureAndThinkingDependOnTheModel) {
  struct Caso {
    std::string modello;
    bool temperatura, pensiero;
  };
  for (const auto& c : std::vector<Caso>{
           {"claude-haiku-4-5", true, false}, {"claude-haiku-5-5", false, true}, {"claude-sonnet-4", false, false}}) {
    auto j = corpo(Anthropic::richiesta(richiesta("x"), c.modello, "k"));
    // Presence is tested before the value is read, because operator[] on a non-const json adds a
    // null entry for a key that is not there.
    EXPECT_EQ(j.contains("temperature"), c.temperatura) << c.modello;
    if (c.temperatura) {
      EXPECT_EQ(j["temperature"], 0);
    }
    EXPECT_EQ(j.contains("thinking"), c.pensiero) << c.modello;
    if (c.pensiero) {
      EXPECT_EQ(j["thinking"], (nlohmann::json{{"type", "disabled"}}));
    }
  }
}

TEST(Anthropic, ModelCheckRequest) {
  auto h = Anthropic::verificaModello("claude-haiku-4-5", "k");
  EXPECT_EQ(h.metodo, "GET");
  EXPECT_EQ(h.url, "https://api.anthropic.com/v1/models/claude-haiku-4-5");
  EXPECT_EQ(h.intestazioni,
            (std::map<std::string, std::string>{{"x-api-key", "k"}, {"anthropic-version", "2023-06-01"}}));
  EXPECT_FALSE(h.corpo);
}

TEST(Anthropic, ReadingAnswers) {
  // Text blocks are joined in order with nothing between them, and the tool_use block is skipped.
  // The CRLF becomes LF, while the outer spaces stay: trimming is not done by this reader.
  EXPECT_EQ(
      Anthropic::testo(
          R"({"content":[{"type":"text","text":" Ciao,"},{"type":"tool_use"},{"type":"text","text":"\r\nmondo. "}],"stop_reason":"end_turn"})"),
      " Ciao,\nmondo. ");
  struct Caso {
    std::string corpo;
    ErroreFormattatore::Caso caso;
  };
  // The stop reason wins over the text: "mezzo" and "no" are there, yet the reader throws. An
  // answer with no text block, or with white space alone, counts as empty.
  for (const auto& c : std::vector<Caso>{
           {R"({"content":[{"type":"text","text":"mezzo"}],"stop_reason":"max_tokens"})",
            ErroreFormattatore::Caso::troncata},
           {R"({"content":[{"type":"text","text":"no"}],"stop_reason":"refusal"})", ErroreFormattatore::Caso::bloccata},
           {R"({"content":[{"type":"thinking"}]})", ErroreFormattatore::Caso::rispostaVuota},
           {R"({"content":[{"type":"text","text":" \n\t "}]})", ErroreFormattatore::Caso::rispostaVuota},
       }) {
    try {
      Anthropic::testo(c.corpo);
      // Reached when the reader returns instead of throwing; without it a reader that accepted the
      // body would pass unnoticed.
      ADD_FAILURE() << c.corpo;
    } catch (const ErroreFormattatore& e) {
      EXPECT_EQ(e.caso(), c.caso) << c.corpo;
      if (c.caso == ErroreFormattatore::Caso::bloccata) {
        EXPECT_EQ(e.messaggio(), "rifiuto del modello");
      }
    }
  }
  // Some of these bodies do not parse, others are valid JSON without a content list. Both kinds
  // must give the JSON error, not the formatter's.
  for (std::string malformato :
       {"", "<html><body>502 Bad Gateway</body></html>", "{\"content\":[{\"type\":\"text\",\"te", "{\"id\":\"x\"}",
        "[1,2]", "{\"content\":\"testo\"}"})
    EXPECT_THROW(Anthropic::testo(malformato), fondamenta::ErroreJson) << malformato;
}

// The rewrite swaps the address and the whole set of headers, so x-api-key and anthropic-version
// do not reach the proxy, and leaves method and body as they were. Both trailing slashes of the
// base are dropped before the path is added.
TEST(Anthropic, ProxyRewrite) {
  auto h = Anthropic::richiesta(richiesta("x"), Anthropic::modelloAIVelanto, "");
  auto p = Anthropic::suProxy(h, "https://api.velanto.example//", "tok");
  EXPECT_EQ(p.url, "https://api.velanto.example/v1/ai/messaggi");
  EXPECT_EQ(p.intestazioni, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                {"Authorization", "Bearer tok"}}));
  EXPECT_EQ(p.metodo, h.metodo);
  EXPECT_EQ(p.corpo, h.corpo);
}

}  // namespace

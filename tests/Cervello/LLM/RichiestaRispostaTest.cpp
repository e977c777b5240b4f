/*
 * Pins how an HTTP status and body become either a returned body or a thrown ErroreFormattatore,
 * and how a request survives a trip through JSON. The response tests go through
 * RispostaHTTP::verifica, mostly by way of the helper errore, which turns the throw into a value
 * whose caso and messaggio can be compared; the folding table calls estratto directly. The request
 * tests build values and JSON trees, then check the round trip, the rejected shapes and the
 * compact text. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/ErroreFormattatore.hpp"
#include "Cervello/LLM/RichiestaHTTP.hpp"
#include "Cervello/LLM/RispostaHTTP.hpp"
#include "Fondamenta/Json.hpp"

using namespace cervello;

namespace {

ErroreFormattatore errore(int stato, std::optional<std::string> riprova, std::string corpo) {
  try {
    RispostaHTTP::verifica(stato, riprova, std::move(corpo));
  } catch (const ErroreFormattatore& e) {
    return e;
  }
  // Reached only when verifica returns normally. ADD_FAILURE marks the test as failed without
  // stopping it, so a value must still be returned.
  ADD_FAILURE() << "lo stato " << stato << " doveva fallire";
  return ErroreFormattatore::rispostaVuota();
}

TEST(RispostaHTTP, SuccessRangeReturnsTheBodyUnchanged) {
  for (int s : {200, 204, 299}) EXPECT_EQ(RispostaHTTP::verifica(s, std::nullopt, "  corpo\r\n"), "  corpo\r\n");
  EXPECT_EQ(RispostaHTTP::verifica(200, std::nullopt, ""), "");
  for (int s : {199, 300, 401, 500}) EXPECT_EQ(errore(s, std::nullopt, "x").caso(), ErroreFormattatore::Caso::http);
}

TEST(RispostaHTTP, TooManyRequestsBecomesALimitWithTheRetryTextAsReceived) {
  struct Caso {
    std::optional<std::string> riprova;
    std::string corpo, messaggio;
  };
  // The retry text goes before " s" word for word, so a date gets the suffix too. Without it the
  // whole clause disappears, while an empty body just leaves nothing after the colon.
  for (const auto& c : std::vector<Caso>{
           {"20", "{\"error\":\"rate\"}", "HTTP 429, riprova fra 20 s: {\"error\":\"rate\"}"},
           {std::nullopt, "lento", "HTTP 429: lento"},
           {"Wed, 21 Oct 2026 07:28:00 GMT", "", "HTTP 429, riprova fra Wed, 21 Oct 2026 07:28:00 GMT s: "},
       }) {
    auto e = errore(429, c.riprova, c.corpo);
    EXPECT_EQ(e.caso(), ErroreFormattatore::Caso::limite);
    EXPECT_EQ(e.messaggio(), c.messaggio);
  }
}

TEST(RispostaHTTP, ExcerptIsCutInBytesRepairedAndFoldedOntoOneLine) {
  std::string mille(1000, 'x');
  // The 300-byte cut applies to the 401 but not to the 429, whose message keeps all 1000 bytes
  // after its prefix.
  EXPECT_EQ(errore(401, std::nullopt, mille).messaggio(), std::string(300, 'x'));
  EXPECT_EQ(errore(429, std::nullopt, mille).messaggio(), "HTTP 429: " + mille);
  // The 300th byte falls inside "è" (two bytes).
  EXPECT_EQ(errore(500, std::nullopt, std::string(299, 'a') + "è").messaggio(), std::string(299, 'a') + "\uFFFD");
  struct Caso {
    std::string corpo, estratto;
  };
  // An empty line adds nothing, but a line of blanks still adds its joining space: "a\n\nb" gives
  // one space and "a\n   \nb" gives two.
  for (const auto& c : std::vector<Caso>{
           {"{\n  \"error\": {\n    \"type\": \"overloaded\"\n  }\n}", "{ \"error\": { \"type\": \"overloaded\" } }"},
           {"a\n   \nb", "a  b"},
           {"a\n\nb", "a b"},
           {"a\r\nb\rc\u2028d\u0085e\u2029f\vg\fh", "a b c d e f g h"},
           {"\u3000 testo\t\u00A0", "testo"},
           {"", ""},
       })
    EXPECT_EQ(RispostaHTTP::estratto(c.corpo, 300), c.estratto) << c.corpo;
}

TEST(RichiestaHTTP, RoundTripsThroughJsonWithTheBodyAsBase64) {
  // An absent body must leave the key out, while an empty one keeps it. The last body needs its
  // explicit length of 9 because it starts with a zero byte, where construction from a plain
  // literal would stop.
  for (std::optional<std::string> corpo :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"a"},
        std::optional<std::string>{"ab"}, std::optional<std::string>{std::string("\x00\xff{\"k\":1}", 9)}}) {
    RichiestaHTTP r{"POST", "https://api.example.com/v1/messages", {{"x-api-key", "k"}}, corpo};
    nlohmann::json j = r;
    EXPECT_EQ(j.contains("corpo"), corpo.has_value());
    EXPECT_EQ(j.get<RichiestaHTTP>(), r);
  }
  nlohmann::json j = RichiestaHTTP{"GET", "u", {}, std::string("ab")};
  EXPECT_EQ(j["corpo"], "YWI=");
  j["corpo"] = "non base64!";
  EXPECT_THROW(fondamenta::Json::decodifica<RichiestaHTTP>(j), fondamenta::ErroreJson);
  // The body may be missing, as the first round trip shows, but metodo and url alone are not
  // enough to decode a request.
  EXPECT_THROW(fondamenta::Json::decodifica<RichiestaHTTP>(nlohmann::json{{"metodo", "GET"}, {"url", "u"}}),
               fondamenta::ErroreJson);
}

TEST(RichiestaHTTP, CompactJsonSortsKeysAndCanEscapeSlashes) {
  nlohmann::json v = {{"b", "a/b"}, {"a", {{"z", 1}, {"y", nlohmann::json::array({1, 2})}}}};
  EXPECT_EQ(jsonCompatto(v, false), R"({"a":{"y":[1,2],"z":1},"b":"a/b"})");
  EXPECT_EQ(jsonCompatto(v, true), R"({"a":{"y":[1,2],"z":1},"b":"a\/b"})");
  EXPECT_EQ(fondamenta::Json::analizza(jsonCompatto(v, true)), v);
}

}  // namespace

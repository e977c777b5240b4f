// The BPE tokenizer against a separate Python implementation with Unicode
// NFKC, its loading errors in order, and the CTC tokenizer's wrapping.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Comune.hpp"
#include "Sonetrakit/Ctc/BpeTokenizer.hpp"
#include "Sonetrakit/Ctc/CtcTokenizer.hpp"

using namespace sonetrakit;
using namespace prova_ctc;

namespace {

class Tokenizer : public ConCartella {
 protected:
  // A folder holding the given tokenizer.json text.
  fs::path conTokenizer(const std::string& nome, const std::string& json) {
    scriviFile(cartella / nome / "tokenizer.json", json);
    return cartella / nome;
  }
  static std::string modello(const std::string& vocab, const std::string& merges, const std::string& resto = "") {
    return R"({"model": {"type": "BPE", "vocab": )" + vocab + R"(, "merges": )" + merges + "}" + resto + "}";
  }
};

}  // namespace

TEST_F(Tokenizer, EncodesAsTheSeparateImplementationDoes) {
  const auto oro = nlohmann::json::parse(std::ifstream(dati("oro-ctc.json")));
  const auto bpe = BpeTokenizer::load(dati(""));
  const auto ctc = CtcTokenizer::load(dati(""));
  int casi = 0;
  for (const auto& c : oro["bpe"]) {
    const auto testo = c["text"].get<std::string>();
    const auto ids = bpe.encode(testo, c["marker"].get<bool>());
    EXPECT_EQ(ids, c["ids"].get<std::vector<int>>()) << testo << " marker=" << c["marker"];
    EXPECT_EQ(c["marker"].get<bool>() ? ctc->encode(testo) : ctc->encodeWithoutLeadingMarker(testo), ids);
    ++casi;
  }
  EXPECT_EQ(casi, 16);
}

TEST_F(Tokenizer, RulesAddedTokensAndUnknownSymbols) {
  // Rules: "ab" (no space), "ab ", "" skipped; " a b" -> (a, b); "a  b" -> (a, " b");
  // (a, a) listed twice keeps its first rank.
  const auto dir = conTokenizer("t", modello(
      R"({"a": 1, "b": 2, "ab": 3, "aa": 4, "a b": 5, "x": 6, "<unk>": 7, " ": 8, "\u2581": 9})",
      R"(["ab", "ab ", "", "a a", " a b", "a  b", "a a"])",
      R"(, "added_tokens": [{"content": "x", "id": 60}, {"content": "b", "id": 61}, {"content": "b", "id": 62}, {"id": 3}])"));
  const auto t = BpeTokenizer::load(dir);
  EXPECT_EQ(t.merges().size(), 4u);
  EXPECT_EQ(t.merges()[2], (std::pair<std::string, std::string>{"a", " b"}));
  const struct {
    const char* testo;
    bool marker;
    std::vector<int> ids;
  } casi[] = {
      {"", false, {}},
      {"", true, {9}},
      {"a", false, {1}},
      {"aaa", false, {4, 1}},       // left to right, no overlap
      {"aab", false, {4, 62}},       // (a, a) ranks before (a, b); b from the added tokens, the later entry
      {"x", false, {60}},            // added before vocab
      {"z", false, {7}},             // unknown symbol
      {"A B", false, {1, 9, 62}},    // the space became the marker: no rule joins across it
  };
  for (const auto& c : casi) EXPECT_EQ(t.encode(c.testo, c.marker), c.ids) << c.testo;

  // "<unk>" from the added tokens first, else 0.
  const auto senza = BpeTokenizer::load(conTokenizer("u", modello(R"({"a": 1})", "[]")));
  EXPECT_EQ(senza.encode("q", false), std::vector<int>{0});
  const auto aggiunto = BpeTokenizer::load(conTokenizer(
      "v", modello(R"({"a": 1, "<unk>": 5})", "[]", R"(, "added_tokens": [{"content": "<unk>", "id": 70}])")));
  EXPECT_EQ(aggiunto.encode("q", false), std::vector<int>{70});
  // One non-object element: the whole list is ignored.
  const auto ignorati = BpeTokenizer::load(conTokenizer(
      "w", modello(R"({"a": 1})", "[]", R"(, "added_tokens": [{"content": "a", "id": 70}, 3])")));
  EXPECT_TRUE(ignorati.addedTokens().empty());
}

TEST_F(Tokenizer, LoadingErrorsInTheirOrder) {
  using K = BpeTokenizer::Error::Kind;
  const struct {
    std::string json;
    K tipo;
    std::string descrizione;
  } casi[] = {
      {"[1, 2]", K::invalidJSON, "Invalid JSON: Root is not a dictionary"},
      {R"({"x": 1})", K::missingField, "Missing required field: model"},
      {R"({"model": {"vocab": {}, "merges": []}})", K::missingField, "Missing required field: model.type"},
      {modello("{}", "[]").replace(modello("{}", "[]").find("BPE"), 3, "bpe"), K::unsupportedTokenizerType,
       "Unsupported tokenizer type: bpe. Only 'BPE' is supported."},
      {modello(R"({"a": 1.5})", "[]"), K::missingField, "Missing required field: model.vocab"},
      {modello(R"({"a": 1})", R"([["a", "b"]])"), K::missingField, "Missing required field: model.merges"},
  };
  int i = 0;
  for (const auto& c : casi) {
    const auto dir = conTokenizer("e" + std::to_string(i++), c.json);
    try {
      BpeTokenizer::load(dir);
      ADD_FAILURE() << c.json;
    } catch (const BpeTokenizer::Error& e) {
      EXPECT_EQ(e.kind(), c.tipo);
      EXPECT_EQ(e.descrizione(), c.descrizione);
    }
    // The CTC tokenizer wraps the same error.
    try {
      CtcTokenizer::load(dir);
      ADD_FAILURE();
    } catch (const CtcTokenizer::Error& e) {
      EXPECT_EQ(e.kind(), CtcTokenizer::Error::Kind::initializationFailed);
      EXPECT_EQ(e.descrizione(), "Failed to initialize HuggingFace tokenizer: " + c.descrizione);
    }
  }
  // Not JSON at all: the parser's own error, unwrapped by the BPE loader.
  const auto rotto = conTokenizer("rotto", "{non json");
  EXPECT_THROW(BpeTokenizer::load(rotto), nlohmann::json::parse_error);
  EXPECT_THROW(CtcTokenizer::load(rotto), CtcTokenizer::Error);

  try {
    BpeTokenizer::load(cartella / "manca");
    ADD_FAILURE();
  } catch (const BpeTokenizer::Error& e) {
    EXPECT_EQ(e.descrizione(), "tokenizer.json not found at " + (cartella / "manca" / "tokenizer.json").string());
  }
  try {
    CtcTokenizer::load(cartella / "manca");
    ADD_FAILURE();
  } catch (const CtcTokenizer::Error& e) {
    EXPECT_EQ(e.kind(), CtcTokenizer::Error::Kind::tokenizerNotFound);
    EXPECT_EQ(e.descrizione(), "tokenizer.json not found at " + (cartella / "manca").string());
  }
}

TEST_F(Tokenizer, VariantsAndTheDefaultFolder) {
  const auto t = CtcTokenizer::load(dati(""));
  EXPECT_EQ(t->encodeVariants("hello"), (std::vector<std::vector<int>>{t->encode("hello"),
                                                                         t->encodeWithoutLeadingMarker("hello")}));
  EXPECT_EQ(t->encode("hello"), t->bpeTokenizer.encode("hello", true));
  // Equal encodings give one list.
  const CtcTokenizer uguale(
      BpeTokenizer::load(conTokenizer("s", modello(R"({"a": 2, "\u2581a": 2})", R"(["\u2581 a"])"))));
  EXPECT_EQ(uguale.encodeVariants("a"), (std::vector<std::vector<int>>{{2}}));
  EXPECT_EQ(CtcTokenizer::defaultModelDirectory().filename(), "parakeet-ctc-110m-coreml");
}

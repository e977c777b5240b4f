// The custom vocabulary files (JSON and plain text), term validation, and the
// context-biasing constants with their environment overrides.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Comune.hpp"
#include "Sonetrakit/ContextBiasing/ContextBiasingConstants.hpp"
#include "Sonetrakit/ContextBiasing/CustomVocabulary.hpp"

using namespace sonetrakit;
using namespace prova_ctc;
namespace cbc = sonetrakit::ContextBiasingConstants;

namespace {

class Vocabolario : public ConCartella {
 protected:
  // Returns the path of the file just written. A second call with the same name in one test
  // replaces the content.
  fs::path file(const std::string& contenuto, const std::string& nome = "v.txt") {
    scriviFile(cartella / nome, contenuto);
    return cartella / nome;
  }
};

// Sets (or removes, with nullptr) environment variables for one scope.
class Ambiente {
 public:
  // Each old value is saved before the variable is changed, so the destructor can put it back.
  explicit Ambiente(std::initializer_list<std::pair<const char*, const char*>> valori) {
    for (const auto& [nome, valore] : valori) {
      const char* prima = std::getenv(nome);
      // Copied into a string at once, because the pointer from getenv may stop being valid when
      // setenv changes the variable.
      prima_.emplace_back(nome, prima ? std::optional<std::string>(prima) : std::nullopt);
      if (valore) setenv(nome, valore, 1);
      else unsetenv(nome);
    }
  }
  ~Ambiente() {
    for (const auto& [nome, valore] : prima_) {
      if (valore) setenv(nome.c_str(), valore->c_str(), 1);
      else unsetenv(nome.c_str());
    }
  }

 private:
  // nullopt means the variable did not exist, which is not the same as existing with an empty
  // value, so restoring has to unset it.
  std::vector<std::pair<std::string, std::optional<std::string>>> prima_;
};

}  // namespace

TEST(Termini, ValidationWarningsInTheirOrder) {
  const struct {
    const char* testo;
    // The text after cleaning. Line breaks and tabs are taken out without a space in their place,
    // while U+200B is reported as a control character and yet stays. Blanks are not trimmed here,
    // so two spaces come back as they are.
    const char* pulito;
    // Compared as a list, so the order counts: control characters and numbers are both named
    // before unusual characters. The no-break space and the straight apostrophe raise nothing, but
    // the curly apostrophe does.
    std::vector<std::string> avvisi;
  } casi[] = {
      {"Kubernetes", "Kubernetes", {}},
      {"Café", "Café", {"contains diacritics - consider adding ASCII alias"}},
      {"GPT-4", "GPT-4", {"contains numbers", "contains unusual characters"}},
      {"line\nbreak", "linebreak", {"contains control characters"}},
      {"tab\there", "tabhere", {"contains control characters"}},
      {"a\u200Bb", "a\u200Bb", {"contains control characters", "contains unusual characters"}},
      {"a b\u00A0c", "a b\u00A0c", {}},
      {"l\u2019arte", "l\u2019arte", {"contains unusual characters"}},
      {"l'arte", "l'arte", {}},
      {"\n\n", "", {"contains control characters"}},
      {"  ", "  ", {}},
  };
  for (const auto& c : casi) {
    const auto [pulito, avvisi] = CustomVocabularyContext::validateTermText(c.testo);
    EXPECT_EQ(pulito, c.pulito) << c.testo;
    EXPECT_EQ(avvisi, c.avvisi) << c.testo;
  }
}

TEST_F(Vocabolario, JsonFileTermsDefaultsAndLogLines) {
  // The blanks and the line break before the brace do not keep the content from being taken as
  // JSON.
  const auto v = CustomVocabularyContext::load(file(R"(  
    {"terms": [
      {"text": "Café", "weight": 2.5, "aliases": ["Cafe", "\n"], "tokenIds": [4, 5], "ctcTokenIds": [7], "minSimilarity": 1.7},
      {"text": "GPT-4", "minSimilarity": -0.2, "aliases": []},
      {"text": "line\nbreak", "aliases": ["\n"], "extra": true},
      {"text": "\n\n"},
      {"text": "  ", "weight": null}
    ]})", "v.json"));
  // The file gives no thresholds, so these five are the defaults.
  EXPECT_EQ(v.alpha, 0.5f);
  EXPECT_EQ(v.minCtcScore, -12.0f);
  EXPECT_EQ(v.minSimilarity, 0.52f);
  EXPECT_EQ(v.minCombinedConfidence, 0.54f);
  EXPECT_EQ(v.minTermLength, 3);
  // Five terms are listed and four remain, since "\n\n" is empty once cleaned. It must be an
  // ASSERT because the entries are indexed below.
  ASSERT_EQ(v.terms.size(), 4u);
  const auto& cafe = v.terms[0];
  EXPECT_EQ(cafe.text, "Café");
  EXPECT_EQ(cafe.textLowercased, "café");
  EXPECT_EQ(cafe.weight, 2.5f);
  // Aliases are cleaned like terms, and one that ends up empty is dropped.
  EXPECT_EQ(cafe.aliases, (std::vector<std::string>{"Cafe"}));
  EXPECT_EQ(cafe.tokenIds, (std::vector<int>{4, 5}));
  EXPECT_EQ(cafe.ctcTokenIds, (std::vector<int>{7}));
  // The similarity is held within 0 and 1: 1.7 becomes 1 here and -0.2 becomes 0 in the next term.
  EXPECT_EQ(cafe.minSimilarity, 1.0f);
  EXPECT_EQ(v.terms[1].minSimilarity, 0.0f);
  // An empty alias list becomes no list at all. The same holds for the third term, whose only
  // alias is empty after cleaning.
  EXPECT_FALSE(v.terms[1].aliases);
  EXPECT_EQ(v.terms[2].text, "linebreak");
  EXPECT_FALSE(v.terms[2].aliases);
  EXPECT_EQ(v.terms[3].text, "  ");
  // A JSON null counts as a weight that was not given.
  EXPECT_FALSE(v.terms[3].weight);
  // The messages quote the text as it stood before cleaning, and several warnings for a term share
  // one line. The dropped aliases leave no message.
  EXPECT_EQ(messaggi("CustomVocabulary"),
            (std::vector<std::string>{"Term 'Café': contains diacritics - consider adding ASCII alias",
                                      "Term 'GPT-4': contains numbers, contains unusual characters",
                                      "Term 'line\nbreak': contains control characters",
                                      "Term '\n\n': contains control characters",
                                      "Term '\n\n' is empty after sanitization, skipping"}));

  const auto soglie = CustomVocabularyContext::loadJSON(file(
      R"({"alpha": 0.25, "terms": [], "minCtcScore": -9, "minSimilarity": 0.7, "minCombinedConfidence": 0.6, "minTermLength": 5})",
      "s.json"));
  EXPECT_EQ(soglie.alpha, 0.25f);
  EXPECT_EQ(soglie.minCtcScore, -9.0f);
  EXPECT_EQ(soglie.minSimilarity, 0.7f);
  EXPECT_EQ(soglie.minCombinedConfidence, 0.6f);
  EXPECT_EQ(soglie.minTermLength, 5);
}

TEST_F(Vocabolario, TextFileLinesAliasesAndComments) {
  // The lines end in many ways: CRLF, LF, vertical tab, form feed, U+2028, U+0085 and U+2029. The
  // literal is split after \x0C because the "a" that follows would otherwise be read as another
  // hex digit.
  const auto v = CustomVocabularyContext::load(file(
      "Kubernetes: k8s, kube\r\n"
      "  # remark\n"
      "\n"
      "Acme:\x0B"
      ": solo alias\x0C"
      "a:b:c\u2028"
      "  Mario Rossi  \u0085"
      "GPT-4, ecco\u2029"
      "tab\tdentro: , x ,\n"));
  // The indented remark, the blank line and the line with only an alias give no term, which leaves
  // six.
  ASSERT_EQ(v.terms.size(), 6u);
  const struct {
    const char* testo;
    // Only the first colon splits a line, so "a:b:c" has the alias "b:c", and a comma before any
    // colon belongs to the term. Empty aliases are dropped, and if none is left there is no list.
    std::optional<std::vector<std::string>> alias;
  } attesi[] = {
      {"Kubernetes", std::vector<std::string>{"k8s", "kube"}},
      {"Acme", std::nullopt},
      {"a", std::vector<std::string>{"b:c"}},
      {"Mario Rossi", std::nullopt},
      {"GPT-4, ecco", std::nullopt},
      {"tabdentro", std::vector<std::string>{"x"}},
  };
  for (std::size_t i = 0; i < v.terms.size(); ++i) {
    EXPECT_EQ(v.terms[i].text, attesi[i].testo);
    EXPECT_EQ(v.terms[i].aliases, attesi[i].alias) << attesi[i].testo;
    // Text lines cannot state a weight and get 10, whereas a JSON term without one stays without.
    EXPECT_EQ(v.terms[i].weight, 10.0f);
    EXPECT_FALSE(v.terms[i].minSimilarity);
  }
  EXPECT_EQ(v.minTermLength, 3);
  // Nothing is logged for text files, even though "GPT-4, ecco" has a digit and "tabdentro" lost a
  // tab.
  EXPECT_TRUE(messaggi("CustomVocabulary").empty());
  // Empty and blank files are text files without terms; a byte-order mark selects text.
  EXPECT_TRUE(CustomVocabularyContext::load(file("", "vuoto.txt")).terms.empty());
  EXPECT_TRUE(CustomVocabularyContext::load(file(" \r\n\t", "bianco.txt")).terms.empty());
  // Read as JSON this would hold no terms. As text it is a single line, split at its colon, hence
  // one term.
  EXPECT_EQ(CustomVocabularyContext::load(file("\xEF\xBB\xBF{\"terms\": []}", "bom.txt")).terms.size(), 1u);
}

TEST_F(Vocabolario, BadFilesFailWithoutAPartialResult) {
  // Each of these starts with a brace and so is read as JSON whatever its content. A wrong type
  // anywhere fails the whole load.
  const char* casi[] = {
      "{\"terms\": [ {\"text\": ",                       // not JSON
      "{leggimi come testo}",                            // a list whose first line begins with "{"
      R"({"alpha": 1})",                                 // no terms
      R"({"terms": [{"text": 3}]})",                     // text not a string
      R"({"terms": [], "minTermLength": 2.5})",          // non-integral
      R"({"terms": [{"text": "a", "tokenIds": [1.5]}]})",
      R"({"terms": [{"text": "a", "aliases": "b"}]})",
  };
  for (const char* c : casi) EXPECT_ANY_THROW(CustomVocabularyContext::load(file(c, "rotto.json"))) << c;
  EXPECT_ANY_THROW(CustomVocabularyContext::load(cartella / "manca.txt"));
  // The byte 0xFF cannot occur in UTF-8. The good line before it does not save the load: the call
  // throws and gives no term.
  EXPECT_THROW(CustomVocabularyContext::loadText(file("ok\n\xff\n", "bin.txt")), CustomVocabularyDecodingError);
  // A number written with a decimal point is accepted when its value is whole, so 4.0 passes where
  // 2.5 above fails.
  EXPECT_EQ(CustomVocabularyContext::loadJSON(file(R"({"terms": [], "minTermLength": 4.0})", "intero.json")).minTermLength,
            4);
}

TEST(Termini, TermsRoundTripThroughJsonWithoutTheLowerCasedText) {
  // The arguments after the text are weight, aliases, token ids, CTC ids and minimum similarity.
  // The NaN comes out as 0, so no later comparison meets it.
  const auto t = CustomVocabularyTerm::make("ÀB", 3.0f, std::vector<std::string>{"ab"}, std::vector<int>{1},
                                            std::vector<int>{2, -1}, std::nanf(""));
  EXPECT_EQ(t.minSimilarity, 0.0f);
  EXPECT_EQ(t.textLowercased, "àb");
  const nlohmann::json j = t;
  EXPECT_EQ(j, nlohmann::json::parse(
                   R"({"text": "ÀB", "weight": 3.0, "aliases": ["ab"], "tokenIds": [1], "ctcTokenIds": [2, -1], "minSimilarity": 0.0})"));
  const auto indietro = j.get<CustomVocabularyTerm>();
  // The lower-cased text is not in the JSON, so reading has to work it out again from the text.
  EXPECT_EQ(indietro.textLowercased, "àb");
  EXPECT_EQ(indietro.ctcTokenIds, t.ctcTokenIds);
  const nlohmann::json solo = CustomVocabularyTerm::make("x");
  // Fields that are not set are left out of the JSON and not written as null; the same goes for
  // the thresholds of the configuration below.
  EXPECT_EQ(solo, nlohmann::json::parse(R"({"text": "x"})"));
  CustomVocabularyConfig c;
  c.terms.push_back(CustomVocabularyTerm::make("x"));
  c.minTermLength = 2;
  EXPECT_EQ(nlohmann::json(c), nlohmann::json::parse(R"({"terms": [{"text": "x"}], "minTermLength": 2})"));
}

TEST(ContextBiasing, TiersAndConstants) {
  const struct {
    std::int64_t n;
    // The minimum rises with the vocabulary's size: 0.5 up to 10 terms, 0.55 up to 100 and 0.6
    // beyond. A negative size falls in the lowest tier, and the second value is 4.5 in every tier.
    float minimo;
  } casi[] = {{-1, 0.5f}, {0, 0.5f}, {10, 0.5f}, {11, 0.55f}, {100, 0.55f}, {101, 0.6f}};
  for (const auto& c : casi) EXPECT_EQ(cbc::vocabSizeConfig(c.n), (cbc::VocabSizeConfig{c.minimo, 4.5f})) << c.n;
  EXPECT_EQ(cbc::defaultSpotterMinScore, -15.0f);
  EXPECT_EQ(cbc::shortWordMaxLength, 4);
}

TEST(ContextBiasing, EnvironmentValuesParsedAsThePartTells) {
  const struct {
    // The whole string must be an integer that fits 64 bits, with an optional sign. Blanks around
    // it, "5.0" and the twenty nines all give the default, 1.
    const char* pivot;
    // Exponent and hexadecimal forms are read too: "0x1p-2" is 1 * 2^-2 = 0.25. A leading blank,
    // trailing letters or a comma give the default, 2.
    const char* esponente;
    // Rescue stays on unless the value is an exact word for no, in upper or lower case.
    // "disabled", "2" and " off" with its blank leave it on.
    const char* soccorso;
    std::int64_t pivotAtteso;
    float esponenteAtteso;
    bool soccorsoAtteso;
  } casi[] = {
      {nullptr, nullptr, nullptr, 1, 2.0f, true},
      {"+5", "1.5", "OFF", 5, 1.5f, false},
      {"-2", "1e0", "No", -2, 1.0f, false},
      {" 5", " 1.5", "disabled", 1, 2.0f, true},
      {"5 ", "1.5x", "2", 1, 2.0f, true},
      {"5.0", "0x1p-2", "yes", 1, 0.25f, true},
      {"", "", " off", 1, 2.0f, true},
      {"99999999999999999999", "1,5", "FALSE", 1, 2.0f, false},
  };
  // The cases run again under a locale with a decimal comma, where parsing that follows the locale
  // would take "1,5" and stop at the point in "1.5". The results must not change.
  for (bool virgola : {false, true}) {
    if (virgola) ASSERT_TRUE(std::setlocale(LC_NUMERIC, "it_IT.UTF-8"));
    for (const auto& c : casi) {
      // Lives for one case, so the variables are restored before the next one sets its own.
      Ambiente a({{"SONETRA_CBW_TAPER_PIVOT", c.pivot},
                  {"SONETRA_CBW_TAPER_EXP", c.esponente},
                  {"SONETRA_SPOTTER_RESCUE", c.soccorso},
                  {"SONETRA_SPOTTER_MIN_SIM", "0.25"},
                  {"SONETRA_SPOTTER_MIN_SIM_MULTI", nullptr}});
      const auto o = cbc::readOverrides();
      EXPECT_EQ(o.shortTermCbwTaperPivot, c.pivotAtteso) << (c.pivot ? c.pivot : "(none)");
      EXPECT_EQ(o.shortTermCbwTaperExponent, c.esponenteAtteso) << (c.esponente ? c.esponente : "(none)");
      EXPECT_EQ(o.spotterRescueEnabled, c.soccorsoAtteso) << (c.soccorso ? c.soccorso : "(none)");
      EXPECT_EQ(o.spotterRescueMinSimilarity, 0.25f);
      EXPECT_EQ(o.spotterRescueMultiWordMinSimilarity, 0.0f);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(ContextBiasing, OverridesAreReadOnceForTheLifeOfTheProcess) {
  // Held in an optional so that the first setting can be ended before the second begins.
  std::optional<Ambiente> a(std::in_place, std::initializer_list<std::pair<const char*, const char*>>{
                                               {"SONETRA_CBW_TAPER_PIVOT", "7"}, {"SONETRA_SPOTTER_RESCUE", "0"}});
  // Not compared with 7, because an earlier test in the same process may already have fixed the
  // value. What counts is that later calls repeat the first answer.
  const auto primo = cbc::shortTermCbwTaperPivot();
  const auto soccorso = cbc::spotterRescueEnabled();
  a.reset();
  Ambiente b({{"SONETRA_CBW_TAPER_PIVOT", "9"}, {"SONETRA_SPOTTER_RESCUE", "1"}});
  EXPECT_EQ(cbc::shortTermCbwTaperPivot(), primo);
  EXPECT_EQ(cbc::spotterRescueEnabled(), soccorso);
}

// The rescorer's text layer as case tables: matching form, similarity,
// capitals, term forms, word timings and spans, where the words stand in the
// caller's text (against every placement on small inputs), the word filters,
// carried punctuation, possessives, priority buckets, the adaptive weight,
// configurations and the public record's JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"
#include "Vocaboli.hpp"

namespace prova_parole {

using namespace sonetrakit;
using namespace prova_ctc;
using VR = VocabularyRescorer;
using R = VR::Range;

TEST(RescorerTesto, MatchingFormSimilarityAndCapitals) {
  // Punctuation goes without leaving a gap ("A.B" gives "ab"), and spaces are collapsed after
  // that: "rock & roll" would otherwise keep two. Hyphens and straight apostrophes stay, a curly
  // apostrophe is dropped, and a lone carriage return is removed, not treated as a space.
  const struct {
    const char* in;
    const char* out;
  } forme[] = {{"", ""},
               {"?!", ""},
               {"  New\tYork \n", "new york"},
               {"\u00DCn\u00EFcode", "\u00FCn\u00EFcode"},
               {"A+B", "ab"},
               {"rock & roll", "rock roll"},
               {"Hello,  World!", "hello world"},
               {"e-mail's", "e-mail's"},
               {"A.B", "ab"},
               {"A. B", "a b"},
               {"don\u2019t", "dont"},
               {"x\ry", "xy"}};
  for (const auto& f : forme) EXPECT_EQ(VR::normalizeForMatching(f.in), f.out) << f.in;
  // Here the curly apostrophe becomes a straight one and so survives, where normalizeForMatching
  // alone would give "dont".
  EXPECT_EQ(VR::matchingForm("Don\u2019t"), "don't");

  // One minus the edit distance over the longer length, ignoring case: "Kitten" to "sitting" is 3
  // edits in 7. Lengths count whole characters, so CR LF is one and "a\r\nb" differs from "a b" by
  // 1 in 3. A missing accent costs an edit, but composed and decomposed accents are equal. Two
  // empty texts score 1.
  const struct {
    const char* a;
    const char* b;
    float atteso;
  } simili[] = {{"Kitten", "sitting", 1.0f - 3.0f / 7.0f},
                {"", "", 1.0f},
                {"", "abc", 0.0f},
                {"Caf\u00E9", "cafe", 0.75f},
                {"CAF\u00C9", "caf\u00E9", 1.0f},
                {"cafe\u0301", "caf\u00E9", 1.0f},
                {"a\r\nb", "a b", 1.0f - 1.0f / 3.0f}};
  for (const auto& s : simili) EXPECT_FLOAT_EQ(VR::stringSimilarity(s.a, s.b), s.atteso) << s.a << " / " << s.b;

  // Only the first character is raised, and only if the original starts with a capital: "iPhone"
  // becomes "IPhone", with the rest untouched. A digit has no case, and an empty original changes
  // nothing.
  const struct {
    const char *o, *r, *atteso;
  } capitali[] = {{"Apple", "iphone", "Iphone"}, {"Apple", "iPhone", "IPhone"},
                  {"apple", "iphone", "iphone"}, {"Apple", "42nd", "42nd"},
                  {"", "iphone", "iphone"},      {"\u00C9t\u00E9", "\u00E9cole", "\u00C9cole"}};
  for (const auto& c : capitali) EXPECT_EQ(VR::applyLeadingCapitalization(c.o, c.r), c.atteso);
}

// The bounded comparison decides as the similarity would, at and around each
// threshold the passes use, exact ties included (3/4 against 0.75), strictly
// above one value and at least another, and gives the similarity itself.
TEST(RescorerTesto, BoundedSimilarityDecidesAsTheSimilarity) {
  // The pairs cover empty sides, equal texts, lengths far apart and a swapped order. "abcdefghij"
  // against "a" scores 1 - 9/10, right beside the 0.1 threshold, where rounding could change the
  // answer.
  const std::pair<const char*, const char*> coppie[] = {
      {"abc", "abcd"},       {"abcde", "ab"}, {"Kitten", "sitting"}, {"lavagnetta", "LAVAGNETTE"},
      {"", "abc"},           {"", ""},        {"xy", "lavagnetta"},  {"Caf\u00E9", "cafe"},
      {"a\r\nb", "a b"},     {"ab", "ba"},    {"abcdefghij", "a"},   {"nove", "novecento"},
      {"sitting", "kitten"}, {"flaw", "lawn"}};
  // As a strict lower bound, -1 lets a similarity of 0 through, which 0 itself would stop.
  const float soglie[] = {-1.0f, 0.0f, 0.1f, 0.4f, 0.5f, 0.52f, 0.55f, 0.6f, 0.75f, 0.9f, 1.0f};
  for (const auto& [a, b] : coppie) {
    const float s = VR::stringSimilarity(a, b);
    for (float sopra : soglie)
      for (float almeno : soglie) {
        const auto v = VR::similarityPassing(a, b, sopra, almeno);
        // For "abc" and "abcd", at exactly 0.75, a strict bound of 0.75 refuses while a minimum of
        // 0.75 accepts.
        ASSERT_EQ(v.has_value(), s > sopra && s >= almeno) << a << " / " << b << " > " << sopra << " >= " << almeno;
        // Exact comparison is deliberate here: a value rounded differently could fall on the other
        // side of a tie.
        if (v) EXPECT_EQ(*v, s) << a << " / " << b;
      }
    for (float soglia : soglie) EXPECT_EQ(VR::similarityReaches(a, b, soglia), s >= soglia) << a << " / " << b;
  }
}

TEST(RescorerTesto, TermFormsPooledByLowerCasedText) {
  using F = VR::NormalizedForm;
  // The alias "cyber" reduces to the same form as the term and adds nothing. A form that comes
  // from an alias keeps the alias's spelling, while the term's own form has none.
  EXPECT_EQ(VR::normalizedForms("Cyber", {"cyber", "Sai-ber"}),
            (std::vector<F>{{"cyber", 1, std::nullopt}, {"sai-ber", 1, "Sai-ber"}}));
  // A term that normalises to nothing contributes no form, but its alias still does. The count is
  // of normalised words, and the spelling keeps its double space.
  EXPECT_EQ(VR::normalizedForms("!!!", {"bang  bang"}), (std::vector<F>{{"bang bang", 2, "bang  bang"}}));

  // Both terms lower-case to "nasa", so they share one list of forms, and the term without aliases
  // also gains "nasa space agency". The table is keyed by the exact text together with the
  // aliases, so each term still has its own entry.
  const auto nasa = CustomVocabularyTerm::make("NASA", std::nullopt, std::vector<std::string>{"nasa space agency"});
  const auto Nasa = CustomVocabularyTerm::make("Nasa");
  const auto tabella = VR::buildNormalizedTermForms({nasa, Nasa});
  const std::vector<F> attese = {{"nasa", 1, std::nullopt}, {"nasa space agency", 3, "nasa space agency"}};
  EXPECT_EQ(tabella.at({"NASA", {"nasa space agency"}}), attese);
  EXPECT_EQ(tabella.at({"Nasa", {}}), attese);
  const auto r = rescorer({nasa, Nasa});
  EXPECT_EQ(r.vocabularyNormalizedSet, (std::unordered_set<std::string>{"nasa", "nasa space agency"}));
  // A term outside the vocabulary borrows the aliases of its lower-cased text.
  EXPECT_EQ(
      r.normalizedForms(CustomVocabularyTerm::make("nAsA", std::nullopt, std::vector<std::string>{"ns"})),
      (std::vector<F>{{"nasa", 1, std::nullopt}, {"nasa space agency", 3, "nasa space agency"}, {"ns", 1, "ns"}}));
}

TEST(RescorerTesto, WordTimingsSpansAndNearestWord) {
  const auto t = [](const char* s, double a, double b, float c) { return TokenTiming{s, 0, a, b, c}; };
  auto parole =
      VR::buildWordTimings({t("\u2581New", 0, 0.2, 0.9f), t("\u2581Yo", 0.3, 0.4, 0.8f), t("rk", 0.4, 0.5, 0.7f),
                            t("<blank>", 0.5, 0.6, 0.1f), t("\u2581City", 0.6, 0.9, 0.95f)});
  using W = VR::WordTiming;
  EXPECT_EQ(parole, (std::vector<W>{{"New", 0, 0.2, R{0, 1}, 0.9f},
                                    {"York", 0.3, 0.5, R{1, 3}, 0.7f},
                                    {"City", 0.6, 0.9, R{4, 5}, 0.95f}}));
  // A blank inside the word leaves its pieces at tokens 0 and 2. These are not contiguous, so
  // there is no token range. Neither the blank's 0 nor the NaN enters the minimum, which stays
  // 0.8.
  parole = VR::buildWordTimings({t("\u2581Yo", 0.3, 0.4, 0.8f), t("<blank>", 0.4, 0.45, 0), t("rk", 0.45, 0.5, NAN)});
  EXPECT_EQ(parole, (std::vector<W>{{"York", 0.3, 0.5, std::nullopt, 0.8f}}));
  // The first piece opens a word even without the mark. A bare mark closes that word and adds no
  // text, so "abc" is a new word at token 2.
  parole = VR::buildWordTimings({t("ab", 0, 0.1, 0.5f), t("\u2581", 0.1, 0.2, 0.5f), t("abc", 0.3, 0.4, 0.4f)});
  EXPECT_EQ(parole, (std::vector<W>{{"ab", 0, 0.1, R{0, 1}, 0.5f}, {"abc", 0.3, 0.4, R{2, 3}, 0.4f}}));
  EXPECT_TRUE(VR::buildWordTimings({t("\u2581", 0, 1, 1), t("\u2581", 1, 2, 1)}).empty());
  // When NaN is the sole confidence, the minimum is absent, not NaN.
  EXPECT_EQ(VR::buildWordTimings({t("\u2581a", 0, 1, NAN)})[0].minConfidence, std::nullopt);

  // Only words 2 and 3 have token ranges. They join to {5, 9} because one ends where the next
  // begins. Reversed order, a word without a range, an empty list and an index past the end all
  // give no range.
  std::vector<W> w(5);
  w[2].tokenRange = R{5, 7};
  w[3].tokenRange = R{7, 9};
  EXPECT_EQ(VR::tokenRange({2, 3}, w), (R{5, 9}));
  EXPECT_EQ(VR::tokenRange({3, 2}, w), std::nullopt);
  EXPECT_EQ(VR::tokenRange({2, 4}, w), std::nullopt);
  EXPECT_EQ(VR::tokenRange({}, w), std::nullopt);
  EXPECT_EQ(VR::tokenRange({9}, w), std::nullopt);
  // Moving the start to 8 leaves token 7 uncovered, and one such gap is enough to refuse the span.
  w[3].tokenRange = R{8, 9};
  EXPECT_EQ(VR::tokenRange({2, 3}, w), std::nullopt);

  const std::vector<W> due = {{"a", 0, 1}, {"b", 1, 2}};
  // Distance is measured to a word's midpoint: 1.0 lies 0.5 from both 0.5 and 1.5, and the earlier
  // word wins the tie. Measured to the intervals, it would be 0.
  const auto n = VR::nearestWordIndex(due, 1.0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->index, 0);
  EXPECT_DOUBLE_EQ(n->distance, 0.5);
  EXPECT_EQ(VR::nearestWordIndex({}, 1.0).has_value(), false);
}

// Every placement of the words, in order, each starting after nothing but
// non-letters and non-digits, nothing but those after the last: the unique
// one gives the trimmed ranges, none or several give all absent.
std::vector<std::optional<R>> posaTutte(const std::string& testo, const std::vector<std::string>& parole) {
  std::vector<std::optional<R>> nessuna(parole.size());
  // An empty word would fit at every boundary without using up any text, so it rules out the whole
  // alignment from the start.
  for (const auto& p : parole)
    if (p.empty()) return nessuna;
  // Byte offsets where characters begin. With the text's end added below, character k runs from
  // entry k to entry k + 1, so n characters give n + 1 entries.
  std::vector<std::size_t> confini;
  for (auto it = fondamenta::testo::Caratteri(testo).begin(); it != fondamenta::testo::Caratteri(testo).end(); ++it)
    confini.push_back(it.posizione());
  confini.push_back(testo.size());
  // Looks at entry k + 1 too, so k must stay below the last boundary; the loops that call it stop
  // there.
  const auto alnum = [&](std::size_t k) {
    const auto c = std::string_view(testo).substr(confini[k], confini[k + 1] - confini[k]);
    return fondamenta::testo::eLettera(c) || fondamenta::testo::eNumero(c);
  };
  int trovate = 0;
  std::vector<std::pair<std::size_t, std::size_t>> corrente, unica;
  // Places word i and those after it, searching from boundary da. corrente holds the placement
  // being built and is popped after each branch, so every attempt starts from the same state.
  std::function<void(std::size_t, std::size_t)> posa = [&](std::size_t i, std::size_t da) {
    if (i == parole.size()) {
      // A letter or digit left after the last word means that the text holds something the words
      // do not account for, so this placement does not count.
      for (std::size_t k = da; k + 1 < confini.size(); ++k)
        if (alnum(k)) return;
      // The first complete placement is kept and later ones are merely counted, since a second
      // already makes the answer ambiguous.
      if (++trovate == 1) unica = corrente;
      return;
    }
    for (std::size_t b = da; b + 1 < confini.size(); ++b) {
      const auto& p = parole[i];
      if (testo.compare(confini[b], p.size(), p) == 0) {
        // The match must also end on a character boundary. Comparing bytes alone would accept a
        // word that stops before a combining accent and so cuts a character in two.
        const auto e = std::find(confini.begin(), confini.end(), confini[b] + p.size());
        if (e != confini.end()) {
          corrente.push_back({b, static_cast<std::size_t>(e - confini.begin())});
          posa(i + 1, corrente.back().second);
          corrente.pop_back();
        }
      }
      // This test has to come after the match attempt: a letter or digit may start the word but
      // may not be skipped over. Placed earlier, it would keep any word from starting with a
      // letter.
      if (alnum(b)) break;
    }
  };
  posa(0, 0);
  if (trovate != 1) return nessuna;
  std::vector<std::optional<R>> out;
  for (const auto& [a, e] : unica) out.push_back(VR::trimmedUTF8Range(testo, confini[a], confini[e]));
  return out;
}

TEST(RescorerTesto, BaseWordsAlignedAsEveryPlacementSays) {
  using O = std::vector<std::optional<R>>;
  const auto tutte = [](std::size_t n) { return O(n); };
  // Ranges are in bytes and leave out the outer punctuation. Each curly quote takes three bytes,
  // so "hello" runs from 12 to 17 and "again" starts at 21.
  EXPECT_EQ(VR::alignBaseWords("He said, \u201Chello\u201D again.", {"He", "said,", "\u201Chello\u201D", "again."}),
            (O{R{0, 2}, R{3, 7}, R{12, 17}, R{21, 26}}));
  EXPECT_EQ(VR::alignBaseWords("go go", {"go", "go"}), (O{R{0, 2}, R{3, 5}}));
  // Two words cannot cover three letters: the third "a" is left over, so no placement is valid and
  // both words come back absent.
  EXPECT_EQ(VR::alignBaseWords("a a a", {"a", "a"}), tutte(2));
  // Either dash could be the first word, so there are two placements and the result is absent for
  // both words, even though "a" has just one possible position.
  EXPECT_EQ(VR::alignBaseWords("--a", {"-", "a"}), tutte(2));
  EXPECT_EQ(VR::alignBaseWords("b a", {"a", "b"}), tutte(2));
  EXPECT_EQ(VR::alignBaseWords("Go", {"go"}), tutte(1));
  EXPECT_EQ(VR::alignBaseWords("go", {""}), tutte(1));

  // Small texts over letters, spaces and marks against the enumeration.
  const std::vector<std::string> pezzi = {"a", "b", " ", "-", ".", "\u00E9"};
  const std::vector<std::string> parolePossibili = {"a", "b", "ab", "a-", "-", "a.", "\u00E9", "b\u00E9"};
  // A fixed seed makes a failing case repeat on each run. The unsigned arithmetic wraps by
  // definition, and the shift discards the low bits, which have short periods in this kind of
  // generator.
  std::uint32_t seme = 49;
  const auto prossimo = [&](std::size_t n) {
    seme = seme * 1664525u + 1013904223u;
    return static_cast<std::size_t>((seme >> 8) % n);
  };
  int uniche = 0;
  for (int caso = 0; caso < 3000; ++caso) {
    std::string testo;
    for (std::size_t i = 0, n = 1 + prossimo(7); i < n; ++i) testo += pezzi[prossimo(pezzi.size())];
    std::vector<std::string> parole;
    for (std::size_t i = 0, n = 1 + prossimo(3); i < n; ++i)
      parole.push_back(parolePossibili[prossimo(parolePossibili.size())]);
    const auto atteso = posaTutte(testo, parole);
    // Each case has at least one word, so the first and last entries exist.
    if (atteso[0] || atteso.back()) ++uniche;
    ASSERT_EQ(VR::alignBaseWords(testo, parole), atteso) << "'" << testo << "'";
  }
  // Guards the comparison itself: if almost every random case had no unique placement, both sides
  // would agree on "absent" and prove little.
  EXPECT_GT(uniche, 30);

  // "+" and "#" count as word characters here although matching drops them ("A+B" gives "ab"), so
  // the two rules must not be swapped for one another. A combining accent on its own is not a word
  // character.
  EXPECT_TRUE(VR::isWordCharacter("+"));
  EXPECT_TRUE(VR::isWordCharacter("\u20AC"));
  EXPECT_TRUE(VR::isWordCharacter("#"));
  EXPECT_FALSE(VR::isWordCharacter("!"));
  EXPECT_FALSE(VR::isWordCharacter("\u0301"));
  // The last character occupies bytes 3 and 4, so an end at 4 would cut it and gives nothing. A
  // negative start or an end past the text is refused too, not clamped.
  EXPECT_EQ(VR::utf8Slice("caf\u00E9", 0, 5), std::optional<std::string_view>("caf\u00E9"));
  EXPECT_EQ(VR::utf8Slice("caf\u00E9", 0, 4), std::nullopt);
  EXPECT_EQ(VR::utf8Slice("abc", -1, 2), std::nullopt);
  EXPECT_EQ(VR::utf8Slice("abc", 2, 4), std::nullopt);
}

TEST(RescorerTesto, WordFiltersAndUtilities) {
  const auto r = rescorer({});
  // "ok" has 2 characters against 3, a ratio of 0.67, so the required similarity rises to 0.8. The
  // rise never lowers a stricter value, so 0.85 stands. "openay" is just 0.6 of its term's length
  // but is too long to count as short, and keeps 0.5.
  EXPECT_FLOAT_EQ(r.lengthAdjustedThreshold("ok", "OKR", 0.7f, 0.6f), 0.8f);
  EXPECT_FLOAT_EQ(r.lengthAdjustedThreshold("ok", "OKR", 0.7f, 0.85f), 0.85f);
  EXPECT_FLOAT_EQ(r.lengthAdjustedThreshold("okay", "OKR", 0.7f, 0.6f), 0.6f);
  EXPECT_FLOAT_EQ(r.lengthAdjustedThreshold("mac", "MacBook", 0.7f, 0.5f), 0.8f);
  EXPECT_FLOAT_EQ(r.lengthAdjustedThreshold("openay", "OpenAI API", 0.7f, 0.5f), 0.5f);
  // The rise at its edges, lengths counted in characters: a word of 4 characters
  // is short, one of 5 is not; a ratio of exactly 0.75 is not below the limit.
  const struct {
    const char *parola, *termine;
    float attesa;
  } bordi[] = {{"abcd", "abcdef", 0.8f},      {"abcde", "abcdefgh", 0.5f}, {"per\u00f2", "per\u00f2ch\u00e9", 0.8f},
               {"abc", "abcd", 0.5f},         {"abc", "abcde", 0.8f}};
  for (const auto& b : bordi)
    EXPECT_FLOAT_EQ(r.lengthAdjustedThreshold(b.parola, b.termine, 0.7f, 0.5f), b.attesa) << b.parola << " " << b.termine;
  // The text is compared in full, including the indent and the two decimals.
  EXPECT_EQ(VR::stopwordSpanMessage({"the", "portal"}, 0.7f),
            "    [STOPWORD] span 'the portal' contains stopword, raising threshold to 0.70");

  // Only the first argument loses its possessive ending, so swapping the arguments changes the
  // answer. From "teams'" just the apostrophe goes, which leaves "teams" and not "team". Identical
  // texts match as they are.
  const struct {
    const char *a, *b;
    bool atteso;
  } possessivi[] = {{"kestrel's", "kestrel", true}, {"teams'", "teams", true}, {"teams'", "team", false},
                    {"it's", "it's", true},         {"it's", "its", false},    {"kestrel", "kestrel's", false}};
  for (const auto& p : possessivi) EXPECT_EQ(VR::matchesIgnoringPossessive(p.a, p.b), p.atteso) << p.a << " " << p.b;

  // Joining skips an empty word and leaves no double space, while wordsAtIndices keeps empty words
  // and the order of the indices given.
  EXPECT_EQ(VR::phrase({"new", "", "york"}, {0, 1, 2}), "new york");
  EXPECT_EQ(VR::wordsAtIndices({1, 0}, {{"a", 0, 0}, {"", 0, 0}}), (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(VR::splitAtSpacesAndHyphens("state-of-the-art"), (std::vector<std::string>{"state", "of", "the", "art"}));
  EXPECT_EQ(VR::splitAtSpacesAndHyphens("a--b"), (std::vector<std::string>{"a", "b"}));
  // With false as the last argument, the empty piece between two adjacent hyphens is kept.
  EXPECT_EQ(VR::splitAtSpacesAndHyphens("a--b", -1, false), (std::vector<std::string>{"a", "", "b"}));

  // The sizes pin both lists, so adding or removing a word means changing these counts too.
  EXPECT_EQ(VR::stopwords().size(), 122u);
  EXPECT_EQ(VR::multiWordStopwords().size(), 83u);
  for (const char* w : {"got", "first"}) {
    EXPECT_TRUE(VR::stopwords().contains(w));
    EXPECT_FALSE(VR::multiWordStopwords().contains(w));
  }
  EXPECT_TRUE(VR::multiWordStopwords().contains("the"));
  const std::vector<VR::NormalizedForm> forme = {{"kubernetes", 1, {}}};
  // One letter missing out of ten is a similarity of 0.9 and is accepted; two missing make 0.8,
  // which is not. Either text may be the one that matches, and an empty list of forms matches
  // nothing.
  EXPECT_TRUE(VR::anyFormSimilar(forme, "x", "kubernete"));
  EXPECT_FALSE(VR::anyFormSimilar(forme, "kubernet", "x"));
  EXPECT_FALSE(VR::anyFormSimilar({}, "a", "b"));
}

TEST(RescorerTesto, CarriedPunctuationAndPossessives) {
  // Leading marks come from the first original word and trailing ones from the last. Marks the
  // replacement already has are not doubled: "Inc." for "inc.," gains just the comma. If the first
  // or last word is marks alone or empty, nothing is carried from either end, and an empty
  // replacement stays empty.
  const struct {
    const char* sostituto;
    std::vector<std::string> originali;
    const char* atteso;
  } punteggiatura[] = {{"Blue Harbor", {"(blue", "harbour),"}, "(Blue Harbor),"},
                       {"Inc.", {"inc."}, "Inc."},
                       {"Inc.", {"inc.,"}, "Inc.,"},
                       {"X", {"(", "y."}, "X"},
                       {"X", {"y", "..."}, "X"},
                       {"X", {"", ""}, "X"},
                       {"", {"y."}, ""},
                       {"\u00BFQue", {"\u00A1\u00BFque?!"}, "\u00A1\u00BFQue?!"},
                       {"Rio Grande", {"\u201Crio", "", "grand\u2026\u201D"}, "\u201CRio Grande\u2026\u201D"}};
  for (const auto& p : punteggiatura)
    EXPECT_EQ(VR::transferPunctuation(p.sostituto, p.originali), p.atteso) << p.sostituto;

  const struct {
    const char *termine, *frase, *atteso;
  } possessivi[] = {{"Adams", "adam's", "Adams"},
                    {"Adams", "adams's", "Adams's"},
                    {"Boss", "boss'", "Boss'"},
                    {"Boss", "boss',", "Boss'"},
                    {"Kestrel", "the kestrel's", "Kestrel"},
                    {"Kestrel", "kestrel\u2019S", "Kestrel\u2019S"},
                    {"Kestrel", "kestrel", "Kestrel"},
                    {"Macy's", "macys's", "Macy's"},
                    {"Jo", "s'", "Jo"},
                    {"Jon", "j's", "Jon's"},
                    {"Grand Kestrel", "grand kestrel's", "Grand Kestrel's"},
                    {"Team", "teams'", "Team"}};
  for (const auto& p : possessivi) EXPECT_EQ(VR::possessiveAdjustedTerm(p.termine, p.frase), p.atteso) << p.frase;
}

TEST(RescorerTesto, PriorityBucketsAdaptiveWeightAndConfigurations) {
  // Fills in just the similarity and the span length, the two values these cases vary.
  const auto attesa = [](float s, int span) {
    VR::PendingReplacement p;
    p.similarity = s;
    p.candidate.spanLength = span;
    return p;
  };
  // Close similarities share a bucket, where the shorter span goes first: 0.90 over one word
  // precedes 0.92 over two. 0.88 and 0.87 fall in different buckets, so 0.88 wins even with three
  // words against one. With bucket and span equal, the higher similarity decides. NaN does not
  // come before 0.
  const struct {
    float sa;
    int la;
    float sb;
    int lb;
    bool primaA;
  } ordini[] = {{0.93f, 1, 0.91f, 1, true}, {0.90f, 1, 0.92f, 2, true}, {0.86f, 2, 0.87f, 1, false},
                {0.88f, 3, 0.87f, 1, true}, {0.88f, 3, 0.86f, 1, true}, {0.87f, 1, 0.86f, 1, true},
                {NAN, 1, 0.0f, 4, false}};
  for (const auto& o : ordini) {
    EXPECT_EQ(VR::comesBefore(attesa(o.sa, o.la), attesa(o.sb, o.lb)), o.primaA) << o.sa << " " << o.sb;
    // An item must not come before itself: the standard sorting functions require a strict
    // ordering.
    EXPECT_FALSE(VR::comesBefore(attesa(o.sb, o.lb), attesa(o.sb, o.lb)));
  }

  VR::Config c;
  c.shortTermCbwTaperPivot = 4;
  // Below the pivot of 4 the weight shrinks with the square of n / 4: 2 tokens give 4.5 * 0.25 =
  // 1.125, and 0 tokens count as 1. From the pivot on it grows with log2(n / 3): 6 tokens give 4.5
  // * 1.3 = 5.85.
  const struct {
    int token;
    float atteso;
  } pesi[] = {{1, 0.28125f}, {0, 0.28125f}, {2, 1.125f}, {4, 4.5f * (1 + 0.3f * std::log2(4.0f / 3))}, {6, 5.85f}};
  for (const auto& p : pesi) EXPECT_NEAR(c.adaptiveCbw(4.5f, p.token), p.atteso, 1e-5) << p.token;
  // With a pivot of 1 nothing is tapered, and growth starts above 3 tokens, so 0 to 3 all keep the
  // base weight.
  c.shortTermCbwTaperPivot = 1;
  for (int n : {0, 1, 2, 3}) EXPECT_FLOAT_EQ(c.adaptiveCbw(4.5f, n), 4.5f);
  c.useAdaptiveThresholds = false;
  // With the adaptive switch off, the token count no longer matters; with it on, 9 tokens would
  // give about 6.64.
  EXPECT_FLOAT_EQ(c.adaptiveCbw(4.5f, 9), 4.5f);

  // The expected values are built from the overrides in force, not from literals, so the check
  // holds whatever they are set to.
  const auto o = ContextBiasingConstants::readOverrides();
  EXPECT_EQ(VR::Config::defaultConfig(),
            (VR::Config{true, 3, o.shortTermCbwTaperPivot, o.shortTermCbwTaperExponent, o.spotterRescueMinSimilarity,
                        o.spotterRescueMultiWordMinSimilarity, o.spotterRescueEnabled, true}));
  // The preset fixes the two rescue similarities at 0.3 and 0.5 whatever the overrides say, and
  // the remaining tunable fields still follow them.
  EXPECT_EQ(VR::Config::unifiedPreset(), (VR::Config{true, 3, o.shortTermCbwTaperPivot, o.shortTermCbwTaperExponent,
                                                     0.3f, 0.5f, o.spotterRescueEnabled, false}));

  EXPECT_EQ(VR::candidateOrigin("spotterRescue"), VR::CandidateOrigin::spotterRescue);
  // Names must match exactly: a different capital here, or a trailing space below, gives no value
  // and not the nearest one.
  EXPECT_EQ(VR::candidateOrigin("SpotterRescue"), std::nullopt);
  EXPECT_EQ(VR::legacyApplicationOutcome("supersededByOverlap"), VR::LegacyApplicationOutcome::supersededByOverlap);
  EXPECT_EQ(VR::legacyApplicationOutcome("applied "), std::nullopt);
}

TEST(RescorerTesto, PublicRecordJson) {
  const VR::RescoringResult senza{"marlo", -1.5f, std::nullopt, std::nullopt, false, "r"};
  const nlohmann::ordered_json j = senza;
  // Absent optionals are left out, not written as null. The score -1.5 is exact in binary, so the
  // stored float equals the parsed double; 0.1 would not.
  EXPECT_EQ(j, nlohmann::ordered_json::parse(
                   R"({"originalWord":"marlo","originalScore":-1.5,"shouldReplace":false,"reason":"r"})"));
  EXPECT_EQ(j.get<VR::RescoringResult>(), senza);
  const VR::RescoringResult con{"marlo", -1.5f, "Marlow", 2.25f, true, "r"};
  EXPECT_EQ(nlohmann::ordered_json(con).get<VR::RescoringResult>(), con);
  auto nulli = nlohmann::ordered_json::parse(
      R"({"originalWord":"a","originalScore":0,"replacementWord":null,"shouldReplace":true,"reason":"","x":1})");
  // On reading, null counts as absent, the unknown key "x" is ignored, and the integer 0 is
  // accepted as a score.
  EXPECT_EQ(nulli.get<VR::RescoringResult>().replacementWord, std::nullopt);
  // originalScore is required: leaving it out throws and does not fall back to 0.
  EXPECT_ANY_THROW(nlohmann::ordered_json::parse(R"({"originalWord":"a","shouldReplace":true,"reason":""})")
                       .get<VR::RescoringResult>());
}

}  // namespace prova_parole

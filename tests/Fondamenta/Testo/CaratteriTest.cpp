#include <gtest/gtest.h>

#include <random>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

using namespace fondamenta::testo;

TEST(Caratteri, ContaGrappoli) {
  const struct {
    const char* testo;
    std::size_t attesi;
  } casi[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},  // CR LF is one character
      {"\r\r\n\n", 3},
      {"\n\r", 2},
      {"e\u0301", 1},  // base + combining acute
      {"perch\u00e9 no", 9},
      {"\U0001F1EE\U0001F1F9", 1},  // flag
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467!", 2},
      {"a\u0301\u0302b\r\n", 3},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(contaCaratteri(c.testo), c.attesi) << c.testo;
    EXPECT_EQ(caratteri(c.testo).size(), c.attesi) << c.testo;
    EXPECT_EQ(contaCaratteriUtf16(aUnicodeString(c.testo)), c.attesi) << c.testo;
  }
}

TEST(Caratteri, PrefissiESuffissi) {
  EXPECT_EQ(prefissoCaratteri("e\u0301xy", 1), "e\u0301");
  EXPECT_EQ(prefissoCaratteri("ab", 5), "ab");
  EXPECT_EQ(suffissoCaratteri("ok\r\n", 1), "\r\n");
  EXPECT_EQ(suffissoCaratteri("x\U0001F1EE\U0001F1F9", 1), "\U0001F1EE\U0001F1F9");
  EXPECT_EQ(suffissoCaratteri("ab", 0), "");
}

TEST(Caratteri, IniziaEFinisceAlConfine) {
  const struct {
    const char* testo;
    const char* affisso;
    bool inizia;
    bool finisce;
  } casi[] = {
      {"e\u0301", "e", false, false}, {"e\u0301", "\u0301", false, false},
      {"\r\n", "\r", false, false},   {"\r\n", "\n", false, false},
      {"ciao", "", true, true},       {"caff\u00e8", "caff", true, false},
      {"abc", "abc", true, true},     {"ab", "abc", false, false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(iniziaCon(c.testo, c.affisso), c.inizia) << c.testo << " / " << c.affisso;
    EXPECT_EQ(finisceCon(c.testo, c.affisso), c.finisce) << c.testo << " / " << c.affisso;
  }
}

TEST(Caratteri, IteratorePigroResisteAUsiAnnidati) {
  const std::string testo = "e\u0301 \U0001F1EE\U0001F1F9 a\r\nz\u00e8";
  std::vector<std::string_view> visti;
  for (std::string_view c : Caratteri(testo)) {
    visti.push_back(c);
    EXPECT_EQ(contaCaratteri("x\u0301y\u0302"), 2u);  // re-aims the shared iterator
  }
  EXPECT_EQ(visti, caratteri(testo));
  EXPECT_EQ(visti.size(), 8u);
}

TEST(Caratteri, Utf16) {
  EXPECT_EQ(lunghezzaUtf16("a\U0001F600\u00e9"), 4);
  EXPECT_EQ(lunghezzaUtf16("e\u0301"), 2);
  const icu::UnicodeString s = aUnicodeString("ae\u0301\U0001F600b");  // a e ́ 😀(2) b
  EXPECT_FALSE(eConfineUtf16(s, 2));
  EXPECT_TRUE(eConfineUtf16(s, 3));
  EXPECT_EQ(allargaACaratteri(s, 2, 4), std::make_pair(1, 5));
  EXPECT_EQ(confinePrecedente(s, 3), 1);
  EXPECT_EQ(confineSeguente(s, 3), 5);
  EXPECT_EQ(confineSeguente(s, 6), 6);
}

// Pairs at the very start and the very end: "😀a😀" is units 0-1, 2 and 3-4.
TEST(Caratteri, Utf16AiBordi) {
  const icu::UnicodeString s = aUnicodeString("\U0001F600a\U0001F600");
  ASSERT_EQ(s.length(), 5);
  struct Caso {
    std::int32_t unita;
    bool confine;
    std::int32_t precedente, seguente;
  };
  const Caso casi[] = {
      {0, true, 0, 2}, {1, false, 0, 2}, {2, true, 0, 3}, {3, true, 2, 5}, {4, false, 3, 5}, {5, true, 3, 5},
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(eConfineUtf16(s, c.unita), c.confine) << c.unita;
    EXPECT_EQ(confinePrecedente(s, c.unita), c.precedente) << c.unita;
    EXPECT_EQ(confineSeguente(s, c.unita), c.seguente) << c.unita;
  }
  const std::pair<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> allargati[] = {
      {{1, 1}, {0, 2}}, {{1, 2}, {0, 2}}, {{0, 1}, {0, 2}}, {{4, 5}, {3, 5}},
      {{2, 4}, {2, 5}}, {{1, 4}, {0, 5}}, {{5, 5}, {5, 5}}, {{0, 0}, {0, 0}},
  };
  for (auto [da, atteso] : allargati)
    EXPECT_EQ(allargaACaratteri(s, da.first, da.second), atteso) << da.first << " " << da.second;
  EXPECT_EQ(contaCaratteriUtf16(s), 3u);
  EXPECT_EQ(lunghezzaUtf16("\U0001F600a\U0001F600"), 5);
  EXPECT_FALSE(eConfineUtf16(aUnicodeString("\U0001F600"), 1));
  EXPECT_TRUE(eConfineUtf16(aUnicodeString("ab"), 1));
}

// The shortcuts over scalar pairs must agree with the break iterator itself
// on mixtures of every cluster-forming class.
TEST(Caratteri, ScorciatoieConcordanoConIcu) {
  const char32_t pool[] = {U'a',      U'\r',         U'\n',         U'\t',         U' ',          U'\u00e8', U'\u0301',
                           U'\u200d', U'\U0001F468', U'\U0001F3FD', U'\U0001F1EE', U'\U0001F1F9', U'\u1100', U'\u1161',
                           U'\u11a8', U'\uac00',     U'\u0903',     U'\u0915',     U'\u094d',     U'\u0600', U'\u0085',
                           U'\u2028', U'\u00a9',     U'\ufe0f',     U'\u0e33',     U'\u3099'};
  UErrorCode stato = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), stato));
  std::mt19937 caso(7);
  for (int prova = 0; prova < 2000; ++prova) {
    icu::UnicodeString u;
    const int lunghezza = 1 + static_cast<int>(caso() % 8);
    for (int k = 0; k < lunghezza; ++k) u.append(static_cast<UChar32>(pool[caso() % std::size(pool)]));
    std::string t;
    u.toUTF8String(t);
    std::vector<std::string> attesi;
    bi->setText(u);
    for (int32_t a = bi->first(), b = bi->next(); b != icu::BreakIterator::DONE; a = b, b = bi->next())
      attesi.push_back(daUnicodeString(u, a, b));
    std::vector<std::string> avanti;
    for (std::string_view c : Caratteri(t)) avanti.emplace_back(c);
    ASSERT_EQ(avanti, attesi) << t;
    ASSERT_EQ(contaCaratteri(t), attesi.size()) << t;
    std::string coda;
    for (std::size_t k = 1; k <= attesi.size(); ++k) {
      coda.insert(0, attesi[attesi.size() - k]);
      ASSERT_EQ(suffissoCaratteri(t, k), coda) << t;
    }
    std::size_t p = 0;
    ASSERT_EQ(confineFinoA(t, 0), 0u) << t;
    for (const auto& c : attesi) {
      for (std::size_t q = p + 1; q < p + c.size(); ++q) {
        ASSERT_FALSE(eConfine(t, q)) << t << " @" << q;
        ASSERT_EQ(confineFinoA(t, q), p) << t << " @" << q;
      }
      p += c.size();
      ASSERT_TRUE(eConfine(t, p)) << t << " @" << p;
      ASSERT_EQ(confineFinoA(t, p), p) << t << " @" << p;
    }
    ASSERT_EQ(confineFinoA(t, t.size() + 3), t.size()) << t;
  }
}

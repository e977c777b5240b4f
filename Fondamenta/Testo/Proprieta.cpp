/*
 * Answers questions about single scalars from ICU properties, with a small table for ASCII, and
 * applies the same tests to text by decoding its first scalar. Case tests on longer clusters
 * compare the text with its own mapped forms. Set membership and trimming instead run ICU span
 * functions over the UTF-8 bytes, using frozen sets built on first use. The trimming functions
 * return views into the caller's text and copy nothing.
 */
#include "Fondamenta/Testo/Proprieta.hpp"

#include <array>
#include <cstdint>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"

namespace fondamenta::testo {

bool eLettera(char32_t c) noexcept { return u_isUAlphabetic(static_cast<UChar32>(c)); }
// Wider than decimal digits: ½ and Ⅷ also have a numeric type, so use Insieme::cifreDecimali where
// only Nd is wanted.
bool eNumero(char32_t c) noexcept {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
namespace {

// ASCII, the most of what is read, from a table made once by ICU itself.
struct Ascii {
  // Distinct bits, so that one byte per character can hold several properties together.
  enum : std::uint8_t { spazio = 1, punteggiatura = 2, simbolo = 4 };
  std::array<std::uint8_t, 128> proprieta{};
  Ascii() {
    for (UChar32 c = 0; c < 128; ++c)
      proprieta[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
          (u_isUWhiteSpace(c) ? spazio : 0) | ((U_GET_GC_MASK(c) & U_GC_P_MASK) != 0 ? punteggiatura : 0) |
          ((U_GET_GC_MASK(c) & U_GC_S_MASK) != 0 ? simbolo : 0));
  }
};
const Ascii ascii;

}  // namespace

bool eSpazio(char32_t c) noexcept {
  // The bound check guards the 128-entry table as well as choosing the path. The tests for
  // punctuation and symbols follow the same pattern.
  return c < 128 ? (ascii.proprieta[c] & Ascii::spazio) != 0 : u_isUWhiteSpace(static_cast<UChar32>(c));
}
bool eACapo(char32_t c) noexcept { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool ePunteggiatura(char32_t c) noexcept {
  return c < 128 ? (ascii.proprieta[c] & Ascii::punteggiatura) != 0
                 : (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}
bool eSimbolo(char32_t c) noexcept {
  return c < 128 ? (ascii.proprieta[c] & Ascii::simbolo) != 0
                 : (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0;
}

char32_t primoScalare(std::string_view testo) noexcept {
  if (testo.empty()) return 0;
  UChar32 c;
  std::int32_t i = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(testo.data()), i, static_cast<std::int32_t>(testo.size()), c);
  // U8_NEXT reports an ill-formed sequence as a negative value.
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool eLettera(std::string_view g) noexcept { return !g.empty() && eLettera(primoScalare(g)); }
bool eNumero(std::string_view g) noexcept { return !g.empty() && eNumero(primoScalare(g)); }
bool eSpazio(std::string_view g) noexcept { return !g.empty() && eSpazio(primoScalare(g)); }
bool eACapo(std::string_view g) noexcept { return !g.empty() && eACapo(primoScalare(g)); }
bool ePunteggiatura(std::string_view g) noexcept { return !g.empty() && ePunteggiatura(primoScalare(g)); }
bool eSimbolo(std::string_view g) noexcept { return !g.empty() && eSimbolo(primoScalare(g)); }

namespace {

// Compares the byte length of the first scalar with that of the whole text: precomposed É is 2
// bytes and matches, while E followed by U+0301 is 3 bytes against 1 and does not.
bool scalareSolo(std::string_view g) {
  const auto c = static_cast<UChar32>(primoScalare(g));
  return g.size() == static_cast<std::size_t>(U8_LENGTH(c));
}

}  // namespace

bool eMaiuscolo(std::string_view g) {
  if (g.empty()) return false;
  if (scalareSolo(g)) return u_isUUppercase(static_cast<UChar32>(primoScalare(g)));
  // The second comparison demands that the text has case at all: "1" with a combining mark equals
  // its upper-case form but also its lower-case one, so it is neither upper nor lower.
  return maiuscolo(g) == g && minuscolo(g) != g;
}

bool eMinuscolo(std::string_view g) {
  if (g.empty()) return false;
  if (scalareSolo(g)) return u_isULowercase(static_cast<UChar32>(primoScalare(g)));
  return minuscolo(g) == g && maiuscolo(g) != g;
}

namespace {

const icu::UnicodeSet& insieme(Insieme i) {
  static const auto insiemi = [] {
    // The order must match the enumerators of Insieme, whose value is the index used below. A new
    // enumerator needs its pattern at the same position and a larger array size.
    const char16_t* modelli[] = {
        u"[\\p{Zs}\\t]",
        u"[\\p{Z}\\t\\u000A-\\u000D\\u0085]",
        u"[\\u000A-\\u000D\\u0085\\u2028\\u2029]",
        u"[\\p{L}\\p{M}]",
        u"[\\p{L}\\p{M}\\p{N}]",
        u"[\\p{Nd}]",
        u"[\\p{P}]",
        u"[\\p{S}]",
    };
    std::array<std::unique_ptr<icu::UnicodeSet>, 8> a;
    for (std::size_t k = 0; k < a.size(); ++k) {
      UErrorCode stato = U_ZERO_ERROR;
      a[k] = std::make_unique<icu::UnicodeSet>(icu::UnicodeString(modelli[k]), stato);
      // A frozen set can no longer change, so threads may read it concurrently, and its spans run
      // faster.
      a[k]->freeze();
    }
    return a;
  }();
  return *insiemi[static_cast<std::size_t>(i)];
}

std::int32_t lunghezza(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

}  // namespace

bool appartiene(char32_t c, Insieme i) noexcept { return insieme(i).contains(static_cast<UChar32>(c)); }

bool tuttoIn(std::string_view testo, Insieme i) noexcept {
  // The span gives the byte length of the leading part inside the set; equal to the full length
  // means nothing stopped it. An empty text gives 0 == 0, hence true.
  return insieme(i).spanUTF8(testo.data(), lunghezza(testo), USET_SPAN_CONTAINED) == lunghezza(testo);
}

bool qualcunoIn(std::string_view testo, Insieme i) noexcept {
  // Here the span stops at the first member, so an empty text gives 0 < 0, hence false.
  return insieme(i).spanUTF8(testo.data(), lunghezza(testo), USET_SPAN_NOT_CONTAINED) < lunghezza(testo);
}

std::string_view rifilaInizio(std::string_view testo, Insieme i) noexcept {
  return testo.substr(
      static_cast<std::size_t>(insieme(i).spanUTF8(testo.data(), lunghezza(testo), USET_SPAN_CONTAINED)));
}

std::string_view rifilaFine(std::string_view testo, Insieme i) noexcept {
  // spanBackUTF8 returns where the trailing run begins: 3 for "abc" followed by two spaces.
  return testo.substr(
      0, static_cast<std::size_t>(insieme(i).spanBackUTF8(testo.data(), lunghezza(testo), USET_SPAN_CONTAINED)));
}

std::string_view rifila(std::string_view testo, Insieme i) noexcept { return rifilaFine(rifilaInizio(testo, i), i); }

std::string_view togliSpaziFinali(std::string_view testo) {
  while (!testo.empty()) {
    std::string_view ultimo = suffissoCaratteri(testo, 1);
    // eSpazio is false for an empty view, so the loop ends even if no character is returned.
    if (!eSpazio(ultimo)) break;
    testo.remove_suffix(ultimo.size());
  }
  return testo;
}

}  // namespace fondamenta::testo

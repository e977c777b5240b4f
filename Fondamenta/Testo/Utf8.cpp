#include "Fondamenta/Testo/Utf8.hpp"

#include <cstring>

#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace fondamenta::testo {

namespace {

// Length of the ASCII prefix, eight bytes at a time.
std::size_t prefissoAscii(std::string_view s) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t parola;
    std::memcpy(&parola, s.data() + i, 8);
    if (parola & 0x8080808080808080ull) break;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool eAscii(std::string_view testo) noexcept { return prefissoAscii(testo) == testo.size(); }

bool eUtf8Valido(std::string_view testo) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(testo.data());
  const auto n = static_cast<std::int32_t>(testo.size());
  std::int32_t i = static_cast<std::int32_t>(prefissoAscii(testo));
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::string riparaUtf8(std::string_view testo) {
  std::size_t ascii = prefissoAscii(testo);
  if (ascii == testo.size() || eUtf8Valido(testo.substr(ascii))) return std::string(testo);
  std::string uscita(testo.substr(0, ascii));
  uscita.reserve(testo.size() + 8);
  const auto* s = reinterpret_cast<const std::uint8_t*>(testo.data());
  const auto n = static_cast<std::int32_t>(testo.size());
  auto i = static_cast<std::int32_t>(ascii);
  while (i < n) {
    const std::int32_t inizio = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) uscita += "\xEF\xBF\xBD";
    else uscita.append(testo.data() + inizio, static_cast<std::size_t>(i - inizio));
  }
  return uscita;
}

icu::UnicodeString aUnicodeString(std::string_view testo) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(testo.data(), static_cast<std::int32_t>(testo.size())));
}

std::string daUnicodeString(const icu::UnicodeString& testo) {
  std::string uscita;
  testo.toUTF8String(uscita);
  return uscita;
}

std::string daUnicodeString(const icu::UnicodeString& testo, std::int32_t inizio, std::int32_t fine) {
  std::string uscita;
  testo.tempSubStringBetween(inizio, fine).toUTF8String(uscita);
  return uscita;
}

TestoUtf16::TestoUtf16(std::string_view utf8)
    : utf8_(utf8),
      utf16_(std::make_unique<icu::UnicodeString>(aUnicodeString(utf8))),
      ascii_(eAscii(utf8)),
      valido_(ascii_ || eUtf8Valido(utf8)) {}
TestoUtf16::~TestoUtf16() = default;
TestoUtf16::TestoUtf16(TestoUtf16&&) noexcept = default;
TestoUtf16& TestoUtf16::operator=(TestoUtf16&&) noexcept = default;

// Moves the cursor to the code point at `unita` (perUnita) or at `byte`, from
// where it stands: ascending queries cost one forward walk in total. Forward
// steps decode as the conversion did (an invalid sequence is one U+FFFD);
// backward steps on invalid text restart from the beginning.
void TestoUtf16::vai(std::int32_t unita, std::size_t byte, bool perUnita) const {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8_.data());
  const auto n = static_cast<std::int32_t>(utf8_.size());
  auto i = static_cast<std::int32_t>(cursoreByte_);
  std::int32_t u = cursoreUnita_;
  if (perUnita ? unita < u : byte < cursoreByte_) {
    if (!valido_) {
      i = 0;
      u = 0;
    } else {
      while (i > 0 && (perUnita ? u > unita : static_cast<std::size_t>(i) > byte)) {
        --i;
        while (i > 0 && (s[i] & 0xC0) == 0x80) --i;
        u += (s[i] >= 0xF0) ? -2 : -1;
      }
    }
  }
  while (i < n && (perUnita ? u < unita : static_cast<std::size_t>(i) < byte)) {
    if (s[i] < 0x80) {
      ++i;
      ++u;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, n, c);
    u += (c > 0xFFFF) ? 2 : 1;
  }
  cursoreByte_ = static_cast<std::size_t>(i);
  cursoreUnita_ = u;
}

std::size_t TestoUtf16::aByte(std::int32_t unita) const {
  if (ascii_) return static_cast<std::size_t>(unita);
  vai(unita, 0, true);
  return cursoreByte_;
}

std::int32_t TestoUtf16::aUnita(std::size_t byte) const {
  if (ascii_) return static_cast<std::int32_t>(byte);
  vai(0, byte, false);
  return cursoreUnita_;
}

}  // namespace fondamenta::testo

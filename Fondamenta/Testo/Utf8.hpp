#pragma once
// UTF-8 at the boundaries: validation, repair, and the bridge to ICU's UTF-16
// strings with byte <-> UTF-16 offset mapping.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

namespace fondamenta::testo {

// True when every byte is below 0x80.
bool eAscii(std::string_view testo) noexcept;

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or > U+10FFFF).
bool eUtf8Valido(std::string_view testo) noexcept;

// Well-formed UTF-8 where each maximal invalid subsequence became U+FFFD.
// Valid input comes back unchanged.
std::string riparaUtf8(std::string_view testo);

// UTF-8 -> UTF-16 (invalid bytes become U+FFFD) and back.
icu::UnicodeString aUnicodeString(std::string_view testo);
std::string daUnicodeString(const icu::UnicodeString& testo);
std::string daUnicodeString(const icu::UnicodeString& testo, std::int32_t inizio, std::int32_t fine);

// A UTF-8 text converted once to UTF-16, with a cursor that maps offsets both
// ways by walking from its last position: queries in ascending order cost one
// forward walk in total. The text must outlive this object; invalid bytes
// count as U+FFFD, as in the conversion.
// Not thread-safe (the cursor moves); one per pass.
class TestoUtf16 {
 public:
  explicit TestoUtf16(std::string_view utf8);
  ~TestoUtf16();
  TestoUtf16(TestoUtf16&&) noexcept;
  TestoUtf16& operator=(TestoUtf16&&) noexcept;

  std::string_view utf8() const noexcept { return utf8_; }
  const icu::UnicodeString& utf16() const noexcept { return *utf16_; }
  bool ascii() const noexcept { return ascii_; }

  // UTF-16 offset (on a code point boundary) -> byte offset, and back.
  std::size_t aByte(std::int32_t unita) const;
  std::int32_t aUnita(std::size_t byte) const;

 private:
  void vai(std::int32_t unita, std::size_t byte, bool perUnita) const;
  std::string_view utf8_;
  std::unique_ptr<icu::UnicodeString> utf16_;
  bool ascii_ = false;
  bool valido_ = true;
  mutable std::int32_t cursoreUnita_ = 0;
  mutable std::size_t cursoreByte_ = 0;
};

}  // namespace fondamenta::testo

#pragma once
// User-perceived characters (extended grapheme clusters, root locale) over
// UTF-8, with boundaries as byte offsets; and the UTF-16 counterparts where
// positions are field offsets.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "Fondamenta/Testo/Utf8.hpp"

namespace fondamenta::testo {

// Number of characters. ASCII: bytes minus CR LF pairs.
std::size_t contaCaratteri(std::string_view testo);

// The first / last n characters (the whole text when shorter).
std::string_view prefissoCaratteri(std::string_view testo, std::size_t n);
std::string_view suffissoCaratteri(std::string_view testo, std::size_t n);

// True when byte offset `byte` is a character boundary (0 and size() are).
bool eConfine(std::string_view testo, std::size_t byte);
// The last character boundary at or before byte offset `byte` (size() beyond the end).
std::size_t confineFinoA(std::string_view testo, std::size_t byte);

// Character-level prefix/suffix tests: the bytes match and the join is a
// boundary, so "e\u0301" does not start with "e". An empty affix always matches.
bool iniziaCon(std::string_view testo, std::string_view prefisso);
bool finisceCon(std::string_view testo, std::string_view suffisso);

// All characters, in order.
std::vector<std::string_view> caratteri(std::string_view testo);

// Lazy walk over the characters: for (std::string_view c : Caratteri(testo)).
class Caratteri {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    iterator() = default;
    std::string_view operator*() const { return testo_.substr(inizio_, fine_ - inizio_); }
    iterator& operator++();
    iterator operator++(int) {
      auto c = *this;
      ++*this;
      return c;
    }
    bool operator==(const iterator& o) const { return inizio_ == o.inizio_; }
    // Byte offset of the current character.
    std::size_t posizione() const { return inizio_; }

   private:
    friend class Caratteri;
    iterator(std::string_view testo, std::size_t inizio);
    std::string_view testo_;
    std::size_t inizio_ = 0;
    std::size_t fine_ = 0;
    std::uint64_t token_ = 0;
  };

  explicit Caratteri(std::string_view testo) : testo_(testo) {}
  iterator begin() const { return iterator(testo_, 0); }
  iterator end() const { return iterator(testo_, testo_.size()); }

 private:
  std::string_view testo_;
};

// UTF-16 length without converting: code points plus one per 4-byte sequence.
std::int32_t lunghezzaUtf16(std::string_view testo) noexcept;

// Character boundaries on a UTF-16 field value.
bool eConfineUtf16(const icu::UnicodeString& testo, std::int32_t unita);
// Nearest boundary strictly before / after `unita` (0 / length at the ends).
std::int32_t confinePrecedente(const icu::UnicodeString& testo, std::int32_t unita);
std::int32_t confineSeguente(const icu::UnicodeString& testo, std::int32_t unita);
// [inizio, fine) widened to whole characters.
std::pair<std::int32_t, std::int32_t> allargaACaratteri(const icu::UnicodeString& testo, std::int32_t inizio,
                                                        std::int32_t fine);
// Number of characters in a UTF-16 value.
std::size_t contaCaratteriUtf16(const icu::UnicodeString& testo);

}  // namespace fondamenta::testo

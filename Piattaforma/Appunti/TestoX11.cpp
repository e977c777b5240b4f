#include "Piattaforma/Appunti/TestoX11.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace piattaforma::appunti_x11 {

using fondamenta::testo::minuscolo;

// The names X programs offer one text under (GTK offers them all). The two that
// say UTF-8 are the text itself, the first of them present is read; the others
// are offered again from it: as they are, in Latin-1 for STRING, in compound
// text for COMPOUND_TEXT.
constexpr std::array<std::string_view, 2> kTestoUtf8{"utf8_string", "text/plain;charset=utf-8"};
constexpr std::array<std::string_view, 4> kAltriTesto{"text/plain", "text", "string", "compound_text"};

bool latino(std::string_view nome) { return minuscolo(nome) == "string"; }
bool composto(std::string_view nome) { return minuscolo(nome) == "compound_text"; }

std::optional<std::string> testoRipetuto(const std::string& tipo, const std::vector<std::string>& tipi) {
  const auto n = minuscolo(tipo);
  const bool testo = std::find(kTestoUtf8.begin(), kTestoUtf8.end(), n) != kTestoUtf8.end() ||
                     std::find(kAltriTesto.begin(), kAltriTesto.end(), n) != kAltriTesto.end();
  if (!testo) return std::nullopt;
  for (auto utf8 : kTestoUtf8)
    for (const auto& t : tipi)
      if (minuscolo(t) == utf8) {
        if (t == tipo) return std::nullopt;
        return t;
      }
  return std::nullopt;
}

std::string inLatino1(std::string_view s) {
  const auto u = fondamenta::testo::aUnicodeString(s);
  std::string r;
  r.reserve(s.size());
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    r += c <= 0xff ? static_cast<char>(c) : '?';
  }
  return r;
}

}  // namespace piattaforma::appunti_x11

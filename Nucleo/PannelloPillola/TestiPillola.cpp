/*
 * Prepares phase texts for the small space of the pill. The preview is built in two passes over
 * UTF-16: the first joins the lines, the second trims white space after the cut to 80 characters.
 */
#include "Nucleo/PannelloPillola/TestiPillola.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

namespace nucleo {
namespace {
bool aCapo(UChar32 c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}
}  // namespace

std::string anteprima(std::string_view testo) {
  const auto u = fondamenta::testo::aUnicodeString(testo);
  icu::UnicodeString unito, riga;
  auto chiudiRiga = [&] {
    // Only a truly empty line is dropped; one made of spaces is kept and joined like the others.
    if (riga.isEmpty()) return;
    if (!unito.isEmpty()) unito.append(UChar32(' '));
    unito.append(riga);
    riga.remove();
  };
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    if (aCapo(c)) {
      chiudiRiga();  // CR LF makes an empty piece between them, dropped like any other
    } else {
      riga.append(c);
    }
  }
  chiudiRiga();
  // Cutting comes before trimming, so the result can be shorter than 80: a space left at the cut
  // is removed too.
  const auto primi = std::string(fondamenta::testo::prefissoCaratteri(fondamenta::testo::daUnicodeString(unito), 80));
  auto v = fondamenta::testo::aUnicodeString(primi);
  int32_t inizio = 0, fine = v.length();
  while (inizio < fine && u_hasBinaryProperty(v.char32At(inizio), UCHAR_WHITE_SPACE))
    inizio += U16_LENGTH(v.char32At(inizio));
  while (fine > inizio) {
    // char32At on the second half of a surrogate pair returns the whole code point, so U16_LENGTH
    // steps back over both units.
    const auto c = v.char32At(fine - 1);
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    fine -= U16_LENGTH(c);
  }
  return fondamenta::testo::daUnicodeString(v, inizio, fine);
}

// Exactly 50 characters still count as short; 51 are long.
bool messaggioLungo(std::string_view testo) { return fondamenta::testo::contaCaratteri(testo) > 50; }

}  // namespace nucleo

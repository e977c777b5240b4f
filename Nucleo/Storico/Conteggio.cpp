#include "Nucleo/Storico/Conteggio.hpp"

#include <unicode/utf8.h>

#include <vector>

#include "Fondamenta/Testo/Proprieta.hpp"

namespace nucleo {

namespace {

std::vector<char32_t> scalari(std::string_view t) {
  std::vector<char32_t> s;
  s.reserve(t.size());
  std::int32_t i = 0, n = static_cast<std::int32_t>(t.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(t.data(), i, n, c);
    s.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return s;
}

}  // namespace

// Words are runs of letters, marks and numbers; a "." or "," between two digits
// and a "-" inside a word before a letter or digit keep the word open, so
// "e-mail", "3,14" and "1.000.000" are one word each.
std::int64_t Conteggio::contaParole(std::string_view testo) {
  using fondamenta::testo::appartiene;
  using fondamenta::testo::Insieme;
  auto s = scalari(testo);
  if (s.empty()) return 0;
  auto alnum = [](char32_t c) { return appartiene(c, Insieme::alfanumerici); };
  auto cifra = [](char32_t c) { return appartiene(c, Insieme::cifreDecimali); };
  bool aperta = alnum(s[0]);
  std::int64_t n = aperta ? 1 : 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char32_t c = s[i], p = s[i - 1];
    bool haSeguente = i + 1 < s.size();
    char32_t dopo = haSeguente ? s[i + 1] : 0;
    if (alnum(c)) {
      if (!aperta) ++n;
      aperta = true;
    } else if (c == U'.' || c == U',') {
      if (!(haSeguente && cifra(p) && cifra(dopo))) aperta = false;
    } else if (c == U'-') {
      if (!haSeguente) continue;
      aperta = aperta && alnum(dopo);
    } else {
      aperta = false;
    }
  }
  return n;
}

}  // namespace nucleo

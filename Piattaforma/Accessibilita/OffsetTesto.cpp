#include "Piattaforma/Accessibilita/OffsetTesto.hpp"

#include <unicode/utf8.h>

namespace piattaforma::offset {

namespace {
// Walks the text one code point at a time (invalid bytes count as one U+FFFD each).
template <class F>
void perPunto(std::string_view s, F&& f) {
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    const std::int32_t inizio = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, n, c);
    if (c < 0) c = 0xFFFD;
    if (!f(inizio, c)) return;
  }
}
}  // namespace

std::int64_t unitaDaPunti(std::string_view utf8, std::int64_t punti) {
  std::int64_t unita = 0, visti = 0;
  perPunto(utf8, [&](std::int32_t, UChar32 c) {
    if (visti >= punti) return false;
    ++visti;
    unita += c > 0xFFFF ? 2 : 1;
    return true;
  });
  return unita;
}

std::int64_t puntiDaUnita(std::string_view utf8, std::int64_t unita, bool perEccesso) {
  std::int64_t contate = 0, punti = 0;
  perPunto(utf8, [&](std::int32_t, UChar32 c) {
    const int larghezza = c > 0xFFFF ? 2 : 1;
    if (contate + larghezza > unita) {
      if (perEccesso && contate < unita) ++punti;
      return false;
    }
    contate += larghezza;
    ++punti;
    return true;
  });
  return punti;
}

std::size_t byteDaPunti(std::string_view utf8, std::int64_t punti) {
  std::int64_t visti = 0;
  std::size_t byte = utf8.size();
  perPunto(utf8, [&](std::int32_t inizio, UChar32) {
    if (visti == punti) {
      byte = static_cast<std::size_t>(inizio);
      return false;
    }
    ++visti;
    return true;
  });
  return byte;
}

}  // namespace piattaforma::offset

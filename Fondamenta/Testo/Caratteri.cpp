#include "Fondamenta/Testo/Caratteri.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace fondamenta::testo {

namespace {

bool ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Grapheme_Cluster_Break of a scalar (ASCII answered without a lookup).
int classe(UChar32 c) {
  if (c < 0x80) {
    if (c == '\r') return U_GCB_CR;
    if (c == '\n') return U_GCB_LF;
    return (c < 0x20 || c == 0x7F) ? U_GCB_CONTROL : U_GCB_OTHER;
  }
  return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// True when the pair (prima, dopo) surely has a boundary between them
// whatever precedes: no rule joins a plain character (Other) to anything but
// a following Extend, ZWJ or SpacingMark; controls break on both sides except
// CR LF. False means "ask the break iterator".
bool confineCerto(int prima, int dopo) {
  if (prima == U_GCB_CR) return dopo != U_GCB_LF;
  if (prima == U_GCB_LF || prima == U_GCB_CONTROL) return true;
  if (dopo == U_GCB_CR || dopo == U_GCB_LF || dopo == U_GCB_CONTROL) return true;
  return prima == U_GCB_OTHER && dopo != U_GCB_EXTEND && dopo != U_GCB_ZWJ && dopo != U_GCB_SPACING_MARK;
}

UChar32 leggi(std::string_view s, std::size_t& i) {
  UChar32 c;
  auto k = static_cast<std::int32_t>(i);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), k, static_cast<std::int32_t>(s.size()), c);
  i = static_cast<std::size_t>(k);
  return c < 0 ? 0xFFFD : c;
}

UChar32 leggiIndietro(std::string_view s, std::size_t& i) {
  UChar32 c;
  auto k = static_cast<std::int32_t>(i);
  U8_PREV(reinterpret_cast<const std::uint8_t*>(s.data()), 0, k, c);
  i = static_cast<std::size_t>(k);
  return c < 0 ? 0xFFFD : c;
}

// One character break iterator per thread, re-aimed with setText (never
// rebuilt per call). `proprietario` tells a lazy walk whether someone else
// re-aimed it in between.
struct Rottura {
  std::unique_ptr<icu::BreakIterator> iteratore;
  UText testo = UTEXT_INITIALIZER;
  const char* dati = nullptr;
  std::size_t lunghezza = 0;
  std::uint64_t proprietario = 0;
  std::uint64_t prossimoProprietario = 1;

  Rottura() {
    UErrorCode stato = U_ZERO_ERROR;
    iteratore.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), stato));
  }
  ~Rottura() { utext_close(&testo); }

  icu::BreakIterator& mira(std::string_view s, std::uint64_t chi = 0) {
    UErrorCode stato = U_ZERO_ERROR;
    utext_openUTF8(&testo, s.data(), static_cast<int64_t>(s.size()), &stato);
    iteratore->setText(&testo, stato);
    dati = s.data();
    lunghezza = s.size();
    proprietario = chi;
    return *iteratore;
  }
};

Rottura& rottura() {
  thread_local Rottura r;
  return r;
}

// Same, over UTF-16 buffers.
struct Rottura16 {
  std::unique_ptr<icu::BreakIterator> iteratore;
  UText testo = UTEXT_INITIALIZER;
  Rottura16() {
    UErrorCode stato = U_ZERO_ERROR;
    iteratore.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), stato));
  }
  ~Rottura16() { utext_close(&testo); }
  icu::BreakIterator& mira(const icu::UnicodeString& s) {
    UErrorCode stato = U_ZERO_ERROR;
    utext_openUChars(&testo, s.getBuffer(), s.length(), &stato);
    iteratore->setText(&testo, stato);
    return *iteratore;
  }
};

Rottura16& rottura16() {
  thread_local Rottura16 r;
  return r;
}

// Lazily aimed iterator for one call.
class Cursore {
 public:
  explicit Cursore(std::string_view s) : s_(s) {}
  icu::BreakIterator& bi() {
    if (!bi_) bi_ = &rottura().mira(s_);
    return *bi_;
  }

  // The boundary after `p` (a boundary, p < size). The pair of scalars
  // around the next position usually settles it; the iterator only when not.
  std::size_t seguente(std::size_t p) {
    const std::size_t n = s_.size();
    if (ascii(s_[p]) && (p + 1 == n || ascii(s_[p + 1])))
      return (s_[p] == '\r' && p + 1 < n && s_[p + 1] == '\n') ? p + 2 : p + 1;
    std::size_t q = p;
    const int prima = classe(leggi(s_, q));
    if (q >= n) return n;
    std::size_t r = q;
    if (confineCerto(prima, classe(leggi(s_, r)))) return q;
    return static_cast<std::size_t>(bi().following(static_cast<int32_t>(p)));
  }

  // The boundary before `p` (a boundary, p > 0).
  std::size_t precedente(std::size_t p) {
    if (ascii(s_[p - 1]) && (p == 1 || ascii(s_[p - 2])))
      return (p >= 2 && s_[p - 2] == '\r' && s_[p - 1] == '\n') ? p - 2 : p - 1;
    std::size_t q = p;
    const int dopo = classe(leggiIndietro(s_, q));
    if (q == 0) return 0;
    std::size_t r = q;
    if (confineCerto(classe(leggiIndietro(s_, r)), dopo)) return q;
    return static_cast<std::size_t>(bi().preceding(static_cast<int32_t>(p)));
  }

  bool confine(std::size_t p) {
    if (p == 0 || p >= s_.size()) return p == 0 || p == s_.size();
    if ((static_cast<unsigned char>(s_[p]) & 0xC0) == 0x80) return false;
    if (ascii(s_[p - 1]) && ascii(s_[p])) return !(s_[p - 1] == '\r' && s_[p] == '\n');
    std::size_t q = p, r = p;
    if (confineCerto(classe(leggiIndietro(s_, q)), classe(leggi(s_, r)))) return true;
    return bi().isBoundary(static_cast<int32_t>(p));
  }

  // The last boundary at or before `p` (< size).
  std::size_t finoA(std::size_t p) {
    while (p > 0 && (static_cast<unsigned char>(s_[p]) & 0xC0) == 0x80) --p;
    if (confine(p)) return p;
    const auto q = bi().preceding(static_cast<int32_t>(p));
    return q == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(q);
  }

 private:
  std::string_view s_;
  icu::BreakIterator* bi_ = nullptr;
};

}  // namespace

std::size_t contaCaratteri(std::string_view testo) {
  std::size_t conteggio = 0;
  Cursore c(testo);
  for (std::size_t p = 0; p < testo.size(); p = c.seguente(p)) ++conteggio;
  return conteggio;
}

std::string_view prefissoCaratteri(std::string_view testo, std::size_t n) {
  Cursore c(testo);
  std::size_t p = 0;
  for (std::size_t i = 0; i < n && p < testo.size(); ++i) p = c.seguente(p);
  return testo.substr(0, p);
}

std::string_view suffissoCaratteri(std::string_view testo, std::size_t n) {
  Cursore c(testo);
  std::size_t p = testo.size();
  for (std::size_t i = 0; i < n && p > 0; ++i) p = c.precedente(p);
  return testo.substr(p);
}

bool eConfine(std::string_view testo, std::size_t byte) { return Cursore(testo).confine(byte); }

std::size_t confineFinoA(std::string_view testo, std::size_t byte) {
  return byte >= testo.size() ? testo.size() : Cursore(testo).finoA(byte);
}

bool iniziaCon(std::string_view testo, std::string_view prefisso) {
  return testo.substr(0, prefisso.size()) == prefisso && eConfine(testo, prefisso.size());
}

bool finisceCon(std::string_view testo, std::string_view suffisso) {
  return testo.size() >= suffisso.size() && testo.substr(testo.size() - suffisso.size()) == suffisso &&
         eConfine(testo, testo.size() - suffisso.size());
}

std::vector<std::string_view> caratteri(std::string_view testo) {
  std::vector<std::string_view> uscita;
  uscita.reserve(testo.size());
  Cursore c(testo);
  for (std::size_t p = 0; p < testo.size();) {
    std::size_t q = c.seguente(p);
    uscita.push_back(testo.substr(p, q - p));
    p = q;
  }
  return uscita;
}

namespace {

// The boundary after p for a lazy walk: re-aims the shared iterator only when
// another call used it since. Each walk has its own token.
std::size_t seguenteLazy(std::string_view s, std::size_t p, std::uint64_t& token) {
  const std::size_t n = s.size();
  if (p >= n) return n;
  if (ascii(s[p]) && (p + 1 == n || ascii(s[p + 1])))
    return (s[p] == '\r' && p + 1 < n && s[p + 1] == '\n') ? p + 2 : p + 1;
  std::size_t q = p;
  const int prima = classe(leggi(s, q));
  if (q >= n) return n;
  std::size_t r = q;
  if (confineCerto(prima, classe(leggi(s, r)))) return q;
  Rottura& rr = rottura();
  if (token == 0) token = rr.prossimoProprietario++;
  icu::BreakIterator& bi =
      (rr.proprietario == token && rr.dati == s.data() && rr.lunghezza == n) ? *rr.iteratore : rr.mira(s, token);
  return static_cast<std::size_t>(bi.following(static_cast<int32_t>(p)));
}

}  // namespace

Caratteri::iterator::iterator(std::string_view testo, std::size_t inizio) : testo_(testo), inizio_(inizio) {
  std::uint64_t token = 0;
  fine_ = seguenteLazy(testo_, inizio_, token);
  token_ = token;
}

Caratteri::iterator& Caratteri::iterator::operator++() {
  inizio_ = fine_;
  fine_ = seguenteLazy(testo_, inizio_, token_);
  return *this;
}

std::int32_t lunghezzaUtf16(std::string_view testo) noexcept {
  std::int32_t n = 0;
  for (char ch : testo) {
    const auto b = static_cast<unsigned char>(ch);
    n += ((b & 0xC0) != 0x80) + (b >= 0xF0);
  }
  return n;
}

bool eConfineUtf16(const icu::UnicodeString& testo, std::int32_t unita) {
  if (unita <= 0 || unita >= testo.length()) return unita == 0 || unita == testo.length();
  return rottura16().mira(testo).isBoundary(unita);
}

namespace {

// The last boundary before `unita` (0 < unita < length). ICU reads an offset
// between the two units of a surrogate pair as the pair's start, so preceding()
// there would skip the boundary at that start: look from the start itself.
std::int32_t confinePrima(icu::BreakIterator& bi, const icu::UnicodeString& testo, std::int32_t unita) {
  if (U16_IS_TRAIL(testo.charAt(unita)) && U16_IS_LEAD(testo.charAt(unita - 1))) {
    --unita;
    if (bi.isBoundary(unita)) return unita;
  }
  const std::int32_t p = bi.preceding(unita);
  return p == icu::BreakIterator::DONE ? 0 : p;
}

}  // namespace

std::int32_t confinePrecedente(const icu::UnicodeString& testo, std::int32_t unita) {
  if (unita <= 0) return 0;
  if (unita >= testo.length()) {
    if (unita > testo.length()) return testo.length();
    const std::int32_t p = rottura16().mira(testo).preceding(unita);
    return p == icu::BreakIterator::DONE ? 0 : p;
  }
  return confinePrima(rottura16().mira(testo), testo, unita);
}

std::int32_t confineSeguente(const icu::UnicodeString& testo, std::int32_t unita) {
  if (unita >= testo.length()) return testo.length();
  if (unita < 0) return 0;
  const std::int32_t p = rottura16().mira(testo).following(unita);
  return p == icu::BreakIterator::DONE ? testo.length() : p;
}

std::pair<std::int32_t, std::int32_t> allargaACaratteri(const icu::UnicodeString& testo, std::int32_t inizio,
                                                        std::int32_t fine) {
  const std::int32_t n = testo.length();
  inizio = std::clamp(inizio, 0, n);
  fine = std::clamp(fine, inizio, n);
  icu::BreakIterator& bi = rottura16().mira(testo);
  if (inizio > 0 && inizio < n && !bi.isBoundary(inizio)) inizio = confinePrima(bi, testo, inizio);
  if (fine > 0 && fine < n && !bi.isBoundary(fine)) fine = bi.following(fine);
  return {inizio, fine};
}

std::size_t contaCaratteriUtf16(const icu::UnicodeString& testo) {
  icu::BreakIterator& bi = rottura16().mira(testo);
  std::size_t conteggio = 0;
  bi.first();
  while (bi.next() != icu::BreakIterator::DONE) ++conteggio;
  return conteggio;
}

}  // namespace fondamenta::testo

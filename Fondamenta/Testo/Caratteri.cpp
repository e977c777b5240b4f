#include "Fondamenta/Testo/Caratteri.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace fondamenta::testo {

namespace {

bool ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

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

  // The boundary after `p` (a boundary, p < size). Two ASCII bytes always
  // have a boundary between them except CR LF.
  std::size_t seguente(std::size_t p) {
    const std::size_t n = s_.size();
    if (ascii(s_[p])) {
      if (p + 1 == n) return n;
      if (ascii(s_[p + 1])) return (s_[p] == '\r' && s_[p + 1] == '\n') ? p + 2 : p + 1;
    }
    return static_cast<std::size_t>(bi().following(static_cast<int32_t>(p)));
  }

  // The boundary before `p` (p > 0).
  std::size_t precedente(std::size_t p) {
    if (ascii(s_[p - 1]) && (p == 1 || ascii(s_[p - 2]))) {
      return (p >= 2 && s_[p - 2] == '\r' && s_[p - 1] == '\n') ? p - 2 : p - 1;
    }
    return static_cast<std::size_t>(bi().preceding(static_cast<int32_t>(p)));
  }

  bool confine(std::size_t p) {
    if (p == 0 || p >= s_.size()) return p == 0 || p == s_.size();
    if ((static_cast<unsigned char>(s_[p]) & 0xC0) == 0x80) return false;
    if (ascii(s_[p - 1]) && ascii(s_[p])) return !(s_[p - 1] == '\r' && s_[p] == '\n');
    return bi().isBoundary(static_cast<int32_t>(p));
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
  if (ascii(s[p])) {
    if (p + 1 == n) return n;
    if (ascii(s[p + 1])) return (s[p] == '\r' && s[p + 1] == '\n') ? p + 2 : p + 1;
  }
  Rottura& r = rottura();
  if (token == 0) token = r.prossimoProprietario++;
  icu::BreakIterator& bi =
      (r.proprietario == token && r.dati == s.data() && r.lunghezza == n) ? *r.iteratore : r.mira(s, token);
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

std::int32_t confinePrecedente(const icu::UnicodeString& testo, std::int32_t unita) {
  if (unita <= 0) return 0;
  if (unita > testo.length()) return testo.length();
  const std::int32_t p = rottura16().mira(testo).preceding(unita);
  return p == icu::BreakIterator::DONE ? 0 : p;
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
  if (inizio < n && !bi.isBoundary(inizio)) inizio = bi.preceding(inizio);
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

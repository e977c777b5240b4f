/*
 * Wraps ICU regular expressions for UTF-8 callers: patterns run over a UTF-16 form of the text,
 * and matches come back as byte intervals. A Schema gets its compiled pattern from a shared,
 * bounded cache, and its search methods create a short-lived Ricerca, directly or through perOgni.
 * Replacement and splitting walk the matches in order and copy or slice the text between them.
 * Overloads taking a string_view convert the text on each call, so pass a TestoUtf16 when one text
 * is searched repeatedly. Warm-up functions can be registered and run together later.
 */
#include "Fondamenta/Testo/Schema.hpp"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "Fondamenta/Testo/Caratteri.hpp"

namespace fondamenta::testo {

// Opzioni values are cast straight to ICU flags in compila, so each must keep the same bit as its
// ICU counterpart.
static_assert(static_cast<std::uint32_t>(Opzioni::senzaMaiuscole) == UREGEX_CASE_INSENSITIVE &&
              static_cast<std::uint32_t>(Opzioni::commenti) == UREGEX_COMMENTS &&
              static_cast<std::uint32_t>(Opzioni::puntoTutto) == UREGEX_DOTALL &&
              static_cast<std::uint32_t>(Opzioni::letterale) == UREGEX_LITERAL &&
              static_cast<std::uint32_t>(Opzioni::multiriga) == UREGEX_MULTILINE &&
              static_cast<std::uint32_t>(Opzioni::righeUnix) == UREGEX_UNIX_LINES &&
              static_cast<std::uint32_t>(Opzioni::confiniUnicode) == UREGEX_UWORD);

namespace {

// The shared pointer lets a Schema go on using its pattern after the cache has evicted the entry.
struct Compilato {
  std::shared_ptr<const icu::RegexPattern> schema;
  std::int32_t gruppi = 0;
};

Compilato compila(std::string_view modello, Opzioni opzioni) {
  UParseError errore{};
  UErrorCode stato = U_ZERO_ERROR;
  std::shared_ptr<const icu::RegexPattern> schema(
      icu::RegexPattern::compile(aUnicodeString(modello), static_cast<std::uint32_t>(opzioni), errore, stato));
  if (U_FAILURE(stato) || !schema) {
    // Thrown before anything is stored, so an invalid pattern leaves no cache entry and is
    // compiled again at each attempt.
    throw ErroreSchema("Espressione regolare non valida: \"" + std::string(modello) + "\" (" + u_errorName(stato) +
                       ")");
  }
  // A temporary matcher, needed only to read the group count once; group 0 is not included in that
  // count.
  std::unique_ptr<icu::RegexMatcher> m(schema->matcher(stato));
  return {std::move(schema), m ? m->groupCount() : 0};
}

// Bounded cache keyed by pattern text and flags, least recently used evicted.
// Compilation happens outside the lock; a racing duplicate is dropped.
class Cache {
 public:
  static constexpr std::size_t capienza = 512;

  Compilato prendi(std::string_view modello, Opzioni opzioni) {
    std::string chiave;
    chiave.reserve(modello.size() + 5);
    // The raw flag bytes come first at a fixed width, so equal patterns with different options get
    // different keys.
    chiave.append(reinterpret_cast<const char*>(&opzioni), sizeof(opzioni)).append(modello);
    {
      std::lock_guard blocco(mutex_);
      if (auto it = mappa_.find(chiave); it != mappa_.end()) {
        // splice relinks the node without invalidating iterators, so the position stored in the
        // entry stays right.
        ordine_.splice(ordine_.begin(), ordine_, it->second.posizione);
        return it->second.valore;
      }
    }
    Compilato nuovo = compila(modello, opzioni);
    std::lock_guard blocco(mutex_);
    // Another thread may have added the key while the lock was released. Without this second
    // lookup, ordine_ would gain a second node for a key that mappa_ holds once.
    if (auto it = mappa_.find(chiave); it != mappa_.end()) return it->second.valore;
    // The list node must exist before the map entry that stores its iterator; the list takes a
    // copy because the key is moved into the map next.
    ordine_.push_front(chiave);
    mappa_.emplace(std::move(chiave), Voce{nuovo, ordine_.begin()});
    if (mappa_.size() > capienza) {
      // The 513th entry pushes out the last key in the list, never the new one at the front. The
      // map goes first, because the key to erase lives in the node that pop_back destroys.
      mappa_.erase(ordine_.back());
      ordine_.pop_back();
    }
    return nuovo;
  }

  std::size_t voci() {
    std::lock_guard blocco(mutex_);
    return mappa_.size();
  }
  void svuota() {
    std::lock_guard blocco(mutex_);
    mappa_.clear();
    ordine_.clear();
  }

 private:
  struct Voce {
    Compilato valore;
    std::list<std::string>::iterator posizione;
  };
  // Guards both containers, which always hold the same set of keys.
  std::mutex mutex_;
  std::list<std::string> ordine_;
  std::unordered_map<std::string, Voce> mappa_;
};

Cache& cache() {
  static Cache c;
  return c;
}

// A matcher over the text's UTF-16 form; results mapped back to bytes.
class Ricerca {
 public:
  // Keeps a reference to testo, and the matcher depends on the pattern, so both must outlive this
  // object.
  Ricerca(const icu::RegexPattern& schema, std::int32_t gruppi, const TestoUtf16& testo)
      : testo_(testo), gruppi_(gruppi) {
    UErrorCode stato = U_ZERO_ERROR;
    matcher_.reset(schema.matcher(testo.utf16(), stato));
  }

  bool trova() {
    UErrorCode stato = U_ZERO_ERROR;
    return matcher_->find(stato) && U_SUCCESS(stato);
  }
  // The text before the offset remains part of the input, so a lookbehind can still see it.
  bool trovaDa(std::size_t byte) {
    UErrorCode stato = U_ZERO_ERROR;
    return matcher_->find(testo_.aUnita(byte), stato) && U_SUCCESS(stato);
  }
  bool combacia() {
    UErrorCode stato = U_ZERO_ERROR;
    return matcher_->matches(stato) && U_SUCCESS(stato);
  }

  // The current match in bytes. Ends of all groups are mapped in ascending
  // order, so the offset cursor keeps walking forward.
  Corrispondenza corrente() {
    UErrorCode stato = U_ZERO_ERROR;
    // One slot more than the capturing groups, because slot 0 is the whole match.
    std::vector<std::optional<Intervallo>> gruppi(static_cast<std::size_t>(gruppi_) + 1);
    estremi_.clear();
    for (std::int32_t g = 0; g <= gruppi_; ++g) {
      const std::int32_t a = matcher_->start(g, stato);
      // A group that took no part in the match starts at -1 and keeps an empty optional, distinct
      // from a group that matched empty text.
      if (a < 0) continue;
      // The second number encodes group and side: even for a start, odd for an end. For (a)(b) on
      // "ab" the pair {1, 3} is the end of group 1 and {1, 4} the start of group 2. Sorting orders
      // the offsets, and posto / 2 and posto % 2 recover the slot afterwards.
      estremi_.push_back({a, 2 * g});
      estremi_.push_back({matcher_->end(g, stato), 2 * g + 1});
    }
    std::sort(estremi_.begin(), estremi_.end());
    for (auto [unita, posto] : estremi_) {
      auto& g = gruppi[static_cast<std::size_t>(posto / 2)];
      if (!g) g.emplace();
      (posto % 2 ? g->fine : g->inizio) = testo_.aByte(unita);
    }
    return Corrispondenza(testo_.utf8(), std::move(gruppi));
  }

 private:
  const TestoUtf16& testo_;
  std::int32_t gruppi_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
  std::vector<std::pair<std::int32_t, std::int32_t>> estremi_;
};

template <typename F>
void perOgni(const icu::RegexPattern& schema, std::int32_t gruppi, const TestoUtf16& testo, F&& f) {
  Ricerca r(schema, gruppi, testo);
  // ICU's find moves on by itself after an empty match, so a pattern such as "x*" does not loop
  // forever. The callback returns false to stop early.
  while (r.trova()) {
    if (!f(r.corrente())) break;
  }
}

template <typename F>
std::string sostituisciTutte(const icu::RegexPattern& schema, std::int32_t gruppi, const TestoUtf16& testo,
                             bool soloPrima, F&& scrivi) {
  const std::string_view s = testo.utf8();
  std::string uscita;
  uscita.reserve(s.size() + s.size() / 4);
  std::size_t ultimo = 0;
  perOgni(schema, gruppi, testo, [&](const Corrispondenza& c) {
    const Intervallo i = c.intervallo();
    // Copies the untouched text since the previous match. Replacing \d with "#" in "a1b2" appends
    // "a", "#", "b", "#" and finally an empty tail.
    uscita.append(s.substr(ultimo, i.inizio - ultimo));
    scrivi(c, uscita);
    ultimo = i.fine;
    return !soloPrima;
  });
  uscita.append(s.substr(ultimo));
  return uscita;
}

}  // namespace

Schema::Schema(std::string_view modello, Opzioni opzioni)
    : modello_(std::make_shared<const std::string>(modello)), opzioni_(opzioni) {
  // Throws ErroreSchema if the pattern does not compile.
  Compilato c = cache().prendi(modello, opzioni);
  compilato_ = std::move(c.schema);
  gruppi_ = c.gruppi;
}

// Compiles every time and neither reads nor fills the shared cache, so a one-off pattern cannot
// evict others.
Schema Schema::senzaCache(std::string_view modello, Opzioni opzioni) {
  Schema s;
  s.modello_ = std::make_shared<const std::string>(modello);
  s.opzioni_ = opzioni;
  Compilato c = compila(modello, opzioni);
  s.compilato_ = std::move(c.schema);
  s.gruppi_ = c.gruppi;
  return s;
}

std::size_t Schema::numeroGruppi() const { return static_cast<std::size_t>(gruppi_); }

std::optional<Corrispondenza> Schema::cerca(const TestoUtf16& testo, std::size_t da) const {
  // An offset equal to the size is allowed, since an empty match can still occur at the very end.
  if (da > testo.utf8().size()) return std::nullopt;
  Ricerca r(*compilato_, gruppi_, testo);
  if (!r.trovaDa(da)) return std::nullopt;
  return r.corrente();
}

std::optional<Corrispondenza> Schema::cerca(std::string_view testo, std::size_t da) const {
  return cerca(TestoUtf16(testo), da);
}

bool Schema::trova(const TestoUtf16& testo) const { return Ricerca(*compilato_, gruppi_, testo).trova(); }
bool Schema::trova(std::string_view testo) const { return trova(TestoUtf16(testo)); }

bool Schema::combaciaTutto(std::string_view testo) const {
  TestoUtf16 t(testo);
  return Ricerca(*compilato_, gruppi_, t).combacia();
}

std::vector<Corrispondenza> Schema::tutte(const TestoUtf16& testo) const {
  std::vector<Corrispondenza> uscita;
  perOgni(*compilato_, gruppi_, testo, [&](Corrispondenza c) {
    uscita.push_back(std::move(c));
    return true;
  });
  return uscita;
}

std::vector<Corrispondenza> Schema::tutte(std::string_view testo) const { return tutte(TestoUtf16(testo)); }

std::string Schema::sostituisci(const TestoUtf16& testo, std::string_view modelloSostituto) const {
  return sostituisciTutte(*compilato_, gruppi_, testo, false, [&](const Corrispondenza& c, std::string& uscita) {
    espandiTemplate(c, modelloSostituto, uscita);
  });
}

std::string Schema::sostituisci(std::string_view testo, std::string_view modelloSostituto) const {
  return sostituisci(TestoUtf16(testo), modelloSostituto);
}

std::string Schema::sostituisciPrima(std::string_view testo, std::string_view modelloSostituto) const {
  TestoUtf16 t(testo);
  return sostituisciTutte(*compilato_, gruppi_, t, true, [&](const Corrispondenza& c, std::string& uscita) {
    espandiTemplate(c, modelloSostituto, uscita);
  });
}

std::string Schema::sostituisciCon(const TestoUtf16& testo, const Sostituto& sostituto) const {
  return sostituisciTutte(*compilato_, gruppi_, testo, false,
                          [&](const Corrispondenza& c, std::string& uscita) { uscita += sostituto(c); });
}

std::string Schema::sostituisciCon(std::string_view testo, const Sostituto& sostituto) const {
  return sostituisciCon(TestoUtf16(testo), sostituto);
}

// Gives one piece more than there are matches, empty ones included: splitting "a,,b" on a comma
// yields "a", "" and "b". The pieces are views, valid only as long as the caller's text.
std::vector<std::string_view> Schema::dividi(std::string_view testo) const {
  std::vector<std::string_view> pezzi;
  TestoUtf16 t(testo);
  std::size_t ultimo = 0;
  perOgni(*compilato_, gruppi_, t, [&](const Corrispondenza& c) {
    const Intervallo i = c.intervallo();
    pezzi.push_back(testo.substr(ultimo, i.inizio - ultimo));
    ultimo = i.fine;
    return true;
  });
  pezzi.push_back(testo.substr(ultimo));
  return pezzi;
}

void espandiTemplate(const Corrispondenza& c, std::string_view t, std::string& uscita) {
  const std::size_t gruppi = c.numeroGruppi();
  for (std::size_t i = 0; i < t.size();) {
    const char ch = t[i];
    // A backslash makes the next byte literal, so "\$1" writes "$1". A lone backslash at the end,
    // or a '$' with no digit after it, falls to the last branch and is copied as it is.
    if (ch == '\\' && i + 1 < t.size()) {
      uscita += t[i + 1];
      i += 2;
    } else if (ch == '$' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
      // The first digit always belongs to the reference; more digits join
      // while the number still names an existing group.
      std::size_t n = static_cast<std::size_t>(t[i + 1] - '0');
      i += 2;
      // With gruppi equal to 3, "$12" stops because 12 > 3 and gives group 1 followed by a literal
      // "2"; with 12 groups it names group 12.
      while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        const std::size_t piu = n * 10 + static_cast<std::size_t>(t[i] - '0');
        if (piu > gruppi) break;
        n = piu;
        ++i;
      }
      uscita += c.testo(n);
    } else {
      uscita += ch;
      ++i;
    }
  }
}

std::string espandiTemplate(const Corrispondenza& c, std::string_view modelloSostituto) {
  std::string uscita;
  espandiTemplate(c, modelloSostituto, uscita);
  return uscita;
}

// The inverse of espandiTemplate for literal text: "$5" becomes "\$5", which expands back to "$5".
std::string escapeTemplate(std::string_view testo) {
  std::string uscita;
  uscita.reserve(testo.size() + 4);
  for (char ch : testo) {
    if (ch == '\\' || ch == '$') uscita += '\\';
    uscita += ch;
  }
  return uscita;
}

std::string escapeSchema(std::string_view testo) {
  static constexpr std::string_view meta = "\\^$.|?*+()[]{}/";
  std::string uscita;
  uscita.reserve(testo.size() + 8);
  // Working byte by byte is enough for UTF-8, because the bytes of a multi-byte character are all
  // above 0x7F and never equal one of these ASCII signs.
  for (char ch : testo) {
    if (meta.find(ch) != std::string_view::npos) uscita += '\\';
    uscita += ch;
  }
  return uscita;
}

std::optional<Intervallo> cercaLetterale(std::string_view testo, std::string_view ago, bool senzaMaiuscole,
                                         std::size_t da) {
  if (da > testo.size()) return std::nullopt;
  if (ago.empty()) return Intervallo{da, da};
  if (!senzaMaiuscole) {
    // A hit counts only if eConfine accepts both its ends. After a rejected one the search resumes
    // a single byte later, so overlapping candidates are not missed.
    for (std::size_t p = testo.find(ago, da); p != std::string_view::npos; p = testo.find(ago, p + 1)) {
      if (eConfine(testo, p) && eConfine(testo, p + ago.size())) return Intervallo{p, p + ago.size()};
    }
    return std::nullopt;
  }
  // The literal flag makes ICU read the needle as plain text, so it needs no escaping. The
  // compiled needle comes from the shared cache, and the text is converted once for all the
  // retries below.
  const Schema schema(ago, Opzioni::letterale | Opzioni::senzaMaiuscole);
  TestoUtf16 t(testo);
  std::size_t inizio = da;
  // A rejected match is retried from just after its start rather than its end, again to keep
  // overlapping candidates; continuation bytes are skipped so that the offset falls on a code
  // point.
  while (inizio <= testo.size()) {
    auto c = schema.cerca(t, inizio);
    if (!c) return std::nullopt;
    const Intervallo i = c->intervallo();
    if (eConfine(testo, i.inizio) && eConfine(testo, i.fine)) return i;
    // Next candidate: one code point further.
    inizio = i.inizio + 1;
    while (inizio < testo.size() && (static_cast<unsigned char>(testo[inizio]) & 0xC0) == 0x80) ++inizio;
  }
  return std::nullopt;
}

namespace {

struct Registro {
  std::mutex mutex;
  std::vector<void (*)()> funzioni;
};

Registro& registro() {
  // Built on first use, so registration also works from static initialisers in other source files.
  static Registro r;
  return r;
}

}  // namespace

void registraRiscaldamento(void (*riscalda)()) {
  std::lock_guard blocco(registro().mutex);
  registro().funzioni.push_back(riscalda);
}

void riscaldaSchemi() {
  std::vector<void (*)()> funzioni;
  {
    std::lock_guard blocco(registro().mutex);
    // The functions run on a copy, outside the lock: one that calls registraRiscaldamento would
    // otherwise block on the mutex its own thread holds. Whatever is registered meanwhile waits
    // for the next call, and each call runs the full list again.
    funzioni = registro().funzioni;
  }
  for (auto f : funzioni) f();
}

std::size_t vociCacheSchemi() { return cache().voci(); }
void svuotaCacheSchemi() { cache().svuota(); }

}  // namespace fondamenta::testo

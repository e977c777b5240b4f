#pragma once
// Regular expressions over ICU's engine through one bounded compile cache.
// A Schema is cheap to copy and shareable across threads; each call makes its
// own matcher. Results are UTF-8 byte ranges of the subject.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fondamenta/Errore.hpp"
#include "Fondamenta/Testo/Utf8.hpp"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace fondamenta::testo {

// Flags, combinable with |. Values are ICU's URegexpFlag bits.
enum class Opzioni : std::uint32_t {
  nessuna = 0,
  senzaMaiuscole = 2,    // UREGEX_CASE_INSENSITIVE
  commenti = 4,          // UREGEX_COMMENTS
  puntoTutto = 32,       // UREGEX_DOTALL
  letterale = 16,        // UREGEX_LITERAL
  multiriga = 8,         // UREGEX_MULTILINE
  righeUnix = 1,         // UREGEX_UNIX_LINES
  confiniUnicode = 256,  // UREGEX_UWORD
};
constexpr Opzioni operator|(Opzioni a, Opzioni b) {
  return static_cast<Opzioni>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool ha(Opzioni insieme, Opzioni o) {
  return (static_cast<std::uint32_t>(insieme) & static_cast<std::uint32_t>(o)) != 0;
}

// A pattern that does not compile.
class ErroreSchema : public Errore {
 public:
  using Errore::Errore;
};

// Byte range [inizio, fine) in the subject.
struct Intervallo {
  std::size_t inizio = 0;
  std::size_t fine = 0;
  std::size_t lunghezza() const { return fine - inizio; }
  bool operator==(const Intervallo&) const = default;
};

// One match: group 0 is the whole match; a group that did not take part has no range.
class Corrispondenza {
 public:
  Corrispondenza(std::string_view soggetto, std::vector<std::optional<Intervallo>> gruppi)
      : soggetto_(soggetto), gruppi_(std::move(gruppi)) {}

  Intervallo intervallo() const { return *gruppi_[0]; }
  std::size_t numeroGruppi() const { return gruppi_.size() - 1; }  // capture groups
  std::optional<Intervallo> gruppo(std::size_t n) const { return n < gruppi_.size() ? gruppi_[n] : std::nullopt; }
  bool partecipa(std::size_t n) const { return gruppo(n).has_value(); }
  // Text of group n; "" when it did not take part or does not exist.
  std::string_view testo(std::size_t n = 0) const {
    auto g = gruppo(n);
    return g ? soggetto_.substr(g->inizio, g->lunghezza()) : std::string_view{};
  }
  std::string_view soggetto() const { return soggetto_; }

 private:
  std::string_view soggetto_;
  std::vector<std::optional<Intervallo>> gruppi_;
};

using Sostituto = std::function<std::string(const Corrispondenza&)>;

class Schema {
 public:
  // Compiles through the shared cache (pattern text + flags); throws ErroreSchema.
  explicit Schema(std::string_view modello, Opzioni opzioni = Opzioni::nessuna);
  // Compiles without entering the shared cache (big one-off patterns).
  static Schema senzaCache(std::string_view modello, Opzioni opzioni = Opzioni::nessuna);

  const std::string& modello() const { return *modello_; }
  Opzioni opzioni() const { return opzioni_; }
  std::size_t numeroGruppi() const;

  // First match at or after byte `da` (on a code point boundary).
  std::optional<Corrispondenza> cerca(std::string_view testo, std::size_t da = 0) const;
  std::optional<Corrispondenza> cerca(const TestoUtf16& testo, std::size_t da = 0) const;
  bool trova(std::string_view testo) const;
  bool trova(const TestoUtf16& testo) const;
  // The whole text matches.
  bool combaciaTutto(std::string_view testo) const;

  std::vector<Corrispondenza> tutte(std::string_view testo) const;
  std::vector<Corrispondenza> tutte(const TestoUtf16& testo) const;

  // Every match replaced by the expanded template ($n, \x: see espandiTemplate).
  std::string sostituisci(std::string_view testo, std::string_view modelloSostituto) const;
  std::string sostituisci(const TestoUtf16& testo, std::string_view modelloSostituto) const;
  std::string sostituisciPrima(std::string_view testo, std::string_view modelloSostituto) const;
  // Every match replaced by what the callback returns.
  std::string sostituisciCon(std::string_view testo, const Sostituto& sostituto) const;
  std::string sostituisciCon(const TestoUtf16& testo, const Sostituto& sostituto) const;

  // Pieces between successive matches: n matches give n + 1 pieces, empty
  // ones included.
  std::vector<std::string_view> dividi(std::string_view testo) const;

 private:
  Schema() = default;
  std::shared_ptr<const std::string> modello_;
  Opzioni opzioni_ = Opzioni::nessuna;
  std::shared_ptr<const icu::RegexPattern> compilato_;
  std::int32_t gruppi_ = 0;
};

// Expands a replacement template for one match, over UTF-8: "$" + digits takes
// the longest prefix naming an existing group ("$12" with two groups = group 1
// then "2"); a group that did not take part, or a number naming no group, gives
// ""; "\x" gives x; "$" not followed by a digit is literal.
std::string espandiTemplate(const Corrispondenza& c, std::string_view modelloSostituto);
void espandiTemplate(const Corrispondenza& c, std::string_view modelloSostituto, std::string& uscita);

// Literal replacement text made safe for a template (escapes \ and $).
std::string escapeTemplate(std::string_view testo);

// Text made literal inside a pattern: metacharacters and "/" escaped, spaces
// kept (so the caller can turn each into \s+).
std::string escapeSchema(std::string_view testo);

// Literal search, optionally case-insensitive, accepting only matches whose
// both ends are character boundaries.
std::optional<Intervallo> cercaLetterale(std::string_view testo, std::string_view ago, bool senzaMaiuscole,
                                         std::size_t da = 0);

// Warm-up of fixed patterns: each registered function builds its static
// Schema; riscaldaSchemi() runs them all (at start-up, off the main executor).
void registraRiscaldamento(void (*riscalda)());
void riscaldaSchemi();

struct Riscaldamento {
  explicit Riscaldamento(void (*riscalda)()) { registraRiscaldamento(riscalda); }
};

// Number of entries in the shared cache (bounded) and its reset, for tests.
std::size_t vociCacheSchemi();
void svuotaCacheSchemi();

}  // namespace fondamenta::testo

// Defines `const fondamenta::testo::Schema& nome()` holding a function-local
// static Schema, registered for warm-up. Use at namespace scope in a .cpp.
#define FONDAMENTA_SCHEMA_FISSO(nome, ...)                                \
  const ::fondamenta::testo::Schema& nome() {                             \
    static const ::fondamenta::testo::Schema s(__VA_ARGS__);              \
    return s;                                                             \
  }                                                                       \
  static const ::fondamenta::testo::Riscaldamento nome##_riscaldamento_ { \
    [] { (void)nome(); }                                                  \
  }

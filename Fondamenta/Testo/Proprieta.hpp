#pragma once
// Character properties (read from the first scalar of a character), scalar
// sets, and trimming.
#include <string_view>

namespace fondamenta::testo {

// Properties of a scalar.
bool eLettera(char32_t c) noexcept;        // Alphabetic
bool eNumero(char32_t c) noexcept;         // any Numeric_Type
bool eSpazio(char32_t c) noexcept;         // White_Space (U+00A0 included)
bool eACapo(char32_t c) noexcept;          // U+000A-000D, U+0085, U+2028, U+2029
bool ePunteggiatura(char32_t c) noexcept;  // general category P*
bool eSimbolo(char32_t c) noexcept;        // general category S*

// Properties of a character (a grapheme cluster, or any text: its first
// scalar decides). False for an empty text.
bool eLettera(std::string_view carattere) noexcept;
bool eNumero(std::string_view carattere) noexcept;
bool eSpazio(std::string_view carattere) noexcept;
bool eACapo(std::string_view carattere) noexcept;
bool ePunteggiatura(std::string_view carattere) noexcept;
bool eSimbolo(std::string_view carattere) noexcept;
// Upper/lower case: a single scalar by its Uppercase/Lowercase property;
// otherwise unchanged by the mapping and cased.
bool eMaiuscolo(std::string_view carattere);
bool eMinuscolo(std::string_view carattere);

// The first scalar of a text (U+FFFD for an invalid sequence, 0 when empty).
char32_t primoScalare(std::string_view testo) noexcept;

enum class Insieme {
  spazi,          // [\p{Zs}\t]
  spaziEACapo,    // [\p{Z}\t\u000A-\u000D\u0085]
  aCapo,          // [\u000A-\u000D\u0085\u2028\u2029]
  lettere,        // [\p{L}\p{M}]
  alfanumerici,   // [\p{L}\p{M}\p{N}]
  cifreDecimali,  // \p{Nd}
  punteggiatura,  // \p{P}
  simboli,        // \p{S}
};

bool appartiene(char32_t c, Insieme insieme) noexcept;
// Every scalar / some scalar of the text is in the set (tutto: true when empty).
bool tuttoIn(std::string_view testo, Insieme insieme) noexcept;
bool qualcunoIn(std::string_view testo, Insieme insieme) noexcept;

// Trimming by a set, scalar by scalar (may leave an orphan combining mark).
std::string_view rifila(std::string_view testo, Insieme insieme = Insieme::spaziEACapo) noexcept;
std::string_view rifilaInizio(std::string_view testo, Insieme insieme = Insieme::spaziEACapo) noexcept;
std::string_view rifilaFine(std::string_view testo, Insieme insieme = Insieme::spaziEACapo) noexcept;

// Drops trailing whitespace characters, character by character (a space with
// a combining mark goes as a whole).
std::string_view togliSpaziFinali(std::string_view testo);

}  // namespace fondamenta::testo

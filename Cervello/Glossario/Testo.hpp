#pragma once
// Word tokens and comparison keys: the system's one notion of "the same words
// written differently" (case, diacritics, spacing, connectors).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace cervello::Testo {

// One word: [inizio, fine) are character (grapheme) indices.
struct Token {
  std::size_t inizio = 0;
  std::size_t fine = 0;
  std::string testo;
  bool operator==(const Token&) const = default;
};

// The characters (grapheme clusters) of a text, as views into it.
std::vector<std::string_view> caratteri(std::string_view testo);

// Maximal runs of letters and numbers.
std::vector<Token> tokens(const std::vector<std::string_view>& caratteri);
std::vector<Token> tokens(std::string_view testo);

// Lower case (no locale) without diacritics: "Città" -> "citta".
std::string piega(std::string_view parola);

// Separator for the gap [da, a) between two neighbouring tokens: " " for blanks
// (space, tab, no-break space) or one of - _ . /; "'" for one apostrophe; none otherwise.
std::optional<std::string> separatore(const std::vector<std::string_view>& caratteri, std::size_t da, std::size_t a);

// Comparison key: folded words joined by their separators (a space where none).
std::string chiave(std::string_view testo);

// Keys of every run of 1 to n neighbouring words not broken by a gap without
// separator (n below 2 counts as 1).
std::unordered_set<std::string> chiaviSequenze(std::string_view testo, int n);

// Every character of [da, a) is a blank (space, tab, no-break space), or the
// range is exactly one "-": the only joins a misheard term may span.
bool spazioOTrattino(const std::vector<std::string_view>& caratteri, std::size_t da, std::size_t a);

// At least two letters, all equal to their upper case: "API", "U.S.A.", "NASA-2".
bool eSigla(std::string_view testo);

// A letter key: characters compared whole (canonical equivalence holds because
// every key is built from folded, NFC words).
using Chiave = std::vector<std::string>;

// The folded words joined without separators, one entry per character:
// "Open AI" and "open-ai" both give o,p,e,n,a,i.
Chiave lettere(const std::vector<std::string>& parolePiegate);
Chiave lettere(std::string_view testo);

// A rough sound key of a letter key, so that near-sounding spellings meet:
// "github" -> "jitub", "gnocchi" -> "noki".
Chiave fonetica(const Chiave& lettere);

// Levenshtein distance, characters compared whole and by canonical equivalence.
std::size_t distanza(const Chiave& a, const Chiave& b);
std::size_t distanza(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);

// The span [inizio, fine) touches a word through a connector (. / _ - @ : \):
// part of a file name, a path, an address or an identifier.
bool incollato(const std::vector<std::string_view>& caratteri, std::size_t inizio, std::size_t fine);

}  // namespace cervello::Testo

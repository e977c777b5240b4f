#pragma once
// Comparing what was pasted with what the field holds later: texts cut into
// words and sentence marks, aligned word by word, so that the words the user
// corrected can be found. Pure functions, any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace cervello::Apprendimento {

// A text as its user-perceived characters, owned.
using Caratteri = std::vector<std::string>;

// One word, or one sentence mark, of a text; [inizio, fine) in characters.
struct Pezzo {
  std::size_t inizio = 0;
  std::size_t fine = 0;
  std::string chiave;  // the folded word, or the mark itself
  std::string testo;   // as written
  bool parola = false;
  bool operator==(const Pezzo&) const = default;
};

// One step of an alignment: a pair (both), a piece of the first list dropped
// (only i) or a piece of the second list added (only j).
struct Passo {
  std::optional<std::size_t> i;
  std::optional<std::size_t> j;
  bool operator==(const Passo&) const = default;
};

// Steps in text order and the covered part [inizio, fine) of the second list.
struct Allineamento {
  std::vector<Passo> passi;
  std::size_t inizio = 0;
  std::size_t fine = 0;
  bool operator==(const Allineamento&) const = default;
};

// A pasted text, with the text around it, aligned against the field's text.
struct Allineato {
  Caratteri testoA;  // before + pasted + after
  Caratteri testoB;  // the field now
  std::vector<Pezzo> a;
  std::vector<Pezzo> b;
  std::pair<std::size_t, std::size_t> regione;  // first and last index in `a` inside the paste (closed)
  std::vector<Passo> passi;
  double copertura = 0;  // pasted words found unchanged, 0 to 1
};

// The marks that become pieces: . , ; : ! ? …
const std::unordered_set<std::string>& punteggiatura();

// Words (runs of letters and numbers) and sentence marks, in text order.
std::vector<Pezzo> pezzi(const std::vector<std::string_view>& caratteri);
std::vector<Pezzo> pezzi(const Caratteri& caratteri);
std::vector<Pezzo> pezzi(std::string_view testo);

// Where the first list sits inside the second, with the fewest edits; none
// when the lists are empty on the first side or too large to align.
std::optional<Allineamento> passi(const std::vector<Pezzo>& primo, const std::vector<Pezzo>& secondo);

// The pasted text (between `prima` and `dopo` as they stood) against the field's text `ora`.
std::optional<Allineato> allinea(std::string_view incollato, std::string_view ora, std::string_view prima,
                                 std::string_view dopo);
// The share of the pasted words still in the field; 0 without an alignment.
double copertura(std::string_view incollato, std::string_view ora, std::string_view prima, std::string_view dopo);

// Where `testo` lies in `campo` ([inizio, fine) characters of `campo`), when at
// least `soglia` of its words are found there unchanged.
std::optional<std::pair<std::size_t, std::size_t>> trova(std::string_view testo, std::string_view campo,
                                                         double soglia);

}  // namespace cervello::Apprendimento

template <>
struct std::hash<cervello::Apprendimento::Pezzo> {
  std::size_t operator()(const cervello::Apprendimento::Pezzo& p) const noexcept;
};

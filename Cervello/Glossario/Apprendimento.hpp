#pragma once
// Comparing what was pasted with what the field holds later: texts cut into
// words and sentence marks, aligned word by word, and each difference judged:
// a correction worth learning, a return to the recognised words, or set aside
// with its reason. Pure functions, any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello {
template <class E>
std::optional<E> da(std::string_view nome);
}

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
std::optional<std::pair<std::size_t, std::size_t>> trova(std::string_view testo, std::string_view campo, double soglia);

// ---- Judging an edit ----

// A text the user replaced with another.
struct Correzione {
  std::string da;                      // as pasted
  std::string a;                       // as the user wrote it
  std::optional<std::string> termine;  // the glossary term with the key of `a`
  bool nomeProprio = false;            // `a` holds a proper name
  bool soloMaiuscola = false;          // holds for the capitalised form of `da` only
  // Learnt at its first sighting.
  bool subito() const { return termine.has_value() || nomeProprio; }
  bool operator==(const Correzione&) const = default;
};

// Why a difference was not learnt.
enum class Scarto {
  aggiuntaOTaglio,  // only adds or only removes words
  inCoda,           // at the end, its last word may still be being typed
  senzaAppiglio,    // no unchanged text before it
  lunga,            // too many words on one side
  numeri,           // a number, or only digits and marks differ
  separatori,       // other separators, glued to a name or address, or camel-case real words
  soloGrafia,       // the same letters written differently
  giaNota,          // already a variant of a glossary term (also beside a return)
  parolaVera,       // only function words, or a real word
  paroleComuni,     // every new word is common
  refuso,           // a typing error fixed
  diversa,          // too far apart in letters and in sound
  testoDiverso,     // the field no longer resembles the paste
};
inline constexpr std::array<Scarto, 13> tuttiScarti{
    Scarto::aggiuntaOTaglio, Scarto::inCoda,     Scarto::senzaAppiglio, Scarto::lunga,      Scarto::numeri,
    Scarto::separatori,      Scarto::soloGrafia, Scarto::giaNota,       Scarto::parolaVera, Scarto::paroleComuni,
    Scarto::refuso,          Scarto::diversa,    Scarto::testoDiverso};
// The case name, which is also its JSON text.
std::string_view nome(Scarto s);

// One difference found: old and new text (empty when that side has no words).
struct Differenza {
  std::string prima;
  std::string dopo;
  std::optional<Scarto> scarto;  // absent when it became a correction
  bool operator==(const Differenza&) const = default;
};

struct Confronto {
  std::vector<Correzione> correzioni;
  std::vector<Differenza> differenze;  // in text order
  std::vector<Correzione> ritorni;     // edits that undid a glossary term
  double copertura = 0;
  bool operator==(const Confronto&) const = default;
};

struct Soglie {
  int paroleMassime = 3;         // most words on either side of a difference
  double coperturaMinima = 0.5;  // least coverage for any learning
  double distanzaMassima = 0.5;  // largest relative distance of old and new text
  static Soglie predefinite() { return {}; }
  bool operator==(const Soglie&) const = default;
};

// The kind of one alignment step.
enum class Tipo { uguale, neutro, parola };

// The verdict on one difference: a correction or a return (with `correzione`),
// or set aside (with `scarto`).
struct Esito {
  enum class Caso { correzione, ritorno, scarto };
  Caso caso = Caso::scarto;
  std::optional<Correzione> correzione;
  std::optional<Scarto> scarto;
  static Esito diCorrezione(Correzione c) { return {Caso::correzione, std::move(c), std::nullopt}; }
  static Esito diRitorno(Correzione c) { return {Caso::ritorno, std::move(c), std::nullopt}; }
  static Esito diScarto(Scarto s) { return {Caso::scarto, std::nullopt, s}; }
  bool operator==(const Esito&) const = default;
};

// The glossary as the judging reads it: term keys to terms (first wins), the
// keys of every variant, and the folded words of more than 4 characters of the terms.
struct IndiceGlossario {
  std::unordered_map<std::string, std::string> termini;
  std::unordered_set<std::string> varianti;
  std::unordered_set<std::string> paroleTermini;
};
IndiceGlossario indiceGlossario(const std::vector<VoceGlossario>& glossario);

// The pasted text (between `prima` and `dopo` as they stood) against the
// field's text `ora`: every difference inside the paste, judged.
Confronto confronta(std::string_view incollato, std::string_view ora, const std::vector<VoceGlossario>& glossario,
                    std::string_view prima, std::string_view dopo, const Soglie& soglie = {});

// One difference: its old and new word pieces and texts, within the texts
// `testoA` (expected) and `testoB` (field).
Esito giudica(const std::vector<Pezzo>& vecchie, std::string_view testoVecchio, const std::vector<Pezzo>& nuove,
              std::string_view testoNuovo, double distanzaMassima, const Caratteri& testoA, const Caratteri& testoB,
              bool ancorata, bool seguita, bool ignoraMaiuscole,
              const std::unordered_map<std::string, std::string>& termini,
              const std::unordered_set<std::string>& varianti, const std::unordered_set<std::string>& paroleTermini,
              int paroleMassime);

// The tests of the rules.
// At least two letters, all upper case.
bool tuttoMaiuscolo(const Pezzo& pezzo);
// Same number of words, the last new key of 3 characters or more, neither last
// key a prefix of the other: the user is not still typing the last word.
bool codaChiusa(const std::vector<Pezzo>& vecchie, const std::vector<Pezzo>& nuove);
// Between its words only blanks (space, no-break space) or one ' ’ - or .
bool separatoriSemplici(std::string_view testo);
// Only blanks, opening quotes, brackets or bullets stand between the start of
// the text, or the end of a sentence or line, and `indice`.
bool inizioFrase(const Caratteri& caratteri, std::size_t indice);
// A word written like a proper name (capitals where ordinary words have none,
// or a capitalised word no list knows); the first piece is skipped for its
// initial capital when `ignoraPrimo`.
bool contieneNomeProprio(std::string_view testo, const std::vector<Pezzo>& pezzi, bool ignoraPrimo);
// The longer of the two has exactly one element more, inside (not first, not last).
bool unaInPiu(const std::vector<std::string>& x, const std::vector<std::string>& y);
// Real words joined in camel case ("ApriFile").
bool paroleUnite(const Pezzo& pezzo);
// The smaller of the relative edit distances of the letters and of their sound keys.
double distanzaRelativa(const std::vector<std::string>& x, const std::vector<std::string>& y);

// JSON: {"da", "a", "termine" (left out when absent), "nomeProprio", "soloMaiuscola"
// (false when missing or null)}; a Scarto is its case name.
void to_json(nlohmann::json& j, const Correzione& c);
void to_json(nlohmann::ordered_json& j, const Correzione& c);
void from_json(const nlohmann::json& j, Correzione& c);
void from_json(const nlohmann::ordered_json& j, Correzione& c);
void to_json(nlohmann::json& j, Scarto s);
void to_json(nlohmann::ordered_json& j, Scarto s);
void from_json(const nlohmann::json& j, Scarto& s);
void from_json(const nlohmann::ordered_json& j, Scarto& s);

}  // namespace cervello::Apprendimento

namespace cervello {
template <>
std::optional<Apprendimento::Scarto> da<Apprendimento::Scarto>(std::string_view nome);
}  // namespace cervello

template <>
struct std::hash<cervello::Apprendimento::Pezzo> {
  std::size_t operator()(const cervello::Apprendimento::Pezzo& p) const noexcept;
};
template <>
struct std::hash<cervello::Apprendimento::Correzione> {
  std::size_t operator()(const cervello::Apprendimento::Correzione& c) const noexcept;
};
template <>
struct std::hash<cervello::Apprendimento::Differenza> {
  std::size_t operator()(const cervello::Apprendimento::Differenza& d) const noexcept;
};
template <>
struct std::hash<cervello::Apprendimento::Soglie> {
  std::size_t operator()(const cervello::Apprendimento::Soglie& s) const noexcept;
};

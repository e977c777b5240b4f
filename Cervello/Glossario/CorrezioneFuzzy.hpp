#pragma once
// The glossary correction of a transcript: recogniser output is corrected
// against the user's terms before any formatter sees it, by a listed variant, by
// the term written differently, and by a near match of letters and sound. An
// index is built once per glossary and applied as often as needed; both are
// pure and callable from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Glossario/Testo.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::CorrezioneFuzzy {

struct Soglie {
  double distanza = 0.25;
  double distanzaLettere = 0.45;
  int lunghezzaMinima = 6;
  int differenzaLunghezza = 2;
  int paroleMassime = 3;
  bool fuzzy = true;

  static const Soglie& predefinite();
  bool operator==(const Soglie&) const = default;
};

enum class Passata { variante, grafia, fuzzy };
std::string_view nome(Passata p);
std::optional<Passata> passataDa(std::string_view nome);

struct Sostituzione {
  std::string da;  // the replaced span as it stood
  std::string a;   // what was written instead
  Passata passata = Passata::variante;
  bool operator==(const Sostituzione&) const = default;
};

// JSON {"da","a","passata"}: all required; an unknown "passata" is a decoding error.
void to_json(nlohmann::json& j, const Sostituzione& s);
void from_json(const nlohmann::json& j, Sostituzione& s);

struct Corretto {
  std::string testo;
  std::vector<Sostituzione> sostituzioni;  // in text order
  bool operator==(const Corretto&) const = default;
};

// A glossary index applied to a text.
using Correzione = std::function<Corretto(std::string_view testo)>;

struct Indice {
  struct Bersaglio {
    std::size_t voce = 0;        // position of the entry in `voci`
    bool eTermine = false;       // the key is the term's own, not a variant's
    bool soloMaiuscola = false;  // counts only where the text writes it with an initial capital
  };
  struct Fuzzy {
    std::size_t voce = 0;
    std::vector<std::string> parole;  // the term's folded words
    Testo::Chiave lettere;
    Testo::Chiave fonetica;
  };

  std::vector<VoceGlossario> voci;
  Soglie soglie;
  std::unordered_map<std::string, Bersaglio> esatte;  // term and variant keys; earlier wins
  std::unordered_set<std::string> paroleNote;         // words that are a whole term or variant
  std::size_t paroleMassimeEsatte = 1;
  std::vector<Fuzzy> fuzzy;                        // in glossary order
  std::unordered_set<std::size_t> senzaMaiuscole;  // capitalised terms of common words only
  // Positions in `fuzzy` by the first character of the sound key and the number
  // of letters (a match needs the same first sound and a near length), in order:
  // a dictation scores only the candidates it could match.
  std::unordered_map<std::string, std::vector<std::size_t>> perGruppo;
  static std::string gruppo(const Testo::Chiave& fonetica, std::size_t lettere);
  // The letter and sound keys of `fuzzy` as one number per character, for the
  // distances a dictation computes (none when a character does not fit in one).
  struct Codici {
    std::optional<std::vector<std::uint32_t>> lettere, fonetica;
  };
  std::vector<Codici> codici;

  Indice() = default;
  explicit Indice(std::vector<VoceGlossario> voci, Soglie soglie = Soglie::predefinite());
};

// A match found at a token position: the end token (exclusive), the text to
// write and the pass that found it.
struct Trovata {
  std::size_t fine = 0;
  std::string sostituto;
  Passata passata = Passata::variante;
  bool operator==(const Trovata&) const = default;
};

// The text's words as the passes read them.
struct Parole {
  std::vector<std::string_view> caratteri;
  std::vector<Testo::Token> tokens;
  std::vector<std::string> piegate;
  std::vector<std::optional<std::string>> separatori;  // the gap before each token; none for the first

  explicit Parole(std::string_view testo);
};

// Corrects a text; with nothing replaced the text comes back as it was.
Corretto applica(std::string_view testo, const Indice& indice);
// A variant or the term itself at token p.
std::optional<Trovata> esatta(std::size_t p, const Parole& parole, const Indice& indice);
// A near match of letters and sound starting at token p.
std::optional<Trovata> vicina(std::size_t p, const Parole& parole, const Indice& indice);
// Builds an index, applies it and drops it.
Corretto applicaConGlossario(std::string_view testo, std::vector<VoceGlossario> voci,
                             std::optional<Soglie> soglie = std::nullopt);

// The correction a formatting chain runs: the glossary indexed once, shared by every copy.
Correzione correzioneDi(std::vector<VoceGlossario> voci, Soglie soglie = Soglie::predefinite());

}  // namespace cervello::CorrezioneFuzzy

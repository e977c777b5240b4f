#pragma once
// Spoken punctuation and layout commands ("punto interrogativo", "a capo",
// "apri parentesi", "new line"…) turned into the marks they name, with the
// spacing, capitals and stray punctuation around each mark fixed.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/SegniDettati.hpp"
#include "Fondamenta/Testo/Schema.hpp"

namespace cervello::Regole {

// What one command does.
struct Comando {
  enum class Tipo {
    segno,          // a mark that ends the text so far
    riga,           // one or two line feeds, possibly after a period
    apri,           // an opening bracket or quote
    chiudi,         // a closing bracket or quote
    unisci,         // a joining character without spaces around it
    traVirgolette,  // "in quotes": opens a quotation when a closing quote follows
    spazio,         // one explicit space
  };
  Tipo tipo = Tipo::segno;
  std::string testo;  // empty for traVirgolette and spazio
  bool operator==(const Comando&) const = default;
};

// A command table: rows in order, all in one case-insensitive pattern.
struct Tabella {
  std::vector<std::pair<std::string, Comando>> righe;
  fondamenta::testo::Schema regex;
  bool dettata = false;
  std::set<std::string, std::less<>> congiunzioni;
  std::set<std::string, std::less<>> estensioni;
  // The speech engine's own punctuation next to a command.
  std::string_view segniCoda() const { return dettata ? ",.;:?!\u2026" : ",.;:"; }
};

// Twelve Italian multi-word commands (normal and prompt modes).
const Tabella& comandi();
// Dictated punctuation, Italian and English (punctuation mode).
const Tabella& punteggiaturaIT();
const Tabella& punteggiaturaEN();

// The new text and the marks the user dictated.
struct EsitoComandi {
  std::string testo;
  SegniDettati segni;
  bool operator==(const EsitoComandi&) const = default;
};

EsitoComandi eseguiComandi(std::string_view testo, const Tabella& tabella);

// True when the candidate at [posizione, posizione + lunghezza) (bytes) is a
// mention of a mark ("il tasto punto e virgola") and must stay as words.
bool sembraMenzione(std::string_view testo, std::size_t posizione, std::size_t lunghezza, bool segnoORiga);

// True when a dictated period is a dot inside a file name, address or number.
bool puntoInterno(std::optional<std::string_view> ultimo, std::string_view dopo,
                  const std::set<std::string, std::less<>>& estensioni);

}  // namespace cervello::Regole

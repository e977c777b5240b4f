#pragma once
// The text around the cursor of a focused field: which UTF-16 ranges of the
// field's value are read, how long each may be, how a long selection is cut
// around " … ", and which parts of a window title count as words on screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cervello::Contesto {

// A range of a field's value in UTF-16 units.
struct Intervallo {
  std::int64_t posizione = 0;
  std::int64_t lunghezza = 0;
  bool operator==(const Intervallo&) const = default;
};

struct PezziIntorno {
  Intervallo prima;
  // No range, the whole selection, or its head and tail.
  std::vector<Intervallo> selezione;
  Intervallo dopo;

  // prima, every range of selezione, dopo.
  std::vector<Intervallo> intervalli() const;
  bool operator==(const PezziIntorno&) const = default;
};

struct TestoIntorno {
  std::optional<std::string> prima;
  std::optional<std::string> selezione;
  std::optional<std::string> dopo;

  // One text per range of pezzi.intervalli(), in the same order.
  static TestoIntorno daPezzi(const std::vector<std::string>& testi, const PezziIntorno& pezzi);
  bool operator==(const TestoIntorno&) const = default;
};

// What joins the head and tail of a long selection; 3 UTF-16 units.
inline constexpr std::string_view giunturaSelezione = " \u2026 ";

PezziIntorno pezzi(std::int64_t posizione, std::int64_t lunghezza, std::int64_t totale, std::int64_t limite);

// From the field's whole value; no text begins or ends inside a character.
TestoIntorno testoIntorno(std::string_view valore, std::int64_t posizione, std::int64_t lunghezza, std::int64_t limite);
// The same with every line break made a line feed.
TestoIntorno testoIntornoNormalizzato(std::string_view valore, std::int64_t posizione, std::int64_t lunghezza,
                                      std::int64_t limite);

// Meaningful parts of a window title, at most 8, in title order.
std::vector<std::string> paroleTitolo(const std::optional<std::string>& titolo,
                                      const std::optional<std::string>& nomeApp = std::nullopt,
                                      const std::optional<std::string>& identificativo = std::nullopt);

// Fixed tables of the title logic.
const std::vector<std::string_view>& separatoriTitolo();
const std::vector<std::string_view>& segniTitolo();
const std::vector<std::string_view>& titoliGenerici();
const std::vector<std::string_view>& altriTitoliGenerici();

}  // namespace cervello::Contesto

#pragma once
// The context captured when a dictation starts: application, window, text around
// the cursor, words on screen, language and mode.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/ModoDettatura.hpp"

namespace cervello {

struct ContestoDettatura {
  std::optional<std::string> bundleID;
  std::optional<std::string> titoloFinestra;
  std::optional<std::string> testoPrima;
  std::optional<std::string> testoDopo;
  std::optional<std::string> selezione;
  std::vector<std::string> paroleSchermo;
  bool campoProtetto = false;
  std::vector<std::string> terminiProgetto;
  LinguaDettatura lingua = LinguaDettatura::it;
  ModoDettatura modo = ModoDettatura::normale;
  std::optional<std::int64_t> lunghezzaSelezione;  // UTF-16 units, when the capture knows it
  // The program itself, where `bundleID` may name a whole kind the tables key on
  // (every plain text editor is one): its desktop entry's id, else its own key.
  // For the history only: not in the JSON form, nor in the hash.
  std::optional<std::string> programma;

  bool operator==(const ContestoDettatura&) const = default;
};

// JSON: keys in field order, `programma` left out; absent optionals left out;
// every key optional when reading (defaults as above); unknown keys ignored.
void to_json(nlohmann::json& j, const ContestoDettatura& c);
void to_json(nlohmann::ordered_json& j, const ContestoDettatura& c);
void from_json(const nlohmann::json& j, ContestoDettatura& c);
void from_json(const nlohmann::ordered_json& j, ContestoDettatura& c);

}  // namespace cervello

template <>
struct std::hash<cervello::ContestoDettatura> {
  std::size_t operator()(const cervello::ContestoDettatura& c) const noexcept;
};

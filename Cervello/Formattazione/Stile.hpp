#pragma once
// Writing styles and the groups of applications a style is chosen for: how
// casual the pasted text looks, from as formatted to no final period and no
// capitals at sentence starts.
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace cervello {

template <class E>
std::optional<E> da(std::string_view nome);

struct Stile {
  enum Valore { formale, informale, moltoInformale };
  // The groups of applications, in the order they are listed.
  enum class Gruppo { messaggi, lavoro, email, altro };

  // Words that keep their capital at a sentence start (exact match).
  using Nomi = std::set<std::string, std::less<>>;

  constexpr Stile(Valore v = formale) : valore(v) {}
  constexpr operator Valore() const { return valore; }
  Valore valore;

  static constexpr std::array<Valore, 3> tutti{formale, informale, moltoInformale};
  static constexpr std::array<Gruppo, 4> tuttiGruppi{Gruppo::messaggi, Gruppo::lavoro, Gruppo::email, Gruppo::altro};

  // The text in the style: `formale` leaves it as it is; `informale` drops
  // trailing white space and a single final period (unless `tieniPunto`);
  // `moltoInformale` also lower-cases sentence starts. Trailing line feeds stay.
  static std::string applica(std::string_view testo, const Nomi& nomi, bool tieniPunto, Stile stile);
  // The first letter of every sentence-initial word lower-cased, except the
  // words in `nomi` and the capitalised ones.
  static std::string minuscoleInizioFrase(std::string_view testo, const Nomi& nomi);
  // Without trailing white space and, when allowed, without a single final period.
  static std::string senzaPuntoFinale(std::string_view testo, bool tieniPunto);
  // A capital after the first character (iPhone, PDF), or the word "I".
  static bool tieneMaiuscola(std::string_view parola);
};

// Raw values, coded as JSON strings.
std::string_view nome(Stile s);
std::string_view nome(Stile::Gruppo g);
template <>
std::optional<Stile> da<Stile>(std::string_view nome);
template <>
std::optional<Stile::Gruppo> da<Stile::Gruppo>(std::string_view nome);

void to_json(nlohmann::json& j, Stile s);
void to_json(nlohmann::ordered_json& j, Stile s);
void from_json(const nlohmann::json& j, Stile& s);
void from_json(const nlohmann::ordered_json& j, Stile& s);
void to_json(nlohmann::json& j, Stile::Gruppo g);
void to_json(nlohmann::ordered_json& j, Stile::Gruppo g);
void from_json(const nlohmann::json& j, Stile::Gruppo& g);
void from_json(const nlohmann::ordered_json& j, Stile::Gruppo& g);

}  // namespace cervello

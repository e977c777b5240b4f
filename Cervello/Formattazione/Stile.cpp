/*
 * Applies a writing style to finished text and maps styles and application groups to and from
 * their names. Stile::applica sets the trailing line feeds aside, lower-cases sentence starts for
 * the most casual style, drops the final period, then puts the line feeds back. The JSON functions
 * all go through nome and da, so a name returned by nome is also the stored form, and changing one
 * makes data saved earlier unreadable.
 */
#include "Cervello/Formattazione/Stile.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"
#include "Fondamenta/Testo/Maiuscole.hpp"
#include "Fondamenta/Testo/Proprieta.hpp"

namespace cervello {

namespace ft = fondamenta::testo;

std::string Stile::applica(std::string_view testo, const Nomi& nomi, bool tieniPunto, Stile stile) {
  if (stile == formale) return std::string(testo);
  // Trailing line feeds are set aside; a CR LF pair is not one of them.
  std::size_t fine = testo.size();
  while (fine > 0 && testo[fine - 1] == '\n' && !(fine > 1 && testo[fine - 2] == '\r')) --fine;
  // The line feeds must be out of the way because senzaPuntoFinale strips trailing white space.
  // "Ciao.\n\n" is split into "Ciao." and "\n\n", and comes out as "Ciao\n\n".
  std::string corpo(testo.substr(0, fine));
  if (stile == moltoInformale) corpo = minuscoleInizioFrase(corpo, nomi);
  corpo = senzaPuntoFinale(corpo, tieniPunto);
  corpo.append(testo.substr(fine));
  return corpo;
}

std::string Stile::senzaPuntoFinale(std::string_view testo, bool tieniPunto) {
  std::string_view b = ft::togliSpaziFinali(testo);
  // An ellipsis, as three periods or as one character, is kept whole: "Ciao." becomes "Ciao",
  // while "Ciao..." stays.
  if (!tieniPunto && ft::finisceCon(b, ".") && !ft::finisceCon(b, "...") && !ft::finisceCon(b, "…")) b.remove_suffix(1);
  return std::string(b);
}

// Splits the text into runs of letters and numbers and copies everything between them unchanged.
// "Ciao. Come va" gives "ciao. come va". An apostrophe ends a word, so "L'Italia" gives
// "l'Italia": only "L" stands at the sentence start.
std::string Stile::minuscoleInizioFrase(std::string_view testo, const Nomi& nomi) {
  std::string uscita;
  uscita.reserve(testo.size());
  std::size_t inizioParola = 0, fineParola = 0;  // the current word, as a range of the text
  bool inizioFrase = true;
  auto svuota = [&] {
    // Equal bounds mean no word is pending. Returning here leaves inizioFrase set, so spaces or
    // quotes after a period do not use up the sentence start.
    if (inizioParola == fineParola) return;
    std::string_view w = testo.substr(inizioParola, fineParola - inizioParola);
    if (inizioFrase && !nomi.contains(w) && !tieneMaiuscola(w)) uscita += ft::primaMinuscola(w);
    else uscita += w;
    inizioFrase = false;
  };
  std::size_t pos = 0;
  for (std::string_view c : ft::Caratteri(testo)) {
    if (ft::eLettera(c) || ft::eNumero(c)) {
      if (inizioParola == fineParola) inizioParola = pos;
      fineParola = pos + c.size();
    } else {
      svuota();
      inizioParola = fineParola = 0;
      uscita += c;
      if (c == "." || c == "!" || c == "?" || c == "\n") inizioFrase = true;
    }
    pos += c.size();
  }
  // A word that reaches the end of the text has no separator after it to flush it.
  svuota();
  return uscita;
}

// The first character is skipped, so "Ciao" gives false, while "PDF" gives true at its "D" and
// "iPhone" at its "P".
bool Stile::tieneMaiuscola(std::string_view parola) {
  if (parola == "I") return true;
  bool primo = true;
  for (std::string_view c : ft::Caratteri(parola)) {
    if (!primo && ft::eMaiuscolo(c)) return true;
    primo = false;
  }
  return false;
}

std::string_view nome(Stile s) {
  switch (s.valore) {
    case Stile::formale: return "formale";
    case Stile::informale: return "informale";
    case Stile::moltoInformale: return "moltoInformale";
  }
  // Reached only by a value outside the enumerators; the result is an empty name.
  return {};
}

std::string_view nome(Stile::Gruppo g) {
  switch (g) {
    case Stile::Gruppo::messaggi: return "messaggi";
    case Stile::Gruppo::lavoro: return "lavoro";
    case Stile::Gruppo::email: return "email";
    case Stile::Gruppo::altro: return "altro";
  }
  return {};
}

namespace {
template <class E, class Casi>
std::optional<E> cercaCaso(std::string_view testo, const Casi& casi) {
  // The loop variable is E, not the array's element type: for styles this turns each Valore into a
  // Stile, which picks the right nome. The match is exact, case included.
  for (E e : casi)
    if (nome(e) == testo) return e;
  return std::nullopt;
}

template <class E, class J>
E leggiCaso(const J& j, const char* tipo) {
  auto testo = codifica::valore<std::string>(j);
  auto caso = da<E>(testo);
  // An unknown name is an error rather than a fallback to a default style.
  if (!caso)
    throw ErroreDecodifica(ErroreDecodifica::Tipo::datiCorrotti, {},
                           std::string("impossibile creare ") + tipo + " dal testo " + testo);
  return *caso;
}
}  // namespace

template <>
std::optional<Stile> da<Stile>(std::string_view n) {
  return cercaCaso<Stile>(n, Stile::tutti);
}
template <>
std::optional<Stile::Gruppo> da<Stile::Gruppo>(std::string_view n) {
  return cercaCaso<Stile::Gruppo>(n, Stile::tuttiGruppi);
}

void to_json(nlohmann::json& j, Stile s) { j = std::string(nome(s)); }
void to_json(nlohmann::ordered_json& j, Stile s) { j = std::string(nome(s)); }
void from_json(const nlohmann::json& j, Stile& s) { s = leggiCaso<Stile>(j, "Stile"); }
void from_json(const nlohmann::ordered_json& j, Stile& s) { s = leggiCaso<Stile>(j, "Stile"); }
void to_json(nlohmann::json& j, Stile::Gruppo g) { j = std::string(nome(g)); }
void to_json(nlohmann::ordered_json& j, Stile::Gruppo g) { j = std::string(nome(g)); }
void from_json(const nlohmann::json& j, Stile::Gruppo& g) { g = leggiCaso<Stile::Gruppo>(j, "Gruppo"); }
void from_json(const nlohmann::ordered_json& j, Stile::Gruppo& g) { g = leggiCaso<Stile::Gruppo>(j, "Gruppo"); }

}  // namespace cervello

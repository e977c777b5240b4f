#pragma once
// The live-translation window's decisions, kept out of Qt: what each cell of a
// spoken line shows in a language column, the text-size steps, the other
// participants' language and the column of a phrase still being said.
#include <optional>
#include <string>
#include <vector>

#include "Cervello/Riunioni/Interlocutori.hpp"
#include "Cervello/Riunioni/Riunione.hpp"

namespace velanto::traduzione {

enum class Tono { primario, secondario, terziario };

struct Cella {
  std::string testo;
  Tono tono = Tono::primario;
  bool piccolo = false;  // the spoken text standing in for a missing translation, at 0.8 × size
  bool operator==(const Cella&) const = default;
};

// The cell of the spoken line `riga` of `r` in the column of language `c`.
Cella testoCella(const cervello::Riunione& r, const cervello::RigaTrascrizione& riga, const std::string& c,
                 const std::vector<std::string>& colonne);

// Text size steps: 2 pt at a time, between 12 and 34.
double piuPiccolo(double dimensione);
double piuGrande(double dimensione);

// The language the other participants speak: the fixed one, else the detected one.
std::optional<std::string> linguaAltri(const cervello::Riunione& r);

// The column a phrase still being said shows in: its language's, else the first; none without columns.
std::optional<std::size_t> colonnaSorgente(const std::optional<std::string>& lingua,
                                           const std::vector<std::string>& colonne);

// The offered codes that are not columns, in the offered order.
std::vector<std::string> codiciLiberi(const std::vector<std::string>& colonne);

}  // namespace velanto::traduzione

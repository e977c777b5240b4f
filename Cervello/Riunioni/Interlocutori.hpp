#pragma once
// The transcript as people read it: consecutive segments of one speaker merged
// into lines, in time order, the microphone's echo of the other side left out and
// the user's corrections on lines of their own. Pure functions.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Cervello/Riunioni/Appunto.hpp"
#include "Cervello/Riunioni/SegmentoRiunione.hpp"

namespace cervello {

struct RigaTrascrizione {
  SegmentoRiunione segmento;  // the merged line as one segment
  std::vector<int> indici;    // positions in `segmenti`, the first is the line's first segment
  bool corretta = false;      // its first segment carries an `originale`
  bool operator==(const RigaTrascrizione&) const = default;
};

// A row of a meeting: a transcript line, a note or a pause.
struct RigaRiunione {
  std::variant<RigaTrascrizione, Appunto, Pausa> valore;
  // The line's start, the note's second, the pause's instant `a`.
  double da() const;
  bool operator==(const RigaRiunione&) const = default;
};

namespace Interlocutori {

inline constexpr double margineEco = 2.0;
inline constexpr double margineEcoUnaParola = 0.5;
inline constexpr double quotaEco = 0.6;
inline constexpr double distanzaMassima = 1.5;
inline constexpr std::size_t lunghezzaRiga = 600;

// Lower-cased, diacritic-free runs of letters and numbers; words of scripts written
// without spaces become one word per character.
std::vector<std::string> parole(std::string_view testo);
// The segment repeats what the others said at about the same time.
bool ripete(const SegmentoRiunione& segmento, const std::vector<SegmentoRiunione>& altri);
// The lines, in time order; no line crosses a pause instant.
std::vector<RigaTrascrizione> righe(const std::vector<SegmentoRiunione>& segmenti, const std::vector<double>& pause);
std::vector<SegmentoRiunione> segmentiVisibili(const std::vector<SegmentoRiunione>& segmenti);

}  // namespace Interlocutori
}  // namespace cervello

#pragma once
// The output guard: whether a formatter's output is still a faithful formatting
// of what was dictated, and the word and number fidelity checks it relies on.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::Guardia {

struct Esito {
  enum class Caso { rifiuta, accetta };
  Caso caso = Caso::accetta;
  std::string motivo;  // rifiuta only

  static Esito accetta() { return {}; }
  static Esito rifiuta(std::string motivo) { return {Caso::rifiuta, std::move(motivo)}; }
  bool accettato() const { return caso == Caso::accetta; }
  bool operator==(const Esito&) const = default;
};

inline constexpr double quotaParoleNuove = 0.2;
inline constexpr int minimoParoleNuove = 2;
inline constexpr double quotaParoleTolte = 0.3;
inline constexpr int minimoParoleTolte = 3;
inline constexpr double fattoreLunghezza = 1.3;
inline constexpr int margineLunghezza = 30;

using InsiemeParole = std::unordered_set<std::string>;

// ---- output guard ----

// `testo`: the text given to the formatter; `uscita`: its cleaned output.
Esito controlla(std::string_view testo, std::string_view uscita, const std::vector<VoceGlossario>& glossario,
                const ContestoDettatura& contesto);
// The marks dictated in the punctuation mode must still be in the output.
Esito controllaSegni(std::string_view uscita, std::string_view testo, const std::vector<std::string>& segni);
// Both trimmed. The refusal reason, or none.
std::optional<std::string> sembraRisposta(std::string_view testo, std::string_view uscita);
bool sembraDomanda(std::string_view testo);
// Folded words of the first 80 characters, leading hesitations dropped.
std::vector<std::string> paroleIniziali(std::string_view testo);
bool sembraParticipio(std::string_view parolaPiegata);
std::optional<std::string> troppoCorta(std::string_view testo, std::string_view uscita);
// Mark -> count ("\n", ".", ",", ":", ";", "?", "!", "…", "(", ")", "\"", "-", "/").
std::map<std::string, int> contaSegni(std::string_view testo);

// ---- word fidelity ----

bool eParolaVuota(std::string_view parolaPiegata);
bool eParolaSegno(std::string_view parolaPiegata);
// A word made only of Italian number-word pieces ("ventitre", "treemezzo").
bool soloNumeri(std::string_view parolaPiegata);

InsiemeParole paroleNote(std::string_view testo, const std::vector<VoceGlossario>& glossario,
                         const ContestoDettatura& contesto);
std::vector<std::string> paroleContenuto(std::string_view testo);

struct ParoleNuove {
  std::vector<std::string> nuove;  // output order, repeats kept
  std::size_t contenuto = 0;       // content words of the output
};
ParoleNuove paroleNuove(std::string_view uscita, const InsiemeParole& note, std::string_view testo);

struct ParoleTolte {
  std::vector<std::string> tolte;  // ascending
  std::size_t candidati = 0;
};
ParoleTolte paroleTolte(std::string_view testo, std::string_view uscita, const std::vector<VoceGlossario>& glossario);

std::optional<std::string> fraseNuova(std::string_view uscita, const InsiemeParole& note, std::string_view testo);
bool somiglia(std::string_view parola, const std::vector<std::string>& parole);
// Resemblance to the distinct words of more than 2 characters of a list of words,
// with a bounded amount of work for one check (see GuardiaParole.cpp).
struct Elenco;
class SomiglianzaLimitata {
 public:
  explicit SomiglianzaLimitata(const std::vector<std::string>& parole);
  ~SomiglianzaLimitata();
  bool somiglia(std::string_view parola);

 private:
  std::unique_ptr<Elenco> elenco_;
};
std::size_t distanza(std::string_view a, std::string_view b);

// ---- number fidelity ----

// The value of a spelled-out Italian number (0 to 999 999).
std::optional<std::int64_t> valoreNumero(std::string_view parolaPiegata);
std::string senzaZeri(std::string_view cifre);
InsiemeParole numeriScritti(std::string_view testo);
InsiemeParole numeriGiustificati(std::string_view testo);
// Unjustified numbers of the output: written ones as they appear, then number words.
std::vector<std::string> numeriNuovi(std::string_view uscita, std::string_view testo,
                                     const std::vector<VoceGlossario>& glossario, const ContestoDettatura& contesto);

}  // namespace cervello::Guardia

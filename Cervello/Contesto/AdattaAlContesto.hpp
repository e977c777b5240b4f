#pragma once
// Fitting a dictation to where it lands: a text that continues a sentence starts
// in lower case, one inserted before the rest of a sentence loses its final
// marks, one space separates it from the words around it, a replaced selection
// hands over its surrounding spaces, and a short chat message loses its period.
// Only the cursor's line counts. Characters are user-perceived characters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::AdattaAlContesto {

// Fixed tables, built once.
const std::vector<std::string_view>& fineRiga();
const std::vector<std::string_view>& legami();
const std::vector<std::string_view>& chiusure();
const std::vector<std::string_view>& operatori();
const std::vector<std::string_view>& appMessaggi();

std::string adatta(std::string_view testo, const ContestoDettatura& contesto,
                   const std::vector<VoceGlossario>& glossario, bool puntoFinale,
                   const std::optional<std::string>& aCapoFinale);
std::string adatta(std::string_view testo, const std::optional<std::string>& testoPrima,
                   const std::optional<std::string>& testoDopo, const std::optional<std::string>& selezione,
                   const std::vector<VoceGlossario>& glossario, const std::vector<std::string>& paroleSchermo,
                   const std::optional<std::string>& bundleID, bool puntoFinale,
                   const std::optional<std::string>& aCapoFinale);
// No selection, application, glossary, words on screen or dictated marks.
std::string adatta(std::string_view testo, const std::optional<std::string>& testoPrima,
                   const std::optional<std::string>& testoDopo);

// The steps.
// The text after the last line end of any kind.
std::string_view rigaPrima(std::string_view testo);
// The text before the first LF, CR or CR LF.
std::string_view rigaDopo(std::string_view testo);
// Whether the first word keeps its capital after a continuing line.
bool tieniMaiuscola(std::string_view testo, const std::vector<VoceGlossario>& glossario,
                    const std::vector<std::string>& paroleSchermo);
// The line before ends inside a sentence.
bool continuaFrase(std::string_view prima);
// The line after continues the sentence.
bool fraseProsegue(std::string_view dopo);
// Trailing ".", "!" and "?" removed.
std::string togliSegniFinali(std::string_view testo);
// Several lines, at least one a list item.
bool eElenco(std::string_view testo);
bool spazioPrima(std::string_view prima);
bool spazioDopo(std::string_view dopo);
// A short chat message without its final period.
std::string comeMessaggio(std::string_view testo, std::string_view prima, std::string_view dopo);

// The glossary's names for the same tables and steps; one implementation.
// (Its `legami` would be the operators above: the name keeps the meaning it has here.)
inline const std::vector<std::string_view>& raccordi() { return legami(); }
inline const std::vector<std::string_view>& appChat() { return appMessaggi(); }
inline bool iniziaConNome(std::string_view testo, const std::vector<VoceGlossario>& glossario,
                          const std::vector<std::string>& paroleSchermo) {
  return tieniMaiuscola(testo, glossario, paroleSchermo);
}
inline bool seguePunteggiatura(std::string_view dopo) { return fraseProsegue(dopo); }
inline std::string senzaPuntoFinale(std::string_view testo) { return togliSegniFinali(testo); }
inline bool haElenco(std::string_view testo) { return eElenco(testo); }
inline bool serveSpazioPrima(std::string_view prima) { return spazioPrima(prima); }
inline bool serveSpazioDopo(std::string_view dopo) { return spazioDopo(dopo); }
inline std::string stileChat(std::string_view testo, std::string_view prima, std::string_view dopo) {
  return comeMessaggio(testo, prima, dopo);
}

}  // namespace cervello::AdattaAlContesto

#pragma once
// Checks and layout of the prompts the prompt writer has a model write: the
// numbers a written prompt brings in that the request never said, and the
// sections of a prompt rendered again in the form its destination reads best.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Cervello/Formattazione/ContestoDettatura.hpp"
#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"
#include "Cervello/Glossario/VoceGlossario.hpp"

namespace cervello::ScritturaPrompt {

// ---- numbers ----

// The numbers of a written prompt that neither the request nor its glossary and
// context justify, as the prompt writes them. List numbering, abbreviations with
// digits ("mp3", "i18n"), «i due punti» in Italian and the words «sei» and «zero»
// never count; an English prompt reports digits and English number phrases.
std::vector<std::string> numeriNuovi(std::string_view prompt, std::string_view richiesta, LinguaDettatura lingua,
                                     const std::vector<VoceGlossario>& glossario, const ContestoDettatura& contesto);
// The English number phrases of `preparato` ("five", "twenty five", "two
// hundred") whose value `riferimento`, the glossary and the screen do not state.
std::vector<std::string> numeriInglesiNuovi(std::string_view preparato, std::string_view riferimento,
                                            const std::vector<VoceGlossario>& glossario,
                                            const ContestoDettatura& contesto);
// The digits of numbered-list markers that count 1, 2, 3 … replaced by "#".
std::string senzaNumeriElenco(std::string_view testo);
// The decimal values of the English number words and collective nouns of a text
// («twenty five» gives 20, 5 and 25; «una ventina» gives 20).
std::vector<std::string> numeriInglesi(std::string_view testo);
// Some line starts, after spaces and tabs, with "- " or one or two digits and ". ".
bool haElenco(std::string_view testo);
// The words, then the numbers, that a formatter's output adds to its input.
std::vector<std::string> aggiunteUscita(std::string_view ingresso, std::string_view uscita,
                                        const std::vector<VoceGlossario>& glossario, const ContestoDettatura& contesto);

// ---- sections ----

struct Sezione {
  std::string nome;                // the tag name or the heading as written
  std::vector<std::string> righe;  // without the header line
  bool operator==(const Sezione&) const = default;
};

enum class Stile { tag, titoli };

struct Sezioni {
  std::vector<std::string> preambolo;
  std::vector<Sezione> sezioni;
  Stile stile = Stile::titoli;
  bool operator==(const Sezioni&) const = default;
};

// The layout a destination reads: labelled lines (coding agents and the
// universal destination), tag blocks (Claude), Markdown headings (ChatGPT, Gemini).
enum class Forma { etichette, tag, titoli };

// A prompt made of at least two sections, all tag blocks or all Markdown
// headings; nothing for any other text.
std::optional<Sezioni> leggiSezioni(std::string_view testo);
// The tag name for a section title ("Criteri di qualità" -> "criteri",
// "Esempi pratici" -> "esempi_pratici").
std::string tagPer(std::string_view titolo);
// Without headers and tags, role lines as plain sentences and the output format
// as «Rispondi con …» / «Reply with …»; the same text when nothing applies.
std::string compatta(std::string_view testo, LinguaDettatura lingua);
// The prompt in the layout of its destination, or compacted; a text that is not
// a clean sectioned prompt comes back unchanged.
std::string adattaStruttura(std::string_view testo, Forma forma, LunghezzaPrompt lunghezza, LinguaDettatura lingua);

}  // namespace cervello::ScritturaPrompt

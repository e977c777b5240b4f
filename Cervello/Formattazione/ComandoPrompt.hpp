#pragma once
// Spoken prompt commands: «creami un prompt dettagliato per …» (write a prompt
// from the dictation), «trasformalo in un prompt» (rewrite the selection as a
// prompt) and the bare answer to a prompt proposal («esteso», «un prompt breve»).
// Italian forms are tried only for Italian dictations; English ones always.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cervello/Formattazione/LinguaDettatura.hpp"
#include "Cervello/Formattazione/LunghezzaPrompt.hpp"

namespace cervello::ComandoPrompt {

// One word as the commands see it: folded (case, accents, width), letters and
// numbers only, and whether a colon came after it.
struct Parola {
  std::string parola;
  bool duePunti = false;
  bool operator==(const Parola&) const = default;
};

using Parole = std::vector<std::string>;

// The tables prompt writing shares, stored folded.
const Parole& formePrompt();
const std::vector<std::pair<std::string, LunghezzaPrompt>>& lunghezze();
const Parole& verbiCrea();
const Parole& verbiCreaInglesi();
const Parole& preposizioni();
const Parole& preposizioniInglesi();

std::vector<Parola> parole(std::string_view testo);

// The create-a-prompt command and the length it names (never `adatta`: a
// length word is required).
std::optional<LunghezzaPrompt> lunghezza(std::string_view testo, LinguaDettatura lingua);

// The transform-the-selection command; with `proposta` a bare answer to the
// prompt proposal on screen counts too.
std::optional<LunghezzaPrompt> trasformazione(std::string_view testo, LinguaDettatura lingua, bool proposta);

// The whole current line that a code editor copies when nothing is selected:
// with line breaks made LF, a text that ends in its only line feed.
bool rigaIntera(std::string_view copiato);

}  // namespace cervello::ComandoPrompt

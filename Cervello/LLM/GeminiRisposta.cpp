/*
 * Walks the "candidates" array of a parsed answer and builds one Candidato for each entry, joining
 * the texts of its parts. The LetturaRisposta readers throw at the first member of the wrong type,
 * so no partial list is returned.
 */
#include "Cervello/LLM/GeminiRisposta.hpp"

#include <nlohmann/json.hpp>

#include "Cervello/LLM/LetturaRisposta.hpp"

namespace cervello::Gemini {

std::vector<Candidato> leggiCandidati(const nlohmann::json& risposta, bool partiRichieste) {
  using namespace LetturaRisposta;
  std::vector<Candidato> r;
  const auto* candidati = elenco(risposta, "candidates", false, kFornitore);
  if (!candidati) return r;
  for (const auto& c : *candidati) {
    comeOggetto(c, kFornitore);
    Candidato k;
    k.fine = testoOpzionale(c, "finishReason", kFornitore);
    if (const auto* contenuto = oggetto(c, "content", false, kFornitore)) {
      if (const auto* parti = elenco(*contenuto, "parts", partiRichieste, kFornitore)) {
        for (const auto& p : *parti) {
          comeOggetto(p, kFornitore);
          // Both members are type-checked before the test below, so a thought part whose "text" is
          // not a string also fails the answer.
          auto testo = testoOpzionale(p, "text", kFornitore);
          bool pensiero = booleanoOpzionale(p, "thought", kFornitore).value_or(false);
          if (testo && !pensiero) k.testo += *testo;
        }
      }
    }
    r.push_back(std::move(k));
  }
  return r;
}

}  // namespace cervello::Gemini

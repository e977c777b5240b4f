// What a meeting span is sent with and what comes back: the prompt built from
// the meeting through the glossary, the glossary correction of the returned
// pieces, and the live link's key of a phrase.
#include <cmath>

#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/Glossario.hpp"
#include "Cervello/Riunioni/Lingue.hpp"
#include "Cervello/Riunioni/Riunione.hpp"
#include "Fondamenta/Testo/Caratteri.hpp"

namespace cervello {

namespace {
constexpr std::size_t kTestoPrimaPrompt = 4000;
}  // namespace

std::optional<std::string> Riunione::promptTrascrizione(const std::vector<VoceGlossario>& glossario) const {
  ContestoDettatura contesto;
  contesto.titoloFinestra = titolo;
  std::string prima;
  for (const auto& s : segmentiVisibili()) prima += (prima.empty() ? "" : " ") + s.testo;
  contesto.testoPrima = std::string(fondamenta::testo::suffissoCaratteri(prima, kTestoPrimaPrompt));
  if (app) contesto.paroleSchermo = {*app};
  for (const auto& p : partecipanti) contesto.terminiProgetto.push_back(p.nome);
  contesto.lingua = lingua;
  contesto.modo = ModoDettatura::normale;
  auto prompt = Glossario::promptPerTrascrizione(glossario, contesto, limitePrompt);
  if (prompt.empty()) return std::nullopt;
  return prompt;
}

std::vector<SegmentoRiunione> correggiPezziConGlossario(std::vector<SegmentoRiunione> pezzi,
                                                       const std::optional<std::string>& lingua,
                                                       const CorrezioneFuzzy::Indice& indice) {
  if (pezzi.empty()) return pezzi;
  auto l = lingua;
  if (!l) {
    std::string testi;
    for (const auto& s : pezzi) testi += (testi.empty() ? "" : " ") + s.testo;
    l = Lingue::rileva(testi);
  }
  if (!l || (*l != "it" && *l != "en")) return pezzi;
  for (auto& s : pezzi) s.testo = CorrezioneFuzzy::applica(s.testo, indice).testo;
  return pezzi;
}

long long SegmentoRiunione::chiaveFrase() const {
  const auto decimi = static_cast<long long>(std::floor(std::max(da, 0.0) * 10));
  return decimi * 2 + (canale == Canale::altri ? 1 : 0);
}

}  // namespace cervello

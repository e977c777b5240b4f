/*
 * Forwards speech work to a table of per-language engines that the constructor fills completely
 * and the methods here only read. Calls that can carry a dictation context pick their engine
 * through one helper, while the other two look up Italian directly. Each coroutine holds its own
 * shared pointer to the chosen engine, so the engine stays alive while its work is awaited.
 */
#include "Nucleo/Motori/ApplePerLingua.hpp"

#include "Nucleo/Motori/SessioneIntera.hpp"

namespace nucleo {

using cervello::LinguaDettatura;

ApplePerLingua::ApplePerLingua(MotoreApple::Variante variante,
                               std::shared_ptr<piattaforma::Riconoscitore> riconoscitore)
    : nome_("apple-" + std::string(MotoreApple::nomeVariante(variante))) {
  // The engines differ only in locale and share one recogniser. Later lookups use at(), so a
  // language absent from this list would make them throw std::out_of_range.
  for (auto lingua : cervello::tutteLingueDettatura)
    motori_.emplace(lingua, std::make_shared<MotoreApple>(variante, std::string(cervello::locale(lingua)), std::nullopt,
                                                          riconoscitore));
}

std::shared_ptr<MotoreApple> ApplePerLingua::motoreDi(
    const std::optional<cervello::ContestoDettatura>& contesto) const {
  return motori_.at(contesto ? contesto->lingua : LinguaDettatura::it);
}

fondamenta::Compito<void> ApplePerLingua::prepara() {
  auto motore = motori_.at(LinguaDettatura::it);
  auto lavoro = motore->prepara();
  co_await std::move(lavoro);
}

fondamenta::Compito<Trascrizione> ApplePerLingua::trascrivi(std::vector<float> campioni,
                                                            std::vector<cervello::VoceGlossario> glossario) {
  auto motore = motori_.at(LinguaDettatura::it);
  auto lavoro = motore->trascrivi(std::move(campioni), std::move(glossario));
  co_return co_await std::move(lavoro);
}

fondamenta::Compito<Trascrizione> ApplePerLingua::trascriviConPrompt(
    std::vector<float> campioni, std::vector<cervello::VoceGlossario> glossario,
    std::optional<cervello::ContestoDettatura> contesto) {
  auto motore = motoreDi(contesto);
  // Only the language of the context matters here: it has already chosen the engine, and nothing
  // else in it is passed on.
  auto lavoro = motore->trascrivi(std::move(campioni), std::move(glossario));
  co_return co_await std::move(lavoro);
}

fondamenta::Compito<std::shared_ptr<SessioneTrascrizione>> ApplePerLingua::apriSessione(
    std::vector<cervello::VoceGlossario> glossario, std::optional<cervello::ContestoDettatura> contesto) {
  auto motore = motoreDi(contesto);
  co_return std::make_shared<SessioneIntera>(std::move(motore), std::move(glossario), std::move(contesto));
}

}  // namespace nucleo

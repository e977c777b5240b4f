// The chain corrects the recogniser's words against its glossary before the
// formatter sees them.
#include <gtest/gtest.h>

#include "Cervello/Glossario/CorrezioneFuzzy.hpp"
#include "Cervello/Glossario/Lessico.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/LLM/Catena.hpp"
#include "tests/Nucleo/LLM/FormattatoreProva.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

cervello::VoceGlossario voce(std::string termine, std::vector<std::string> varianti = {}) {
  return {std::move(termine), std::move(varianti), "personale", "manuale", false, std::nullopt};
}

TEST(CatenaGlossario, TheFormatterReceivesTheCorrectedDictation) {
  cervello::Lessico::usa([](const std::string& p) { return p == "dettatura"; });
  prova::Ambiente amb;
  const std::string uscita = "Domani avvia Kubernetes e poi apri GitHub per vedere le modifiche di ieri.";
  auto f = std::make_shared<prova_llm::FormattatoreProva>("principale", 100ms, uscita);
  const std::vector<cervello::VoceGlossario> glossario{voce("Kubernetes"), voce("GitHub", {"git hub"})};
  const nucleo::Catena c(f, nullptr, glossario, {}, nucleo::Catena::tettoPredefinito,
                         nucleo::Catena::attesaRiservaPredefinita, cervello::CorrezioneFuzzy::correzioneDi(glossario));
  auto m = avvia(principale(), [c]() -> Compito<cervello::EsitoCatena> {
    auto e = c.esegui("domani avvia kuber netis e poi apri git hub per vedere le modifiche di ieri", {});
    co_return co_await std::move(e);
  });
  const auto esito = amb.completa(m);
  ASSERT_TRUE(f->registro->ultima);
  EXPECT_EQ(f->registro->ultima->grezzo, "domani avvia Kubernetes e poi apri GitHub per vedere le modifiche di ieri");
  EXPECT_EQ(esito.testo, uscita);
  cervello::Lessico::usa(std::nullopt);
}

}  // namespace

// The initial values the core's long-lived objects start with, pinned where the
// owners exist: a changed default is a decision, not an accident.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Incolla/Incolla.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/Orchestratore/Orchestratore.hpp"
#include "sostituti/Nucleo/CatenaProva.hpp"
#include "sostituti/Nucleo/ContestoProva.hpp"
#include "sostituti/Nucleo/InseritoreProva.hpp"
#include "sostituti/Nucleo/MotoreProva.hpp"
#include "sostituti/Nucleo/PillolaProva.hpp"
#include "sostituti/Nucleo/RegistratoreProva.hpp"
#include "sostituti/Nucleo/StoricoProva.hpp"
#include "sostituti/Nucleo/TastoProva.hpp"

namespace nucleo::prova {
namespace {

using namespace std::chrono_literals;

TEST(StatoCondiviso, TheOrchestratorsTimingsAndStartingState) {
  // A const object without an initialiser compiles only when its type supplies its own defaults,
  // so every value checked below comes from the type and none from the test.
  const Orchestratore::Regolazioni r;
  EXPECT_EQ(r.sogliaTocco, 200ms);
  EXPECT_EQ(r.finestraDoppioTocco, 500ms);
  EXPECT_EQ(r.durataAvviso, 3s);
  EXPECT_EQ(r.tettoTotale, 3s);
  EXPECT_EQ(r.margineIncolla, 150ms);
  EXPECT_EQ(r.durataMassima, 600s);
  EXPECT_EQ(r.durataProposta, 8s);
  EXPECT_EQ(r.durataRecupero, 8s);
  EXPECT_EQ(r.durataImparato, 6s);
  EXPECT_EQ(r.attesaVerifica, 250ms);

  fondamenta::prova::Ambiente amb;
  // Set before the orchestrator is built and still in place when it goes: locals are destroyed in
  // reverse order, so `o` is released first, then this, then the environment both depend on.
  fondamenta::SuEsecutore su{&amb.principale()};
  auto o = std::make_shared<Orchestratore>(
      std::make_shared<TastoProva>(), std::make_shared<RegistratoreProva>(), std::make_shared<MotoreProva>(),
      std::make_shared<CatenaProva>(), std::make_shared<ContestoProva>(), std::make_shared<InseritoreProva>(),
      std::make_shared<PillolaProva>(), std::make_shared<StoricoProva>(), Orchestratore::Glossario{}, r);
  EXPECT_TRUE(o->fase().e<Orchestratore::Fase::Pronta>());
  // This limit is a member of the orchestrator itself, separate from the 3 s `tettoTotale` in the
  // settings passed in.
  EXPECT_EQ(o->tettoTrasformazione, 8s);
  EXPECT_NE(o->difetti, nullptr);
  EXPECT_FALSE(o->sospesa());
  EXPECT_EQ(o->proponiPrompt(), nullptr);
}

TEST(StatoCondiviso, ThePastesTimings) {
  const TempiIncolla t;
  EXPECT_EQ(t.attesaMassimaTasti, 1s);
  EXPECT_EQ(t.pausaDopoRilascio, 20ms);
  EXPECT_EQ(t.attesaLettura, 3s);
  EXPECT_EQ(t.ripristinoDopo, 600ms);
  EXPECT_EQ(t.quieteDopoLettura, 150ms);
  // The other defaults of this type checked here are whole multiples of these 10 ms; the shortest,
  // 20 ms, is two steps.
  EXPECT_EQ(t.passo, 10ms);
}

TEST(StatoCondiviso, TheLevelMetersRingAndNormalisation) {
  EXPECT_EQ(LivelliOnda::kCapienza, 64);
  const NormalizzatoreLivello n;
  EXPECT_FLOAT_EQ(n.minimoDB, -50.0f);
  EXPECT_FLOAT_EQ(n.massimoDB, -10.0f);
  EXPECT_FLOAT_EQ(n.attacco, 0.7f);
  EXPECT_FLOAT_EQ(n.rilascio, 0.15f);
  const LivelliOnda l;
  // A ring that has received nothing still returns as many values as asked, filled with silence,
  // not a shorter or empty vector. The 64 is written out again, so a new capacity has to be
  // changed here too.
  EXPECT_EQ(l.ultimi(LivelliOnda::kCapienza), std::vector<float>(64, 0.0f));
}

}  // namespace
}  // namespace nucleo::prova

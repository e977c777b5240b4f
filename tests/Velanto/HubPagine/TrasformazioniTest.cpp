// The transforms page's list on a disk that fills up: a write that fails is said
// on the page, which keeps what the user made and writes it again on the
// virtual clock once there is room.
#include <gtest/gtest.h>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Nucleo/Prompt/FileTrasformazioni.hpp"
#include "Velanto/Hub/VistaTrasformazioni.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"

namespace {

using velanto::VistaTrasformazioni;

TEST(TrasformazioniSuDiscoPieno, AFailedWriteIsSaidTheListStaysAndItIsWrittenOnceThereIsRoom) {
  fondamenta::prova::Ambiente amb;
  prova_basi::DiscoPiccolo disco;
  if (!disco.montato()) GTEST_SKIP() << disco.perche();
  const auto file = disco / "trasformazioni.json";
  VistaTrasformazioni vista({.file = file});
  const auto diSerie = vista.elenco().size();
  const auto nelFile = [&] { return nucleo::Trasformazioni::carica(file).size(); };
  disco.riempi();
  vista.salva("nuova-1", "Formale", "", "Rendi il testo formale.", 0);
  EXPECT_EQ(vista.elenco().size(), diSerie + 1);  // shown as made
  EXPECT_TRUE(vista.errore().startsWith("Non salvato: ")) << vista.errore().toStdString();
  EXPECT_TRUE(vista.errore().contains("spazio su disco esaurito")) << vista.errore().toStdString();
  EXPECT_FALSE(std::filesystem::exists(file));
  amb.avanza(VistaTrasformazioni::kRiprova);
  EXPECT_FALSE(vista.errore().isEmpty());
  disco.libera();
  amb.avanza(VistaTrasformazioni::kRiprova);
  EXPECT_TRUE(vista.errore().isEmpty()) << vista.errore().toStdString();
  EXPECT_EQ(nelFile(), diSerie + 1);
  EXPECT_EQ(amb.timerPendenti(), 0u);
}

}  // namespace

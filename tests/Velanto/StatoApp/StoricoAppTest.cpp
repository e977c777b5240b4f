// The app state over a history that is damaged past its first page, at start or
// while running, or that cannot take a dictation: each is said on the pill, and
// the dictation is kept wherever it can be.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

#include "BancoStato.hpp"
#include "Nucleo/Storico/StoricoSQLite.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"
#include "tests/Nucleo/Storico/PaginaRovinata.hpp"

namespace prova_stato {
namespace {

namespace fs = std::filesystem;
using StoricoAppTest = BancoStato;

const std::string kRifatto =
    "Lo storico delle dettature era danneggiato: l'ho messo da parte e ne ho iniziato uno nuovo.";
const std::string kNonSalvata = "Questa dettatura non è stata salvata nello storico.";

std::vector<fs::path> messiDaParte(const fs::path& dati) {
  std::vector<fs::path> r;
  for (const auto& f : fs::directory_iterator(dati))
    if (f.path().filename().string().starts_with("storico.sqlite.corrotto-")) r.push_back(f.path());
  return r;
}

void alcuneDettature(const fs::path& dati) {
  nucleo::StoricoSQLite s(dati);
  for (int i = 0; i < 5; ++i) {
    nucleo::VoceStorico v;
    v.data = std::chrono::sys_days{std::chrono::year{2026} / 1 / 10} + std::chrono::minutes(i);
    v.finale = "vecchia " + std::to_string(i);
    s.aggiungiSubito(v, std::nullopt);
  }
}

// Before, every dictation failed to be stored, start after start, and only the
// log said so.
TEST_F(StoricoAppTest, AHistoryDamagedPastItsFirstPageIsMovedAsideAtStartAndSaidOnce) {
  alcuneDettature(dati);
  prova_storico::rovinaLaSecondaPagina(dati / "storico.sqlite", 9);
  auto& s = avvia();
  ASSERT_TRUE(s.storico());
  EXPECT_TRUE(s.problemi().empty());
  EXPECT_THAT(avvisi(), ::testing::Contains(kRifatto).Times(1));
  EXPECT_EQ(messiDaParte(dati).size(), 1u);
  detta();
  EXPECT_EQ(s.storico()->conta(), 1);
  EXPECT_THAT(avvisi(), ::testing::Not(::testing::Contains(kNonSalvata)));
  auto& di = riavvia();
  ASSERT_TRUE(di.storico());
  EXPECT_EQ(di.storico()->conta(), 1);
  EXPECT_THAT(avvisi(), ::testing::Contains(kRifatto).Times(1));
  EXPECT_EQ(messiDaParte(dati).size(), 1u);
}

// Damage met by the dictation's own write: the same store goes on over a new
// history holding that dictation, the move is said once, and the recent list
// shows the dictation.
TEST_F(StoricoAppTest, ADamagedHistoryFoundByADictationsWriteKeepsTheDictationInANewOne) {
  alcuneDettature(dati);
  auto& s = avvia();
  const auto storico = s.storico();
  ASSERT_TRUE(storico);
  ASSERT_EQ(s.ultime().size(), 5u);
  prova_storico::rovinaLaSecondaPagina(dati / "storico.sqlite", 13);
  storico->esegui("PRAGMA shrink_memory");  // the sound pages cached at start go
  detta();
  EXPECT_EQ(s.storico(), storico);
  const auto ora = storico->ultime(10);
  ASSERT_EQ(ora.size(), 1u);
  EXPECT_FALSE(ora[0].finale.starts_with("vecchia")) << ora[0].finale;
  EXPECT_THAT(avvisi(), ::testing::Contains(kRifatto).Times(1));
  EXPECT_THAT(avvisi(), ::testing::Not(::testing::Contains(kNonSalvata)));
  EXPECT_EQ(messiDaParte(dati).size(), 1u);
  ASSERT_EQ(s.ultime().size(), 1u);
  EXPECT_EQ(s.ultime()[0].finale, ora[0].finale);
}

// Pages shown before the start opened the history (the main window, where there
// is no tray area) hear when it opens, and read it then.
TEST_F(StoricoAppTest, TheStartSaysWhenTheHistoryIsOpen) {
  stato = velanto::StatoApp::crea(componenti(), difetti, {dati}, desktop());
  const auto detti = annunci();
  EXPECT_FALSE(stato->storico());
  amb.eseguiFinoAQuiete();
  ASSERT_TRUE(stato->storico());
  EXPECT_EQ(conta(*detti, "storico"), 1);
}

// No history at all (a FIFO in its place is refused): each dictation is then
// not stored, and the pill says so as for a write that fails.
TEST_F(StoricoAppTest, WithNoHistoryADictationIsSaidNotToBeStored) {
  fs::create_directories(dati);
  ASSERT_EQ(::mkfifo((dati / "storico.sqlite").c_str(), 0600), 0);
  auto& s = avvia();
  EXPECT_FALSE(s.storico());
  EXPECT_EQ(s.problemi(), std::vector<std::string>{"Storico non disponibile"});
  detta();
  EXPECT_THAT(avvisi(), ::testing::Contains(kNonSalvata).Times(1));
  EXPECT_TRUE(s.ultime().empty());
  detta();
  EXPECT_THAT(avvisi(), ::testing::Contains(kNonSalvata).Times(2));
  struct stat st {};
  ASSERT_EQ(::lstat((dati / "storico.sqlite").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A dictation the history cannot take (a full disk) is said on the pill, not
// only logged.
TEST_F(StoricoAppTest, ADictationTheHistoryCannotTakeIsSaid) {
  prova_basi::DiscoPiccolo disco(4 * 1024 * 1024);
  if (!disco.montato()) GTEST_SKIP() << disco.perche();
  dati = disco / "dati";
  auto& s = avvia();
  ASSERT_TRUE(s.storico());
  disco.riempi();
  detta();
  EXPECT_EQ(s.storico()->conta(), 0);
  EXPECT_THAT(avvisi(), ::testing::Contains(kNonSalvata).Times(1));
  EXPECT_THAT(avvisi(), ::testing::Not(::testing::Contains(kRifatto)));
  sottoscrizioni.clear();
  stato.reset();
  amb.eseguiFinoAQuiete();
}

}  // namespace
}  // namespace prova_stato

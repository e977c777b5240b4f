// The gate, the excluded applications and the location of a pasted text.
#include <gtest/gtest.h>

#include "Nucleo/Glossario/Osservazione.hpp"

namespace nucleo {
namespace {

// The following tests pass an untouched Regolazioni, so a changed default also moves their limits:
// two words at least, 4000 characters at most.
TEST(Osservazione, DefaultSettings) {
  const Osservazione::Regolazioni r;
  using namespace std::chrono_literals;
  EXPECT_EQ(r.durata, 120s);
  EXPECT_EQ(r.proroga, 15s);
  EXPECT_EQ(r.passo, 400ms);
  EXPECT_EQ(r.passoVeloce, 80ms);
  EXPECT_EQ(r.finestraVeloce, 1500ms);
  EXPECT_EQ(r.assestamento, 250ms);
  EXPECT_EQ(r.pausaPerImparare, 1200ms);
  EXPECT_EQ(r.primaLettura, 150ms);
  EXPECT_EQ(r.tentativiPrimaLettura, 8);
  EXPECT_EQ(r.lettureFallite, 3);
  EXPECT_EQ(r.paroleMinime, 2);
  EXPECT_EQ(r.caratteriMassimi, 4000);
  EXPECT_EQ(r.contesto, 300);
}

TEST(Osservazione, WatchesPastesOfTwoWordsUpTo4000CharactersOutsideExcludedApplications) {
  const Osservazione::Regolazioni r;
  const auto& escluse = Osservazione::escluse();
  // 4000 characters, one of them two UTF-8 bytes.
  std::string lungo = "è";
  // Adds 3999 ASCII characters to the "è", giving 4000 characters in 4001 bytes. A limit counted
  // in bytes would refuse this text, and the spaces at every fifth position keep the word minimum
  // out of play.
  for (int i = 1; i < 4000; ++i) lungo += i % 5 == 0 ? ' ' : 'a';
  struct Caso {
    std::string testo;
    std::optional<std::string> app;
    bool atteso;
  };
  const std::vector<Caso> casi{
      {"ciao Marco", std::nullopt, true},
      {"ciao Marco", "org.gnome.TextEditor", true},
      {"Marco", std::nullopt, false},
      {"  Marco!  ", std::nullopt, false},
      {lungo, std::nullopt, true},
      {lungo + "a", std::nullopt, false},
      {"ciao Marco", "com.apple.Terminal", false},
      {"ciao Marco", "keepassxc", false},
      {"ciao Marco", "com.morvalesolutions.velanto", false},
      {"ciao Marco", "velanto", false},
      {"ciao Marco", "Velanto", true},  // membership is exact
  };
  for (const auto& k : casi)
    EXPECT_EQ(Osservazione::daOsservare(k.testo, k.app, escluse, r), k.atteso)
        << k.testo.substr(0, 20) << " " << k.app.value_or("-");
  // Pins the length of the exclusion list, so adding or removing an entry must be matched here.
  EXPECT_EQ(escluse.size(), 31u);
}

TEST(Osservazione, TheRegionKeepsTheGivenContextOnEachSide) {
  // One side is longer than the 300 characters of context and the other shorter, so both the cut
  // and the uncut case are covered.
  const std::string prima(350, 'x'), dopo(20, 'y');
  const auto campo = prima + " ci vediamo domani al bar " + dopo;
  auto r = Osservazione::regione("ci vediamo domani al bar", campo, 300);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->incollato, "ci vediamo domani al bar");
  // The space next to the pasted text counts as context: 299 x plus 1 space make 300.
  EXPECT_EQ(r->prima, std::string(299, 'x') + " ");
  EXPECT_EQ(r->dopo, " " + dopo);
  EXPECT_DOUBLE_EQ(r->copertura(campo), 1.0);
  // Two of the five pasted words, "al" and "bar", are still in the field: 2 / 5 = 0.4.
  EXPECT_DOUBLE_EQ(r->copertura(prima + " al bar " + dopo), 0.4);
  EXPECT_FALSE(Osservazione::regione("ci vediamo domani al bar", "tutt'altro testo", 300));
}

}  // namespace
}  // namespace nucleo

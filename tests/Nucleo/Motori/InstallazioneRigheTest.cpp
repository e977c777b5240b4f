// The install script's progress lines and the overall fraction.
#include <gtest/gtest.h>

#include "Nucleo/Motori/InstallazioneVoce.hpp"

namespace nucleo::InstallazioneVoce {
namespace {

using Opt = std::optional<Avanzamento>;

// leggiRiga takes a line and the progress so far and returns the new progress, or nothing when the
// line does not change it, as with ordinary installer output.
TEST(InstallazioneRighe, LeggiRiga) {
  const Avanzamento passo1{1, 3, "Scarico il modello", std::nullopt, false};
  struct Caso {
    const char* riga;
    Opt precedente;
    Opt atteso;
  };
  // A PASSO line starts afresh: the old title and fraction are not inherited. Its counter is split
  // at the slashes and must yield exactly two numbers, other pieces being skipped, so "2/x/3" is 2
  // of 3 but "1/2/3" is refused. AVANZAMENTO needs a step already begun and is held between 0 and
  // 1, with nan as 0. PRONTO is accepted even without a step, as 1 of 1.
  const Caso casi[] = {
      {"PASSO 1/3 Scarico il modello", std::nullopt, passo1},
      {" \tPASSO   1/3 Scarico il modello\t ", std::nullopt, passo1},
      {"PASSO 2/3", passo1, Avanzamento{2, 3, "", std::nullopt, false}},
      {"PASSO 2/x/3 Copio", std::nullopt, Avanzamento{2, 3, "Copio", std::nullopt, false}},
      {"PASSO //2//+3 Copio", std::nullopt, Avanzamento{2, 3, "Copio", std::nullopt, false}},
      {"PASSO 2 Copio", std::nullopt, std::nullopt},
      {"PASSO 1/2/3 Copio", std::nullopt, std::nullopt},
      {"PASSO", std::nullopt, std::nullopt},
      {"passo 1/3 Scarico", std::nullopt, std::nullopt},
      {"AVANZAMENTO 0.5", passo1, Avanzamento{1, 3, "Scarico il modello", 0.5, false}},
      {"AVANZAMENTO 0.5 del file", passo1, Avanzamento{1, 3, "Scarico il modello", 0.5, false}},
      {"AVANZAMENTO 2", passo1, Avanzamento{1, 3, "Scarico il modello", 1.0, false}},
      {"AVANZAMENTO -1", passo1, Avanzamento{1, 3, "Scarico il modello", 0.0, false}},
      {"AVANZAMENTO nan", passo1, Avanzamento{1, 3, "Scarico il modello", 0.0, false}},
      {"AVANZAMENTO mezzo", passo1, std::nullopt},
      {"AVANZAMENTO", passo1, std::nullopt},
      {"AVANZAMENTO 0.5", std::nullopt, std::nullopt},
      {"PRONTO", std::nullopt, Avanzamento{1, 1, "", 1.0, true}},
      {"PRONTO e altro", passo1, Avanzamento{1, 3, "Scarico il modello", 1.0, true}},
      {"", passo1, std::nullopt},
      {"Collecting numpy", passo1, std::nullopt},
  };
  for (const auto& c : casi) EXPECT_EQ(leggiRiga(c.riga, c.precedente), c.atteso) << c.riga;
}

// The fraction is the steps already finished plus the current one's share, over the total: step 1
// of 3 at 0.5 gives (0 + 0.5) / 3. Step 0 of 2 gives (0 - 1) / 2 = -0.5. The finished flag gives 1
// whatever the other fields say.
TEST(InstallazioneRighe, Frazione) {
  EXPECT_DOUBLE_EQ((Avanzamento{1, 3, "", std::nullopt, false}).frazione(), 0.0);
  EXPECT_DOUBLE_EQ((Avanzamento{1, 3, "", 0.5, false}).frazione(), 0.5 / 3);
  EXPECT_DOUBLE_EQ((Avanzamento{3, 3, "", 1.0, false}).frazione(), 1.0);
  EXPECT_DOUBLE_EQ((Avanzamento{5, 3, "", std::nullopt, false}).frazione(), 1.0);  // capped
  EXPECT_DOUBLE_EQ((Avanzamento{2, 1, "", 0.5, false}).frazione(), 1.0);
  EXPECT_DOUBLE_EQ((Avanzamento{1, 0, "", 0.25, false}).frazione(), 0.25);          // passi below 2 counts as 1
  EXPECT_DOUBLE_EQ((Avanzamento{0, 2, "", std::nullopt, false}).frazione(), -0.5);  // not raised to 0
  EXPECT_DOUBLE_EQ((Avanzamento{1, 3, "", 0.0, true}).frazione(), 1.0);
}

}  // namespace
}  // namespace nucleo::InstallazioneVoce

// The rule that tells whether a selection is what was just dictated.
#include <gtest/gtest.h>

#include "Cervello/Prompt/PropostaPrompt.hpp"

namespace cervello::PropostaPrompt {
namespace {

const auto R = Regolazioni::predefinite();

std::string parole(int n, const std::string& radice = "parola") {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i ? " " : "") + radice + std::to_string(i);
  return t;
}

TEST(PropostaPrompt, LunghezzaPlausibile) {
  const std::vector<std::string> serie{std::string(50, 'a'), std::string(100, 'b')};
  EXPECT_FALSE(lunghezzaPlausibile(0, serie, R));
  EXPECT_FALSE(lunghezzaPlausibile(80, {}, R));
  EXPECT_TRUE(lunghezzaPlausibile(80, serie, R));    // 0.8 × 100
  EXPECT_FALSE(lunghezzaPlausibile(79, serie, R));
  EXPECT_TRUE(lunghezzaPlausibile(130, serie, R));   // 1.3 × 100
  EXPECT_TRUE(lunghezzaPlausibile(196, serie, R));   // 1.3 × 151 = 196.3
  EXPECT_FALSE(lunghezzaPlausibile(197, serie, R));
}

TEST(PropostaPrompt, TestoDettato) {
  // One dictation of 11 words is never enough; a second of 10 makes 21.
  const auto undici = parole(11, "u");
  EXPECT_FALSE(testoDettato(undici, {undici}, R));
  const auto dieci = parole(10, "d");
  EXPECT_TRUE(testoDettato(undici + " " + dieci, {undici, dieci}, R));
  // Half of a dictation fails on the dictation's side.
  const auto quaranta = parole(40);
  EXPECT_FALSE(testoDettato(parole(20), {quaranta}, R));
  EXPECT_TRUE(testoDettato(quaranta, {quaranta}, R));
  EXPECT_FALSE(testoDettato("", {quaranta}, R));
  // 40 selected words against 44 dictated: 38 in common is enough, 37 is not.
  const auto dettate = parole(44);
  EXPECT_TRUE(testoDettato(parole(38) + " " + parole(2, "x"), {dettate}, R));
  EXPECT_FALSE(testoDettato(parole(37) + " " + parole(3, "x"), {dettate}, R));
}

}  // namespace
}  // namespace cervello::PropostaPrompt

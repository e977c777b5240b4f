/*
 * Checks that riconosci splits a dictation into the text to keep and a flag for a closing send
 * command. The phrases go through verifica, which compares both results and prints the phrase on
 * failure.
 */
#include "Cervello/Formattazione/ComandoInvio.hpp"

#include <gtest/gtest.h>

namespace cervello::ComandoInvio {
namespace {

struct Caso {
  std::string_view detto;
  std::string_view testo;
  bool invio;
};

void verifica(std::initializer_list<Caso> casi) {
  for (const Caso& c : casi) {
    const auto [testo, invio] = riconosci(c.detto);
    EXPECT_EQ(testo, c.testo) << c.detto;
    EXPECT_EQ(invio, c.invio) << c.detto;
  }
}

TEST(ComandoInvio, FrasiAllaFine) {
  // A comma or semicolon before the command goes with it, while "." or "?" stays in the text.
  // Plain "invia" needs a mark before it, so "Ciao invia" is kept whole; "premi enter" needs none.
  verifica({
      {"Ciao, invia.", "Ciao", true},
      {"Ciao invia", "Ciao invia", false},
      {"Va bene. Premi invio!", "Va bene.", true},
      {"Scrivigli ok, press enter", "Scrivigli ok", true},
      {"ci vediamo domani premi enter", "ci vediamo domani", true},
      {"Fatto; MANDA INVIO...", "Fatto", true},
      {"pronto: hit enter \u2026 ", "pronto", true},
      {"ecco fatto, press return", "ecco fatto", true},
      {"Ok. invia", "Ok.", true},
      {"Perché no? premi invio", "Perché no?", true},
      {"riga uno\nriga due\npremi invio\n", "riga uno\nriga due", true},
  });
}

TEST(ComandoInvio, NessunComando) {
  // A command with no words before it is ordinary text. Outer whitespace, U+00A0 included, is
  // trimmed even when no command is found.
  verifica({
      {"Premi invio", "Premi invio", false},
      {"  invia.  ", "invia.", false},
      {", premi invio.", ", premi invio.", false},
      {"Il server reinvia", "Il server reinvia", false},
      {"il tasto xpress enter", "il tasto xpress enter", false},
      {"premi invio per mandare", "premi invio per mandare", false},
      {"\t  nessun comando qui \n", "nessun comando qui", false},
      {"", "", false},
      {" \n\u00A0", "", false},
      {"...!?", "...!?", false},
  });
}

TEST(ComandoInvio, TestoNonValidoDaComunqueUnRisultato) {
  // 0xFF cannot occur in UTF-8: it becomes U+FFFD, and the command after it still counts.
  const auto [testo, invio] = riconosci("ciao \xff, invia");
  EXPECT_EQ(testo, "ciao \uFFFD");
  EXPECT_TRUE(invio);
}

}  // namespace
}  // namespace cervello::ComandoInvio

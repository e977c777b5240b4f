/*
 * Checks how a spoken request for a prompt is recognised and which length it asks for. parole
 * turns a dictation into folded words, lunghezza reads requests to create a prompt, and
 * trasformazione reads requests to turn existing text into one. An empty optional means that no
 * such request was found, so the tables mix near misses with real requests. rigaIntera is a
 * separate check on copied text.
 */
#include "Cervello/Formattazione/ComandoPrompt.hpp"

#include <gtest/gtest.h>

namespace cervello::ComandoPrompt {
namespace {

using L = LunghezzaPrompt;
using Lingua = LinguaDettatura;
// Differs from L::adatta, which is a recognised request that names no length, as in "make it a
// prompt".
constexpr std::optional<L> nulla = std::nullopt;

struct Caso {
  std::string_view detto;
  std::optional<L> atteso;
};

TEST(ComandoPrompt, Parole) {
  // The flag of a Parola says that a colon follows the word, even after a space. Case, accents and
  // full-width letters are folded, so "ＢＲＥＶＥ:" gives {"breve", true}, and the curved apostrophe
  // splits "L’App" into two words.
  EXPECT_EQ(parole("L\u2019App è PRONTA"),
            (std::vector<Parola>{{"l", false}, {"app", false}, {"e", false}, {"pronta", false}}));
  EXPECT_EQ(parole("prompt : scrivi"), (std::vector<Parola>{{"prompt", true}, {"scrivi", false}}));
  EXPECT_EQ(parole("Più\r\nＢＲＥＶＥ: x2"), (std::vector<Parola>{{"piu", false}, {"breve", true}, {"x2", false}}));
  EXPECT_EQ(parole(": ... "), std::vector<Parola>{});
  EXPECT_EQ(parole(""), std::vector<Parola>{});
}

TEST(ComandoPrompt, CreaUnPrompt) {
  // A request without a length gives nothing here. What follows a length after the noun matters:
  // "crea un prompt breve:" is accepted, "crea un prompt breve per me" is not. In the two rows on
  // the twelve-word limit, the second "prompt" is word 14 in the accepted one and word 8 in the
  // refused one.
  const Caso casi[] = {
      {"creami un prompt dettagliato per aggiungere al gestionale l'esportazione in PDF", L::esteso},
      {"creami un prompt per scrivere una mail", nulla},
      {"crea un prompt breve: riassumi questo articolo", L::compatto},
      {"crea un breve prompt: riassumi questo articolo", L::compatto},
      {"crea un prompt breve per me", nulla},
      {"ok allora crea un prompt esteso e strutturato per il cliente nuovo", L::esteso},
      {"crea un prompt esteso e poi lo mandi", nulla},
      {"per favore fammi un prompt sintetico sulla riunione di ieri", L::compatto},
      {"crea un prompt di sistema dettagliato per il bot", nulla},
      // Only the first twelve words are looked at for a system prompt.
      {"crea un prompt dettagliato per spiegare al team come si scrive un buon prompt di sistema", L::esteso},
      {"crea un prompt dettagliato per spiegare un prompt di sistema", nulla},
      {"Crea un PROMT dettagliato che spieghi il nuovo flusso", L::esteso},
      {"write me a short prompt about the quarterly report", L::compatto},
      {"write a prompt short for the new landing page", nulla},
      {"now write a detailed and structured prompt for the onboarding flow", L::esteso},
      {"write a detailed system prompt for the support bot", nulla},
      {"scrivi una mail dettagliata per il cliente nuovo", nulla},
      {"", nulla},
  };
  // The table runs with Lingua::it and still holds English requests: Italian dictation accepts
  // both languages.
  for (const Caso& c : casi) EXPECT_EQ(lunghezza(c.detto, Lingua::it), c.atteso) << c.detto;
}

TEST(ComandoPrompt, CreaInInglese) {
  // The Italian request would give L::esteso under Lingua::it. With Lingua::en the Italian forms
  // are off, while the English ones work under both settings.
  EXPECT_EQ(lunghezza("crea un prompt dettagliato per scrivere una mail", Lingua::en), nulla);
  EXPECT_EQ(lunghezza("write me a short prompt about the quarterly report", Lingua::en), L::compatto);
}

TEST(ComandoPrompt, TrasformaLaSelezione) {
  // The request must fill the whole dictation: one more word, as in "fammi un prompt da questo
  // testo qui", makes it ordinary text. For the limit of ten, "ehm", "allora" and "grazie" are
  // dropped and exactly ten words remain from "mi" to "breve"; the row starting with "me lo
  // potresti" has eleven and is refused.
  const Caso casi[] = {
      {"trasformalo in un prompt", L::adatta},
      {"puoi trasformarlo in un prompt più breve per favore", L::compatto},
      {"trasforma un prompt", nulla},
      {"trasforma questo testo in un prompt dettagliato", L::esteso},
      {"rendi questo testo un prompt", L::adatta},
      {"fallo diventare un prompt", L::adatta},
      {"scrivilo come prompt esteso, grazie", L::esteso},
      {"fammi un prompt da questo testo", L::adatta},
      {"crea un prompt dettagliato da questo", L::esteso},
      {"fammi un prompt da questo testo qui", nulla},
      {"trasformalo in un prompt di sistema", nulla},
      {"turn this into a more detailed prompt", L::esteso},
      {"make it a prompt", L::adatta},
      {"convert to prompt", L::adatta},
      {"make a prompt out of this", L::adatta},
      {"give me a short prompt from the selection", L::compatto},
      {"turn this into a prompt for the team", nulla},
      {"trasformalo in un prompt per favore per favore grazie", L::adatta},
      {"ok trasformalo in un prompt ok", L::adatta},
      // At most ten words once fillers and politeness are gone, the modal request included.
      {"ehm allora mi potresti trasformare tutto questo in un prompt più breve grazie", L::compatto},
      {"me lo potresti trasformare tutto questo in un prompt più breve", nulla},
      {"esteso", nulla},
      {"", nulla},
  };
  // With false as the last argument a bare "esteso" is no request. RispostaAllaProposta passes
  // true, and the same word gives L::esteso.
  for (const Caso& c : casi) EXPECT_EQ(trasformazione(c.detto, Lingua::it, false), c.atteso) << c.detto;
}

TEST(ComandoPrompt, FormeItalianeSoloInItaliano) {
  EXPECT_EQ(trasformazione("trasformalo in un prompt", Lingua::en, false), nulla);
  EXPECT_EQ(trasformazione("turn this into a prompt", Lingua::en, false), L::adatta);
}

TEST(ComandoPrompt, RispostaAllaProposta) {
  // As an answer, a length may stand alone or beside "prompt", with thanks around it. Without a
  // length, "un prompt" gives nothing rather than L::adatta, and extra words such as "ma chiaro"
  // spoil the answer.
  const Caso casi[] = {
      {"esteso", L::esteso},         {"un prompt breve", L::compatto}, {"a short prompt", L::compatto},
      {"breve prompt", L::compatto}, {"Esteso, grazie.", L::esteso},   {"un prompt", nulla},
      {"più breve", nulla},          {"breve ma chiaro", nulla},       {"grazie", nulla},
  };
  for (const Caso& c : casi) EXPECT_EQ(trasformazione(c.detto, Lingua::it, true), c.atteso) << c.detto;
}

TEST(ComandoPrompt, RigaInteraCopiataDaUnEditor) {
  struct Riga {
    std::string_view copiato;
    bool atteso;
  };
  // The text must end in a line break and hold no other. "\r\n" counts as one break, so "let x =
  // 1;\r\n" passes, while "a\n\n" has two and fails. A lone "\n" is an empty line copied whole.
  const Riga casi[] = {
      {"let x = 1;\n", true}, {"let x = 1;\r\n", true}, {"let x = 1;\r", true}, {"\n", true},
      {"a\nb\n", false},      {"a\r\nb\r\n", false},    {"let x = 1;", false},  {"", false},
      {"a\n\n", false},
  };
  for (const Riga& c : casi) EXPECT_EQ(rigaIntera(c.copiato), c.atteso) << c.copiato;
}

}  // namespace
}  // namespace cervello::ComandoPrompt

/*
 * Feeds hostile-looking text to the word, wrapper, glossary, protection and guard functions,
 * checking only that none throws. Ordinary text then gets a stricter check, an exact round trip
 * through proteggi and ripristina.
 */
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Glossario.hpp"
#include "Cervello/Formattazione/Guardia.hpp"
#include "Cervello/Formattazione/Involucri.hpp"
#include "Cervello/Formattazione/Protezione.hpp"
#include "Cervello/Formattazione/Snippet.hpp"
#include "Cervello/Formattazione/StrumentiTesto.hpp"
#include "Cervello/Glossario/Testo.hpp"

using namespace cervello;

// Every pass gives a result for any text: empty, invalid bytes, orphan marks,
// placeholders, stray tags.
TEST(TestiEstremi, OgniPassoDaUnRisultato) {
  const std::string testi[] = {
      "",
      "\xC3(\xFF\xE2\x82 ciao\xF0\x9F",
      "\u0301\u0301 a\u0301",
      "\r\r\n\n\n\n",
      "\uE000"
      "99\uE001 \uE000\uE001",
      "<ul><li><ul><li></li>",
      "```",
      "@@@ a@ @b.c .@x.yz",
      "1.2.3.4:5/6 - 7 -",
      "\U0001F600\u200D\U0001F600",
  };
  // The second term is itself invalid UTF-8, so the glossary side is exercised with bad bytes as
  // well as the text.
  const std::vector<VoceGlossario> g{{"GitHub", {"git hub"}, "c", "f", true, {}},
                                     {"\xFF\xFE", {}, "c", "f", false, {}}};
  for (const auto& t : testi) {
    // Results are discarded. The guard receives each text both as the raw side and as the answer,
    // since either could be the malformed one.
    EXPECT_NO_THROW({
      StrumentiTesto::paroleNormalizzate(t);
      StrumentiTesto::parole(t);
      Regole::togliHTML(t, "");
      Regole::cercaSnippet(t, {{"x", "y"}});
      Regole::togliInvolucri(t, t);
      Regole::sistemaElenchi(t);
      Regole::applicaGlossario(t, g);
      auto p = Regole::proteggi(t, true);
      Regole::ripristina(p.testo, p.pezzi);
      Guardia::controlla(t, t + " x", g, {});
      Guardia::controlla("a b c d e f g h", t, g, {});
      Guardia::controllaSegni(t, t, {",", "\n"});
      Guardia::numeriNuovi(t, "uno", g, {});
      Testo::chiave(t);
      Snippet::chiave(t);
    }) << t;
  }
  // Restoring needs the pieces returned by the same proteggi call; address and code must come back
  // byte for byte.
  const std::string valido = "scrivi a anna@esempio.it e `x`";
  auto p = Regole::proteggi(valido, true);
  EXPECT_EQ(Regole::ripristina(p.testo, p.pezzi), valido);
}

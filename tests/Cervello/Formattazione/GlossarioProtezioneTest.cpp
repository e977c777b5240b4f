/*
 * Checks two text passes: restoring the spelling of glossary terms, and swapping addresses, links
 * and code for numbered placeholders that can be turned back. Glossary tests build entries with a
 * small helper, run Regole::applicaGlossario and compare the whole text, so an unwanted change
 * anywhere fails. Protection tests follow a text through Regole::proteggi and Regole::ripristina,
 * where the list of pieces and the numbers in the text must agree.
 */
#include <gtest/gtest.h>

#include "Cervello/Formattazione/Glossario.hpp"
#include "Cervello/Formattazione/Protezione.hpp"
#include "Fondamenta/Testo/Schema.hpp"

using namespace cervello;

namespace {
std::vector<VoceGlossario> glossario(std::initializer_list<const char*> termini) {
  std::vector<VoceGlossario> g;
  // The second field, the list of variants, stays empty, so only the term itself can cause a
  // match.
  for (const char* t : termini) g.push_back({t, {}, "personale", "manuale", false, {}});
  return g;
}
}  // namespace

TEST(GlossarioCasing, Tabella) {
  struct Caso {
    std::vector<VoceGlossario> g;
    const char* testo;
    const char* atteso;
  };
  const auto gh = glossario({"GitHub"});
  // A full stop ends a word only when no word follows: "GITHUB." changes, "github.com" does not.
  // The longest term wins even when listed later, and of two terms differing only in case the
  // first wins. Three-character words already in lower case stay as they are: "sql" is kept, "Sql"
  // becomes "SQL".
  const Caso casi[] = {
      {gh, "ho aperto github oggi", "ho aperto GitHub oggi"},
      {gh, "vai su GITHUB.", "vai su GitHub."},
      {gh, "(github), github!", "(GitHub), GitHub!"},
      {gh, "github.com", "github.com"},
      {gh, "src/github", "src/github"},
      {gh, "pre-github", "pre-github"},
      {gh, "github-actions", "github-actions"},
      {gh, "io@github", "io@github"},
      {gh, "mygithub", "mygithub"},
      {gh, "vedi `github` e https://github.io/github e www.github.it ```\ngithub\n```",
       "vedi `github` e https://github.io/github e www.github.it ```\ngithub\n```"},
      {glossario({"Visual Studio Code"}), "apri visual  studio\ncode ora", "apri Visual Studio Code ora"},
      {glossario({"Visual Studio", "Visual Studio Code"}), "visual studio code", "Visual Studio Code"},
      {glossario({"Visual Studio", "Visual Studio Code"}), "visual studio", "Visual Studio"},
      {glossario({"SQL"}), "sql e Sql", "sql e SQL"},
      {glossario({"x", "   "}), "x y", "x y"},
      {glossario({"iOS", "IOS"}), "Ios e ios e IOS", "iOS e ios e iOS"},
      {glossario({"Città"}), "citt\u00e0 CITT\u00c0", "Citt\u00e0 Citt\u00e0"},
      {glossario({"C++", "a.b(c"}), "uso c++ e A.B(C", "uso c++ e a.b(c"},
      {{}, "github", "github"},
      {gh, "", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(Regole::applicaGlossario(c.testo, c.g), c.atteso) << c.testo;
}

TEST(GlossarioCasing, CacheAUnPosto) {
  auto a = Regole::indiceTermini({"Uno", "Due"});
  EXPECT_EQ(Regole::indiceTermini({"Uno", "Due"}), a);
  // The order of the terms is part of what identifies an index, so the same terms reversed must
  // not get the earlier one back.
  auto b = Regole::indiceTermini({"Due", "Uno"});
  EXPECT_NE(b, a);
  // Keys are lower case; values keep the spelling to restore.
  EXPECT_EQ(b->perChiave.at("uno"), "Uno");
}

// Terms are escaped: their pattern characters match only themselves, so no term
// can break the expression of the others.
TEST(GlossarioCasing, MetacaratteriDeiTerminiLetterali) {
  // With no terms there is no expression at all, not an empty one, which would match everywhere.
  EXPECT_FALSE(Regole::creaIndiceTermini({}).espressione);
  const auto g = glossario({"C++17", "[Nota]", "a)b|c"});
  EXPECT_EQ(Regole::applicaGlossario("uso c++17 e la [nota] con A)B|C", g), "uso C++17 e la [Nota] con a)b|c");
  // Read as patterns they would have matched these.
  EXPECT_EQ(Regole::applicaGlossario("uso cc17 e la n con b", g), "uso cc17 e la n con b");
}

TEST(Protezione, ProteggiERipristina) {
  const std::string testo = "scrivi a anna@esempio.it o vai su www.esempio.it e `x` ```\ncodice\n```";
  auto p = Regole::proteggi(testo, true);
  ASSERT_EQ(p.pezzi.size(), 4u);
  EXPECT_EQ(p.pezzi[0], "www.esempio.it");
  EXPECT_EQ(p.pezzi[3], "anna@esempio.it");
  EXPECT_EQ(p.testo, "scrivi a \uE0003\uE001 o vai su \uE0000\uE001 e \uE0001\uE001 \uE0002\uE001");
  EXPECT_EQ(Regole::ripristina(p.testo, p.pezzi), testo);
  EXPECT_EQ(Regole::proteggi(testo, false).pezzi.size(), 3u);
  // A number with no piece behind it, here 9 with a single piece, is left as written.
  EXPECT_EQ(Regole::ripristina("a \uE0009\uE001 b", {"x"}), "a \uE0009\uE001 b");
  EXPECT_EQ(Regole::ripristina("a \uE0000\uE001", {}), "a \uE0000\uE001");
}

// E-mail addresses are found once per "@" on a window around it; the plain road
// is the pattern replaced everywhere from the left. Texts built where windows
// meet: addresses that share characters, touch, or start inside an earlier one.
TEST(Protezione, EmailComeLaSostituzioneDaSinistra) {
  const fondamenta::testo::Schema email("[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}.-]+\\.[\\p{L}]{2,}");
  const char* testi[] = {
      "a@b.it@c.it",
      "x.y@z.com.w@v.org e poi q@r.st",
      "anna@esempio.it,bob@x.io;c@d.ef",
      "@@a@b.cc@@d@e.fg",
      "a@b.c a@@b.cd a@b..cd",
      "j\u00f6rg@m\u00fcller.de@x.yz",
      "1@2.3.ab@4.cd",
      "nessun indirizzo qui",
  };
  for (const char* t : testi) {
    std::vector<std::string> attesi;
    const std::string atteso = email.sostituisciCon(t, [&](const fondamenta::testo::Corrispondenza& m) {
      attesi.emplace_back(m.testo());
      return "\uE000" + std::to_string(attesi.size() - 1) + "\uE001";
    });
    const auto p = Regole::proteggi(t, true);
    EXPECT_EQ(p.testo, atteso) << t;
    EXPECT_EQ(p.pezzi, attesi) << t;
  }
}

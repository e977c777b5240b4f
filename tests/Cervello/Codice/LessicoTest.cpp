// The pure pieces of the project lexicon: titles, state-file addresses,
// identifiers, file names and terms.
#include <gtest/gtest.h>

#include "Cervello/Codice/VibeCoding.hpp"

using namespace cervello::VibeCoding;

namespace {

TEST(Lessico, EditorFoldersByIdentity) {
  EXPECT_EQ(cartelleEditor().at("com.microsoft.VSCode"), "Code");
  EXPECT_EQ(cartelleEditor().at("cursor"), "Cursor");
  EXPECT_EQ(cartelleEditor().at("com.exafunction.windsurf"), "Windsurf");
  EXPECT_FALSE(cartelleEditor().contains("com.sublimetext.4"));
}

TEST(Lessico, FileAndProjectFromTheWindowTitle) {
  struct Caso {
    std::optional<std::string> titolo;
    std::optional<FileEProgetto> atteso;
  };
  for (const auto& [titolo, atteso] : std::vector<Caso>{
           {"main.rs — velanto — Visual Studio Code", FileEProgetto{"main.rs", "velanto"}},
           {"\u25CF Contesto.cpp - velanto [SSH: box] - Cursor", FileEProgetto{"Contesto.cpp", "velanto"}},
           {"velanto (Workspace) — Cursor", FileEProgetto{std::nullopt, "velanto"}},
           {"README.md", std::nullopt},
           {std::nullopt, std::nullopt},
       })
    EXPECT_EQ(fileEProgetto(titolo), atteso) << titolo.value_or("(niente)");
}

TEST(Lessico, QuotedFileAddressesBecomePathsInOrder) {
  const std::string stato = R"({"a":"file:///home/u/prog%20uno","b":["file:///srv/velanto/"],"c":"http://x",)"
                            R"("d":"file://relativo","e":"file:///rotto%zz","f":"file:///ultimo)";
  EXPECT_EQ(indirizziFile(stato), (std::vector<std::string>{"/home/u/prog uno", "/srv/velanto/"}));
}

TEST(Lessico, IdentifiersByFrequencyThenName) {
  const std::string codice =
      "class Contesto { void fotografa(); int MAX_LEN; }\n"
      "Contesto a; Contesto b; fotoContesto x; fotoContesto y; MAX_LEN; Zeta Alfa abc_d ab_c\n"
      "return Return MainActor Promise tre quattro Abc";
  EXPECT_EQ(identificatori(codice, 30),
            (std::vector<std::string>{"Contesto", "MAX_LEN", "fotoContesto", "Alfa", "Zeta", "ab_c", "abc_d"}));
  EXPECT_EQ(identificatori(codice, 2), (std::vector<std::string>{"Contesto", "MAX_LEN"}));
}

TEST(Lessico, FileNamesPathsAndTerms) {
  const std::vector<std::string> percorsi{"src/main.rs", "README.md", "docs/README.md", "a/b/", "lib.rs"};
  EXPECT_EQ(nomiDaPercorsi(percorsi), (std::vector<std::string>{"main.rs", "README.md", "b", "lib.rs"}));
  EXPECT_EQ(percorsoDi("README.md", percorsi), "README.md");
  EXPECT_EQ(percorsoDi("main.rs", percorsi), "src/main.rs");
  EXPECT_EQ(percorsoDi("nessuno.rs", percorsi), std::nullopt);
  std::vector<std::string> nomi;
  for (int i = 0; i < 40; ++i) nomi.push_back("f" + std::to_string(i) + ".rs");
  auto t = termini("main.rs", {"Contesto", "main.rs"}, nomi);
  ASSERT_EQ(t.size(), 32u);
  EXPECT_EQ(t[0], "main.rs");
  EXPECT_EQ(t[1], "Contesto");
  EXPECT_EQ(t[2], "f0.rs");
  EXPECT_EQ(t.back(), "f29.rs");
}

}  // namespace

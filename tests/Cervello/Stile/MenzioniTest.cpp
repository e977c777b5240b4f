#include <gtest/gtest.h>

#include "Cervello/Codice/VibeCoding.hpp"

using namespace cervello;

namespace {

TEST(Menzioni, NomiDiFileInMenzioni) {
  const std::vector<std::string> nomi{"utils.ts", "main.py", "Makefile", "main.py", "README.md"};
  struct {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {"apri Main.py e guarda @utils.ts", "apri @main.py e guarda @utils.ts"},
      {"domain.py, src/main.py e main.pyc", "domain.py, src/main.py e main.pyc"},
      {"main.py", "@main.py"},
      {"(main.py) e «utils.ts».", "(@main.py) e «@utils.ts»."},
      {"main.py main.py", "@main.py @main.py"},
      // Only letters and numbers after the name glue it: "_" and "." do not.
      {"main.py_x e main.py.bak", "@main.py_x e @main.py.bak"},
      {"MAIN.PY", "@main.py"},
      {"il Makefile e readme.md", "il Makefile e @README.md"},
      {"èmain.py e 2main.py", "èmain.py e 2main.py"},
      {"main.pyè", "main.pyè"},
      {"", ""},
      {"\xff main.py \xc3", "\xff @main.py \xc3"},
  };
  for (const auto& c : casi) EXPECT_EQ(VibeCoding::conMenzioni(c.testo, nomi), c.atteso) << c.testo;
}

TEST(Menzioni, NomiInOrdineDiByte) {
  // "a.py" comes before "b.a.py": its mention lands first, and the longer name
  // no longer matches the text it changed.
  EXPECT_EQ(VibeCoding::conMenzioni("vedi b.a.py", {"b.a.py", "a.py"}), "vedi b.@a.py");
  // A mention made for one name is not mentioned again by a later one.
  EXPECT_EQ(VibeCoding::conMenzioni("x.py", {"x.py", "X.PY"}), "@X.PY");
}

TEST(Menzioni, SenzaDoppioniEsatti) {
  EXPECT_EQ(VibeCoding::senzaDoppioni({"a", "B", "a", "b", "é", "e\u0301", "é"}),
            (std::vector<std::string>{"a", "B", "b", "é", "e\u0301"}));
  EXPECT_TRUE(VibeCoding::senzaDoppioni({}).empty());
}

TEST(Menzioni, EditorConMenzioni) {
  const auto& app = VibeCoding::appConMenzioni();
  EXPECT_EQ(app, (std::set<std::string, std::less<>>{"com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf",
                                                     "cursor", "windsurf"}));
  EXPECT_FALSE(app.contains("com.microsoft.VSCode"));
}

}  // namespace

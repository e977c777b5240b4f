// The pure pieces of the project lexicon: titles, state-file addresses,
// identifiers, file names and terms.
#include <gtest/gtest.h>

#include "Cervello/Codice/VibeCoding.hpp"

using namespace cervello::VibeCoding;

namespace {

TEST(Lessico, EditorFoldersByIdentity) {
  // Six identities lead to three folder names, since each editor is known by an application id and
  // by a short name.
  EXPECT_EQ(cartelleEditor().size(), 6u);
  EXPECT_EQ(cartelleEditor().at("com.microsoft.VSCode"), "Code");
  EXPECT_EQ(cartelleEditor().at("code"), "Code");
  EXPECT_EQ(cartelleEditor().at("com.todesktop.230313mzl4w4u92"), "Cursor");
  EXPECT_EQ(cartelleEditor().at("cursor"), "Cursor");
  EXPECT_EQ(cartelleEditor().at("com.exafunction.windsurf"), "Windsurf");
  EXPECT_EQ(cartelleEditor().at("windsurf"), "Windsurf");
  EXPECT_FALSE(cartelleEditor().contains("com.sublimetext.4"));
  // Keys match exactly: "Code" is a folder name, not an identity.
  EXPECT_FALSE(cartelleEditor().contains("Code"));
}

TEST(Lessico, FileAndProjectFromTheWindowTitle) {
  struct Caso {
    // The title is optional because a window may have none; that must give the same empty result
    // as an empty title.
    std::optional<std::string> titolo;
    std::optional<std::string> file, progetto;
  };
  const std::optional<std::string> niente;
  // A title is cut at spaced dashes, marks and bracketed parts are dropped, and a known editor
  // name at the end is set aside. For "● index.ts — web-app — Visual Studio Code" that leaves
  // "index.ts", the file because of its dot, and "web-app", the project. The file may also come
  // second, as in "velanto – Contesto.kt". A hyphen without spaces, as in "a-b.py", does not
  // split. An application that is not recognised, such as gedit, ends up as the project, and an
  // editor name standing alone is taken as the file.
  for (const auto& [titolo, file, progetto] : std::vector<Caso>{
           // The editors of the lexicon, as they title their windows on Linux.
           {"index.ts - web-app - Visual Studio Code", "index.ts", "web-app"},
           {"\u25CF index.ts - web-app - Visual Studio Code", "index.ts", "web-app"},
           {"\u25CF index.ts \u2014 web-app \u2014 Visual Studio Code", "index.ts", "web-app"},
           {"App.tsx - web-client [SSH: build] - Cursor", "App.tsx", "web-client"},
           {"main.rs - velanto (Workspace) - Windsurf", "main.rs", "velanto"},
           {"Welcome - web-app - Visual Studio Code", niente, "web-app"},
           {"velanto \u2014 Visual Studio Code", niente, "velanto"},
           {"velanto (Workspace) - Cursor", niente, "velanto"},
           {"Welcome \u2014 Visual Studio Code", niente, "Welcome"},
           {"Visual Studio Code", "Visual Studio Code", niente},
           // Other editors.
           {"velanto \u2013 Contesto.kt", "Contesto.kt", "velanto"},
           {"velanto \u2013 Contesto.kt [velanto.main]", "Contesto.kt", "velanto"},
           {"velanto \u2013 settings.gradle.kts - IntelliJ IDEA", "settings.gradle.kts", "velanto"},
           {"note.txt (~/Documenti) - gedit", "note.txt", "gedit"},
           {"*note.txt (~/Documenti) - gedit", "note.txt", "gedit"},
           {"main.cpp \u2014 velanto \u2014 Kate", "main.cpp", "velanto"},
           {"main.py + (~/src/velanto) - VIM", "main.py", "VIM"},
           {"main.py (~/src/velanto) - NVIM", "main.py", "NVIM"},
           // Separators, marks and brackets.
           {"main.py", "main.py", niente},
           {"main.py \u2014 (workspace)", "main.py", niente},
           {"\u25CF \u2014 \u25CF \u2014 x.py", "x.py", niente},
           {"\u2022 a.py*  - progetto\t(x)", "a.py", "progetto"},
           {"a-b.py - progetto", "a-b.py", "progetto"},
           {"\u25CF", niente, niente},
           {"", niente, niente},
           {std::nullopt, niente, niente},
       })
    EXPECT_EQ(fileEProgetto(titolo), (FileEProgetto{file, progetto})) << titolo.value_or("(niente)");
}

TEST(Lessico, QuotedFileAddressesInOrder) {
  // Deliberately not valid JSON: the last string is never closed, so the addresses must be found
  // by scanning, not by parsing. That last one is skipped, as are the http address, the bad escape
  // "%zz" and the one with a space.
  const std::string stato = R"({"a":"file:///home/u/prog%20uno","b":["file:///srv/velanto/"],"c":"http://x",)"
                            R"("d":"file://server/share/app","e":"file:///rotto%zz","s":"file:///con spazio",)"
                            R"("f":"file:///home/u/caff%C3%A8","g":"file:///ultimo)";
  // Addresses come back in text order and still percent-encoded; decoding is left to
  // nomeEPercorso.
  EXPECT_EQ(urlDiFile(stato), (std::vector<std::string>{"file:///home/u/prog%20uno", "file:///srv/velanto/",
                                                        "file://server/share/app", "file:///home/u/caff%C3%A8"}));
  EXPECT_TRUE(urlDiFile("nessun indirizzo").empty());
  // An opening quote and scheme with no closing quote do not make an address.
  EXPECT_TRUE(urlDiFile(R"("file://)").empty());
}

TEST(Lessico, NameAndPathOfAFolderAddress) {
  struct Caso {
    std::string url, nome, percorso;
  };
  // The path is the decoded address and the name its last part. A drive letter loses the slash
  // before it ("C:/work/app"), but "1:" is no drive and keeps it. A host is kept as "//server". A
  // trailing slash stays in the path but not in the name. If decoding fails or would yield a zero
  // byte, the raw text is used, so "a%00b" stays as it is.
  for (const auto& [url, nome, percorso] : std::vector<Caso>{
           {"file:///Users/me/My%20App", "My App", "/Users/me/My App"},
           {"file:///home/me/caff%C3%A8/", "caff\u00E8", "/home/me/caff\u00E8/"},
           {"file:///C:/work/app", "app", "C:/work/app"},
           {"file://server/share/app", "app", "//server/share/app"},
           {"file:///rotto%zz", "rotto%zz", "/rotto%zz"},
           {"file:///a%00b", "a%00b", "/a%00b"},
           {"file:///1:/x", "x", "/1:/x"},
           {"file:///", "/", "/"},
       })
    EXPECT_EQ(nomeEPercorso(url), (NomeEPercorso{nome, percorso})) << url;
}

TEST(Lessico, IdentifiersByFrequencyThenName) {
  // Contesto occurs three times, MAX_LEN and fotoContesto twice, the other accepted names once.
  // Left out are plain lower-case words, names under four characters such as "Abc", "12ab", and
  // reserved words in any case, such as "Return" and "MainActor".
  const std::string codice =
      "class Contesto { void fotografa(); int MAX_LEN; }\n"
      "Contesto a; Contesto b; fotoContesto x; fotoContesto y; MAX_LEN; Zeta Alfa abc_d ab_c\n"
      "return Return MainActor Promise tre quattro Abc _abc 12ab value";
  // Ties follow byte order: capitals, then "_", then small letters, so "Zeta" precedes "_abc" and
  // "ab_c" precedes "abc_d".
  EXPECT_EQ(identificatori(codice, 30),
            (std::vector<std::string>{"Contesto", "MAX_LEN", "fotoContesto", "Alfa", "Zeta", "_abc", "ab_c", "abc_d"}));
  EXPECT_EQ(identificatori(codice, 2), (std::vector<std::string>{"Contesto", "MAX_LEN"}));
  // The limit applies after sorting: Parser and Engine both occur twice, and Engine wins by name
  // although it appears later.
  EXPECT_EQ(identificatori("userName userName userName Parser Parser Engine Engine", 2),
            (std::vector<std::string>{"userName", "Engine"}));
  EXPECT_TRUE(identificatori(codice, 0).empty());
  // Reserved words are stored in lower case, so a candidate has to be lowered before the lookup.
  EXPECT_TRUE(paroleRiservate().contains("mainactor"));
  EXPECT_EQ(paroleRiservate().size(), 44u);
}

TEST(Lessico, OnlyTheFirst300000CharactersAreRead) {
  // With 299995 spaces, "Alfa" fills characters 299996 to 299999 and the space after it is the
  // last one read, so "Beta" falls outside.
  std::string testo(299995, ' ');
  EXPECT_EQ(identificatori(testo + "Alfa Beta", 5), (std::vector<std::string>{"Alfa"}));
  // Now 297 short of nothing but three characters: 299997 spaces leave room for three letters, too
  // few for an identifier.
  testo += "  ";  // only "Alf" is read
  EXPECT_TRUE(identificatori(testo + "Alfa", 5).empty());
}

TEST(Lessico, FileNamesPathsAndTerms) {
  // A repeated name is listed once, at its first position, and a trailing slash does not hide a
  // folder's name.
  EXPECT_EQ(nomiFile({"src/a.py", "b.py", "src/a.py", "lib/"}), (std::vector<std::string>{"a.py", "b.py", "lib"}));
  const std::vector<std::string> percorsi{"src/main.rs", "README.md", "docs/README.md", "a/b/", "lib.rs", "/"};
  // The root has no last part, so it stands for itself.
  EXPECT_EQ(nomiFile(percorsi), (std::vector<std::string>{"main.rs", "README.md", "b", "lib.rs", "/"}));
  // Two paths end in README.md; the first in the list wins.
  EXPECT_EQ(percorsoDi("README.md", percorsi), "README.md");
  EXPECT_EQ(percorsoDi("main.rs", percorsi), "src/main.rs");
  // The path returns exactly as listed, slash included, although the match is on the bare name.
  EXPECT_EQ(percorsoDi("b", percorsi), "a/b/");
  EXPECT_EQ(percorsoDi("Main.rs", percorsi), std::nullopt);
  EXPECT_EQ(percorsoDi("nessuno.rs", percorsi), std::nullopt);
  std::vector<std::string> nomi;
  for (int i = 0; i < 40; ++i) nomi.push_back("f" + std::to_string(i) + ".rs");
  // Terms are joined by priority: the open file, then identifiers, then file names, without
  // repeats and capped at 32. The second "main.rs" is dropped, so two slots are used and 30
  // remain, f0.rs to f29.rs.
  auto t = unisciTermini("main.rs", {"Contesto", "main.rs"}, nomi);
  ASSERT_EQ(t.size(), 32u);
  EXPECT_EQ(t[0], "main.rs");
  EXPECT_EQ(t[1], "Contesto");
  EXPECT_EQ(t[2], "f0.rs");
  EXPECT_EQ(t.back(), "f29.rs");
  // With no open file the identifiers lead, and a file name equal to one of them is not added
  // again.
  EXPECT_EQ(unisciTermini(std::nullopt, {"Alfa"}, {"f0.rs", "Alfa"}), (std::vector<std::string>{"Alfa", "f0.rs"}));
}

}  // namespace

namespace {

// Every operation gives its result for any text: invalid bytes, stray dashes,
// broken escapes.
TEST(Lessico, OgniTestoDaUnRisultato) {
  struct Caso {
    std::string testo;
    FileEProgetto titolo;
    std::vector<std::string> url;
  };
  using O = std::optional<std::string>;
  // Bytes that are not UTF-8 must pass through unchanged. An unclosed bracket leaves just the byte
  // before it as the project. "%C3%28" counts as an address because its escapes are well formed,
  // even though the bytes they give are not valid text.
  const std::vector<Caso> casi = {
      {"", {}, {}},
      {"\xC3(\xFF\xE2\x82 - \xF0\x9F", {std::nullopt, O("\xC3")}, {}},
      {"\u25CF\xFF \u2013 \xFF.x", {O("\xFF.x"), O("\xFF")}, {}},
      {"\"file://\xFF%\xC3\"", {O("\"file://\xFF%\xC3\""), std::nullopt}, {}},
      {"\"file://%C3%28\"", {O("\"file://%C3%28\""), std::nullopt}, {"file://%C3%28"}},
      {" - \u2014 - \u2013 ", {std::nullopt, O("\u2014")}, {}},
  };
  for (const auto& [t, titolo, url] : casi) {
    EXPECT_EQ(fileEProgetto(t), titolo) << t;
    EXPECT_EQ(urlDiFile(t), url) << t;
    // Whatever urlDiFile accepts must also yield a usable path.
    for (const auto& u : url) EXPECT_FALSE(nomeEPercorso(u).percorso.empty()) << u;
    EXPECT_TRUE(nomeEPercorso(t).percorso.ends_with(t)) << t;  // undecodable bytes are kept, not dropped
    EXPECT_TRUE(identificatori(t, 3).empty()) << t;
    // A path and the same path with a trailing "/" have one last part.
    const bool senzaBarra = t.find('/') == std::string::npos;
    // Empty text is left out: adding "/" would make the root, whose name is "/", so the two
    // entries would differ.
    if (!t.empty()) {
      auto ultima = t.substr(t.rfind('/') == std::string::npos ? 0 : t.rfind('/') + 1);
      EXPECT_EQ(nomiFile({t, t + "/"}), (std::vector<std::string>{ultima})) << t;
    }
    // Lookup compares last parts, so a text containing "/" cannot match itself as a whole.
    EXPECT_EQ(percorsoDi(t, {t}), senzaBarra ? O(t) : std::nullopt) << t;
    // The whole text, listed as a file name, is mentioned when it has a ".".
    EXPECT_EQ(conMenzioni(t, {t, "a.py"}), t.find('.') == std::string::npos ? t : "@" + t) << t;
  }
  // When the decoded bytes are not UTF-8 the whole path stays encoded, instead of being half
  // decoded.
  EXPECT_EQ(nomeEPercorso("file:///a%C3%28"), (NomeEPercorso{"a%C3%28", "/a%C3%28"}));  // decodes to no UTF-8
}

}  // namespace

// The project lexicon over a real Git repository and an editor state file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/VibeCoding/VibeCoding.hpp"

namespace nucleo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fondamenta::Compito;

// Replaces an existing file. The stream is a temporary, so the text is flushed and closed before
// the function returns and git or the lexicon can read it at once.
void scrivi(const fs::path& p, const std::string& testo) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << testo;
}

// Members initialise in declaration order: `radice` must precede the paths built from it,
// `memoria` must precede `prima`, and `config` must precede `lessico`.
struct Lessico : ::testing::Test {
  fondamenta::prova::Ambiente amb;
  // The process id keeps test processes running in parallel apart. Tests within one process share
  // the path, hence the removal both before and after each.
  fs::path radice = fs::temp_directory_path() / ("velanto-lessico-" + std::to_string(::getpid()));
  fs::path config = radice / "config";
  fs::path progetto = radice / "progetti" / "velanto";
  std::shared_ptr<fondamenta::MemoriaRegistro> memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  // Holds the log destination that was in place before, so the destructor can put it back.
  std::shared_ptr<fondamenta::DestinazioneRegistro> prima = fondamenta::installaDestinazioneRegistro(memoria);
  std::shared_ptr<LessicoProgetto> lessico = std::make_shared<LessicoProgetto>(600s, config);

  Lessico() {
    fs::remove_all(radice);
    scrivi(config / "Code/User/globalStorage/storage.json",
           R"({"windowsState":{"lastActiveWindow":{"folder":"file://)" + progetto.string() + R"("}}})");
    // FotoContesto occurs three times here but is expected once among the terms.
    scrivi(progetto / "src/Contesto.cpp",
           "class FotoContesto {}; FotoContesto a; FotoContesto b; int MAX_LEN = 3; void leggiCampo();\n");
    scrivi(progetto / "README.md", "# velanto\n");
    git("init -q");
    // Staging is enough, with no commit: `git ls-files` reads the index.
    git("add -A");
  }
  ~Lessico() override {
    fondamenta::installaDestinazioneRegistro(prima);
    fs::remove_all(radice);
  }
  // A failed ASSERT leaves only this helper, not the calling test. Git's output is discarded, so
  // the exit status is the only clue.
  void git(const std::string& argomenti) {
    ASSERT_EQ(std::system(("/usr/bin/git -C '" + progetto.string() + "' " + argomenti + " >/dev/null 2>&1").c_str()),
              0);
  }
  cervello::ContestoDettatura contesto(const std::string& titolo, std::string app = "com.microsoft.VSCode") {
    cervello::ContestoDettatura c;
    c.bundleID = std::move(app);
    c.titoloFinestra = titolo;
    return c;
  }
  // Completes one request only. A listing it starts in the background still needs
  // `amb.eseguiFinoAQuiete()` before the next call can see it.
  std::vector<std::string> termini(const cervello::ContestoDettatura& c) {
    auto m = fondamenta::avvia(amb.principale(), [this, c]() -> Compito<cervello::ContestoDettatura> {
      auto k = lessico->arricchisci(c);
      co_return co_await std::move(k);
    });
    return amb.completa(m).terminiProgetto;
  }
  std::vector<std::string> nomi(const cervello::ContestoDettatura& c) {
    auto m = fondamenta::avvia(amb.principale(), [this, c]() -> Compito<std::vector<std::string>> {
      auto k = lessico->nomiFile(c);
      co_return co_await std::move(k);
    });
    return amb.completa(m);
  }
};

TEST_F(Lessico, TheFirstDictationListsInTheBackgroundAndTheNextGetsTheTerms) {
  const auto c = contesto("Contesto.cpp — velanto — Visual Studio Code");
  EXPECT_TRUE(nomi(c).empty());  // cold: no listing is started for file names
  EXPECT_FALSE(memoria->contiene("git ls-files"));
  EXPECT_TRUE(termini(c).empty());
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(memoria->contiene("git ls-files: 2 file"));
  // The title's file comes first, then its identifiers, then the other listed names, without
  // repeating Contesto.cpp.
  EXPECT_EQ(termini(c),
            (std::vector<std::string>{"Contesto.cpp", "FotoContesto", "MAX_LEN", "leggiCampo", "README.md"}));
  EXPECT_EQ(nomi(c), (std::vector<std::string>{"README.md", "Contesto.cpp"}));
  // Still warm just before 600 s; cold again at 600 s.
  amb.avanza(599s);
  // This lookup does not renew the listing: one second later it has expired all the same.
  EXPECT_FALSE(termini(c).empty());
  amb.avanza(1s);
  EXPECT_TRUE(termini(c).empty());
}

TEST_F(Lessico, ATitleWithoutAFileOrWithAnUnlistedOneGivesTheFileNames) {
  termini(contesto("velanto — Visual Studio Code"));
  amb.eseguiFinoAQuiete();
  EXPECT_EQ(termini(contesto("velanto — Visual Studio Code")), (std::vector<std::string>{"README.md", "Contesto.cpp"}));
  // The unlisted name still leads, but it brings no identifiers.
  EXPECT_EQ(termini(contesto("altro.rs — velanto — Visual Studio Code")),
            (std::vector<std::string>{"altro.rs", "README.md", "Contesto.cpp"}));
}

TEST_F(Lessico, NoEditorNoProjectOrNoStateFileGivesNothing) {
  // In order: an application that is not a known editor, a project absent from the state file, and
  // an editor whose state file was never written.
  for (const auto& c :
       {contesto("Contesto.cpp — velanto — Gedit", "org.gnome.gedit"),
        contesto("Contesto.cpp — altro — Visual Studio Code"), contesto("Contesto.cpp — velanto — Cursor", "cursor")}) {
    EXPECT_TRUE(termini(c).empty());
    amb.eseguiFinoAQuiete();
    // Asking again after the queue has drained shows that the first call left no listing behind.
    EXPECT_TRUE(termini(c).empty());
  }
  EXPECT_FALSE(memoria->contiene("git ls-files"));
}

TEST_F(Lessico, TheSameProjectNameTwiceTakesTheFolderThatExists) {
  const auto altro = radice / "vecchi" / "velanto";
  // The missing folder is named first, so simply taking the first match would fail.
  scrivi(config / "Code/User/globalStorage/storage.json",
         R"({"a":"file://)" + altro.string() + R"(","b":"file://)" + progetto.string() + R"("})");
  EXPECT_EQ(LessicoProgetto::cartellaProgetto("velanto", "com.microsoft.VSCode", config), progetto);
}

TEST_F(Lessico, IdentifiersAreReusedFor60Seconds) {
  const auto c = contesto("Contesto.cpp — velanto — Visual Studio Code");
  termini(c);
  amb.eseguiFinoAQuiete();
  ASSERT_EQ(termini(c)[1], "FotoContesto");
  // Not staged again: the new name can only come from the file on disk.
  scrivi(progetto / "src/Contesto.cpp", "struct NuovoNome {};\n");
  amb.avanza(59s);
  EXPECT_EQ(termini(c)[1], "FotoContesto");
  // 59 + 2 = 61 s passes the identifiers' limit while the 600 s listing is still warm, so only the
  // identifiers change.
  amb.avanza(2s);
  EXPECT_EQ(termini(c)[1], "NuovoNome");
}

TEST_F(Lessico, WithoutGitOrOutsideARepositoryTheListingIsEmptyAndKept) {
  fs::remove_all(progetto / ".git");
  const auto c = contesto("Contesto.cpp — velanto — Visual Studio Code");
  termini(c);
  amb.eseguiFinoAQuiete();
  // The name from the title survives, but without a listing no identifiers follow, though the
  // source is still on disk.
  EXPECT_EQ(termini(c), std::vector<std::string>{"Contesto.cpp"});
  // A new object starts with no cached listing, and its git path points to a program that does not
  // exist.
  lessico = std::make_shared<LessicoProgetto>(600s, config, (radice / "manca-git").string());
  termini(c);
  amb.eseguiFinoAQuiete();
  EXPECT_TRUE(memoria->contiene("git ls-files saltato"));
  EXPECT_EQ(termini(c), std::vector<std::string>{"Contesto.cpp"});
}

TEST_F(Lessico, AtMost5000PathsAreKept) {
  // Each temporary stream creates an empty file and closes it at once, so descriptors do not pile
  // up. With the fixture's two files, 5005 are staged and 5 must be dropped.
  for (int i = 0; i < 5003; ++i) std::ofstream(progetto / ("f" + std::to_string(i) + ".txt"));
  git("add -A");
  EXPECT_EQ(LessicoProgetto::elencaConGit(progetto, "/usr/bin/git").size(), 5000u);
}

}  // namespace
}  // namespace nucleo

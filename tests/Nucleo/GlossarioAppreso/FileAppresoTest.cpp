/*
 * Drives the learned glossary's file functions against a temporary folder, checking both what they
 * return and what is left on disk. The fixture supplies a fixed clock and the file's path, so the
 * dates stamped by a change can be compared exactly. Entries are addressed by a "from → to"
 * string, and a pair that is removed or edited away moves to a dated list of removals. A missing
 * file reads as an empty glossary, while a damaged one makes the changes that need to read it
 * throw and stays as it was.
 */
#include <gtest/gtest.h>

#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "Cervello/Formattazione/Codifica.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"

using namespace std::chrono;
namespace fs = std::filesystem;
namespace GA = nucleo::GlossarioAppreso;
using fondamenta::FileAtomico;
using Voce = cervello::GlossarioAppreso::Voce;
using Tolta = cervello::GlossarioAppreso::Tolta;

namespace {

struct Cartella {
  prova_basi::CartellaProvvisoria c;
  // Initialised from c, so it must stay declared after it.
  fs::path p = *c;
};

const auto kGennaio = sys_days{year{2024} / 1 / 1};

// The three dates share one day in 2024, well before the fixture's clock, so a 2026 date in a
// result can only come from the change under test.
Voce voce(std::string da, std::string a) {
  return Voce{std::move(da), std::move(a), std::nullopt, 2, kGennaio, kGennaio, kGennaio, std::nullopt};
}

class FileAppreso : public ::testing::Test {
 protected:
  fondamenta::prova::Ambiente amb;  // wall clock at 2026-01-15T00:00:00Z
  Cartella c;
  // Needs c to be built first, so the order of these members matters.
  fs::path file = GA::file(c.p);
  std::string leggi() { return FileAtomico::leggi(file); }
};

}  // namespace

TEST_F(FileAppreso, PathInTheGlossaryFolder) { EXPECT_EQ(file, c.p / "glossario" / "appreso.json"); }

TEST_F(FileAppreso, MissingFile) {
  EXPECT_EQ(GA::carica(file), cervello::GlossarioAppreso{});
  GA::togliDalFile("rossini \u2192 Rossetti", file);
  EXPECT_FALSE(GA::modificaNelFile("rossini \u2192 Rossetti", "Rossini", "Rossi", file));
  EXPECT_FALSE(fs::exists(file.parent_path())) << "removing and editing never create the file";

  GA::ripristinaNelFile(voce("Rossini", "Rossetti"), file);
  EXPECT_EQ(GA::carica(file).voci, std::vector<Voce>{voce("Rossini", "Rossetti")}) << "restoring starts from empty";
}

TEST_F(FileAppreso, WrittenWholeWithItsFolderAndPrivate) {
  cervello::GlossarioAppreso g;
  g.voci = {voce("Rossini", "Rossetti")};
  GA::salva(g, file);
  EXPECT_EQ(leggi(), cervello::GlossarioAppreso::codifica(g));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(GA::carica(file), g);

  // A write that fails before its rename leaves the previous file whole.
  auto t = fondamenta::ChiamateFile::diSistema();
  // Starts from the real system calls and replaces the rename alone, so the failure strikes at the
  // last step, with the new content already written elsewhere.
  t.rinomina = [](const char*, const char*, unsigned) {
    errno = ENOSPC;
    return -1;
  };
  {
    fondamenta::ChiamateFileProvvisorie guasto(t);
    EXPECT_THROW(GA::scriviFile("{}", file), fondamenta::ErroreFile);
  }
  EXPECT_EQ(GA::carica(file), g);
  // The single entry is the glossary file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary left";
}

TEST_F(FileAppreso, ChangesUseTheCurrentDate) {
  const auto oggi = sys_days{year{2026} / 1 / 15};
  cervello::GlossarioAppreso g;
  g.voci = {voce("Rossini", "Rossetti"), voce("cubo", "Cuba")};
  GA::salva(g, file);

  EXPECT_TRUE(GA::modificaNelFile("cubo \u2192 Cuba", "cubo", "Kubernetes", file));
  // The entry already reads this way, so nothing changes and the result is false.
  EXPECT_FALSE(GA::modificaNelFile("cubo \u2192 Kubernetes", "cubo", "Kubernetes", file));
  // The address has "rossini" in lower case although the entry was saved as "Rossini".
  GA::togliDalFile("rossini \u2192 Rossetti", file);
  auto letto = GA::carica(file);
  ASSERT_EQ(letto.voci.size(), 1u);
  EXPECT_EQ(letto.voci[0].a, "Kubernetes");
  EXPECT_EQ(letto.voci[0].ultima, oggi);
  // Removals are kept in the order they happened: the pair replaced by the edit, then the one
  // taken out.
  EXPECT_EQ(letto.tolte, (std::vector<Tolta>{{"cubo", "Cuba", oggi}, {"Rossini", "Rossetti", oggi}}));

  // Restoring puts the entry back and also drops its pair from the removals, leaving only the
  // edited one.
  GA::ripristinaNelFile(voce("Rossini", "Rossetti"), file);
  letto = GA::carica(file);
  EXPECT_EQ(letto.voci.size(), 2u);
  EXPECT_EQ(letto.tolte, (std::vector<Tolta>{{"cubo", "Cuba", oggi}}));

  // Works on the glossary in memory and takes the date from the clock; the file plays no part.
  EXPECT_TRUE(GA::togliOra(letto, "cubo \u2192 Kubernetes"));
  EXPECT_EQ(letto.tolte.back(), (Tolta{"cubo", "Kubernetes", oggi}));
}

TEST_F(FileAppreso, DamagedFileIsNeverOverwritten) {
  fs::create_directories(file.parent_path());
  // Well-formed JSON that decoding still refuses, so the rule covers more than syntax errors.
  const std::string rotto = R"({"voci":[]})";
  FileAtomico::scrivi(file, rotto);
  EXPECT_THROW(GA::carica(file), cervello::ErroreDecodifica);
  EXPECT_THROW(GA::togliDalFile("a \u2192 b", file), cervello::ErroreDecodifica);
  EXPECT_THROW(GA::modificaNelFile("a \u2192 b", "a", "c", file), cervello::ErroreDecodifica);
  EXPECT_THROW(GA::ripristinaNelFile(voce("a", "b"), file), cervello::ErroreDecodifica);
  EXPECT_EQ(leggi(), rotto);
}

TEST_F(FileAppreso, RecordingAnEdit) {
  using cervello::Apprendimento::Confronto;
  const auto oggi = sys_days{year{2026} / 1 / 15};
  const Confronto nome{{{"Rossini", "Rossetti", std::nullopt, true, false}}, {}, {}, 1.0};

  auto nuove = GA::registraNelFile(nome, file, oggi);
  ASSERT_EQ(nuove.size(), 1u);
  // The file did not exist before, so the entries returned as new are its whole content.
  EXPECT_EQ(GA::carica(file).voci, nuove) << "the folder and the file are created";

  // A damaged file: an edit without corrections reads nothing, any other throws; it stays as it was.
  FileAtomico::scrivi(file, "rotto");
  EXPECT_TRUE(GA::registraNelFile(Confronto{}, file, oggi).empty());
  EXPECT_THROW(GA::registraNelFile(nome, file, oggi), cervello::ErroreDecodifica);
  EXPECT_EQ(leggi(), "rotto");

  cervello::GlossarioAppreso g;
  // Takes no date, unlike registraNelFile above, and stamps the entry from the fixture's clock.
  EXPECT_EQ(GA::imparaOra(g, nome).at(0).imparata, oggi);
}

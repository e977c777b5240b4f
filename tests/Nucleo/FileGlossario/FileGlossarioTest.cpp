// The glossary files: what each kind of damaged file does, saves that never
// leave a half-written file (even when the process dies before the rename),
// the dictation glossary and snippets composed from every source, the team's
// caches, and the import of a chosen file into the personal glossary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "Cervello/Glossario/GlossarioPersonale.hpp"
#include "Cervello/Glossario/Importa.hpp"
#include "Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Fondamenta/FileAtomico.hpp"
#include "Nucleo/Glossario/FileGlossario.hpp"
#include "Nucleo/Glossario/GlossarioAppreso.hpp"
#include "tests/PdfSemplice.hpp"

namespace {

using cervello::VoceGlossario;
namespace fs = std::filesystem;
using Lista = std::vector<std::string>;

// Writes the bytes as given and makes the parent folders, so a test can place a file before any
// save has made the glossary folder. The temporary stream closes at the end of the statement, so
// the content can be read back at once.
void scrivi(const fs::path& file, const std::string& testo) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << testo;
}

std::string leggi(const fs::path& file) { return fondamenta::FileAtomico::leggi(file); }

// Pastes its arguments in without escaping: `varianti` must come as quoted strings parted by
// commas, and `altro` must bring its own leading comma, as in `,"ordine":1`.
std::string voceJson(const std::string& termine, const std::string& varianti = "", const std::string& altro = "") {
  return R"({"termine":")" + termine + R"(","varianti":[)" + varianti +
         R"(],"categoria":"c","fonte":"f","nelPrompt":false)" + altro + "}";
}

// Saved and imported entries are compared with this one whole, so its category, source and flag
// have to match what the import writes.
VoceGlossario personale(std::string termine, Lista varianti = {}) {
  return {std::move(termine), std::move(varianti), "personale", "manuale", false, std::nullopt};
}

// Keeps the order of the list, so that a comparison checks the order of the sources as well as
// their terms.
Lista termini(const std::vector<VoceGlossario>& g) {
  Lista t;
  for (const auto& v : g) t.push_back(v.termine);
  return t;
}

// A huge but valid list: about 3 MB.
std::string enorme(int quante) {
  std::string s = "[";
  for (int i = 0; i < quante; ++i)
    s += (i ? "," : "") + voceJson("termine" + std::to_string(i), R"("una variante lunga)" + std::to_string(i) + "\"");
  return s + "]";
}

// Holds paths alone: nothing here creates `dati`, so a test starts with neither folder nor files.
// `cartella` has to be declared first, because members are initialised in order of declaration and
// the paths are built from it.
struct FileGlossario : ::testing::Test {
  prova_basi::CartellaProvvisoria cartella;
  fs::path dati = *cartella / "dati";
  fs::path filePersonale = nucleo::GlossarioPersonale::file(dati);
  fs::path fileLocale = nucleo::GlossarioLocale::file(dati);
  fs::path fileTeam = nucleo::InvioStatistiche::fileGlossarioTeam(dati);

  // The local list is not passed: it is found through `dati`, where fileLocale points.
  std::vector<VoceGlossario> unito() { return nucleo::InvioStatistiche::glossarioUnito(dati, filePersonale, fileTeam); }
};

TEST_F(FileGlossario, FilesLiveInTheGlossaryFolderOfTheDataFolder) {
  EXPECT_EQ(filePersonale, dati / "glossario" / "glossario-personale.json");
  EXPECT_EQ(fileLocale, dati / "glossario" / "glossario-locale.json");
  EXPECT_EQ(fileTeam, dati / "glossario" / "glossario-team.json");
  EXPECT_EQ(nucleo::InvioStatistiche::fileSnippetTeam(dati), dati / "glossario" / "snippet-team.json");
  EXPECT_EQ(nucleo::InvioStatistiche::fileModelliTeam(dati), dati / "glossario" / "modelli-team.json");
}

TEST_F(FileGlossario, TheBuiltInListIsCompiledInAndEmpty) {
  EXPECT_EQ(nucleo::GlossarioLocale::datiIncorporati(), "[]\n");
  // While this list is empty, the terms counted by the other tests come from the files alone.
  EXPECT_TRUE(nucleo::GlossarioLocale::incorporato().empty());
}

TEST_F(FileGlossario, EachStateOfThePersonalAndLocalFiles) {
  struct Caso {
    const char* nome;
    std::optional<std::string> contenuto;  // none: no file
    std::optional<std::size_t> voci;       // none: reading fails
  };
  // A missing file is an empty list, but a file of zero bytes is an error. Unknown keys are
  // ignored, while one missing key spoils the whole list. The truncated row holds a whole first
  // entry: reading must fail rather than give back the part before the damage.
  const std::vector<Caso> casi{
      {"missing", std::nullopt, 0},
      {"empty array", "[]", 0},
      {"empty file", "", std::nullopt},
      {"truncated", "[" + voceJson("Rossi") + "," + voceJson("Anna").substr(0, 20), std::nullopt},
      {"not JSON", "glossario\nRossi\n", std::nullopt},
      {"an object", "{}", std::nullopt},
      {"an entry without nelPrompt", R"([{"termine":"a","varianti":[],"categoria":"c","fonte":"f"}])", std::nullopt},
      {"unknown keys", "[" + voceJson("Rossi", "", R"(,"colore":"blu","ordine":3)") + "]", 1},
      {"huge", enorme(20000), 20000},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Clears both files, so that no row reads what the row before it wrote.
    fs::remove_all(dati);
    for (const auto& f : {filePersonale, fileLocale})
      if (c.contenuto) scrivi(f, *c.contenuto);
    if (c.voci) {
      EXPECT_EQ(nucleo::GlossarioPersonale::carica(filePersonale).size(), *c.voci);
      EXPECT_EQ(nucleo::GlossarioLocale::carica(fileLocale, std::nullopt).size(), *c.voci);
      if (*c.voci < 10) {
        EXPECT_EQ(unito().size(), *c.voci);  // the same terms from both: folded into one
      }
    } else {
      EXPECT_THROW(nucleo::GlossarioPersonale::carica(filePersonale), fondamenta::Errore);
      EXPECT_THROW(nucleo::GlossarioLocale::carica(fileLocale, std::nullopt), fondamenta::Errore);
      // The composed glossary passes the error on instead of quietly going without the damaged
      // lists.
      EXPECT_THROW(unito(), fondamenta::Errore);
      EXPECT_EQ(leggi(filePersonale), *c.contenuto);  // never rewritten by a read
    }
  }
}

TEST_F(FileGlossario, AnUnreadableFileIsAnErrorNotAnEmptyList) {
  // Something with the right name exists but cannot be read as a file; this must not pass for the
  // missing file, which gives an empty list.
  fs::create_directories(filePersonale);  // a folder where the file should be
  fs::create_directories(fileLocale);
  EXPECT_THROW(nucleo::GlossarioPersonale::carica(filePersonale), fondamenta::ErroreFile);
  EXPECT_THROW(nucleo::GlossarioLocale::carica(fileLocale, std::nullopt), fondamenta::ErroreFile);
  // A plain file where the data folder should be: no file can be there.
  fs::remove_all(dati);
  scrivi(dati, "non una cartella");
  // Counts as missing files and so gives an empty list, unlike the folders above, which exist and
  // fail to read.
  EXPECT_TRUE(unito().empty());
}

TEST_F(FileGlossario, SavingCreatesTheFolderAndWritesAPrivatePrettyFile) {
  // "CI/CD" is there for its slash, which a JSON writer may also put out as an escaped one; the
  // search in the raw bytes below tells the two apart.
  const std::vector<VoceGlossario> lista{personale("CI/CD", {"ci cd"}), personale("Rossi")};
  nucleo::GlossarioPersonale::salva(lista, filePersonale);
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(filePersonale), lista);
  EXPECT_EQ(leggi(filePersonale), cervello::GlossarioPersonale::codifica(lista));
  EXPECT_NE(leggi(filePersonale).find("\"CI/CD\""), std::string::npos);  // slashes as they are
  struct stat st {};
  ASSERT_EQ(::stat(filePersonale.c_str(), &st), 0);
  // The mask leaves the nine permission bits: the owner reads and writes, the group and the others
  // have no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileGlossario, AFailedWriteLeavesTheEarlierFileWhole) {
  nucleo::GlossarioPersonale::salva({personale("Prima")}, filePersonale);
  const auto prima = leggi(filePersonale);
  // Starts from the system's calls and replaces the write alone, so the other steps of a save stay
  // real.
  auto chiamate = fondamenta::ChiamateFile::diSistema();
  chiamate.scrivi = [](int, const void*, size_t) -> ssize_t {
    // A failed write reports its cause through errno; -1 by itself says that it failed, not why.
    errno = ENOSPC;
    return -1;
  };
  {
    // The faulty calls last as long as this object. The block closes before the file is read
    // again, so the final check goes through the real calls.
    fondamenta::ChiamateFileProvvisorie guasto(chiamate);
    EXPECT_THROW(nucleo::GlossarioPersonale::salva({personale("Dopo")}, filePersonale), fondamenta::ErroreFile);
  }
  EXPECT_EQ(leggi(filePersonale), prima);
}

TEST_F(FileGlossario, AProcessThatDiesBeforeTheRenameLeavesTheEarlierFileWhole) {
  nucleo::GlossarioPersonale::salva({personale("Prima")}, filePersonale);
  const auto prima = leggi(filePersonale);
  // SIGKILL cannot be caught and SIGABRT can, but neither death unwinds the stack: no destructor
  // gets to tidy up the save.
  for (int segnale : {SIGKILL, SIGABRT}) {
    SCOPED_TRACE(segnale);
    // The death has to happen in a child, as it would otherwise take the whole test run with it.
    const pid_t figlio = ::fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
      // The temporary file is complete; the process dies where the rename would be.
      auto chiamate = fondamenta::ChiamateFile::diSistema();
      chiamate.rinomina = [segnale](const char*, const char*, unsigned) -> int {
        if (segnale == SIGABRT) std::abort();
        ::kill(::getpid(), SIGKILL);
        return -1;
      };
      // Installed with no way back, since the child never leaves this branch. The parent keeps its
      // own calls: after the fork each process has its own memory.
      fondamenta::FileAtomico::installaChiamate(chiamate);
      // 5000 entries against the one already saved: a file replaced even in part could not be
      // taken for the earlier one.
      std::vector<VoceGlossario> molte(5000, personale("Dopo", {"una variante"}));
      // An exception must not leave the child, which would go on with the remaining tests as a
      // second copy of the run. If the save returns or throws, _exit ends the child normally,
      // without the exit handlers taken over from the parent, and the signal check below fails.
      try {
        nucleo::GlossarioPersonale::salva(molte, filePersonale);
      } catch (...) {}
      ::_exit(0);
    }
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    // Asserted and not just expected, because WTERMSIG has a meaning only for a process that a
    // signal ended.
    ASSERT_TRUE(WIFSIGNALED(stato));
    EXPECT_EQ(WTERMSIG(stato), segnale);
    EXPECT_EQ(leggi(filePersonale), prima);
    EXPECT_EQ(termini(nucleo::GlossarioPersonale::carica(filePersonale)), Lista{"Prima"});
  }
}

TEST_F(FileGlossario, TheDictationGlossaryIsLocalThenTeamThenPersonal) {
  // Rossi stands second in the file but has `ordine` 1, while Velanto has none: the entry with an
  // order comes first.
  scrivi(fileLocale, "[" + voceJson("Velanto") + "," + voceJson("Rossi", "", R"(,"ordine":1)") + "]");
  scrivi(fileTeam, R"([{"id":"1","termine":"rossi","varianti":["rosy"],"nelPrompt":true,"mio":false},)"
                   R"({"id":"2","termine":"Zeta","varianti":[],"nelPrompt":false,"mio":true}])");
  nucleo::GlossarioPersonale::salva({personale("zeta", {"zita"}), personale("Anna")}, filePersonale);
  auto g = unito();
  // Terms are matched without regard to case and the first source's spelling stays: the team's
  // "rossi" folds into the local Rossi, the personal "zeta" into the team's Zeta. Anna matches
  // nothing and goes last.
  EXPECT_EQ(termini(g), (Lista{"Rossi", "Velanto", "Zeta", "Anna"}));
  EXPECT_EQ(g[0].varianti, Lista{"rosy"});
  // The local entry says false and the team's true: the folded entry takes the true one, while its
  // category below stays the local one.
  EXPECT_TRUE(g[0].nelPrompt);
  EXPECT_EQ(g[0].categoria, "c");
  // The personal variant is added, but category and source stay those of the team, which brought
  // the term first.
  EXPECT_EQ(g[2], (VoceGlossario{"Zeta", {"zita"}, "team", "team", false, std::nullopt}));
  // Without the team's terms.
  EXPECT_EQ(termini(nucleo::GlossarioPersonale::caricaUnito(dati, filePersonale)),
            (Lista{"Rossi", "Velanto", "zeta", "Anna"}));
}

TEST_F(FileGlossario, LearntPairsComeAfterTheLocalListAndBeforeTheTeamsTerms) {
  scrivi(fileLocale, "[" + voceJson("Velanto") + "]");
  const auto gennaio = std::chrono::sys_days{std::chrono::year{2026} / 1 / 10};
  cervello::GlossarioAppreso appreso;
  // The first pair leads to a term the local list already has, the second to a new one, so both
  // ways of merging are covered.
  for (auto [da, a] : {std::pair{"velant", "Velanto"}, std::pair{"cubernetis", "Kubernetes"}})
    appreso.voci.push_back({da, a, std::nullopt, 3, gennaio, gennaio, gennaio, std::nullopt});
  nucleo::GlossarioAppreso::salva(appreso, nucleo::GlossarioAppreso::file(dati));
  scrivi(fileTeam, R"([{"id":"1","termine":"kubernetes","varianti":["kube"],"nelPrompt":false,"mio":false}])");
  auto g = unito();
  ASSERT_EQ(termini(g), (Lista{"Velanto", "Kubernetes"}));
  EXPECT_EQ(g[0].varianti, Lista{"velant"});
  // The learnt pair added a variant to Velanto and left its source alone; Kubernetes, which no
  // earlier list had, gets "appreso" as its source.
  EXPECT_EQ(g[0].fonte, "f");
  EXPECT_EQ(g[1].fonte, "appreso");
  // The learnt variant comes before the team's, in the order of the sources; the capital K comes
  // from the learnt pair too, against the team's "kubernetes".
  EXPECT_EQ(g[1].varianti, (Lista{"cubernetis", "kube"}));
}

TEST_F(FileGlossario, ADamagedOrMissingTeamCacheOrLearntFileGivesNoEntriesAndNoError) {
  nucleo::GlossarioPersonale::salva({personale("Anna")}, filePersonale);
  const auto fileAppreso = dati / "glossario" / "appreso.json";
  // In turn: no file, an empty file, valid JSON whose entry has nothing but an id, and bytes that
  // are not JSON.
  for (std::optional<std::string> cache :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"[{\"id\":\"1\"}]"},
        std::optional<std::string>{"\x01\x02 non json"}}) {
    // Removing a file that is not there returns false and does not throw, so the first row needs
    // no check of its own.
    fs::remove(fileTeam);
    fs::remove(fileAppreso);
    if (cache) {
      scrivi(fileTeam, *cache);
      scrivi(fileAppreso, *cache);
    }
    // Damage here costs only the damaged file's own entries, whereas a damaged personal or local
    // file makes unito() throw.
    EXPECT_EQ(termini(unito()), Lista{"Anna"});
    EXPECT_TRUE(nucleo::Condivisi::termini(fileTeam).empty());
  }
}

TEST_F(FileGlossario, SnippetsAreTheTeamsThenThePersonalFile) {
  const auto fileSnippet = dati / "snippet.json";
  const auto fileSnippetTeam = nucleo::InvioStatistiche::fileSnippetTeam(dati);
  using Mappa = std::map<std::string, std::string>;
  // With neither file there the result is an empty map and no error.
  EXPECT_EQ(nucleo::InvioStatistiche::snippetUniti(fileSnippet, fileSnippetTeam), Mappa{});
  scrivi(fileSnippetTeam, R"([{"id":"1","innesco":"Firma","testo":"del team","mio":false},)"
                          R"({"id":"2","innesco":"saluto","testo":"Ciao","mio":false}])");
  scrivi(fileSnippet, R"([{"frase": "firma", "testo": "Anna Rossi"}])");
  // Triggers meet in lower case: the team's "Firma" and the personal "firma" become one key, and
  // the personal text, read last, replaces the team's. "saluto" has no personal rival and stays.
  EXPECT_EQ(nucleo::InvioStatistiche::snippetUniti(fileSnippet, fileSnippetTeam),
            (Mappa{{"firma", "Anna Rossi"}, {"saluto", "Ciao"}}));
  scrivi(fileSnippetTeam, "[rotto");
  EXPECT_EQ(nucleo::InvioStatistiche::snippetUniti(fileSnippet, fileSnippetTeam), (Mappa{{"firma", "Anna Rossi"}}));
  // Anything but an array of snippet objects spoils the personal file.
  for (const char* rotto : {"[rotto", "", R"({"firma": "Anna Rossi"})", R"([{"frase": "firma"}])",
                            R"([{"frase": "firma", "testo": 3}])"}) {
    // The empty string is among the damaged contents: an empty personal file is an error, although
    // a missing one is not.
    scrivi(fileSnippet, rotto);
    // The team's cache is still the broken one, which has just been shown not to throw, so the
    // error comes from the personal file.
    EXPECT_THROW(nucleo::InvioStatistiche::snippetUniti(fileSnippet, fileSnippetTeam), fondamenta::Errore) << rotto;
  }
}

TEST_F(FileGlossario, TeamTemplatesAreReadFromTheirCache) {
  const auto file = nucleo::InvioStatistiche::fileModelliTeam(dati);
  EXPECT_TRUE(nucleo::Condivisi::modelli(file).empty());
  scrivi(file, R"([{"id":"7","nome":"Verbale","istruzioni":"Elenca le decisioni.","mio":true}])");
  // The id 7 gains the prefix "team:". The empty text and the three numbers at the end are not in
  // the cache: the reader fills them in.
  EXPECT_EQ(
      nucleo::Condivisi::modelli(file),
      (std::vector<cervello::ModelloRiassunto>{{"team:7", "Verbale", "", "Elenca le decisioni.", 0.25, 200, 4000}}));
}

TEST_F(FileGlossario, ImportingAFileFoldsItsEntriesIntoThePersonalFileOrChangesNothing) {
  nucleo::GlossarioPersonale::salva({personale("Rossi", {"rosy"})}, filePersonale);
  const auto csv = *cartella / "termini.csv";
  scrivi(csv,
         "\xEF\xBB\xBFtermine,varianti\r\n\"rossi\",\"rosi; rossy\"\r\nKubernetes,\"cubernetis, cuber netis\"\r\n");
  auto esito = nucleo::GlossarioPersonale::importa(csv, filePersonale);
  // Two entries, although Rossi was already known: the count is of what the file brought, not of
  // what was new. The heading row is neither an entry nor a skipped line.
  EXPECT_EQ(esito.voci, 2u);
  EXPECT_EQ(esito.saltate, 0);
  // "rossi" folds into the saved Rossi, whose spelling and first variant stay in front. The quoted
  // variants are split at semicolons in one row and at commas in the other, and lose the blanks
  // around them.
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(filePersonale),
            (std::vector<VoceGlossario>{personale("Rossi", {"rosy", "rosi", "rossy"}),
                                        personale("Kubernetes", {"cubernetis", "cuber netis"})}));
  // Kept as bytes: the personal file is set back to this after the Latin 1 import, and the refused
  // imports are checked against it.
  const auto dopo = leggi(filePersonale);

  // ISO Latin 1 when the file is not UTF-8.
  const auto latino = *cartella / "latino.txt";
  // Byte E0 followed by a line end is not valid UTF-8, where it would open a sequence of three
  // bytes; in ISO Latin 1 it is "à".
  scrivi(latino, "Citt\xE0\n");
  EXPECT_EQ(nucleo::GlossarioPersonale::importa(latino, filePersonale).voci, 1u);
  EXPECT_EQ(termini(nucleo::GlossarioPersonale::carica(filePersonale)).back(), "Città");
  nucleo::GlossarioPersonale::salva(nucleo::GlossarioPersonale::carica(filePersonale), filePersonale);

  // A binary file, a missing file, a damaged personal file: an error and nothing written.
  const auto png = *cartella / "immagine.png";
  // The length is given because the text holds NUL bytes: taken as a C string it would end at the
  // first one, after 8 of its 16 bytes.
  scrivi(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  scrivi(filePersonale, dopo);
  try {
    nucleo::GlossarioPersonale::importa(png, filePersonale);
    // Without this line an import that threw nothing would pass the test unnoticed.
    ADD_FAILURE() << "a binary file was imported";
  } catch (const fondamenta::Errore& e) {
    EXPECT_EQ(e.descrizione(), "Il file scelto non è un file di testo.");
  }
  EXPECT_THROW(nucleo::GlossarioPersonale::importa(*cartella / "manca.csv", filePersonale), fondamenta::ErroreFile);
  EXPECT_EQ(leggi(filePersonale), dopo);
  scrivi(filePersonale, "[rotto");
  // The list to import is sound, so the failure comes from the personal file. The import has to
  // read that file before writing, or the imported terms would replace what can still be recovered
  // from it.
  EXPECT_THROW(nucleo::GlossarioPersonale::importa(csv, filePersonale), fondamenta::Errore);
  EXPECT_EQ(leggi(filePersonale), "[rotto");
}

TEST_F(FileGlossario, AChosenFileWithControlCharactersPastOneInAHundredIsNotText) {
  // 200 bytes of list: two stray controls pass, three do not; NUL never does.
  const std::string lista = std::string(196, 'a') + "\n" + "b\n" + "c";
  ASSERT_EQ(lista.size(), 200u);
  // Overwrites bytes at 10, 30 and 50 instead of inserting them, so the size stays 200: two
  // controls are exactly 1 in 100, three are 1.5.
  const auto conControlli = [&](int quanti, char c) {
    auto t = lista;
    for (int i = 0; i < quanti; ++i) t[static_cast<std::size_t>(10 + 20 * i)] = c;
    return t;
  };
  // ESC counts like any stray control, and a single NUL is enough to refuse the file. Tabs and
  // line, page and vertical breaks do not count: that row is made of 204 of them and passes.
  const std::vector<std::pair<std::string, bool>> casi{
      {conControlli(2, '\x01'), true},
      {conControlli(3, '\x01'), false},
      {conControlli(2, '\x7F'), true},
      {conControlli(3, '\x1B'), false},
      {conControlli(1, '\0'), false},
      {std::string(200, '\t') + "\r\n\f\v", true},
      {"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 9 /Filter /FlateDecode "
       ">>\nstream\nx\x9C\x03\x02\x10\x8B\x01\x15"
       "\nendstream\nendobj\n",
       false},
  };
  const auto scelto = *cartella / "scelto.txt";
  for (const auto& [contenuto, testo] : casi) {
    scrivi(scelto, contenuto);
    if (testo) {
      EXPECT_NO_THROW(nucleo::GlossarioPersonale::leggiTesto(scelto)) << contenuto.size();
      continue;
    }
    try {
      nucleo::GlossarioPersonale::leggiTesto(scelto);
      ADD_FAILURE() << "read as text: " << contenuto.size() << " bytes";
    } catch (const fondamenta::Errore& e) {
      EXPECT_EQ(e.descrizione(), "Il file scelto non è un file di testo.");
    }
  }
}

// A PDF whose page is not compressed has nothing but printable bytes: read as
// text, each line of its syntax would be a term.
TEST_F(FileGlossario, AChosenPdfIsNotTextEvenWithItsPageUncompressed) {
  nucleo::GlossarioPersonale::salva({personale("Rossi")}, filePersonale);
  // Compared byte for byte at the end, so a refused import that rewrote the same list in another
  // layout would show too.
  const auto prima = leggi(filePersonale);
  const auto pdf = *cartella / "termini.pdf";
  scrivi(pdf, prova_pdf::pdfNonCompresso({"Kubernetes", "Coolify"}));
  try {
    nucleo::GlossarioPersonale::importa(pdf, filePersonale);
    ADD_FAILURE() << "a PDF was imported";
  } catch (const fondamenta::Errore& e) {
    EXPECT_EQ(e.descrizione(), "Il file scelto non è un file di testo.");
  }
  EXPECT_EQ(leggi(filePersonale), prima);
  // Its signature opens the file: a list that names it further down is a list.
  const auto lista = *cartella / "formati.txt";
  scrivi(lista, "Kubernetes\n%PDF-1.4\n");
  EXPECT_EQ(nucleo::GlossarioPersonale::leggiTesto(lista), "Kubernetes\n%PDF-1.4\n");
}

TEST_F(FileGlossario, AChosenFileThatIsNotARegularFileOrTooLargeIsRefusedWithoutReadingIt) {
  const auto fifo = *cartella / "tubo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto esatto = *cartella / "esatto.txt";
  const auto oltre = *cartella / "oltre.txt";
  std::string righe;
  while (righe.size() < nucleo::GlossarioPersonale::kMassimoByte) righe += "Rossi\n";
  // Lines of 6 bytes need not add up to the limit, so the loop may run past it. The cut makes
  // `esatto` end right at the limit and `oltre` one byte beyond.
  righe.resize(nucleo::GlossarioPersonale::kMassimoByte);
  scrivi(esatto, righe);
  scrivi(oltre, righe + "x");
  const std::string nonOrdinario = "Il file scelto non è un file ordinario.";
  const std::string troppoGrande = "Il file scelto è troppo grande: si importano file fino a 2 MB.";
  // A named pipe with no writer would block a plain open for ever; /dev/zero never ends.
  for (const auto& [scelto, messaggio] : std::vector<std::pair<fs::path, std::string>>{
           {"/dev/zero", nonOrdinario}, {fifo, nonOrdinario}, {*cartella, nonOrdinario}, {oltre, troppoGrande}}) {
    try {
      nucleo::GlossarioPersonale::leggiTesto(scelto);
      ADD_FAILURE() << scelto << " was read";
    } catch (const fondamenta::Errore& e) {
      EXPECT_EQ(e.descrizione(), messaggio) << scelto;
    }
    // The import has to refuse the same files, and for the pipe and /dev/zero it too has to do so
    // before reading, or the test would hang.
    EXPECT_THROW(nucleo::GlossarioPersonale::importa(scelto, filePersonale), fondamenta::Errore) << scelto;
  }
  // No test step has saved a personal file, so one found here would have been made by a refused
  // import.
  EXPECT_FALSE(fs::exists(filePersonale));
  // The limit is inclusive: a file of exactly kMassimoByte is read whole.
  EXPECT_EQ(nucleo::GlossarioPersonale::leggiTesto(esatto).size(), nucleo::GlossarioPersonale::kMassimoByte);
}

TEST_F(FileGlossario, TheSummarySaysWhatWasImportedAndWhatWasCut) {
  using nucleo::GlossarioPersonale::Importate;
  // The four numbers are the entries taken, the lines skipped, the entries past the cap and the
  // terms that are too long. The first is stated even when it is 0; the others are left out at 0.
  // The too-long terms are told before those past the cap, the reverse of their order here.
  const std::vector<std::pair<Importate, std::string>> casi{
      {{1, 0, 0, 0}, "Importato 1 termine."},
      {{3, 1, 0, 0}, "Importati 3 termini, 1 riga saltata."},
      {{0, 2, 0, 0}, "Importati 0 termini, 2 righe saltate."},
      {{4, 0, 0, 1}, "Importati 4 termini. 1 termine tralasciato perché più lungo di 100 caratteri."},
      {{10000, 0, 1, 2},
       "Importati 10000 termini. 2 termini tralasciati perché più lunghi di 100 caratteri. Si importano al massimo "
       "10000 termini per file: 1 termine in più è stato tralasciato."},
      {{10000, 0, 7, 0},
       "Importati 10000 termini. Si importano al massimo 10000 termini per file: 7 termini in più sono stati "
       "tralasciati."},
  };
  for (const auto& [importate, testo] : casi) EXPECT_EQ(nucleo::GlossarioPersonale::riepilogo(importate), testo);

  // An import past the entry cap reports it.
  const auto lista = *cartella / "lista.txt";
  std::string righe;
  // Three terms more than the cap. The number in each keeps them distinct, so folding cannot lower
  // the count read back from the personal file.
  for (std::size_t i = 0; i < cervello::Importa::kMassimoVoci + 3; ++i) righe += "t" + std::to_string(i) + "\n";
  scrivi(lista, righe);
  const auto esito = nucleo::GlossarioPersonale::importa(lista, filePersonale);
  EXPECT_EQ(esito.voci, cervello::Importa::kMassimoVoci);
  EXPECT_EQ(esito.oltreIlMassimo, 3);
  // There was no personal file before this import, so what it holds now is exactly what was taken
  // from the list.
  EXPECT_EQ(nucleo::GlossarioPersonale::carica(filePersonale).size(), cervello::Importa::kMassimoVoci);
}

}  // namespace

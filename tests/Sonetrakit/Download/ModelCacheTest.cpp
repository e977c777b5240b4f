// The model cache on disk: revision markers, completeness, blocking files,
// damaged entries, adoption of unmarked folders, clearing, and folders that are
// not ours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Sonetrakit/Download/ModelCache.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace sonetrakit::ModelHub;
using namespace prova_download;
using finto_hub::FintoHub;
using K = RemoteFile::ContentID::Kind;

namespace {

// Gives each test its own empty folder and an in-memory log, so a test can check both what is left
// on disk and which lines were written. The folder name joins the process id and the test name,
// which keeps test processes running side by side out of each other's files.
struct Cache : ::testing::Test {
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velanto-cache-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id and test name may have left;
    // removing a path that does not exist is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
    registro = std::make_shared<fondamenta::MemoriaRegistro>();
    // The destination handed back here has to be kept: TearDown installs it again, otherwise later
    // tests would go on logging into this test's memory.
    vecchio = fondamenta::installaDestinazioneRegistro(registro);
  }
  void TearDown() override {
    fondamenta::installaDestinazioneRegistro(vecchio);
    fs::remove_all(dir);
  }
  // Lists folders as well as files, relative to the given root, so a nested file also brings in
  // its parent folders. Directory iteration has no fixed order; the sort is what lets callers
  // compare against a literal list.
  std::vector<std::string> contenuto(const fs::path& radice) {
    std::vector<std::string> r;
    for (auto& e : fs::recursive_directory_iterator(radice)) r.push_back(fs::relative(e.path(), radice).string());
    std::sort(r.begin(), r.end());
    return r;
  }
  fs::path dir;
  std::shared_ptr<fondamenta::MemoriaRegistro> registro;
  std::shared_ptr<fondamenta::DestinazioneRegistro> vecchio;
};

// The loaders' own download settings (the tests below set their own to keep
// the stall watchdog out of the way).
TEST(DownloadSettings, TheLoadersDefaults) {
  const auto c = DownloadConfig::defaults();
  EXPECT_EQ(c.timeout, 1800.0);
  EXPECT_EQ(c.minStallBytes, 1048576);
  EXPECT_EQ(c.stallWindow, 120.0);
  EXPECT_EQ(c.maxConcurrentFiles, 4);
}

// A folder without a marker counts as "main" and as nothing else. A marker that exists is stripped
// of surrounding whitespace and compared case-sensitively, so "  abc \n\n" matches "abc" but
// "ABC\n" does not. An empty marker is not the same as none: it matches the empty revision and not
// "main". Unreadable bytes do not fall back to "main" either.
TEST_F(Cache, TheMarkerMatchesItsTrimmedRevisionExactly) {
  struct Caso {
    std::optional<std::string> marcatore;
    std::string revisione;
    bool atteso;
  } casi[] = {
      {std::nullopt, "main", true},
      {std::nullopt, "abc", false},
      {"abc\r\n", "abc", true},
      {"ABC\n", "abc", false},
      {"", "main", false},
      {"", "", true},
      {std::string("\xff\xfe"), "main", false},
      {"  abc \n\n", "abc", true},
  };
  for (auto& c : casi) {
    // Starting from a fresh folder keeps the marker of one case from deciding the next, which
    // matters for the cases that expect none.
    fs::remove_all(dir / "r");
    fs::create_directories(dir / "r");
    if (c.marcatore) scrivi(dir / "r" / kRevisionMarker, *c.marcatore);
    EXPECT_EQ(cacheMatchesRevision(dir / "r", c.revisione), c.atteso)
        << c.marcatore.value_or("(nessuno)") << " / " << c.revisione;
  }
  // A missing folder has no marker to read, so it matches "main" like an unmarked one.
  EXPECT_TRUE(cacheMatchesRevision(dir / "assente", "main"));
}

// On a mismatch the old contents go and the new revision's marker is written. Moving to "main" is
// the exception: a folder marked "abc" is emptied and ends without a marker, since having none is
// how "main" is recorded. A match changes nothing, so an unmarked "main" folder stays unmarked.
TEST_F(Cache, PreparingAFolderKeepsItOnlyWhenItsMarkerMatches) {
  struct Caso {
    std::optional<std::string> marcatore;
    std::string revisione;
    bool tenuto;
    std::optional<std::string> marcatoreDopo;
  } casi[] = {
      {std::nullopt, "main", true, std::nullopt}, {"abc\n", "main", false, std::nullopt},
      {std::nullopt, "abc", false, "abc\n"},      {"abc\n", "abc", true, "abc\n"},
      {"vecchia\n", "abc", false, "abc\n"},
  };
  for (auto& c : casi) {
    auto r = dir / "famiglia" / "r";
    fs::remove_all(dir / "famiglia");
    scrivi(r / "m.mlmodelc" / "coremldata.bin", "x");
    if (c.marcatore) scrivi(r / kRevisionMarker, *c.marcatore);
    prepareRevisionDirectory(r, c.revisione);
    // The bundle is the witness: it survives only if the folder was kept.
    EXPECT_EQ(fs::exists(r / "m.mlmodelc"), c.tenuto) << c.revisione;
    if (c.marcatoreDopo) EXPECT_EQ(leggi(r / kRevisionMarker), *c.marcatoreDopo);
    else EXPECT_FALSE(fs::exists(r / kRevisionMarker));
  }
  // Neither "nuova" nor "r" exists yet, so the missing parent has to be created too.
  prepareRevisionDirectory(dir / "nuova" / "r", "main");
  EXPECT_TRUE(fs::is_directory(dir / "nuova" / "r"));
}

TEST_F(Cache, ABundleIsCompleteWithItsMarkerFileAndNoPartialInside) {
  scrivi(dir / "ok.mlmodelc" / "coremldata.bin", "x");
  scrivi(dir / "ok.mlmodelc" / "weights" / "weight.bin.partial.etag", "e");  // a validator alone does not count
  scrivi(dir / "mezzo.mlmodelc" / "coremldata.bin", "x");
  scrivi(dir / "mezzo.mlmodelc" / "weights" / "weight.bin.partial", "x");
  scrivi(dir / "vuoto.mlmodelc" / "model.onnx", "x");
  scrivi(dir / "file.mlmodelc", "non una cartella");
  scrivi(dir / "vocab.json", "{}");
  std::set<std::string> nomi = {"ok.mlmodelc",      "mezzo.mlmodelc", "vuoto.mlmodelc", "file.mlmodelc",
                                "assente.mlmodelc", "vocab.json",     "manca.json"};
  // Five names fail, each for its own reason: two are absent, one is a plain file with a bundle's
  // name, one holds an unfinished download deep inside, and one lacks coremldata.bin. The plain
  // vocab.json only has to exist.
  EXPECT_EQ(missingOrIncompleteModels(dir, nomi),
            (std::vector<std::string>{"assente.mlmodelc", "file.mlmodelc", "manca.json", "mezzo.mlmodelc",
                                      "vuoto.mlmodelc"}));
  // This check looks at existence alone, so the half-downloaded bundle, the empty one and the file
  // in a bundle's place all pass.
  EXPECT_EQ(missingFiles(dir, nomi), (std::vector<std::string>{"assente.mlmodelc", "manca.json"}));
}

// Code 4 means nothing is at the path; 259 means something is there but is not a usable bundle.
// For a missing coremldata.bin the error's path points at that inner file, not at the bundle.
TEST_F(Cache, BundleChecksNameWhatIsWrong) {
  scrivi(dir / "file.mlmodelc", "x");
  fs::create_directories(dir / "vuoto.mlmodelc");
  struct Caso {
    std::string nome;
    int codice;
    fs::path percorso;
    std::string testo;
  } casi[] = {
      {"assente.mlmodelc", 4, dir / "assente.mlmodelc", "Model file not found: assente.mlmodelc"},
      {"file.mlmodelc", 259, dir / "file.mlmodelc", "Model path is not a directory: file.mlmodelc"},
      {"vuoto.mlmodelc", 259, dir / "vuoto.mlmodelc" / "coremldata.bin",
       "Missing coremldata.bin in model: vuoto.mlmodelc"},
  };
  for (auto& c : casi) {
    try {
      validateModelBundle(dir / c.nome, c.nome);
      // Reached only if validation returns without throwing, which would otherwise let the case
      // pass unchecked.
      ADD_FAILURE() << c.nome;
    } catch (const CacheFileError& e) {
      EXPECT_EQ(e.code(), c.codice);
      EXPECT_EQ(e.path(), c.percorso);
      EXPECT_EQ(e.descrizione(), c.testo);
    }
  }
  EXPECT_TRUE(registro->contiene("Missing coremldata.bin in vuoto.mlmodelc"));
}

// The obstacle can sit above the requested folder: a/b is a file while a/b/c is asked for, so a/b
// is removed and both levels become folders.
TEST_F(Cache, AFileWhereAFolderShouldBeIsReplacedWithAWarning) {
  scrivi(dir / "a" / "b", "blocca");
  ensureDirectory(dir / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  EXPECT_TRUE(registro->contiene("Removing file blocking directory creation: " + (dir / "a" / "b").string()));
  // Emptying the log first lets the next check prove that a folder already in place is accepted
  // without a word.
  registro->svuota();
  ensureDirectory(dir / "a" / "b" / "c");
  EXPECT_TRUE(registro->righe().empty());
}

TEST_F(Cache, DamagedEntriesGoWithTheirPartialFiles) {
  scrivi(dir / "m.mlmodelc" / "coremldata.bin", "x");
  scrivi(dir / "v.json", "x");
  scrivi(dir / "v.json.partial", "x");
  scrivi(dir / "v.json.partial.etag", "x");
  // Only the two entry names are passed; the .partial and .partial.etag files beside v.json are
  // found from its name. That makes four removals: the bundle, the file and its two companions.
  deleteCorruptedCacheEntries({"m.mlmodelc", "v.json"}, dir);
  EXPECT_TRUE(contenuto(dir).empty());
  auto righe = registro->righe();
  EXPECT_EQ(righe.size(), 4u);  // one info line per removed item, no warning
  EXPECT_TRUE(registro->contiene("Deleted corrupted cache entry at " + (dir / "m.mlmodelc").string()));
  deleteCorruptedCache(dir / "assente");
  // Deleting a path that is not there is silent, so the count stays at four.
  EXPECT_EQ(registro->righe().size(), 4u);
  deleteCorruptedCache(dir);
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(registro->contiene("Successfully deleted corrupted cache at " + dir.string()));
}

// The "sub" prefix is cut from the published path before the lookup, so sub/corto.bin is checked
// as corto.bin in the folder. A missing file counts as 0 bytes, a larger one (120 against 100) is
// not reported, and a size of -1 skips the check even though senza.bin is absent. The result is
// sorted by name, not in listing order.
TEST_F(Cache, TruncatedFilesAreThoseSmallerThanPublished) {
  scrivi(dir / "grande.bin", std::string(120, 'x'));
  scrivi(dir / "corto.bin", std::string(40, 'x'));
  std::vector<RemoteFile> l = {{"sub/manca.bin", 100, std::nullopt},
                               {"sub/grande.bin", 100, std::nullopt},
                               {"sub/corto.bin", 50, std::nullopt},
                               {"sub/senza.bin", -1, std::nullopt}};
  EXPECT_EQ(truncatedFiles(l, dir, "sub"),
            (std::vector<std::string>{"corto.bin (40/50 bytes)", "manca.bin (0/100 bytes)"}));
}

TEST_F(Cache, ClearingRemovesBothCachesAndRepositoryFolders) {
  auto dati = dir / "dati";
  auto cache = dir / "cache";
  // Both roots must lie inside the test folder before anything is cleared, because clearCache
  // removes them whole and would otherwise reach the user's own caches.
  setenv("XDG_DATA_HOME", dati.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(defaultModelsRoot(), dati / "Sonetrakit" / "Models");
  EXPECT_EQ(homeCacheRoot(), cache / "sonetrakit");
  clearCache();  // neither exists
  EXPECT_TRUE(registro->contiene("All model caches cleared"));
  scrivi(defaultModelsRoot() / "famiglia" / "2240ms" / "x.bin", "x");
  scrivi(defaultModelsRoot() / "famiglia" / "altro" / "x.bin", "x");
  scrivi(homeCacheRoot() / "y", "y");
  // The repository name spans two levels, and only the last one is removed: the sibling "altro"
  // under the same family must stay.
  clearRepoCache("famiglia/2240ms", defaultModelsRoot());
  EXPECT_FALSE(fs::exists(defaultModelsRoot() / "famiglia" / "2240ms"));
  EXPECT_TRUE(fs::exists(defaultModelsRoot() / "famiglia" / "altro"));
  // Unlike clearCache, which accepts roots that do not exist, clearing a repository folder that is
  // already gone throws.
  EXPECT_THROW(clearRepoCache("famiglia/2240ms", defaultModelsRoot()), fs::filesystem_error);
  clearCache();
  EXPECT_FALSE(fs::exists(defaultModelsRoot()));
  EXPECT_FALSE(fs::exists(homeCacheRoot()));
}

TEST_F(Cache, AFolderOfAnotherUserIsNeverChanged) {
  if (::geteuid() != 0) {
    // Giving a folder away takes root; without it, the root folder is another user's (only looked at).
    EXPECT_THROW(ensureOwnedByUser("/"), CacheFileError);
    return;
  }
  auto r = dir / "r";
  scrivi(r / "m.mlmodelc" / "coremldata.bin", "x");
  // Only the folder itself changes owner; the files inside keep theirs. The test runs as root
  // here, so file permissions would not stop a deletion and the refusal has to come from the
  // ownership check.
  ASSERT_EQ(::chown(r.c_str(), 65534, 65534), 0);
  // For "abc" the unmarked folder would have to be emptied, so a refusal is required. For "main"
  // it already matches, so returning normally is accepted as well, but an error must still be the
  // ownership one.
  for (auto revisione : {"abc", "main"}) {
    try {
      prepareRevisionDirectory(r, revisione);
      if (std::string(revisione) == "abc") ADD_FAILURE() << "doveva rifiutare";
    } catch (const CacheFileError& e) {
      EXPECT_EQ(e.code(), 513);
      EXPECT_EQ(e.descrizione(), "La cartella dei modelli " + r.string() +
                                     " appartiene a un altro utente: non viene modificata né cancellata");
    }
  }
  // Here the refusal does not reach the caller as an exception: it ends up in the log, and the
  // contents stay.
  deleteCorruptedCache(r);
  EXPECT_TRUE(fs::exists(r / "m.mlmodelc" / "coremldata.bin"));
  EXPECT_TRUE(registro->contiene("Failed to delete cache: La cartella dei modelli"));
}

TEST_F(Cache, DigestsAreSha256AndGitBlobIds) {
  scrivi(dir / "vuoto", "");
  scrivi(dir / "ciao", "ciao\n");
  // These are the well-known digests of empty input, so they check the functions independently of
  // the test hub's own hashing. Git hashes a header holding the length before the content, which
  // is why the size is an argument.
  EXPECT_EQ(fileGitBlobSHA1(dir / "vuoto", 0), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
  EXPECT_EQ(fileSHA256(dir / "vuoto"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fileGitBlobSHA1(dir / "ciao", 5), FintoHub::blobSha1("ciao\n"));
  // The odd 17 bytes past 3 MiB make the length no multiple of a usual read block, so a lost or
  // padded tail would change the digest.
  auto grande = byteDi(3 * 1048576 + 17);
  scrivi(dir / "grande", grande);
  EXPECT_EQ(fileSHA256(dir / "grande"), FintoHub::sha256(grande));
  EXPECT_THROW(fileSHA256(dir / "assente"), fs::filesystem_error);
}

// Size and id must both agree, and an absent id is a failure even when the size is right. A size
// of -1 skips the size comparison. Ids match in either letter case, but a wrong length (63 or 65
// digits) or a non-hex digit fails. A missing file or a folder gives false instead of throwing.
TEST_F(Cache, LocalFilesVerifyBySizeAndContentId) {
  auto dati = byteDi(100);
  scrivi(dir / "f", dati);
  auto sha = FintoHub::sha256(dati);
  auto blob = FintoHub::blobSha1(dati);
  std::string maiuscolo = sha;
  std::transform(maiuscolo.begin(), maiuscolo.end(), maiuscolo.begin(), ::toupper);
  struct Caso {
    const char* nome;
    std::int64_t size;
    std::optional<RemoteFile::ContentID> id;
    fs::path file;
    bool atteso;
  } casi[] = {
      {"sha", 100, RemoteFile::ContentID{K::lfsSHA256, sha}, dir / "f", true},
      {"upper", 100, RemoteFile::ContentID{K::lfsSHA256, maiuscolo}, dir / "f", true},
      {"blob, no size", -1, RemoteFile::ContentID{K::gitBlobSHA1, blob}, dir / "f", true},
      {"no id", 100, std::nullopt, dir / "f", false},
      {"size", 99, RemoteFile::ContentID{K::lfsSHA256, sha}, dir / "f", false},
      {"63", 100, RemoteFile::ContentID{K::lfsSHA256, sha.substr(1)}, dir / "f", false},
      {"65", 100, RemoteFile::ContentID{K::lfsSHA256, sha + "0"}, dir / "f", false},
      {"g", 100, RemoteFile::ContentID{K::lfsSHA256, "g" + sha.substr(1)}, dir / "f", false},
      {"other digest", 100, RemoteFile::ContentID{K::gitBlobSHA1, std::string(40, '0')}, dir / "f", false},
      {"missing", 100, RemoteFile::ContentID{K::lfsSHA256, sha}, dir / "manca", false},
      {"folder", -1, RemoteFile::ContentID{K::lfsSHA256, sha}, dir, false},
  };
  for (auto& c : casi) EXPECT_EQ(verifyLocalFile(c.size, c.id, c.file), c.atteso) << c.nome;
}

TEST_F(Cache, UnmarkedContentsListBundlesWholeAndSkipPartialFiles) {
  auto r = dir / "r";
  scrivi(r / "a.mlmodelc" / "coremldata.bin", "x");
  scrivi(r / "a.mlmodelc" / "w" / "p.bin", "x");
  scrivi(r / "sub" / "b.mlmodelc" / "coremldata.bin", "x");
  scrivi(r / "vocab.json", "x");
  scrivi(r / ".nascosto", "x");
  scrivi(r / "x.bin.partial", "x");
  scrivi(r / "x.bin.partial.etag", "x");
  // Bundles come first, named by relative path at any depth and without their inner files; loose
  // files follow, hidden ones included.
  EXPECT_EQ(legacyCacheContents(r, "abc"),
            (LegacyContents{{"a.mlmodelc", "sub/b.mlmodelc"}, {".nascosto", "vocab.json"}}));
  EXPECT_EQ(legacyCacheContents(r, "main"), std::nullopt);
  // The marker's text does not matter: once one exists the folder no longer counts as unmarked,
  // even though "qualsiasi" is not the revision asked for.
  scrivi(r / kRevisionMarker, "qualsiasi");
  EXPECT_EQ(legacyCacheContents(r, "abc"), std::nullopt);
  scrivi(dir / "file", "x");
  EXPECT_EQ(legacyCacheContents(dir / "file", "abc"), std::nullopt);
  EXPECT_EQ(legacyCacheContents(dir / "assente", "abc"), std::nullopt);
  scrivi(dir / "m.mlmodelc" / "coremldata.bin", "x");
  // When the folder is itself a bundle, its relative name is empty, and its files are listed as
  // loose ones too.
  EXPECT_EQ(legacyCacheContents(dir / "m.mlmodelc", "abc"), (LegacyContents{{""}, {"coremldata.bin"}}));
}

TEST_F(Cache, AdoptionKeepsWhatVerifiesAndDropsTheRest) {
  auto r = dir / "r";
  auto buono = byteDi(64, 'b');
  auto pesi = byteDi(80, 'p');
  scrivi(r / "vocab.json", buono);
  scrivi(r / "vocab.json.partial", "vecchio");
  scrivi(r / "E.mlmodelc" / "coremldata.bin", "x");
  scrivi(r / "E.mlmodelc" / "weights" / "w.bin", pesi);
  scrivi(r / "D.mlmodelc" / "coremldata.bin", "guasto");
  scrivi(r / "D.mlmodelc" / "weights" / "w.bin", pesi);
  scrivi(r / "Extra.mlmodelc" / "coremldata.bin", "x");
  scrivi(r / ".nascosto", "x");
  scrivi(r / "non-elencato.txt", "x");
  scrivi(r / "non-elencato.txt.partial", "x");
  std::vector<RemoteFile> l = {
      {"sub/vocab.json", 64, RemoteFile::ContentID{K::gitBlobSHA1, FintoHub::blobSha1(buono)}},
      {"sub/E.mlmodelc/coremldata.bin", 1, RemoteFile::ContentID{K::gitBlobSHA1, FintoHub::blobSha1("x")}},
      {"sub/E.mlmodelc/weights/w.bin", 80, RemoteFile::ContentID{K::lfsSHA256, FintoHub::sha256(pesi)}},
      {"sub/D.mlmodelc/coremldata.bin", 1, RemoteFile::ContentID{K::gitBlobSHA1, FintoHub::blobSha1("x")}},
      {"sub/D.mlmodelc/weights/w.bin", 80, std::nullopt},  // no id: drops its bundle
      {"sub/manca.bin", 3, RemoteFile::ContentID{K::gitBlobSHA1, FintoHub::blobSha1("abc")}},
  };
  // vocab.json and E verify in full and stay, though the old partial beside vocab.json goes. D is
  // dropped whole: its coremldata.bin has 6 bytes instead of 1, and a bundle stands or falls
  // together. Whatever the listing does not name goes too. manca.bin is listed but absent, and
  // adoption does not create it.
  adoptLegacyCache(r, "abc", l, "sub");
  EXPECT_EQ(contenuto(r), (std::vector<std::string>{kRevisionMarker, "E.mlmodelc", "E.mlmodelc/coremldata.bin",
                                                    "E.mlmodelc/weights", "E.mlmodelc/weights/w.bin", "vocab.json"}));
  EXPECT_EQ(leggi(r / kRevisionMarker), "abc\n");
  // Adopted: preparing for the same revision keeps everything.
  prepareRevisionDirectory(r, "abc");
  EXPECT_TRUE(fs::exists(r / "E.mlmodelc" / "weights" / "w.bin"));
  // Marked now: a second adoption changes nothing.
  adoptLegacyCache(r, "abc", {}, std::nullopt);
  // The empty listing in the second call would have removed this file had the folder still counted
  // as unmarked.
  EXPECT_TRUE(fs::exists(r / "vocab.json"));
}

TEST_F(Cache, AnEmptyListingEmptiesTheFolderAndABundleFolderGoesWhole) {
  auto r = dir / "r";
  scrivi(r / "a.bin", "x");
  scrivi(r / ".h", "x");
  // With nothing listed, nothing can verify, so both files go; the marker is still written and the
  // folder belongs to "abc" from then on.
  adoptLegacyCache(r, "abc", {}, std::nullopt);
  EXPECT_EQ(contenuto(r), std::vector<std::string>{kRevisionMarker});
  auto b = dir / "m.mlmodelc";
  scrivi(b / "coremldata.bin", "x");
  scrivi(b / "w.bin", "y");
  std::vector<RemoteFile> l = {{"coremldata.bin", 1, RemoteFile::ContentID{K::gitBlobSHA1, FintoHub::blobSha1("x")}},
                               {"w.bin", 1, RemoteFile::ContentID{K::gitBlobSHA1, FintoHub::blobSha1("z")}}};
  // The folder is the bundle here. w.bin has the listed size of 1 but holds "y" where the id is
  // that of "z", and this one mismatch also takes the good coremldata.bin. The folder itself
  // remains, with its marker.
  adoptLegacyCache(b, "abc", l, std::nullopt);
  EXPECT_EQ(contenuto(b), std::vector<std::string>{kRevisionMarker});
}

}  // namespace

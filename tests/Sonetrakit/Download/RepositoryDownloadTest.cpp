// Folder and whole-repository downloads against the fake hub: the window of
// files, listing filters, revisions, adoption, progress, failures and bad folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <unistd.h>

#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "Sonetrakit/Download/LinuxFormGate.hpp"
#include "Sonetrakit/Download/ModelCache.hpp"
#include "Sonetrakit/Download/RepositoryDownload.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace sonetrakit::ModelHub;
using namespace prova_download;
using finto_hub::FintoHub;
using finto_hub::Guasto;

namespace {

// Tests that pass this revision expect a .sonetrakit-revision marker holding it plus a newline;
// with the default "main" no marker is written.
constexpr const char* kPin = "df2625ac79a7ac6b65ad868fee6d80f320da4232";

// Fills RepoDescriptor by position, so the order here has to follow its fields. downloadRepo joins
// cartella to the models folder, so repo("o/d", "diarizer") lands in <models>/diarizer.
// downloadSubfolder and downloadPath write to the destination they are given.
RepoDescriptor repo(std::string id, std::string cartella, std::optional<std::string> sub = std::nullopt,
                    std::string revisione = "main") {
  return {std::move(id), std::move(cartella), std::move(sub), std::move(revisione), true};
}

// The tests start tasks with completa or errore, which run the loop to the task's end, so hub,
// folder and log can be inspected right after the call.
struct Repository : ConHub {
  // Directory iteration has no fixed order, so the list is sorted by bytes: a leading dot comes
  // first, then capitals, then lower case, and expected lists must be written that way. Empty
  // directories do not show up, and a missing radice throws.
  std::vector<std::string> file(const fs::path& radice) {
    std::vector<std::string> r;
    for (auto& e : fs::recursive_directory_iterator(radice))
      if (e.is_regular_file()) r.push_back(fs::relative(e.path(), radice).string());
    std::sort(r.begin(), r.end());
    return r;
  }
  // A window of 1 makes the transfers sequential, which the tests that count requests or bytes of
  // a single file rely on. A test that needs the watchdog raises minStallBytes on the copy it gets
  // back.
  DownloadConfig config(int finestra) {
    DownloadConfig c;
    c.maxConcurrentFiles = finestra;
    c.minStallBytes = 0;  // the watchdog only where a test stalls on purpose
    c.stallWindow = 0.5;
    return c;
  }
};

TEST_F(Repository, AFolderComesThroughAWindowOfFiles) {
  // The sizes run from 2000 to 2007 and the contents share a prefix, so the length is what tells
  // one file from another: f3.bin is the one with 2003 bytes.
  for (int i = 0; i < 8; ++i) hub.aggiungi("o/r", "v1/f" + std::to_string(i) + ".bin", byteDi(2000 + i));
  hub.aggiungi("o/r", "v2/altro.bin", byteDi(10));
  // Each pair is the configured window and the concurrency it must give. A window of 0 still lets
  // one file through at a time, and a window of 20 is limited by the 8 files there are.
  struct Caso {
    int finestra, massimo;
  } casi[] = {{4, 4}, {1, 1}, {0, 1}, {20, 8}};
  for (auto& c : casi) {
    SCOPED_TRACE(c.finestra);
    // Files already present are not fetched again, so without this the second round would find all
    // 8 in place and count no downloads.
    fs::remove_all(cartella / "m");
    // Such small files could finish before the next one starts; holding the answers makes the peak
    // depend on the window and not on timing.
    hub.attendiContemporanei(c.massimo);
    // A new session for each case starts the counters at zero. Only scarica is counted, so a
    // request sent through esegui adds nothing to the total of 8.
    auto sessione = std::make_shared<SessioneContata>(piattaforma::creaSessione());
    // Answers wait at the hub until the window is full (no watchdog in config).
    completa(downloadSubfolder(repo("o/r", "r"), "v1", cartella / "m", config(c.finestra), {}, {}, sessione));
    // Equality checks both sides: the window was filled and was never exceeded.
    EXPECT_EQ(sessione->massimo(), c.massimo);
    EXPECT_EQ(sessione->totale(), 8);
    EXPECT_EQ(file(cartella / "m").size(), 8u);
    EXPECT_EQ(leggi(cartella / "m" / "v1" / "f3.bin"), byteDi(2003));
  }
  // The log is kept for the whole test, so these lines show that a message appeared in at least
  // one of the four rounds, not in each.
  EXPECT_TRUE(registro->contiene("Found 8 files in v1"));
  EXPECT_TRUE(registro->contiene("Downloaded 5/8 v1 files"));
  EXPECT_TRUE(registro->contiene("Downloaded 8/8 v1 files"));
  EXPECT_TRUE(registro->contiene("Downloaded v1 from r"));
}

// An empty sub-folder name stands for the repository root. The filter matches only paths ending in
// .mlpackage, so pkg.mlpackage/x.bin stays out because its directory is never entered.
TEST_F(Repository, TheWholeRepositoryWithExclusionsPresentFilesAndEmptyFiles) {
  hub.aggiungi("o/r", "a.json", "{}");
  hub.aggiungi("o/r", "vuoto.txt", "");
  hub.aggiungi("o/r", "pkg.mlpackage/x.bin", byteDi(5));
  hub.aggiungi("o/r", "m.mlmodelc/coremldata.bin", byteDi(5));
  scrivi(cartella / "a.json", "troncato");  // present: never fetched again
  std::vector<DownloadProgress> visti;
  completa(downloadSubfolder(
      repo("o/r", "r"), "", cartella, config(4), [&](const DownloadProgress& p) { visti.push_back(p); },
      [](const std::string& p, bool) { return p.ends_with(".mlpackage"); }));
  EXPECT_EQ(file(cartella), (std::vector<std::string>{"a.json", "m.mlmodelc/coremldata.bin", "vuoto.txt"}));
  // The local text has 8 bytes where the hub publishes 2: downloadSubfolder goes by the file's
  // presence and compares neither size nor content.
  EXPECT_EQ(leggi(cartella / "a.json"), "troncato");
  // The exclusion applies before descending, so the hub is not even asked to list the excluded
  // directory.
  EXPECT_TRUE(hub.richieste(FintoHub::percorsoLista("o/r", "main", "pkg.mlpackage")).empty());
  // A file published with zero bytes is created locally without a request.
  EXPECT_TRUE(hub.richieste(FintoHub::percorsoFile("o/r", "main", "vuoto.txt")).empty());
  EXPECT_TRUE(hub.richieste(FintoHub::percorsoFile("o/r", "main", "a.json")).empty());
  // The two spaces surround the empty sub-folder name. The present file and the empty one count
  // towards the 3, although neither was fetched.
  EXPECT_TRUE(registro->contiene("Downloaded 3/3  files"));
  // Must be an ASSERT, since the next lines index the first two updates.
  ASSERT_GE(visti.size(), 3u);
  EXPECT_EQ(visti[0], (DownloadProgress{0, DownloadPhase::listing()}));
  EXPECT_EQ(visti[1], (DownloadProgress{0, DownloadPhase::downloading(0, 3)}));
  EXPECT_EQ(visti.back(), (DownloadProgress{1.0, DownloadPhase::downloading(3, 3)}));
  // Transfers overlap, yet the reported fraction may stay the same but never go back.
  for (std::size_t i = 1; i < visti.size(); ++i) EXPECT_GE(visti[i].fractionCompleted, visti[i - 1].fractionCompleted);
}

TEST_F(Repository, ARequiredSetComesWithItsRootFilesAtThePinnedRevision) {
  // A repository with a sub-folder: the bundles below it, the vocabulary at the root.
  hub.aggiungi("o/d", "coreml/Seg.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/d", "coreml/Seg.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/d", "coreml/Seg.mlmodelc/weights/weight.bin", byteDi(50000), true);
  hub.aggiungi("o/d", "coreml/Other.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/d", "coreml/config.json", "{}");
  hub.aggiungi("o/d", "vocab.txt", "a\nb\n");
  setenv("HF_TOKEN", "tok", 1);
  std::vector<DownloadProgress> visti;
  completa(downloadRepo(repo("o/d", "diarizer", "coreml", kPin), cartella, {"Seg.mlmodelc", "vocab.txt"}, config(4),
                        [&](const DownloadProgress& p) { visti.push_back(p); }));
  // Cleared here so that the second download below runs without a token. SetUp clears it as well,
  // so an exception before this line does not carry it into the next test.
  unsetenv("HF_TOKEN");
  auto r = cartella / "diarizer";
  EXPECT_EQ(file(r), (std::vector<std::string>{".sonetrakit-revision", "Seg.mlmodelc/coremldata.bin",
                                               "Seg.mlmodelc/model.onnx", "Seg.mlmodelc/weights/weight.bin",
                                               "config.json", "vocab.txt"}));
  EXPECT_EQ(leggi(r / ".sonetrakit-revision"), std::string(kPin) + "\n");
  EXPECT_EQ(leggi(r / "vocab.txt"), "a\nb\n");
  // The token goes with the listings as well as the files, and every file address names the pinned
  // revision, so a moving branch cannot mix versions.
  for (auto& q : hub.richieste()) {
    EXPECT_EQ(q.autorizzazione, "Bearer tok") << q.percorso;
    if (q.percorso.find("/resolve/") != std::string::npos) {
      EXPECT_NE(q.percorso.find(std::string("/resolve/") + kPin + "/"), std::string::npos);
    }
  }
  EXPECT_TRUE(hub.richieste(FintoHub::percorsoFile("o/d", kPin, "coreml/Other.mlmodelc/coremldata.bin")).empty());
  EXPECT_TRUE(registro->contiene("Downloading diarizer from HuggingFace..."));
  // Three files of Seg.mlmodelc, config.json and vocab.txt make 5; the revision marker is written
  // locally and is not counted.
  EXPECT_TRUE(registro->contiene("Found 5 files to download"));
  EXPECT_TRUE(registro->contiene("Downloaded 5/5 files"));
  EXPECT_TRUE(registro->contiene("Downloaded all required models for diarizer"));
  ASSERT_FALSE(visti.empty());
  EXPECT_EQ(visti.back().fractionCompleted, 0.5);  // the download fills the lower half
  for (auto& v : visti) EXPECT_LE(v.fractionCompleted, 0.5);
  // Everything present: listed again, nothing fetched.
  hub.svuotaRegistro();
  // Same folder and same pin: the marker written by the first call matches, so the files in place
  // are accepted as they are.
  completa(downloadRepo(repo("o/d", "diarizer", "coreml", kPin), cartella, {"Seg.mlmodelc", "vocab.txt"}, config(4)));
  for (auto& q : hub.richieste()) EXPECT_EQ(q.percorso.find("/resolve/"), std::string::npos) << q.percorso;
}

// The number given to guasto is which request for that path gets the fault. The first downloadRepo
// ends at the listing and never reaches w.bin, so its three faults are still waiting for the
// second call, which needs four requests to finish.
TEST_F(Repository, FaultsOnTheWayAreRetriedAndResumed) {
  auto grande = byteDi(200000);
  hub.aggiungi("o/f", "M.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/f", "M.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/f", "M.mlmodelc/weights/w.bin", grande, true);
  hub.aggiungi("o/f", "tok.json", "{}");
  auto w = FintoHub::percorsoFile("o/f", "main", "M.mlmodelc/weights/w.bin");
  hub.guasto(FintoHub::percorsoLista("o/f", "main"), 1, Guasto::conStato(503));  // not retried by the listing itself
  hub.guasto(w, 1, Guasto::troncatoDopo(50000));
  hub.guasto(w, 2, Guasto::conStato(429, "2"));
  hub.guasto(w, 3, Guasto::stalloDopo(1000));
  auto conGuardia = config(2);
  // Turns the stall watchdog on for this test; the third answer stops sending after 1000 bytes,
  // and it is the watchdog that ends it so that a fourth request can follow.
  conGuardia.minStallBytes = 64;
  // The 503 reaches the caller at once and adds no wait to attese, which is why the list checked
  // below holds only the waits for w.bin.
  auto e = errore(downloadRepo(repo("o/f", "famiglia/v1"), cartella, {"M.mlmodelc"}, conGuardia));
  EXPECT_EQ(fondamenta::descrizioneDi(e),
            "Hugging Face rate limit encountered: Rate limited while listing files (HTTP 503)");
  completa(downloadRepo(repo("o/f", "famiglia/v1"), cartella, {"M.mlmodelc"}, conGuardia));
  EXPECT_EQ(leggi(cartella / "famiglia" / "v1" / "M.mlmodelc" / "weights" / "w.bin"), grande);
  // One wait follows each failed request: the cut, the 429 and the stall. The sleeper records the
  // seconds and returns immediately, so the test does not spend them.
  EXPECT_EQ(*attese, (std::vector<double>{1.0, 2.0, 4.0}));
  auto q = hub.richieste(w);
  // Request 1 leaves 50000 bytes, so request 2 asks from 50000. The 429 adds nothing, request 3
  // asks from 50000 again and brings 1000 more, and request 4 starts at 51000.
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[1].range, "bytes=50000-");
  EXPECT_EQ(q[3].range, "bytes=51000-");
  EXPECT_FALSE(fs::exists(cartella / "famiglia" / "v1" / ".sonetrakit-revision"));  // "main" is never pinned
}

// Each public way to fetch from the hub has to go through the same gate, so all of them run
// against one repository that has a compiled bundle but no model.onnx.
TEST_F(Repository, EveryHubEntryRefusesACoreMLOnlyRepositoryBeforeFetchingAFile) {
  hub.aggiungi("o/c", "coreml/A.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/c", "coreml/A.mlmodelc/weights/w.bin", byteDi(100));
  hub.aggiungi("o/c", "vocab.json", "{}");
  // Stands for a cache from an earlier download; the refusal must neither delete it nor add to it.
  scrivi(cartella / "c" / "vecchio.bin", "in cache");
  const auto descrittore = repo("o/c", "c", "coreml", kPin);
  // The messages differ in two places: they name the bundle and say "it" when the call asks for
  // one, and speak of "the Core ML models" and "them" when it names none.
  const std::string coda = " of o/c/coreml at revision " + std::string(kPin) +
                           ": the repository publishes no ONNX form of ";
  const std::string fine = ", and compiled Core ML models cannot run on Linux; nothing was downloaded.";
  // chiama builds a new task at each call because awaiting consumes a task, and every entry is run
  // twice.
  struct Voce {
    const char* nome;
    std::function<fondamenta::Compito<>()> chiama;
    std::string testo;
  };
  const std::vector<Voce> voci{
      {"downloadRepo",
       [&] { return downloadRepo(descrittore, cartella, {"A.mlmodelc", "vocab.json"}, config(4)); },
       "Cannot load Core ML model A.mlmodelc" + coda + "it" + fine},
      {"downloadPath",
       [&] { return downloadPath(descrittore, "coreml/A.mlmodelc", cartella / "c", config(4)); },
       "Cannot load Core ML model A.mlmodelc" + coda + "it" + fine},
      {"downloadPath (whole repository, filtered)",
       [&] {
         // The filter accepts only vocab.json, which would run anywhere, and the call is still
         // refused: the gate judges the repository, not the selection.
         return downloadPath(descrittore, "", cartella / "c", config(4),
                             {}, [](const std::string& p) { return p == "vocab.json"; });
       },
       "Cannot load the Core ML models" + coda + "them" + fine},
      {"fetchFile",
       [&]() -> fondamenta::Compito<> {
         // This lambda is itself a coroutine and reads its captures through the closure, so the
         // closure must outlive the task; voci holds it until the loop is over.
         auto f = fetchFile({descrittore, kPin, cartella}, ModelRegistry::resolveURL("o/c", "vocab.json", kPin),
                            "vocab.json", 3, 1.0);
         co_await std::move(f);
       },
       "Cannot load the Core ML models" + coda + "them" + fine},
  };
  for (const auto& v : voci) {
    SCOPED_TRACE(v.nome);
    // The gate keeps its answer on disk. Left in place, the answer from the previous entry would
    // be reused and this one would send no listing. Removing a file that is not there is no error,
    // which covers the first round.
    fs::remove(cartella / LinuxFormGate::kMemoryFile);
    hub.svuotaRegistro();
    auto e = errore(v.chiama());
    EXPECT_EQ(fondamenta::descrizioneDi(e), v.testo);
    // The error has to be of the kind that tells callers to keep the cached folder and not clear
    // it for a new download.
    EXPECT_TRUE(preservesModelCache(e));
    // The listing and nothing else; asked again, the remembered answer and no request.
    const auto richieste = hub.richieste();
    ASSERT_FALSE(richieste.empty());
    for (const auto& q : richieste) EXPECT_EQ(q.percorso.find("/resolve/"), std::string::npos) << q.percorso;
    EXPECT_FALSE(hub.richieste(FintoHub::percorsoLista("o/c", kPin, "coreml")).empty());
    EXPECT_EQ(fondamenta::descrizioneDi(errore(v.chiama())), v.testo);
    EXPECT_EQ(hub.richieste().size(), richieste.size());
    EXPECT_EQ(file(cartella / "c"), (std::vector<std::string>{"vecchio.bin"}));
  }
}

TEST_F(Repository, APathOfTheRepositoryComesWithOnlyTheFilesTheFilterAccepts) {
  hub.aggiungi("o/p", "g/M.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/p", "g/M.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/p", "g/N.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/p", "uno.bin", byteDi(30));
  hub.aggiungi("o/p", "due.bin", byteDi(40));
  hub.aggiungi("o/p", "tre.bin", byteDi(50));
  const auto descrittore = repo("o/p", "famiglia/p");
  const auto destinazione = cartella / "famiglia" / "p";
  // One bundle by its path: its files land below the destination at their hub path.
  completa(downloadPath(descrittore, "g/M.mlmodelc", destinazione, config(4)));
  EXPECT_EQ(file(destinazione), (std::vector<std::string>{"g/M.mlmodelc/coremldata.bin", "g/M.mlmodelc/model.onnx"}));
  // The whole repository through a filter of names: exactly those come.
  hub.svuotaRegistro();
  // due.bin is left out of the set on purpose; it exists on the hub, so only the filter can keep
  // it from being fetched.
  const std::set<std::string> mancanti{"uno.bin", "tre.bin"};
  completa(downloadPath(descrittore, "", destinazione, config(4), {},
                        [&](const std::string& p) { return mancanti.count(p) > 0; }));
  std::vector<std::string> presi;
  for (const auto& q : hub.richieste())
    if (q.percorso.find("/resolve/") != std::string::npos) presi.push_back(q.percorso);
  // Files travel at the same time, so the order of the requests is not fixed.
  std::sort(presi.begin(), presi.end());
  EXPECT_EQ(presi, (std::vector<std::string>{FintoHub::percorsoFile("o/p", "main", "tre.bin"),
                                             FintoHub::percorsoFile("o/p", "main", "uno.bin")}));
  EXPECT_EQ(leggi(destinazione / "uno.bin"), byteDi(30));
  EXPECT_FALSE(fs::exists(destinazione / "due.bin"));
  // The gate's answer sits in the models folder, not among the repository's files.
  EXPECT_TRUE(fs::exists(cartella / LinuxFormGate::kMemoryFile));
  EXPECT_FALSE(fs::exists(destinazione / LinuxFormGate::kMemoryFile));
}

// B.json is not on the hub at all. The bundle that is there is downloaded and stays on disk; the
// error comes for the missing name and undoes nothing.
TEST_F(Repository, ARequiredModelTheHubDoesNotListEndsTheDownload) {
  hub.aggiungi("o/n", "A.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/n", "A.mlmodelc/model.onnx", byteDi(20));
  auto e = errore(downloadRepo(repo("o/n", "n"), cartella, {"A.mlmodelc", "B.json"}, config(4)));
  EXPECT_EQ(fondamenta::descrizioneDi(e), "Model file not found: B.json");
  EXPECT_TRUE(fs::exists(cartella / "n" / "A.mlmodelc" / "coremldata.bin"));
}

TEST_F(Repository, AFailedFileFailsTheCallAndLeavesItsPartialForLater) {
  for (int i = 0; i < 6; ++i) hub.aggiungi("o/x", "f" + std::to_string(i) + ".bin", byteDi(30000));
  // The fault covers only the first request, and a retry would have received the file. The error
  // therefore also shows that a 404 is not retried.
  hub.guasto(FintoHub::percorsoFile("o/x", "main", "f2.bin"), 1, Guasto::json404());
  auto e = errore(downloadSubfolder(repo("o/x", "x"), "", cartella / "x", config(2)));
  EXPECT_EQ(fondamenta::descrizioneDi(e),
            "Failed to download f2.bin: The operation couldn’t be completed. (HTTP error 404.)");
  EXPECT_FALSE(fs::exists(cartella / "x" / "f2.bin"));
  // Next time the rest comes.
  completa(downloadSubfolder(repo("o/x", "x"), "", cartella / "x", config(2)));
  // The second call fetches f2.bin and whatever the failure had stopped, which brings the folder
  // to all six files.
  EXPECT_EQ(file(cartella / "x").size(), 6u);
}

// A file is never kept past the size the hub publishes for it, nor, when it
// publishes none, past the configured bound: the download fails at once, without
// retries, and leaves neither the file nor its partial behind.
TEST_F(Repository, FilesPastTheirPublishedSizeOrTheUnsizedBoundAreRefusedAndLeaveNothing) {
  // 64 << 20 is 67108864 bytes, the default bound for a file whose size the hub does not publish.
  EXPECT_EQ(DownloadConfig{}.maxUnsizedFileBytes, 64 << 20);
  // In the first case 5000 bytes with no published size run into the bound of 4096 set below. In
  // the second the hub publishes 100 bytes and sends 100000, so the published size is the limit.
  struct Caso {
    finto_hub::FileHub file;
    std::string testo;
  } casi[] = {
      {{byteDi(5000), false, true, std::nullopt},
       "Failed to download A.mlmodelc/model.onnx: the hub publishes no size for it and it is larger than 4096 bytes"},
      {{byteDi(100000), false, false, 100},
       "Failed to download A.mlmodelc/model.onnx: the hub sent far more than its published size of 100 bytes"},
  };
  int n = 0;
  for (auto& c : casi) {
    SCOPED_TRACE(c.testo);
    // A separate repository and folder for each case keeps requests and files of the first from
    // counting in the second.
    auto id = "o/s" + std::to_string(++n);
    hub.aggiungi(id, "A.mlmodelc/coremldata.bin", byteDi(10));
    hub.aggiungi(id, "A.mlmodelc/model.onnx", c.file);
    auto cfg = config(1);
    cfg.maxUnsizedFileBytes = 4096;
    auto e = errore(downloadRepo(repo(id, "s" + std::to_string(n)), cartella, {"A.mlmodelc"}, cfg));
    ASSERT_TRUE(e);
    EXPECT_EQ(fondamenta::descrizioneDi(e), c.testo);
    auto dir = cartella / ("s" + std::to_string(n));
    EXPECT_FALSE(fs::exists(dir / "A.mlmodelc" / "model.onnx"));
    EXPECT_FALSE(fs::exists(dir / "A.mlmodelc" / "model.onnx.partial"));
    // One request and no recorded wait: asking again would bring the same oversized answer, so the
    // error is final.
    EXPECT_EQ(hub.richieste(FintoHub::percorsoFile(id, "main", "A.mlmodelc/model.onnx")).size(), 1u);
    EXPECT_TRUE(attese->empty());
  }
  // A small file without a size comes.
  hub.aggiungi("o/u", "config.json", finto_hub::FileHub{"{\"a\":1}", false, true, std::nullopt});
  // This configuration keeps the default bound, far above the file's 7 bytes; a missing size alone
  // is no reason to refuse.
  completa(downloadSubfolder(repo("o/u", "u"), "", cartella / "u", config(1)));
  EXPECT_EQ(leggi(cartella / "u" / "config.json"), "{\"a\":1}");
}

// Before any file is fetched, a download that could bring more than the bound
// of one download (published sizes, each unsized file at its own bound), or
// whose published sizes need more than the folder's free space, is refused
// with its reason, said in the log; no file is asked for.
TEST_F(Repository, ADownloadPastItsBoundOrTheFreeSpaceIsRefusedBeforeAnyFile) {
  // The braces make the shift 64-bit: 16 << 30 is 17179869184, which does not fit in a 32-bit int.
  EXPECT_EQ(DownloadConfig{}.maxTotalBytes, std::int64_t{16} << 30);
  // Case one: 10 + 50 + 600 = 660, one byte over 659. Case two: 10 + 50 + 50 = 110 published, plus
  // 20 unsized files at 100 each, gives 2110. Counting their real 50 bytes would give 1110 and
  // pass under 1500. Case three sets the bound to the largest value, so only the free space can
  // refuse it.
  struct Caso {
    const char* nome;
    int senzaDimensione;
    std::int64_t elencata, massimo;
    std::string testo;
  } casi[] = {
      {"published sizes", 0, 600, 659,
       "Download of o/t1 could bring 660 bytes, more than the 659 bytes one download may; refusing it."},
      {"twenty unsized files", 20, 50, 1500,
       "Download of o/t2 could bring 2110 bytes, more than the 1500 bytes one download may; refusing it."},
      {"more than the disk has", 0, std::int64_t{1} << 60, std::numeric_limits<std::int64_t>::max(),
       "Not enough free space for o/t3 in "},
  };
  int n = 0;
  for (auto& c : casi) {
    SCOPED_TRACE(c.nome);
    auto id = "o/t" + std::to_string(++n);
    hub.aggiungi(id, "A.mlmodelc/coremldata.bin", byteDi(10));
    // With the third field false and no explicit size the hub publishes the real length, 50. With
    // it true, as for the files in the loop below, no size is published.
    hub.aggiungi(id, "A.mlmodelc/model.onnx", finto_hub::FileHub{byteDi(50), false, false, std::nullopt});
    // The published size is independent of the 50 bytes held, which lets the test announce 2^60
    // bytes without storing them.
    hub.aggiungi(id, "A.mlmodelc/w.bin", finto_hub::FileHub{byteDi(50), false, false, c.elencata});
    for (int i = 0; i < c.senzaDimensione; ++i)
      hub.aggiungi(id, "A.mlmodelc/u" + std::to_string(i) + ".bin",
                   finto_hub::FileHub{byteDi(50), false, true, std::nullopt});
    auto cfg = config(1);
    cfg.maxUnsizedFileBytes = 100;
    cfg.maxTotalBytes = c.massimo;
    hub.svuotaRegistro();
    auto e = errore(downloadRepo(repo(id, "t" + std::to_string(n)), cartella, {"A.mlmodelc"}, cfg));
    ASSERT_TRUE(e);
    const auto testo = fondamenta::descrizioneDi(e);
    // Only the beginning is compared, because the free-space message goes on with details that
    // depend on the machine.
    EXPECT_TRUE(testo.starts_with(c.testo)) << testo;
    EXPECT_TRUE(registro->contiene(testo));
    for (const auto& q : hub.richieste()) EXPECT_EQ(q.percorso.find("/resolve/"), std::string::npos) << q.percorso;
  }
}

// A link planted at a file's partial (or validator) is refused, never written or
// read through: once a stored validator made the resume append to what the link
// named, and the link was then renamed into place as the model.
TEST_F(Repository, ALinkAtAPartialOrValidatorIsRefusedAndNotFollowed) {
  hub.aggiungi("o/l", "f.bin", byteDi(3000));
  for (const char* accanto : {"f.bin.partial", "f.bin.partial.etag"}) {
    SCOPED_TRACE(accanto);
    // Removing the folder deletes the link of the previous round and not what it points to; fuori
    // lies outside and is written again below.
    fs::remove_all(cartella / "l");
    fs::create_directories(cartella / "l");
    scrivi(cartella / "fuori", "segreto");
    fs::create_symlink(cartella / "fuori", cartella / "l" / accanto);
    // The resume the link would otherwise take: a validator the hub accepts.
    if (std::string(accanto) == "f.bin.partial")
      scrivi(cartella / "l" / "f.bin.partial.etag", hub.etag("o/l", "f.bin"));
    else scrivi(cartella / "l" / "f.bin.partial", byteDi(100));
    hub.svuotaRegistro();
    auto e = errore(downloadSubfolder(repo("o/l", "l"), "", cartella / "l", config(1)));
    // Checked before the ASSERT, so a write through the link is reported even if the call wrongly
    // succeeds.
    EXPECT_EQ(leggi(cartella / "fuori"), "segreto");
    ASSERT_TRUE(e);
    EXPECT_EQ(fondamenta::descrizioneDi(e), std::string("Failed to download f.bin: ") + accanto +
                                                " is a symbolic link; refusing to write through it");
    // symlink_status looks at the entry itself; a plain exists would follow a link and miss one
    // whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cartella / "l" / "f.bin")));
    // The refusal comes before the file is requested, so a bad partial costs no transfer.
    EXPECT_TRUE(hub.richieste(FintoHub::percorsoFile("o/l", "main", "f.bin")).empty());
  }
}

TEST_F(Repository, OfflineModeRefusesBeforeListingOrCreatingAnything) {
  // The mode is global to the process; TearDown switches it off again for the next test.
  ModelHub::setOfflineMode(true);
  EXPECT_EQ(fondamenta::descrizioneDi(errore(downloadRepo(repo("o/r", "r"), cartella / "m", {"A.mlmodelc"}))),
            "Sonetrakit offline mode: Download(r) blocked");
  // The text after the slash is the sub-folder name, empty here.
  EXPECT_EQ(fondamenta::descrizioneDi(errore(downloadSubfolder(repo("o/r", "r"), "", cartella / "m"))),
            "Sonetrakit offline mode: download(r/) blocked");
  EXPECT_FALSE(fs::exists(cartella / "m"));
  EXPECT_TRUE(hub.richieste().empty());
}

// With a pin and no marker, the files already there are checked against the listing: matching ones
// stay, differing or missing ones are fetched, and the folder then gets its marker.
TEST_F(Repository, AnUnmarkedPinnedFolderIsAdoptedAndOnlyWhatIsMissingComes) {
  auto pesi = byteDi(40000);
  hub.aggiungi("o/a", "E.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/a", "E.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/a", "D.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/a", "E.mlmodelc/weights/w.bin", pesi, true);
  hub.aggiungi("o/a", "D.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/a", "vocab.json", "{}");
  auto r = cartella / "a";
  scrivi(r / "E.mlmodelc" / "coremldata.bin", byteDi(10));
  scrivi(r / "E.mlmodelc" / "weights" / "w.bin", pesi);
  scrivi(r / "E.mlmodelc" / "model.onnx", byteDi(20));
  // Exactly 10 bytes, the size the hub publishes, so comparing sizes would accept it; only the
  // content shows that it is wrong.
  scrivi(r / "D.mlmodelc" / "coremldata.bin", "guasto!!!!");
  // The hub does not list this file, and adoption removes it: a marked folder holds what belongs
  // to its revision.
  scrivi(r / "vecchio.bin", "x");
  completa(downloadRepo(repo("o/a", "a", std::nullopt, kPin), cartella, {"E.mlmodelc", "D.mlmodelc"}, config(4)));
  EXPECT_EQ(file(r), (std::vector<std::string>{".sonetrakit-revision", "D.mlmodelc/coremldata.bin",
                                               "D.mlmodelc/model.onnx", "E.mlmodelc/coremldata.bin",
                                               "E.mlmodelc/model.onnx", "E.mlmodelc/weights/w.bin", "vocab.json"}));
  EXPECT_TRUE(hub.richieste(FintoHub::percorsoFile("o/a", kPin, "E.mlmodelc/weights/w.bin")).empty());
  EXPECT_EQ(hub.richieste(FintoHub::percorsoFile("o/a", kPin, "D.mlmodelc/coremldata.bin")).size(), 1u);
  EXPECT_EQ(leggi(r / "D.mlmodelc" / "coremldata.bin"), byteDi(10));
}

TEST_F(Repository, AFolderOfAnotherRevisionIsDownloadedAgainWhole) {
  hub.aggiungi("o/v", "A.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/v", "A.mlmodelc/model.onnx", byteDi(20));
  // A marker naming another revision rules out adoption, so the old file is replaced even though
  // it is present.
  scrivi(cartella / "v" / ".sonetrakit-revision", "vecchia\n");
  scrivi(cartella / "v" / "A.mlmodelc" / "coremldata.bin", "vecchio");
  completa(downloadRepo(repo("o/v", "v", std::nullopt, kPin), cartella, {"A.mlmodelc"}, config(4)));
  EXPECT_EQ(leggi(cartella / "v" / "A.mlmodelc" / "coremldata.bin"), byteDi(10));
  EXPECT_EQ(leggi(cartella / "v" / ".sonetrakit-revision"), std::string(kPin) + "\n");
}

TEST_F(Repository, BadFoldersGiveTheirErrorAndKeepTheCache) {
  hub.aggiungi("o/b", "A.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/b", "A.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/b", "A.mlmodelc/weights/w.bin", byteDi(10));
  // A file where the bundle's sub-folder should be: replaced, with its warning.
  scrivi(cartella / "b" / "A.mlmodelc" / "weights", "un file");
  // The file called weights stands where a directory is needed; without removing it w.bin could
  // not be created.
  completa(downloadRepo(repo("o/b", "b"), cartella, {"A.mlmodelc"}, config(4)));
  EXPECT_EQ(leggi(cartella / "b" / "A.mlmodelc" / "weights" / "w.bin"), byteDi(10));
  EXPECT_TRUE(registro->contiene("Removing file blocking directory creation: " +
                                 (cartella / "b" / "A.mlmodelc" / "weights").string()));
  // A file where the repository folder should be gives way too.
  hub.aggiungi("o/m", "A.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/m", "A.mlmodelc/model.onnx", byteDi(20));
  scrivi(cartella / "m", "un file");
  completa(downloadRepo(repo("o/m", "m"), cartella, {"A.mlmodelc"}, config(4)));
  EXPECT_EQ(leggi(cartella / "m" / "A.mlmodelc" / "coremldata.bin"), byteDi(10));
  // A listed path that climbs out of the folder is refused before anything is written.
  Guasto furbo;
  // A listing answer made by hand, since the path has to contain "..".
  furbo.stato = 200;
  furbo.tipoContenuto = "application/json";
  furbo.corpo = R"([{"type":"file","path":"../fuori.bin","size":3,"oid":"abc"}])";
  hub.guasto(FintoHub::percorsoLista("o/c", "main"), 1, furbo);
  EXPECT_TRUE(errore(downloadSubfolder(repo("o/c", "c"), "", cartella / "c", config(4))));
  // The destination is cartella/c, so "../fuori.bin" would have landed exactly here.
  EXPECT_FALSE(fs::exists(cartella / "fuori.bin"));
  // A folder owned by another user: refused, left as it was.
  if (::geteuid() == 0) {
    scrivi(cartella / "altrui" / "b" / "A.mlmodelc" / "coremldata.bin", "suo");
    // Giving a folder to another user needs root, hence the check around this block. Run as a
    // normal user, the test skips this part without saying so.
    ASSERT_EQ(::chown((cartella / "altrui" / "b").c_str(), 65534, 65534), 0);
    auto e = errore(downloadRepo(repo("o/b", "b", std::nullopt, kPin), cartella / "altrui", {"A.mlmodelc"}, config(4)));
    EXPECT_EQ(fondamenta::descrizioneDi(e), "La cartella dei modelli " + (cartella / "altrui" / "b").string() +
                                                " appartiene a un altro utente: non viene modificata né cancellata");
    EXPECT_EQ(leggi(cartella / "altrui" / "b" / "A.mlmodelc" / "coremldata.bin"), "suo");
  }
}

TEST(FiltriElenco, RequiredPathsFollowTheTable) {
  std::optional<std::string> no;
  std::optional<std::string> sub = "coreml";
  std::vector<std::string> nomi = {"coreml/Seg.mlmodelc/"};
  // Reading the table: no names accept everything; a bundle name ends in a slash but also matches
  // its directory; sciolti lets in loose .json, .txt and .model files, not .bin. With a
  // sub-folder, the sub-folder itself must pass so that the listing can descend, and loose files
  // outside it are refused.
  struct Caso {
    const char* percorso;
    bool cartella;
    std::optional<std::string> sub;
    std::vector<std::string> nomi;
    bool sciolti, atteso;
  } casi[] = {
      {"x", true, no, {}, true, true},
      {"Seg.mlmodelc", true, no, {"Seg.mlmodelc/"}, true, true},
      {"Other.mlmodelc", true, no, {"Seg.mlmodelc/"}, true, false},
      {"conf.json", false, no, {"Seg.mlmodelc/"}, true, true},
      {"conf.json", false, no, {"Seg.mlmodelc/"}, false, false},
      {"notes.txt", false, no, {"Seg.mlmodelc/"}, true, true},
      {"w.bin", false, no, {"Seg.mlmodelc/"}, true, false},
      {"coreml", true, sub, nomi, true, true},
      {"coreml/Seg.mlmodelc", true, sub, nomi, true, true},
      {"coreml/Other.mlmodelc", true, sub, nomi, true, false},
      {"coreml/Other.mlmodelc/w.bin", false, sub, nomi, true, false},
      {"coreml/config.json", false, sub, nomi, true, true},
      {"coreml/x.model", false, sub, nomi, true, true},
      {"other/config.json", false, sub, nomi, true, false},
      {"coreml/Seg.mlmodelc/coremldata.bin", false, sub, nomi, true, true},
  };
  for (auto& c : casi)
    EXPECT_EQ(isRequiredPath(c.percorso, c.cartella, c.sub, c.nomi, c.sciolti), c.atteso) << c.percorso;
}

TEST(FiltriElenco, InventoryRequestedPathsAndNameSets) {
  // An empty bundle name accepts every path. The other names are relative to the sub-folder when
  // one is given, so "A.mlmodelc" matches v1/A.mlmodelc.
  EXPECT_TRUE(matchesLocalInventory("anything", false, std::nullopt, {""}, {}));
  EXPECT_TRUE(matchesLocalInventory("v1/A.mlmodelc/c.bin", false, "v1", {"A.mlmodelc"}, {}));
  EXPECT_TRUE(matchesLocalInventory("v1/A.mlmodelc", true, "v1", {"A.mlmodelc"}, {}));
  // A directory on the way to a wanted entry must pass too, or the listing would never reach it.
  EXPECT_TRUE(matchesLocalInventory("sub", true, std::nullopt, {"sub/B.mlmodelc"}, {}));
  EXPECT_TRUE(matchesLocalInventory("x", true, std::nullopt, {}, {"x/y.json"}));
  EXPECT_TRUE(matchesLocalInventory("v1/y.json", false, "v1", {}, {"y.json"}));
  EXPECT_FALSE(matchesLocalInventory("v1/z.json", false, "v1", {"A.mlmodelc"}, {"y.json"}));
  EXPECT_TRUE(matchesRequestedPaths("a/b", false, {"a"}));
  EXPECT_TRUE(matchesRequestedPaths("a", true, {"a/b"}));
  // Matching goes by whole path components: "a" covers a/b but not ab.
  EXPECT_FALSE(matchesRequestedPaths("ab", false, {"a"}));
  EXPECT_FALSE(keepUnlessExcluded("p", true, [](auto&, bool) { return true; }));
  EXPECT_TRUE(keepUnlessExcluded("p", true, {}));
  // Bundle names are dropped because they are directories, and listed.json because the listing
  // already has it; the rest must be asked for by path.
  EXPECT_EQ(missingPlainFiles({"A.mlmodelc", "P.mlpackage", "vocab.txt", "d/tok.json", "listed.json"}, {"listed.json"}),
            (std::set<std::string>{"d/tok.json", "vocab.txt"}));
  // Only names without a slash count; "b/c" does not contribute "b".
  EXPECT_EQ(topLevelNames({"a", "b/c", ".h"}), (std::set<std::string>{".h", "a"}));
}

TEST_F(Repository, CancellingStopsTheTransfersAndKeepsWhatArrived) {
  hub.aggiungi("o/s", "A.mlmodelc/coremldata.bin", byteDi(10));
  hub.aggiungi("o/s", "A.mlmodelc/model.onnx", byteDi(20));
  hub.aggiungi("o/s", "A.mlmodelc/weights/w.bin", byteDi(100000));
  // The hub stops after 20000 of 100000 bytes and the watchdog is off in this configuration, so
  // the transfer stays open until the cancellation arrives.
  hub.guasto(FintoHub::percorsoFile("o/s", "main", "A.mlmodelc/weights/w.bin"), 1, Guasto::stalloDopo(20000));
  auto m = fondamenta::avvia(fondamenta::principale(), [this]() -> fondamenta::Compito<> {
    auto c = downloadRepo(repo("o/s", "s"), cartella, {"A.mlmodelc"}, config(2));
    co_await std::move(c);
  });
  auto parziale = cartella / "s" / "A.mlmodelc" / "weights" / "w.bin.partial";
  fondamenta::avvia(fondamenta::principale(), [m, parziale]() -> fondamenta::Compito<> {
    // Waits for the partial to reach the stall point, with 2000 pauses of 5 ms, about 10 seconds,
    // as the limit; after that it cancels anyway so that the test cannot hang.
    for (int i = 0; i < 2000; ++i) {
      std::error_code e;
      // The file may not exist yet, and file_size then returns the largest possible value. The
      // error must be tested first, or the size check would pass too early.
      if (auto n = fs::file_size(parziale, e); !e && n >= 20000) break;
      auto pausa = fondamenta::dormi(std::chrono::milliseconds(5));
      co_await std::move(pausa);
    }
    m.annulla();
  });
  try {
    // Both tasks run on the main executor, so the download and the one that cancels it advance
    // together only while this call drives the loop.
    ciclo.completa(m);
    FAIL() << "doveva fallire";
  } catch (...) {
    EXPECT_TRUE(isCancellationError(std::current_exception())) << fondamenta::descrizioneDi(std::current_exception());
  }
  // What had arrived remains under the .partial name, where a later download can resume from it.
  EXPECT_EQ(fs::file_size(parziale), 20000u);
  EXPECT_TRUE(attese->empty());  // never retried
}

}  // namespace

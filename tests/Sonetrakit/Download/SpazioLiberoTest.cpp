// The free room of the disk a model download writes to, on small disks of their
// own (tmpfs, mounted by the test): a listing whose published sizes need more
// than is free less the room kept free is refused before any file, while one
// that fits comes; files the hub lists without a size stop as their bytes would
// take that room, the load takes back what it added, and the reason is said.
#include <gtest/gtest.h>

#include <regex>

#include "Sonetrakit/Catalogue/ModelNames.hpp"
#include "Sonetrakit/Catalogue/Repo.hpp"
#include "Sonetrakit/Download/FileDownload.hpp"
#include "Sonetrakit/Download/HubModelCacheAccess.hpp"
#include "tests/Fondamenta/Basi/DiscoPiccolo.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace prova_download;
using finto_hub::FileHub;
using finto_hub::FintoHub;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
const std::string kSpazioVad(ModelNames::VAD::model);

struct SpazioLibero : ConHub {
  const std::string idVad = remotePath(Repo::vad);

  // The repository's bundle with its small files, as the hub serves it.
  void serviBundle() {
    hub.aggiungi(idVad, kSpazioVad + "/coremldata.bin", "ONNX\n");
    hub.aggiungi(idVad, kSpazioVad + "/model.onnx", byteDi(50));
  }

  // The load the app's model owners run: the real hub road, default settings.
  std::exception_ptr caricaVad(const fs::path& modelli, int* caricamenti) {
    ModelHub::Loader<void> carica = [caricamenti]() -> fondamenta::Compito<> {
      ++*caricamenti;
      co_return;
    };
    return errore(ModelHub::loadWithRecovery<void>(Repo::vad, modelli, {kSpazioVad}, std::nullopt,
                                                   DownloadConfig::defaults(), {}, carica));
  }

  std::size_t fileChiesti() const {
    std::size_t n = 0;
    for (const auto& q : hub.richieste()) n += q.percorso.find("/resolve/") != std::string::npos;
    return n;
  }
};

std::optional<DownloadError::Case> casoDelloSpazio(const std::exception_ptr& e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const DownloadError& d) {
    return d.kind();
  } catch (...) {
  }
  return std::nullopt;
}

// What the error says; a success says so.
std::string testoDelloSpazio(const std::exception_ptr& e) {
  return e ? fondamenta::descrizioneDi(e) : "it succeeded";
}

// A disk with the room kept free and 64 MiB more, 32 of them taken: a listing
// of 48 MiB needs more than is free with that room (though less than the disk
// holds) and is refused before any file; once its file is listed at its own
// small size it comes and loads.
TEST_F(SpazioLibero, PublishedSizesAreWeighedAgainstWhatIsFreeNotTheDiskSize) {
  const auto margine = DownloadConfig::defaults().minFreeBytes;
  EXPECT_EQ(margine, std::int64_t{128} << 20);
  prova_basi::DiscoPiccolo disco(static_cast<std::size_t>(margine) + 64 * kMiB);
  ASSERT_TRUE(disco.montato()) << disco.perche();
  disco.occupa(32 * kMiB);
  const auto modelli = disco / "Models";
  const auto cartellaVad = modelli / folderName(Repo::vad);

  serviBundle();
  // With the five bytes of coremldata.bin, 48 MiB in all.
  hub.aggiungi(idVad, kSpazioVad + "/model.onnx", FileHub{byteDi(50), false, false, 48 * kMiB - 5});
  int caricamenti = 0;
  auto e = caricaVad(modelli, &caricamenti);
  ASSERT_EQ(casoDelloSpazio(e), DownloadError::Case::notEnoughSpace) << testoDelloSpazio(e);
  const auto testo = fondamenta::descrizioneDi(e);
  EXPECT_TRUE(testo.starts_with("Not enough free space for " + idVad + " in " + cartellaVad.string() +
                                ": 48 MB needed and 128 MB kept free, "))
      << testo;
  EXPECT_TRUE(registro->contiene(testo));
  EXPECT_EQ(fileChiesti(), 0u);
  EXPECT_EQ(caricamenti, 0);
  EXPECT_FALSE(fs::exists(cartellaVad)) << "the load made it and took it back";

  hub.svuotaRegistro();
  serviBundle();
  EXPECT_EQ(caricaVad(modelli, &caricamenti), nullptr);
  EXPECT_EQ(caricamenti, 1);
  EXPECT_EQ(fileChiesti(), 2u);
  EXPECT_EQ(leggi(cartellaVad / kSpazioVad / "model.onnx"), byteDi(50));
}

// Files listed without a size pass the check before the download; their bytes
// would take the room kept free (a disk with 24 MiB over it, four files of
// 8 MiB): the transfer that would stops, the others with it, the load takes back
// all it added, and the error and the log say why; the loader never runs.
TEST_F(SpazioLibero, UnsizedFilesStopBeforeTheRoomKeptFreeAndTheLoadTakesBackWhatItAdded) {
  const auto margine = static_cast<std::size_t>(DownloadConfig::defaults().minFreeBytes);
  prova_basi::DiscoPiccolo disco(margine + 40 * kMiB);
  ASSERT_TRUE(disco.montato()) << disco.perche();
  disco.occupa(16 * kMiB);
  const auto modelli = disco / "Models";
  fs::create_directories(modelli);
  const auto prima = freeBytesAt(modelli);
  ASSERT_TRUE(prima);

  serviBundle();
  for (int i = 0; i < 4; ++i)
    hub.aggiungi(idVad, kSpazioVad + "/weights/w" + std::to_string(i) + ".bin",
                 FileHub{byteDi(8 * kMiB, static_cast<char>('a' + i)), false, true, std::nullopt});
  int caricamenti = 0;
  auto e = caricaVad(modelli, &caricamenti);
  ASSERT_EQ(casoDelloSpazio(e), DownloadError::Case::notEnoughSpace) << testoDelloSpazio(e);
  const auto testo = fondamenta::descrizioneDi(e);
  EXPECT_TRUE(testo.starts_with("Not enough free space for " + kSpazioVad + "/weights/w")) << testo;
  // What was free when it stopped depends on how far the other transfers had come.
  EXPECT_TRUE(std::regex_search(testo, std::regex(": its download stopped with [0-9]+ MB free, and downloads keep 128 MB "
                                                  "free\\. Free some space and try again\\.$")))
      << testo;
  EXPECT_TRUE(registro->contiene(testo));
  EXPECT_EQ(caricamenti, 0);
  EXPECT_FALSE(fs::exists(modelli / folderName(Repo::vad)));
  // Everything given back (the Linux-form answer remembered in the models folder aside).
  const auto dopo = freeBytesAt(modelli);
  ASSERT_TRUE(dopo);
  EXPECT_GE(*dopo + static_cast<std::int64_t>(kMiB), *prima);
}

// A disk another program filled: with no room kept free the transfer still
// stops when its bytes no longer fit, says so and leaves no partial file.
TEST_F(SpazioLibero, ADiskThatFillsEndsTheDownloadWithTheSameReason) {
  prova_basi::DiscoPiccolo disco(4 * kMiB);
  ASSERT_TRUE(disco.montato()) << disco.perche();
  hub.aggiungi("o/pieno", "a.bin", FileHub{byteDi(3 * kMiB, 'p'), false, true, std::nullopt});
  hub.aggiungi("o/pieno", "b.bin", FileHub{byteDi(3 * kMiB, 'q'), false, true, std::nullopt});
  auto config = DownloadConfig::defaults();
  config.minFreeBytes = 0;
  config.maxConcurrentFiles = 1;
  RepoDescriptor repo{"o/pieno", "pieno", std::nullopt, "main", true};
  auto e = errore(ModelHub::downloadSubfolder(repo, "", *disco / "pieno", config));
  ASSERT_EQ(casoDelloSpazio(e), DownloadError::Case::notEnoughSpace) << testoDelloSpazio(e);
  const auto testo = fondamenta::descrizioneDi(e);
  EXPECT_TRUE(testo.starts_with("Not enough free space for b.bin in " + (*disco / "pieno").string() +
                                ": its download stopped with 0 MB free. Free some space and try again."))
      << testo;
  EXPECT_TRUE(registro->contiene(testo));
  EXPECT_EQ(leggi(*disco / "pieno" / "a.bin"), byteDi(3 * kMiB, 'p'));
  EXPECT_FALSE(fs::exists(*disco / "pieno" / "b.bin.partial"));
  EXPECT_FALSE(fs::exists(*disco / "pieno" / "b.bin"));
}

}  // namespace

// One asset by its address: skip when present, store by mode, refuse other statuses.
#include <gtest/gtest.h>

#include "Sonetrakit/Download/AssetDownloader.hpp"
#include "tests/Sonetrakit/Download/ProvaHub.hpp"

using namespace sonetrakit;
using namespace prova_download;

namespace {

// Each test gets its own session and logger on top of the fake hub, builds a descriptor with
// `descrittore`, runs `ensure` on it and then judges the outcome by the destination file, the log
// and the requests the hub saw.
struct Risorse : ConHub {
  std::shared_ptr<piattaforma::Sessione> sessione = piattaforma::creaSessione();
  AppLogger log{"Assets"};
  // `percorso` is looked up in repository o/a at main, so a test must add it there first or count
  // on a 404. The destination is the same for both modes.
  AssetDownloader::Descriptor descrittore(const std::string& percorso, bool file) {
    AssetDownloader::Descriptor d;
    d.description = "the asset";
    d.remoteURL = hub.base() + finto_hub::FintoHub::percorsoFile("o/a", "main", percorso);
    d.destinationURL = cartella / "sotto" / "asset.bin";
    if (file) d.transferMode = AssetDownloader::FileMode{AssetDownloader::replacingFileMover};
    else d.transferMode = AssetDownloader::DataMode{AssetDownloader::atomicDataWriter};
    return d;
  }
};

TEST_F(Risorse, EitherModeStoresTheBodyAndReplacesAnOldCopy) {
  hub.aggiungi("o/a", "x.bin", byteDi(300000));
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "data");
    // Written again in each round; otherwise the second mode would find the first one's result and
    // not an old copy.
    scrivi(cartella / "sotto" / "asset.bin", "vecchio");
    auto d = descrittore("x.bin", file);
    EXPECT_EQ(completa(AssetDownloader::ensure(d, sessione, log)), d.destinationURL);
    EXPECT_EQ(leggi(d.destinationURL), byteDi(300000));
  }
  EXPECT_TRUE(registro->contiene("Downloading the asset\u2026"));
  EXPECT_TRUE(registro->contiene("Cached the asset at " + (cartella / "sotto" / "asset.bin").string()));
}

TEST_F(Risorse, AnExistingCopyIsEnoughWhenAskedSo) {
  // An empty file will do: only its presence counts, not its size or content.
  scrivi(cartella / "sotto" / "asset.bin", "");
  auto d = descrittore("x.bin", false);
  d.skipIfExists = true;
  EXPECT_EQ(completa(AssetDownloader::ensure(d, sessione, log)), d.destinationURL);
  EXPECT_TRUE(hub.richieste().empty());
  EXPECT_TRUE(registro->righe().empty());
}

// A streamed body past the descriptor's bound ends the transfer: the old copy
// stays and no temporary is left behind.
TEST_F(Risorse, AStreamPastItsBoundStoresNothing) {
  hub.aggiungi("o/a", "x.bin", byteDi(300000));
  scrivi(cartella / "sotto" / "asset.bin", "vecchio");
  auto d = descrittore("x.bin", true);
  // A third of the body's 300000 bytes, so the limit is passed while the body is still arriving.
  d.maxBytes = 100000;
  EXPECT_NE(errore(AssetDownloader::ensure(d, sessione, log)), nullptr);
  EXPECT_EQ(leggi(d.destinationURL), "vecchio");
  // The system's temporary folder is shared with other programs, so only names with this prefix
  // count, and only when they hold bytes.
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("sonetrakit-asset-") && fs::file_size(e.path()) > 0)
        << e.path();
  EXPECT_EQ((AssetDownloader::Descriptor{}.maxBytes), std::int64_t{1} << 30);
}

TEST_F(Risorse, StatusesOutside2xxStoreNothing) {
  hub.aggiungi("o/a", "x.bin", "dati");
  // The fault hits the second request for x.bin; the first and third are served normally.
  hub.guasto(finto_hub::FintoHub::percorsoFile("o/a", "main", "x.bin"), 2, finto_hub::Guasto::conStato(503));
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "data");
    scrivi(cartella / "sotto" / "asset.bin", "vecchio");
    auto d = descrittore(file ? "manca.bin" : "x.bin", file);
    // Uses up request 1, so that `ensure` meets the 503 on request 2. The file round asks for
    // manca.bin, which was never added, and gets a 404 instead.
    if (!file) completa(AssetDownloader::fetchData(d.remoteURL, "the asset", sessione, log));  // attempt 1 passes
    auto e = errore(AssetDownloader::ensure(d, sessione, log));
    EXPECT_EQ(fondamenta::descrizioneDi(e),
              std::string("Unexpected response (status ") + (file ? "404" : "503") + ") while downloading the asset");
    EXPECT_EQ(leggi(d.destinationURL), "vecchio");
  }
  EXPECT_EQ(completa(AssetDownloader::fetchData(hub.base() + finto_hub::FintoHub::percorsoFile("o/a", "main", "x.bin"),
                                                "the asset", sessione, log)),
            "dati");
}

}  // namespace

// Model download throughput from the fake hub on loopback, against writing the
// same bytes straight to a file in the same folder (the disk's own speed).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "Fondamenta/Asincrono.hpp"
#include "Sonetrakit/Catalogue/ModelRegistry.hpp"
#include "Sonetrakit/Download/FileDownload.hpp"
#include "Sonetrakit/Download/HubRequests.hpp"
#include "Sonetrakit/FintoHub/FintoHub.hpp"

namespace fs = std::filesystem;

namespace {

// 256 << 20 is 268,435,456 bytes. Both benchmarks move this amount per iteration, so their byte
// rates compare directly.
constexpr std::size_t kDimensione = std::size_t{256} << 20;

struct Banco {
  finto_hub::FintoHub hub;
  fs::path cartella = fs::temp_directory_path() / ("velanto-bench-download-" + std::to_string(::getpid()));
  std::string dati;
  fondamenta::CicloEventi ciclo;

  // The hub has the file and is running before its base URL is read. Installing `ciclo` makes it
  // the loop behind `fondamenta::principale()`, which `scarica` depends on.
  Banco() {
    dati.resize(kDimensione);
    for (std::size_t i = 0; i < dati.size(); ++i) dati[i] = static_cast<char>('a' + (i * 7) % 26);
    hub.aggiungi("o/bench", "pesi.bin", dati, true);
    hub.avvia();
    sonetrakit::ModelRegistry::setBaseURL(hub.base());
    fs::create_directories(cartella);
    fondamenta::installaPrincipale(&ciclo);
  }
  // The loop is uninstalled first, since `ciclo` is destroyed right after this body and would
  // otherwise stay registered as a dangling pointer.
  ~Banco() {
    fondamenta::installaPrincipale(nullptr);
    fs::remove_all(cartella);
  }

  // Runs one whole download and blocks until it ends: the coroutine is queued on `ciclo`, and
  // `esegui` then runs that loop on this thread.
  void scarica() {
    sonetrakit::FileDownloadRequest r;
    r.request = sonetrakit::ModelHub::authorizedRequest(
        sonetrakit::ModelRegistry::resolveURL("o/bench", "pesi.bin", "main"), 1800);
    r.partial = cartella / "pesi.bin.partial";
    r.validator = cartella / "pesi.bin.partial.etag";
    r.path = "pesi.bin";
    r.expectedSize = static_cast<std::int64_t>(kDimensione);
    std::exception_ptr errore;
    // `errore` can be captured by reference because this frame stays in `esegui` until the
    // coroutine calls `ferma`.
    auto m = fondamenta::avvia(fondamenta::principale(), [this, r, &errore]() -> fondamenta::Compito<> {
      try {
        auto c = sonetrakit::downloadFile(r);
        co_await std::move(c);
      } catch (...) {
        errore = std::current_exception();
      }
      // Reached after success and after a caught exception alike; without it `esegui` would not
      // return.
      ciclo.ferma();
    });
    ciclo.esegui();
    if (errore) std::rethrow_exception(errore);
    // Removed so that the next iteration does not find a complete partial file.
    fs::remove(r.partial);
  }
};

Banco& banco() {
  static Banco b;
  return b;
}

void BM_DownloadFromFakeHub(benchmark::State& stato) {
  auto& b = banco();
  for (auto _ : stato) b.scarica();
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * kDimensione));
}
BENCHMARK(BM_DownloadFromFakeHub)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same bytes written in 256 KiB chunks, as the download writes what arrives:
// into the page cache (arg 0), or through to the disk (arg 1, fdatasync at the end).
void BM_PlainFileWrite(benchmark::State& stato) {
  auto& b = banco();
  bool sincrono = stato.range(0) != 0;
  auto percorso = b.cartella / "diretto.bin";
  for (auto _ : stato) {
    int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // `write` may take fewer bytes than asked, so the offset advances by what was written. With
    // full writes this is 1,024 rounds of 256 KiB.
    for (std::size_t fatto = 0; fatto < b.dati.size();) {
      auto k = ::write(fd, b.dati.data() + fatto, std::min<std::size_t>(256 * 1024, b.dati.size() - fatto));
      if (k <= 0) break;
      fatto += static_cast<std::size_t>(k);
    }
    // Inside the timed loop, so arg 1 also pays for the flush to disk.
    if (sincrono) ::fdatasync(fd);
    ::close(fd);
    fs::remove(percorso);
  }
  stato.SetBytesProcessed(static_cast<int64_t>(stato.iterations() * kDimensione));
}
BENCHMARK(BM_PlainFileWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

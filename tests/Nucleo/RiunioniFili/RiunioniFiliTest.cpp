#include <cmath>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Riunioni/ArchivioRiunioni.hpp"
#include "Nucleo/Riunioni/ScrittorePCM.hpp"
#include "tests/Nucleo/Riunioni/Comune.hpp"

using namespace prova_riunioni;
using cervello::Canale;
using nucleo::ArchivioRiunioni;
using nucleo::ScrittorePCM;

namespace {

// Runs an operation of the archive from a plain thread, waiting at most 10 s.
template <class T>
T bloccaSu(fondamenta::Compito<T> c) {
  auto p = std::make_shared<std::promise<T>>();
  auto f = p->get_future();
  fondamenta::avvia(fondamenta::sfondo(), [c = std::move(c), p]() mutable -> fondamenta::Compito<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(c);
        p->set_value();
      } else {
        p->set_value(co_await std::move(c));
      }
    } catch (...) {
      p->set_exception(std::current_exception());
    }
  });
  if (f.wait_for(10s) != std::future_status::ready)
    throw std::runtime_error("operazione dell'archivio non finita in 10 s");
  return f.get();
}

}  // namespace

// Threads that change one meeting at the same time: each read-change-save runs
// alone, so no change is lost, in memory or on disk.
TEST(RiunioniFili, ChangesFromManyThreadsAreNotLost) {
  prova_basi::CartellaProvvisoria c;
  auto archivio = ArchivioRiunioni::apri(*c / "riunioni");
  bloccaSu(archivio->crea(riunione(1)));
  constexpr int kFili = 4, kVolte = 40;
  std::vector<std::thread> fili;
  for (int f = 0; f < kFili; ++f)
    fili.emplace_back([&] {
      for (int k = 0; k < kVolte; ++k) bloccaSu(archivio->aggiorna(uuid(1), [](Riunione& r) { r.durata += 1; }));
    });
  for (auto& f : fili) f.join();
  EXPECT_EQ(bloccaSu(archivio->riunione(uuid(1)))->durata, kFili * kVolte);
  EXPECT_EQ(Riunione::daJSON(leggi(*c / "riunioni" / uuid(1).testo() / "nota.json")).durata, kFili * kVolte);
}

// The compression runs away from the archive: other operations are served while it works.
TEST(RiunioniFili, TheArchiveServesWhileItCompresses) {
  prova_basi::CartellaProvvisoria c;
  std::promise<void> iniziata, lascia;
  auto lasciaF = lascia.get_future().share();
  auto archivio = ArchivioRiunioni::apri(*c / "riunioni", [&](const auto&, const fs::path& destinazione) {
    iniziata.set_value();
    lasciaF.wait_for(10s);
    scriviFile(destinazione, "m4a");
    return 1.0;
  });
  auto r = riunione(1);
  r.stato = Riunione::Stato::pronta;
  bloccaSu(archivio->crea(r));
  scriviFile(archivio->filePCM(uuid(1), Canale::io), "abcd");
  std::thread comprime([&] { bloccaSu(archivio->comprimiAudio(uuid(1))); });
  ASSERT_EQ(iniziata.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(bloccaSu(archivio->aggiorna(uuid(1), [](Riunione& x) { x.titolo = "durante"; })));
  lascia.set_value();
  comprime.join();
  EXPECT_FALSE(fs::exists(archivio->filePCM(uuid(1), Canale::io)));
  EXPECT_EQ(bloccaSu(archivio->riunione(uuid(1)))->titolo, "durante");
}

// Announcements reach a reader on another executor, in order.
TEST(RiunioniFili, ObserversHearFromOtherThreads) {
  prova_basi::CartellaProvvisoria c;
  auto archivio = ArchivioRiunioni::apri(*c / "riunioni");
  auto ricevuti = std::make_shared<std::promise<std::vector<Uuid>>>();
  auto f = ricevuti->get_future();
  auto lettore = fondamenta::avvia(fondamenta::sfondo(),
                                   [flusso = archivio->osserva(), ricevuti]() mutable -> fondamenta::Compito<> {
                                     std::vector<Uuid> ids;
                                     while (ids.size() < 3) ids.push_back(*co_await flusso.prossimo());
                                     ricevuti->set_value(ids);
                                   });
  for (int n : {1, 2, 3}) bloccaSu(archivio->crea(riunione(n)));
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), (std::vector<Uuid>{uuid(1), uuid(2), uuid(3)}));
}

// Several threads write one channel: every chunk lands whole, its padding before
// it, and the count always equals what the file holds.
TEST(RiunioniFili, ChunksFromManyThreadsStayWhole) {
  prova_basi::CartellaProvvisoria c;
  const auto file = *c / "io.pcm";
  ScrittorePCM s(file);
  constexpr int kFili = 3, kPezzi = 60, kLunghezza = 320;
  std::atomic<std::int64_t> posizione{0};
  std::vector<std::thread> fili;
  for (int f = 0; f < kFili; ++f)
    fili.emplace_back([&, f] {
      for (int k = 0; k < kPezzi; ++k) {
        const auto valore = static_cast<float>(f * kPezzi + k + 1) / 32768.0f;
        const auto a = posizione.fetch_add(kLunghezza + 7);
        s.scrivi(std::vector<float>(kLunghezza, valore), a);
        if (k % 10 == 0) s.riempiFino(posizione.load());
      }
    });
  for (auto& f : fili) f.join();
  s.chiudi();
  const auto byte = leggi(file);
  EXPECT_EQ(static_cast<std::int64_t>(byte.size()), 2 * s.scrittiFinora());
  const auto campioni = nucleo::pcm16InCampioni(byte);
  std::map<int, int> corse;  // chunk value → length of its one run
  for (std::size_t i = 0; i < campioni.size();) {
    const int v = static_cast<int>(std::lround(campioni[i] * 32768));
    std::size_t j = i;
    while (j < campioni.size() && static_cast<int>(std::lround(campioni[j] * 32768)) == v) ++j;
    if (v != 0) {
      EXPECT_EQ(corse.count(v), 0u) << "chunk " << v << " split";
      corse[v] = static_cast<int>(j - i);
    }
    i = j;
  }
  EXPECT_EQ(corse.size(), static_cast<std::size_t>(kFili * kPezzi));
  for (const auto& [v, n] : corse) EXPECT_EQ(n, kLunghezza) << v;
}

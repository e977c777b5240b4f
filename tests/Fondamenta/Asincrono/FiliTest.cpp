// The runtime on real threads: bounded waits on conditions, never fixed pauses.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <ctime>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/AvvisoCambi.hpp"
#include "Fondamenta/Errore.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

struct Reale : ::testing::Test {
  CicloEventi ciclo;
  void SetUp() override { installaPrincipale(&ciclo); }
  void TearDown() override { installaPrincipale(nullptr); }
  // Runs the loop until the handle finishes; the watchdog ends a hang after 20 s.
  void eseguiFino(const ManigliaQualsiasi& m) {
    std::atomic<bool> fatto{false};
    avvia(principale(), [this, m, &fatto]() -> Compito<> {
      co_await m.fine();
      fatto = true;
      ciclo.ferma();
    });
    std::thread guardia([&] {
      auto limite = std::chrono::steady_clock::now() + 20s;
      while (!fatto && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
      if (!fatto) ciclo.ferma();
    });
    ciclo.esegui();
    guardia.join();
    ASSERT_TRUE(fatto.load()) << "il compito non è finito entro 20 s";
  }
};

TEST_F(Reale, StreamFromManyProducerThreadsReachesTheConsumerOnItsLoop) {
  auto [flusso, uscita] = creaFlusso<int>();
  std::atomic<long> somma{0};
  auto m = avvia(principale(), [&somma, f = std::move(flusso)]() mutable -> Compito<> {
    while (auto x = co_await f.prossimo()) {
      if (!principale().corrente()) co_return;
      somma += *x;
    }
  });
  std::vector<std::thread> produttori;
  for (int t = 0; t < 4; ++t)
    produttori.emplace_back([u = uscita] {
      for (int i = 1; i <= 1000; ++i) u.invia(i);
    });
  for (auto& t : produttori) t.join();
  uscita.fine();
  eseguiFino(m);
  EXPECT_EQ(somma.load(), 4L * 1000 * 1001 / 2);
}

TEST_F(Reale, SleepOnRealTimersAndCrossThreadHops) {
  Seriale coda("velanto.prova.reale");
  std::atomic<int> passi{0};
  auto m = avvia(principale(), [&]() -> Compito<> {
    bool pieno = co_await dormi(2ms);
    if (pieno) ++passi;
    co_await passaA(coda);
    if (coda.corrente()) ++passi;
    co_await passaA(sfondo());
    if (sfondo().corrente()) ++passi;
  });
  eseguiFino(m);
  EXPECT_EQ(passi.load(), 3);
}

TEST_F(Reale, CancellingARealSleeperWakesItEarly) {
  auto m = avvia(principale(), []() -> Compito<bool> { co_return co_await dormi(1h); });
  std::thread([m] { m.annulla(); }).detach();
  eseguiFino(m);
  EXPECT_TRUE(m.annullato());
}

TEST_F(Reale, SerialeSynchronousCallsAndOrdering) {
  Seriale coda("com.morvalesolutions.velanto.cattura");
  std::vector<int> visti;
  for (int i = 0; i < 100; ++i) coda.accoda([&visti, i] { visti.push_back(i); });
  auto n = coda.esegui([&] { return visti.size(); });
  EXPECT_EQ(n, 100u);
  EXPECT_THROW(coda.esegui([]() -> int { throw Errore("no"); }), Errore);
  // The queue's thread must exist in the child: re-run the binary rather than fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(coda.esegui([&] { coda.esegui([] {}); }), "dalla coda stessa");
}

// Jobs queued ahead run before the jobs still waiting, in the order they were
// queued ahead, never before the job under way; twice, so the second round
// finds none of the first still counted ahead.
TEST(SerialeAvanti, JobsQueuedAheadRunBeforeTheWaitingOnesNotTheOneUnderWay) {
  Seriale coda("velanto.prova.avanti");
  for (int giro = 0; giro < 2; ++giro) {
    SCOPED_TRACE(giro);
    std::promise<void> iniziato, via;
    std::vector<std::string> ordine;  // written by the queue's thread only
    coda.accoda([&, aspetta = via.get_future().share()] {
      iniziato.set_value();
      aspetta.wait();
      ordine.push_back("in corso");
    });
    iniziato.get_future().wait();
    coda.accoda([&] { ordine.push_back("dopo 1"); });
    coda.accoda([&] { ordine.push_back("dopo 2"); });
    coda.accodaPrima([&] { ordine.push_back("avanti 1"); });
    coda.accodaPrima([&] { ordine.push_back("avanti 2"); });
    via.set_value();
    coda.esegui([] {});
    EXPECT_EQ(ordine, (std::vector<std::string>{"in corso", "avanti 1", "avanti 2", "dopo 1", "dopo 2"}));
  }
}

TEST(Orologi, ContinuousCountsBoottimeAndUptimeCountsMonotonic) {
  auto leggi = [](clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  };
  auto b0 = leggi(CLOCK_BOOTTIME);
  auto c = orologio().adesso().t;
  auto b1 = leggi(CLOCK_BOOTTIME);
  EXPECT_LE(b0, c);
  EXPECT_LE(c, b1);
  auto m0 = leggi(CLOCK_MONOTONIC);
  auto u = orologioAvvio().adesso().t;
  auto m1 = leggi(CLOCK_MONOTONIC);
  EXPECT_LE(m0, u);
  EXPECT_LE(u, m1);
}

}  // namespace

namespace {

TEST(SerialeFine, DestroyedByOneOfItsOwnJobs) {
  auto coda = std::make_shared<std::unique_ptr<Seriale>>(std::make_unique<Seriale>("velanto.prova.fine"));
  std::promise<void> fatto, accodato;
  auto pronto = accodato.get_future().share();
  auto* q = coda->get();
  q->accoda([coda, &fatto, pronto] {
    pronto.wait();  // accoda() has returned: nobody else is inside the object
    coda->reset();  // the last owner is this job: the queue ends from its own thread
    fatto.set_value();
  });
  coda.reset();
  accodato.set_value();
  // The detached loop must end without touching the freed object (ASan/TSan watch).
  EXPECT_EQ(fatto.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace

namespace {

// A stand-in for a library's event loop: its wait returns on a wake-up or on an
// event of its own, which it dispatches on the waiting thread.
struct CicloProva {
  std::mutex m;
  std::condition_variable cv;
  bool svegliato = false;
  int eventi = 0;
  std::function<void()> gestore;
  void attendi() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return svegliato || eventi > 0; });
    svegliato = false;
    int n = std::exchange(eventi, 0);
    l.unlock();
    for (int i = 0; i < n; ++i) gestore();
  }
  void sveglia() {
    std::lock_guard l(m);
    svegliato = true;
    cv.notify_one();
  }
  void evento() {
    std::lock_guard l(m);
    ++eventi;
    cv.notify_one();
  }
};

TEST(FiloConAttesa, JobsAndTheLoopsOwnEventsRunInOrderOnTheOneThreadUntilItEnds) {
  CicloProva ciclo;
  std::mutex m;
  std::vector<std::string> visti;
  std::thread::id filoLavori, filoEventi, filoPrepara, filoCongedo;
  std::promise<void> eventoVisto;
  ciclo.gestore = [&] {
    std::lock_guard l(m);
    visti.push_back("evento");
    filoEventi = std::this_thread::get_id();
    eventoVisto.set_value();
  };
  {
    FiloConAttesa filo("velanto.prova.attesa", {.prepara = [&] { filoPrepara = std::this_thread::get_id(); },
                                                .attendi = [&] { ciclo.attendi(); },
                                                .sveglia = [&] { ciclo.sveglia(); },
                                                .congeda =
                                                    [&] {
                                                      std::lock_guard l(m);
                                                      visti.push_back("congedo");
                                                      filoCongedo = std::this_thread::get_id();
                                                    }});
    EXPECT_EQ(filo.esegui([&] {
      EXPECT_TRUE(filo.corrente());
      filoLavori = std::this_thread::get_id();
      return 7;
    }),
              7);
    ciclo.evento();
    ASSERT_EQ(eventoVisto.get_future().wait_for(20s), std::future_status::ready);
    for (int i = 0; i < 3; ++i)
      filo.accoda([&, i] {
        std::lock_guard l(m);
        visti.push_back("lavoro " + std::to_string(i));
      });
  }  // the jobs still queued run, then the farewell
  EXPECT_EQ(visti, (std::vector<std::string>{"evento", "lavoro 0", "lavoro 1", "lavoro 2", "congedo"}));
  EXPECT_NE(filoLavori, std::this_thread::get_id());
  EXPECT_EQ(filoEventi, filoLavori);
  EXPECT_EQ(filoPrepara, filoLavori);
  EXPECT_EQ(filoCongedo, filoLavori);
}

// A store's writes on many threads reach its watcher on the loop, once for all
// those made before the loop ran; a write after that is told again; a dropped
// watcher hears nothing.
TEST_F(Reale, ChangesAnnouncedFromManyThreadsReachTheWatcherOnTheLoopOnce) {
  AvvisoCambi avviso;
  avviso.annuncia();  // nobody watching yet
  std::atomic<int> chiamate{0};
  std::atomic<bool> sulCiclo{true};
  auto s = avviso.osserva([&] {
    ++chiamate;
    if (!principale().corrente()) sulCiclo = false;
  });
  auto giro = [&] { eseguiFino(avvia(principale(), []() -> Compito<> { co_return; })); };
  std::vector<std::thread> scrittori;
  for (int t = 0; t < 4; ++t)
    scrittori.emplace_back([&avviso] {
      for (int i = 0; i < 1000; ++i) avviso.annuncia();
    });
  for (auto& t : scrittori) t.join();
  giro();
  EXPECT_EQ(chiamate.load(), 1);
  EXPECT_TRUE(sulCiclo.load());
  std::thread([&avviso] { avviso.annuncia(); }).join();
  giro();
  EXPECT_EQ(chiamate.load(), 2);
  s.annulla();
  avviso.annuncia();
  giro();
  EXPECT_EQ(chiamate.load(), 2);
}

}  // namespace

// The thread with its own poll loop, in real time: bounded waits on conditions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

// A value set from the loop thread and awaited by the test with a limit.
template <class T>
struct Atteso {
  // Guards v while the loop thread may still change it; tests read v directly only once no more
  // changes can come.
  std::mutex m;
  std::condition_variable cv;
  T v{};
  template <class F>
  void cambia(F f) {
    {
      std::lock_guard l(m);
      f(v);
    }
    // Notified after the lock is released, so a woken waiter need not block on it again.
    cv.notify_all();
  }
  template <class P>
  bool attendi(P p, std::chrono::milliseconds limite = 5s) {
    std::unique_lock l(m);
    // The condition is checked before sleeping, so a change made earlier is not missed; at the
    // limit the result is whatever p says then.
    return cv.wait_for(l, limite, [&] { return p(v); });
  }
};

TEST(FiloConCiclo, InizioPrimaDelProntoPoiIBlocchiInOrdineSulFilo) {
  FiloConCiclo filo("prova.ciclo");
  std::thread::id idInizio;
  ASSERT_TRUE(filo.avvia([&] { idInizio = std::this_thread::get_id(); }, 2s));
  // Read with no lock: this relies on avvia returning true only after the start block has run.
  EXPECT_NE(idInizio, std::this_thread::get_id());
  Atteso<std::vector<int>> visti;
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(filo.esegui([&, i] {
      EXPECT_TRUE(filo.corrente());
      EXPECT_EQ(std::this_thread::get_id(), idInizio);
      visti.cambia([i](auto& v) { v.push_back(i); });
    }));
  ASSERT_TRUE(visti.attendi([](auto& v) { return v.size() == 50; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(visti.v[i], i);
  EXPECT_FALSE(filo.corrente());
  // The thread ends before what it signals goes.
  filo.ferma();
  filo.attendi();
}

TEST(FiloConCiclo, UnSecondoAvviaNonFaUnAltroFilo) {
  FiloConCiclo filo("prova.ciclo");
  std::atomic<int> inizi{0};
  ASSERT_TRUE(filo.avvia([&] { ++inizi; }, 2s));
  ASSERT_TRUE(filo.avvia([&] { ++inizi; }, 2s));
  // The second avvia also reports success, but its start block must not run: the count stays at 1.
  EXPECT_EQ(inizi.load(), 1);
}

TEST(FiloConCiclo, FermoScartaIBlocchiEPuoRipartire) {
  FiloConCiclo filo("prova.ciclo");
  Atteso<int> fini;
  ASSERT_TRUE(filo.avvia({}, 2s, [&] { fini.cambia([](int& n) { ++n; }); }));
  filo.ferma();
  // The end callback is counted before the join, so a loop that never ends fails here within the
  // limit instead of hanging in attendi().
  ASSERT_TRUE(fini.attendi([](int n) { return n == 1; }));
  filo.attendi();
  EXPECT_FALSE(filo.avviato());
  EXPECT_FALSE(filo.esegui([] { ADD_FAILURE() << "blocco eseguito senza ciclo"; }));
  std::thread::id secondo;
  ASSERT_TRUE(filo.avvia([&] { secondo = std::this_thread::get_id(); }, 2s, [&] { fini.cambia([](int& n) { ++n; }); }));
  Atteso<bool> fatto;
  ASSERT_TRUE(filo.esegui([&] { fatto.cambia([](bool& b) { b = true; }); }));
  EXPECT_TRUE(fatto.attendi([](bool b) { return b; }));
  filo.ferma();
  // filo is declared before the values its callbacks capture, so it would be destroyed after them;
  // joining here keeps the end callback from touching fini once it is gone.
  filo.attendi();
}

TEST(FiloConCiclo, TimerRipetutoEDescrittoreOsservato) {
  FiloConCiclo filo("prova.ciclo");
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  Atteso<int> scatti;
  Atteso<std::string> letto;
  FiloConCiclo::Id timer = 0;
  ASSERT_TRUE(filo.avvia(
      [&] {
        timer = filo.ripeti(10ms, [&] { scatti.cambia([](int& n) { ++n; }); });
        filo.osserva(tubo[0], [&] {
          char c;
          // One byte is taken per call, so "ok" needs two calls: the watch must fire again while
          // data is left in the pipe.
          if (::read(tubo[0], &c, 1) == 1) letto.cambia([c](std::string& s) { s += c; });
        });
      },
      2s));
  EXPECT_TRUE(scatti.attendi([](int n) { return n >= 3; }));
  ASSERT_EQ(::write(tubo[1], "ok", 2), 2);
  EXPECT_TRUE(letto.attendi([](const std::string& s) { return s == "ok"; }));
  // Cancelled from the loop: no more ticks after the cancel ran.
  Atteso<int> allaCancellazione;
  filo.esegui([&] {
    filo.annullaTimer(timer);
    // Runs on the thread that writes scatti, so v is read without its lock. The added 1 tells
    // "recorded" from the initial 0: after 3 ticks n becomes 4, and dopo is 3 again.
    allaCancellazione.cambia([&](int& n) { n = scatti.v + 1; });
  });
  ASSERT_TRUE(allaCancellazione.attendi([](int n) { return n > 0; }));
  const int dopo = allaCancellazione.v - 1;
  Atteso<bool> giro;
  // One more job after the cancel gives a leftover tick a chance to show up in the count.
  filo.esegui([&] { giro.cambia([](bool& b) { b = true; }); });
  ASSERT_TRUE(giro.attendi([](bool b) { return b; }));
  filo.ferma();
  filo.attendi();
  // The thread has been joined, so the count is final and needs no lock.
  EXPECT_EQ(scatti.v, dopo);
  ::close(tubo[0]);
  ::close(tubo[1]);
}

}  // namespace

// The thread with its own poll loop, in real time: bounded waits on conditions.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono/FiloConCiclo.hpp"
#include "Fondamenta/Errore.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

// A value set from the loop thread and awaited by the test with a limit.
template <class T>
struct Atteso {
  std::mutex m;
  std::condition_variable cv;
  T v{};
  template <class F>
  void cambia(F f) {
    {
      std::lock_guard l(m);
      f(v);
    }
    cv.notify_all();
  }
  template <class P>
  bool attendi(P p, std::chrono::milliseconds limite = 5s) {
    std::unique_lock l(m);
    return cv.wait_for(l, limite, [&] { return p(v); });
  }
};

struct Tubo {
  int fd[2];
  Tubo() { EXPECT_EQ(pipe(fd), 0); }
  ~Tubo() {
    close(fd[0]);
    close(fd[1]);
  }
  void scrivi(const std::string& s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

TEST(FiloConCiclo, ReadsWhatArrivesRunsJobsInOrderAndAnswersSynchronousCalls) {
  Tubo t;
  std::string letto;  // touched on the thread only
  std::thread::id filo;  // likewise
  FiloConCiclo f("velanto.prova");
  auto leggi = [&] {
    char buf[64];
    // Called after jobs too: only read what is there.
    pollfd p{t.fd[0], POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      auto n = read(t.fd[0], buf, sizeof buf);
      if (n > 0) letto.append(buf, static_cast<std::size_t>(n));
    }
    filo = std::this_thread::get_id();
  };
  ASSERT_TRUE(f.avvia([&] { f.osserva(t.fd[0], leggi, FiloConCiclo::Richiamo::ancheDopoILavori); }, 2s));
  t.scrivi("ciao");
  // Bounded wait on the condition.
  auto limite = std::chrono::steady_clock::now() + 5s;
  while (f.esegui([&] { return letto; }) != "ciao") ASSERT_LT(std::chrono::steady_clock::now(), limite);
  // Read on the thread: it writes it again after every job.
  EXPECT_NE(f.esegui([&] { return filo; }), std::this_thread::get_id());

  std::vector<int> visti;
  for (int i = 0; i < 50; ++i) f.accoda([&visti, i] { visti.push_back(i); });
  EXPECT_EQ(f.esegui([&] { return visti.size(); }), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(visti[i], i);
  EXPECT_THROW(f.esegui([]() -> int { throw Errore("no"); }), Errore);
  // From the thread itself a synchronous call runs inline.
  EXPECT_EQ(f.esegui([&] { return f.esegui([&] { return f.corrente(); }); }), true);
}

TEST(FiloConCiclo, AnInlineWaitEndsWhenTheDescriptorIsReadyOrAtItsDeadline) {
  Tubo t;
  FiloConCiclo f("velanto.prova");
  ASSERT_TRUE(f.avvia({}, 2s));
  EXPECT_FALSE(f.esegui([&] { return f.attendiDescrittore(t.fd[0], orologio().adesso() + 20ms); }));
  t.scrivi("x");
  EXPECT_TRUE(f.esegui([&] { return f.attendiDescrittore(t.fd[0], orologio().adesso() + 5s); }));
  // A deadline already past answers at once.
  EXPECT_FALSE(f.esegui([&] { return f.attendiDescrittore(t.fd[0], orologio().adesso() - 1s); }));
}

TEST(FiloConCiclo, AJobThatThrowsIsLoggedAndTheLoopGoesOn) {
  FiloConCiclo f("velanto.prova");
  ASSERT_TRUE(f.avvia({}, 2s));
  ASSERT_TRUE(f.posta([] { throw Errore("no"); }));
  EXPECT_EQ(f.esegui([] { return 7; }), 7);
}

TEST(FiloConCiclo, ASynchronousCallWithNoLoopFailsInsteadOfWaiting) {
  FiloConCiclo f("velanto.prova");
  EXPECT_THROW(f.esegui([] { return 1; }), std::future_error);
}

TEST(FiloConCiclo, AHungUpDescriptorIsCalledOnceThenLeftAlone) {
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  FiloConCiclo f("velanto.prova");
  int chiamate = 0;  // touched on the thread only
  ASSERT_TRUE(f.avvia([&] { f.osserva(tubo[0], [&] { ++chiamate; }); }, 2s));
  ::close(tubo[1]);
  auto limite = std::chrono::steady_clock::now() + 5s;
  while (f.esegui([&] { return chiamate; }) == 0) ASSERT_LT(std::chrono::steady_clock::now(), limite);
  // Each synchronous call is one more turn of the loop.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.esegui([&] { return chiamate; }), 1);
  f.ferma();
  f.attendi();
  ::close(tubo[0]);
}

// A writer fed as the other end makes room, far beyond what the socket holds:
// called again each time there is room, everything arrives in order, and once
// it stops the watch it is called no more.
TEST(FiloConCiclo, AWriterWatchedForRoomWritesAsTheReaderTakesThenStops) {
  int coppia[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, coppia), 0);
  std::string dati(4u << 20, '\0');
  for (std::size_t i = 0; i < dati.size(); ++i) dati[i] = static_cast<char>(i * 7 % 251);
  // Touched on the thread only.
  std::size_t inviati = 0;
  int chiamate = 0;
  FiloConCiclo::Id id = 0;
  FiloConCiclo f("velanto.prova");
  ASSERT_TRUE(f.avvia({}, 2s));
  f.esegui([&] {
    id = f.osservaScrittura(coppia[0], [&] {
      ++chiamate;
      while (inviati < dati.size()) {
        const auto n = ::send(coppia[0], dati.data() + inviati, dati.size() - inviati, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) return;
        inviati += static_cast<std::size_t>(n);
      }
      f.smetti(id);
    });
  });
  std::string letti;
  while (letti.size() < dati.size()) {
    pollfd p{coppia[1], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "fermo dopo " << letti.size() << " byte";
    char buf[1 << 16];
    const auto n = ::read(coppia[1], buf, sizeof buf);
    ASSERT_GT(n, 0);
    letti.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(letti == dati);
  const int fatte = f.esegui([&] { return chiamate; });
  EXPECT_GT(fatte, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.esegui([&] { return chiamate; }), fatte);
  f.ferma();
  f.attendi();
  ::close(coppia[0]);
  ::close(coppia[1]);
}

TEST(FiloConCiclo, InizioPrimaDelProntoPoiIBlocchiInOrdineSulFilo) {
  FiloConCiclo filo("prova.ciclo");
  std::thread::id idInizio;
  ASSERT_TRUE(filo.avvia([&] { idInizio = std::this_thread::get_id(); }, 2s));
  EXPECT_NE(idInizio, std::this_thread::get_id());
  Atteso<std::vector<int>> visti;
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(filo.posta([&, i] {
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
  EXPECT_EQ(inizi.load(), 1);
}

TEST(FiloConCiclo, FermoScartaIBlocchiEPuoRipartire) {
  FiloConCiclo filo("prova.ciclo");
  Atteso<int> fini;
  ASSERT_TRUE(filo.avvia({}, 2s, [&] { fini.cambia([](int& n) { ++n; }); }));
  filo.ferma();
  ASSERT_TRUE(fini.attendi([](int n) { return n == 1; }));
  filo.attendi();
  EXPECT_FALSE(filo.avviato());
  EXPECT_FALSE(filo.posta([] { ADD_FAILURE() << "blocco eseguito senza ciclo"; }));
  std::thread::id secondo;
  ASSERT_TRUE(filo.avvia([&] { secondo = std::this_thread::get_id(); }, 2s, [&] { fini.cambia([](int& n) { ++n; }); }));
  Atteso<bool> fatto;
  ASSERT_TRUE(filo.posta([&] { fatto.cambia([](bool& b) { b = true; }); }));
  EXPECT_TRUE(fatto.attendi([](bool b) { return b; }));
  filo.ferma();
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
          if (::read(tubo[0], &c, 1) == 1) letto.cambia([c](std::string& s) { s += c; });
        });
      },
      2s));
  EXPECT_TRUE(scatti.attendi([](int n) { return n >= 3; }));
  ASSERT_EQ(::write(tubo[1], "ok", 2), 2);
  EXPECT_TRUE(letto.attendi([](const std::string& s) { return s == "ok"; }));
  // Cancelled from the loop: no more ticks after the cancel ran.
  Atteso<int> allaCancellazione;
  filo.posta([&] {
    filo.annullaTimer(timer);
    allaCancellazione.cambia([&](int& n) { n = scatti.v + 1; });
  });
  ASSERT_TRUE(allaCancellazione.attendi([](int n) { return n > 0; }));
  const int dopo = allaCancellazione.v - 1;
  Atteso<bool> giro;
  filo.posta([&] { giro.cambia([](bool& b) { b = true; }); });
  ASSERT_TRUE(giro.attendi([](bool b) { return b; }));
  filo.ferma();
  filo.attendi();
  EXPECT_EQ(scatti.v, dopo);
  ::close(tubo[0]);
  ::close(tubo[1]);
}

}  // namespace

namespace {

// An object that owns its loop and may be destroyed by one of the loop's own jobs
// (the last reference to it dropped there): nothing of its may run afterwards.
struct PadroneDelFilo {
  std::shared_ptr<std::atomic<bool>> vivo = std::make_shared<std::atomic<bool>>(true);
  std::unique_ptr<FiloConCiclo> filo = std::make_unique<FiloConCiclo>("velanto.prova");
  ~PadroneDelFilo() {
    *vivo = false;
    filo.reset();
  }
};

TEST(FiloConCiclo, OnceAJobHasDestroyedTheLoopsOwnerNoCallbackOfTheLoopRunsAgain) {
  Tubo pronto, vuoto;
  // Shared with the loop's end, which runs on a thread no one can join any more:
  // it may still be signalling when the test has seen the signal.
  auto finito = std::make_shared<Atteso<bool>>();
  auto* p = new PadroneDelFilo;
  auto vivo = p->vivo;
  auto controlla = [vivo](const char* chi) {
    if (!*vivo) ADD_FAILURE() << chi << " chiamato dopo la fine del suo proprietario";
  };
  ASSERT_TRUE(p->filo->avvia(
      [&, controlla] {
        p->filo->osserva(vuoto.fd[0], [controlla] { controlla("osservatore dopo i lavori"); },
                         FiloConCiclo::Richiamo::ancheDopoILavori);
        p->filo->osserva(pronto.fd[0], [controlla] { controlla("osservatore pronto"); });
        p->filo->ripeti(0ms, [controlla] { controlla("timer"); });
      },
      2s, [finito] { finito->cambia([](bool& b) { b = true; }); }));
  // The owner's end comes in the same round as a ready descriptor and a timer due at every round.
  ASSERT_TRUE(p->filo->posta([&] {
    pronto.scrivi("x");
    p->filo->posta([p] { delete p; });
  }));
  EXPECT_TRUE(finito->attendi([](bool b) { return b; }));
}

}  // namespace

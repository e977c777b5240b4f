// The thread that waits on a descriptor: readiness, posted jobs, synchronous calls
// and inline waits, on a real pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono/FiloDescrittore.hpp"
#include "Fondamenta/Errore.hpp"

using namespace fondamenta;
using namespace std::chrono_literals;

namespace {

struct Tubo {
  int fd[2];
  Tubo() { EXPECT_EQ(pipe(fd), 0); }
  ~Tubo() {
    close(fd[0]);
    close(fd[1]);
  }
  void scrivi(const std::string& s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

TEST(FiloDescrittore, ReadsWhatArrivesRunsJobsInOrderAndAnswersSynchronousCalls) {
  Tubo t;
  std::string letto;  // touched on the thread only
  std::thread::id filo;
  FiloDescrittore f("velanto.prova", t.fd[0], [&] {
    char buf[64];
    // Called after jobs too: only read what is there.
    pollfd p{t.fd[0], POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      auto n = read(t.fd[0], buf, sizeof buf);
      if (n > 0) letto.append(buf, static_cast<std::size_t>(n));
    }
    filo = std::this_thread::get_id();
  });
  t.scrivi("ciao");
  // Bounded wait on the condition.
  auto limite = std::chrono::steady_clock::now() + 5s;
  while (f.esegui([&] { return letto; }) != "ciao") ASSERT_LT(std::chrono::steady_clock::now(), limite);
  EXPECT_NE(filo, std::this_thread::get_id());

  std::vector<int> visti;
  for (int i = 0; i < 50; ++i) f.accoda([&visti, i] { visti.push_back(i); });
  EXPECT_EQ(f.esegui([&] { return visti.size(); }), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(visti[i], i);
  EXPECT_THROW(f.esegui([]() -> int { throw Errore("no"); }), Errore);
  // From the thread itself a synchronous call runs inline.
  EXPECT_EQ(f.esegui([&] { return f.esegui([&] { return f.corrente(); }); }), true);
}

TEST(FiloDescrittore, AnInlineWaitEndsWhenTheDescriptorIsReadyOrAtItsDeadline) {
  Tubo t;
  FiloDescrittore f("velanto.prova", t.fd[0], [] {});
  EXPECT_FALSE(f.esegui([&] { return f.attendi(orologio().adesso() + 20ms); }));
  t.scrivi("x");
  EXPECT_TRUE(f.esegui([&] { return f.attendi(orologio().adesso() + 5s); }));
  // A deadline already past answers at once.
  EXPECT_FALSE(f.esegui([&] { return f.attendi(orologio().adesso() - 1s); }));
}

}  // namespace

// The group of blocking children: completion order is whatever the children
// make it, the first error stops the siblings and comes back to the parent.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fondamenta/Asincrono/GruppoCompiti.hpp"

using fondamenta::GruppoCompiti;

namespace {

// A gate children wait at until the test opens it for them, one by one.
struct Cancelli {
  std::mutex m;
  std::condition_variable_any cv;
  int aperto = -1;
  void apri(int i) {
    {
      std::lock_guard l(m);
      aperto = i;
    }
    cv.notify_all();
  }
  // True when opened for `i`, false when the child was stopped first.
  bool attendi(int i, std::stop_token stop) {
    std::unique_lock l(m);
    return cv.wait(l, stop, [&] { return aperto == i; });
  }
};

TEST(GruppoCompiti, RisultatiNellOrdineDiFineEChiaviPerIndice) {
  Cancelli c;
  GruppoCompiti<std::pair<int, int>> g;
  for (int i = 0; i < 4; ++i)
    g.aggiungi([&c, i](std::stop_token s) {
      if (!c.attendi(i, s)) throw std::runtime_error("stopped");
      return std::pair{i, i * 10};
    });
  // The children end in the order 2, 0, 3, 1: the parent sees exactly that.
  std::vector<int> ordine;
  std::vector<int> perIndice(4, -1);
  for (int i : {2, 0, 3, 1}) {
    c.apri(i);
    auto r = g.prossimo();
    ASSERT_TRUE(r);
    ordine.push_back(r->first);
    perIndice[r->first] = r->second;
  }
  EXPECT_EQ(ordine, (std::vector<int>{2, 0, 3, 1}));
  EXPECT_EQ(perIndice, (std::vector<int>{0, 10, 20, 30}));
  EXPECT_FALSE(g.prossimo());
}

TEST(GruppoCompiti, IlPrimoErroreFermaIFratelliEVieneRilanciato) {
  Cancelli c;
  std::atomic<int> fermati{0};
  GruppoCompiti<int> g;
  for (int i = 0; i < 3; ++i)
    g.aggiungi([&c, &fermati, i](std::stop_token s) -> int {
      // Child 1 fails once all three run (a failure before the last is added
      // would rightly refuse it); the siblings wait for a gate that never
      // opens for them: only the stop ends them.
      if (i == 1) {
        if (c.attendi(1, s)) throw std::runtime_error("finestra 1 fallita");
        return i;
      }
      if (!c.attendi(99, s)) ++fermati;
      return i;
    });
  c.apri(1);
  try {
    g.prossimo();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "finestra 1 fallita");
  }
  // Every sibling has ended by the time the error reaches the parent.
  EXPECT_EQ(fermati.load(), 2);
  // A failed group takes no further child.
  EXPECT_THROW(g.aggiungi([](std::stop_token) { return 0; }), std::runtime_error);
}

TEST(GruppoCompiti, SenzaFigliNonAttendeNulla) {
  GruppoCompiti<int> g;
  EXPECT_FALSE(g.prossimo());
  EXPECT_TRUE(g.attendiTutti().empty());
}

}  // namespace

// The single-producer/single-consumer ring: wrap-around, full, empty, and one
// producer thread against one consumer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Fondamenta/Asincrono/Anello.hpp"

using fondamenta::Anello;

namespace {

TEST(Anello, EmptyFullAndWrapAround) {
  Anello<int> a(5);
  int fuori[8] = {};
  EXPECT_EQ(a.leggi(fuori, 8), 0u);  // empty: nothing to read
  const int uno[] = {1, 2, 3, 4};
  ASSERT_TRUE(a.scrivi(uno, 4));
  EXPECT_FALSE(a.scrivi(uno, 2));  // 2 do not fit in the 1 left: nothing written
  EXPECT_EQ(a.occupati(), 4u);
  EXPECT_EQ(a.leggi(fuori, 3), 3u);
  EXPECT_EQ(std::vector<int>(fuori, fuori + 3), (std::vector<int>{1, 2, 3}));
  const int due[] = {5, 6, 7, 8};
  ASSERT_TRUE(a.scrivi(due, 4));  // across the end of the storage: exactly full
  EXPECT_EQ(a.occupati(), 5u);
  EXPECT_FALSE(a.scrivi(due, 1));
  EXPECT_EQ(a.leggi(fuori, 8), 5u);
  EXPECT_EQ(std::vector<int>(fuori, fuori + 5), (std::vector<int>{4, 5, 6, 7, 8}));
  EXPECT_EQ(a.occupati(), 0u);
  EXPECT_EQ(a.leggi(fuori, 8), 0u);
}

TEST(Anello, OneProducerAndOneConsumerThreadKeepEveryItemInOrder) {
  Anello<std::uint32_t> a(64);
  constexpr std::uint32_t kTotale = 200000;
  std::atomic<bool> finito{false};
  std::thread produttore([&] {
    std::uint32_t prossimo = 0;
    while (prossimo < kTotale) {
      std::uint32_t blocco[7];
      std::uint32_t n = std::min<std::uint32_t>(7, kTotale - prossimo);
      for (std::uint32_t i = 0; i < n; ++i) blocco[i] = prossimo + i;
      if (a.scrivi(blocco, n)) prossimo += n;
      else std::this_thread::yield();
    }
    finito.store(true, std::memory_order_release);
  });
  // The consumer reads until the producer is done and the ring is empty, however
  // slowly a busy machine runs the two: a lost item shows as a short count, never
  // as a producer left waiting on a full ring.
  std::uint32_t atteso = 0;
  bool inOrdine = true;
  while (atteso < kTotale) {
    const bool fermo = finito.load(std::memory_order_acquire);  // all it wrote is in the ring by now
    std::uint32_t fuori[16];
    auto n = a.leggi(fuori, 16);
    for (std::size_t i = 0; i < n; ++i) inOrdine = inOrdine && fuori[i] == atteso++;
    if (n == 0) {
      if (fermo) break;
      std::this_thread::yield();
    }
  }
  produttore.join();
  EXPECT_EQ(atteso, kTotale);
  EXPECT_TRUE(inOrdine);
}

}  // namespace

// The level ring shared between a recorder thread and a reader at frame rate.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Nucleo/Onda/LivelliOnda.hpp"

TEST(LivelliOndaFili, ReadersSeeWholeRingsWhileTheRecorderWrites) {
  nucleo::LivelliOnda livelli;
  std::atomic<bool> fine{false};
  // A rising signal: every new level is at least the previous one, so any read,
  // newest first, must never increase along the ring unless it was torn.
  std::thread registratore([&] {
    std::vector<float> pezzo(1000, 1.0f);
    for (int i = 0; i < 3000; ++i) {
      livelli.aggiungi(pezzo, 16000);
      if (i % 97 == 0) livelli.azzera();
    }
    fine = true;
  });
  int letture = 0;
  while (!fine || letture < 100) {
    const auto u = livelli.ultimi(24);
    ASSERT_EQ(u.size(), 24u);
    for (std::size_t i = 0; i + 1 < u.size(); ++i) {
      ASSERT_GE(u[i], 0.0f);
      ASSERT_LE(u[i], 1.0f);
      ASSERT_GE(u[i], u[i + 1]) << "read " << letture << " at " << i;
    }
    ++letture;
  }
  registratore.join();
}

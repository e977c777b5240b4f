// The host time given to each fragment of the output's monitor.
#include <gtest/gtest.h>

#include "Piattaforma/Registrazione/MonitorUscita.hpp"

namespace {

struct CasoFrammento {
  const char* nome;
  std::uint64_t ora, ritardoUs;
  bool negativo;
  std::uint64_t ultimo, atteso;
};

TEST(TempoFrammento, NowLessTheLatencyNeverBeforeThePreviousFragment) {
  const CasoFrammento casi[] = {
      {"latency taken off", 5'000'000'000, 30'000, false, 4'900'000'000, 4'970'000'000},
      {"negative latency counts as none", 5'000'000'000, 30'000, true, 0, 5'000'000'000},
      {"longer than the uptime", 10'000'000, 30'000, false, 0, 0},
      // The server's figure grew by 50 ms while 10 ms passed: the previous time stays.
      {"latency jumped: held at the previous", 5'010'000'000, 80'000, false, 4'970'000'000, 4'970'000'000},
      {"equal to the previous", 5'000'000'000, 30'000, false, 4'970'000'000, 4'970'000'000},
      {"one nanosecond after the previous", 5'000'000'001, 30'000, false, 4'970'000'000, 4'970'000'001},
  };
  for (const auto& c : casi)
    EXPECT_EQ(piattaforma::tempoFrammento(c.ora, c.ritardoUs, c.negativo, c.ultimo), c.atteso) << c.nome;
}

}  // namespace

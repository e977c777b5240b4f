// The single-instance hand-over on the harness's session bus, under a bus name
// of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Piattaforma/Istanza/Istanza.hpp"
#include "tests/Harness.hpp"

using piattaforma::Istanza;

namespace {
const std::string kNome = "com.morvalesolutions.velanto.prova";

struct Raccolta {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::optional<std::string>> arrivati;
  void aggiungi(std::optional<std::string> u) {
    {
      std::lock_guard l(m);
      arrivati.push_back(std::move(u));
    }
    cv.notify_all();
  }
  bool attendi(std::size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return arrivati.size() >= n; });
  }
};
}  // namespace

TEST(Istanza, ALaterLaunchHandsItsAddressOrAReopenToTheOwner) {
  VELANTO_SOLO_NEL_HARNESS();
  Istanza::Esito esito;
  std::string motivo;
  auto prima = Istanza::prendi(std::nullopt, esito, motivo, kNome);
  ASSERT_EQ(esito, Istanza::Esito::prima) << motivo;
  ASSERT_TRUE(prima);
  Raccolta r;
  ASSERT_TRUE(prima->alMessaggio([&r](std::optional<std::string> u) { r.aggiungi(std::move(u)); }));

  const std::string url = "velanto://accesso?codice=abc&state=xyz";
  EXPECT_EQ(Istanza::prendi(url, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::consegnato) << motivo;
  EXPECT_EQ(Istanza::prendi(std::nullopt, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::consegnato) << motivo;
  // An address over the limit is refused by the owner: the later launch runs alone.
  EXPECT_EQ(Istanza::prendi(std::string(Istanza::kMassimo + 1, 'v'), esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::senzaBus);

  ASSERT_TRUE(r.attendi(2));
  EXPECT_EQ(r.arrivati[0], url);
  EXPECT_EQ(r.arrivati[1], std::nullopt);
  EXPECT_EQ(r.arrivati.size(), 2u);

  // Once the owner is gone the name is free again.
  prima.reset();
  auto dopo = Istanza::prendi(url, esito, motivo, kNome);
  EXPECT_EQ(esito, Istanza::Esito::prima) << motivo;
  EXPECT_TRUE(dopo);
}

TEST(Istanza, WithoutASessionBusTheProgramRunsAlone) {
  VELANTO_SOLO_NEL_HARNESS();
  std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velanto-bus", 1);
  Istanza::Esito esito;
  std::string motivo;
  EXPECT_EQ(Istanza::prendi(std::nullopt, esito, motivo, kNome), nullptr);
  EXPECT_EQ(esito, Istanza::Esito::senzaBus);
  EXPECT_FALSE(motivo.empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
}

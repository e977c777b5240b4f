// The capture on real threads: slices posted from an audio thread while the owner
// stops the recording from another; every slice posted before the stop reaches the
// stream, in order, before it ends. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "../SistemaAudioProva.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"

using namespace fondamenta;
using nucleo::MicrofonoAUHAL;

namespace {

TEST(MicrofonoFili, SlicesPostedBeforeTheStopAllArriveInOrder) {
  auto sistema = std::make_shared<prova_audio::SistemaAudioProva>();
  sistema->elenco = {prova_audio::sorgente(1, "usb", piattaforma::trasporto::usb, 16000)};
  Seriale consumo("velanto.prova.consumo");
  Protetto<std::vector<float>> ricevuti;
  std::atomic<bool> finito{false};
  MicrofonoAUHAL m(sistema, std::nullopt, true, true);
  for (int giro = 0; giro < 3; ++giro) {
    finito = false;
    ricevuti.con([](auto& v) { v.clear(); });
    avvia(consumo, [&ricevuti, &finito, f = m.avvia()]() mutable -> Compito<> {
      while (auto b = co_await f.prossimo()) ricevuti.con([&](auto& v) { v.insert(v.end(), b->begin(), b->end()); });
      finito = true;
    });
    constexpr int kFette = 300, kCampioni = 320;
    std::thread audio([&] {
      std::vector<float> fetta(kCampioni);
      for (int i = 0; i < kFette; ++i) {
        for (int k = 0; k < kCampioni; ++k) fetta[k] = static_cast<float>(i * kCampioni + k);
        sistema->alimenta(fetta);
      }
    });
    std::thread impostazioni([&] {
      for (int i = 0; i < 50; ++i) m.impostaIntegrato(i % 2 == 0);
    });
    audio.join();
    impostazioni.join();
    auto r = m.ferma();
    ASSERT_EQ(r.audio.size(), std::size_t{kFette * kCampioni});
    for (std::size_t i = 0; i < r.audio.size(); ++i) ASSERT_EQ(r.audio[i], static_cast<float>(i)) << i;
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finito && std::chrono::steady_clock::now() < limite) std::this_thread::yield();
    ASSERT_TRUE(finito) << "il flusso non è finito";
    EXPECT_EQ(ricevuti.con([](auto& v) { return v; }), r.audio);
  }
}

}  // namespace

// The system recogniser engines on real threads: transcriptions of two engines of
// one language decode at once on their own queues (two decoders of one model), a
// third is cancelled while it runs, and the callers get their results back on
// their own executor. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/Motori/ApplePerLingua.hpp"
#include "Piattaforma/Riconoscitore/ProvaParlato.hpp"
#include "Piattaforma/Riconoscitore/RiconoscitorePocketSphinx.hpp"

using namespace fondamenta;
using nucleo::ApplePerLingua;
using nucleo::MotoreApple;
using nucleo::Trascrizione;

namespace {

bool entro(const std::function<bool()>& condizione, double secondi) {
  auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondi);
  while (!condizione()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(MotoreAppleFili, ConcurrentTranscriptionsAndACancellation) {
  prova_parlato::CartellaTemporanea t;
  const std::string frase = "open the door";
  auto r = piattaforma::creaRiconoscitorePocketSphinx(
      {.grammatica = prova_parlato::grammatica(t.p, {frase, "close the window"})});
  auto x = prova_parlato::aFloat(prova_parlato::parlato16(t.p, "Open the door."));
  ASSERT_GT(x.size(), 8000u);
  std::vector<float> lunga;
  for (int i = 0; i < 40; ++i) lunga.insert(lunga.end(), x.begin(), x.end());

  cervello::ContestoDettatura en;
  en.lingua = cervello::LinguaDettatura::en;
  auto a = std::make_shared<ApplePerLingua>(MotoreApple::Variante::transcriber, r);
  auto b = std::make_shared<ApplePerLingua>(MotoreApple::Variante::transcriber, r);
  Seriale chiamante("velanto.prova.chiamante");
  Protetto<std::vector<std::string>> testi;
  std::atomic<int> finiti{0};
  std::atomic<bool> annullato{false}, suChiamante{true};
  auto trascrivi = [&](std::shared_ptr<ApplePerLingua> m, std::vector<float> clip) {
    return avvia(chiamante, [&, m, clip, en]() -> Compito<> {
      try {
        auto c = m->trascriviConPrompt(clip, {}, en);
        auto t = co_await std::move(c);
        if (!chiamante.corrente()) suChiamante = false;
        testi.con([&](auto& v) { v.push_back(t.testo); });
      } catch (const Annullato&) {
        annullato = true;
      }
      ++finiti;
    });
  };
  auto uno = trascrivi(a, x);
  auto due = trascrivi(b, x);
  auto lungo = trascrivi(a, lunga);
  lungo.annulla();
  ASSERT_TRUE(entro([&] { return finiti == 3; }, 60)) << "trascrizioni non finite";
  EXPECT_TRUE(annullato);
  EXPECT_TRUE(suChiamante);
  EXPECT_EQ(testi.con([](auto& v) { return v; }), (std::vector<std::string>{frase, frase}));
}

}  // namespace

// The formatting chain's own overhead around a formatter that answers at once:
// the step before, the race's tasks and timers, the verdict on the output and
// the outcome, on a real event loop and the real background pool.
#include <benchmark/benchmark.h>

#include "Cervello/Formattazione/Formattatore.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Nucleo/LLM/Catena.hpp"

using namespace fondamenta;

namespace {

class Istantaneo : public cervello::Formattatore {
 public:
  std::string motore() const override { return "istantaneo"; }
  Compito<std::string> formatta(cervello::RichiestaFormattazione) override {
    co_return "Allora domani mattina ci vediamo alle nove davanti alla stazione centrale.";
  }
};

void BM_CatenaFormattatoreIstantaneo(benchmark::State& stato) {
  CicloEventi ciclo;
  installaPrincipale(&ciclo);
  const nucleo::Catena catena(std::make_shared<Istantaneo>(), std::make_shared<Istantaneo>(), {}, {});
  const std::string grezzo = "allora domani mattina ci vediamo alle nove davanti alla stazione centrale";
  std::string motore;
  for (auto _ : stato) {
    avvia(principale(), [&]() -> Compito<> {
      auto e = catena.esegui(grezzo, {});
      auto esito = co_await std::move(e);
      motore = esito.motore;
      ciclo.ferma();
    });
    ciclo.esegui();
  }
  if (motore != "istantaneo") stato.SkipWithError("il formattatore non ha vinto");
  installaPrincipale(nullptr);
}
BENCHMARK(BM_CatenaFormattatoreIstantaneo)->Unit(benchmark::kMicrosecond);

}  // namespace

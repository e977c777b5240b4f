#pragma once
// Engines and sessions driven on the virtual-time loop, and audio with voice
// where the test puts it.
#include <gtest/gtest.h>

#include <memory>

#include "Fondamenta/Asincrono/Prova.hpp"
#include "Fondamenta/Errore.hpp"
#include "Nucleo/Motori/MotoreTrascrizione.hpp"

namespace nucleo::prova {

using namespace std::chrono_literals;

// `secondi` of 16 kHz audio, silent but for the voiced spans [da, a) in seconds.
inline std::vector<float> audio(double secondi, std::vector<std::pair<double, double>> voce = {}) {
  std::vector<float> c(static_cast<std::size_t>(secondi * 16000), 0.0f);
  for (auto [da, a] : voce) {
    for (auto i = static_cast<std::size_t>(da * 16000); i < static_cast<std::size_t>(a * 16000); ++i)
      c[i] = i % 2 ? 0.2f : -0.2f;
  }
  return c;
}

struct BancoMotori : ::testing::Test {
  fondamenta::prova::Ambiente amb;

  template <class T>
  fondamenta::Maniglia<T> avvia(std::function<fondamenta::Compito<T>()> f) {
    return fondamenta::avvia(amb.principale(), [f]() -> fondamenta::Compito<T> {
      auto c = f();
      co_return co_await std::move(c);
    });
  }
  std::shared_ptr<SessioneTrascrizione> apri(std::shared_ptr<MotoreTrascrizione> m) {
    return amb.completa(
        avvia<std::shared_ptr<SessioneTrascrizione>>([m] { return m->apriSessione({}, std::nullopt); }));
  }
  fondamenta::Maniglia<Trascrizione> avviaConcludi(std::shared_ptr<SessioneTrascrizione> s) {
    return avvia<Trascrizione>([s] { return s->concludi(); });
  }
  Trascrizione concludi(std::shared_ptr<SessioneTrascrizione> s) { return amb.completa(avviaConcludi(s)); }
  fondamenta::Maniglia<Trascrizione> avviaClip(std::shared_ptr<MotoreTrascrizione> m, std::vector<float> c) {
    return avvia<Trascrizione>([m, c] { return m->trascriviConPrompt(c, {}, std::nullopt); });
  }
  Trascrizione clip(std::shared_ptr<MotoreTrascrizione> m, std::vector<float> c) {
    return amb.completa(avviaClip(m, c));
  }
  // The description of the error a finished task ended with ("" when none).
  static std::string errore(const fondamenta::ManigliaQualsiasi& m) {
    try {
      if (auto e = m.stato()->errore()) std::rethrow_exception(e);
    } catch (const fondamenta::Errore& e) {
      return e.descrizione();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

}  // namespace nucleo::prova

// The real speech service, installed by its own script (fixture "voce"), started by
// the real lifecycle and reached through the engine: an English phrase spoken by
// espeak-ng comes back as text, the same through a streaming session fed the whole
// clip and through one whole-clip request.
#include <gtest/gtest.h>

#include <iostream>

#include "Fondamenta/Registro.hpp"
#include "Nucleo/Motori/Confronto.hpp"
#include "Nucleo/Motori/MotoreMLX.hpp"
#include "Nucleo/Motori/PCM16.hpp"
#include "Nucleo/Motori/ServizioVoce.hpp"
#include "Piattaforma/Processi/ProcessoFiglio.hpp"
#include "sostituti/Servizi/AiutiVoce.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/Nucleo/VoceVera/VoceInglese.hpp"
#include "tests/Piattaforma/Rete/ServerProva.hpp"

using fondamenta::Compito;
using nucleo::Trascrizione;

namespace {

using prova_voce_vera::kFrase;

std::vector<float> voceInglese(const prova_basi::CartellaProvvisoria& c) { return prova_voce_vera::voceInglese(*c); }

}  // namespace

TEST(MotoreVero, EnglishSpeechThroughTheRealLifecycleAndService) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(v);
  prova_rete::CicloReale ciclo;
  prova_basi::CartellaProvvisoria cartella;
  auto campioni = voceInglese(cartella);
  ASSERT_GT(campioni.size(), 16000u);

  auto percorsi = nucleo::ServizioVoce::Percorsi::crea(std::filesystem::path(VELANTO_VOCE_PROGRAMMA).parent_path(),
                                                       VELANTO_VOCE_PROVA);
  ASSERT_TRUE(percorsi.has_value());
  auto servizio = nucleo::ServizioVoce::crea(*percorsi);
  ASSERT_TRUE(servizio->installato()) << VELANTO_VOCE_PROVA;
  auto motore = std::make_shared<nucleo::MotoreMLX>(servizio);
  cervello::ContestoDettatura inglese;
  inglese.lingua = cervello::LinguaDettatura::en;

  auto m =
      fondamenta::avvia(fondamenta::principale(), [motore, campioni, inglese]() -> Compito<std::vector<Trascrizione>> {
        auto p = motore->prepara();
        co_await std::move(p);
        auto apertura = motore->apriSessione({}, inglese);
        auto sessione = co_await std::move(apertura);
        sessione->aggiungi(campioni);
        auto fine = sessione->concludi();
        auto flusso = co_await std::move(fine);
        auto clip = motore->trascriviConPrompt(campioni, {}, inglese);
        auto intera = co_await std::move(clip);
        co_return std::vector<Trascrizione>{flusso, intera};
      });
  auto t = ciclo.completa(m);
  ASSERT_EQ(t.size(), 2u);
  std::cout << "  sessione: " << t[0].testo << " (" << t[0].secondiElaborazione << " s)\n  clip:     " << t[1].testo
            << " (" << t[1].secondiElaborazione << " s)\n";
  EXPECT_EQ(motore->nome(), "mlx-whisper");
  EXPECT_EQ(t[0].testo, t[1].testo);
  auto errori = nucleo::Confronto::erroriParole(kFrase, t[1].testo);
  EXPECT_LE(errori.modifiche, 2) << t[1].testo;

  auto spegni = fondamenta::avvia(fondamenta::principale(), [servizio]() -> Compito<> {
    auto s = servizio->spegni();
    co_await std::move(s);
  });
  ciclo.completa(spegni);
  EXPECT_EQ(servizio->pidCorrente(), std::nullopt);
}

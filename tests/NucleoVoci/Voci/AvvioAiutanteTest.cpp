// The speaker helper's start on the caller's virtual clock: a helper that never
// says it is ready is killed once the start limit has passed on that clock, the
// recogniser is told why, and the next preparation starts a helper again (no
// lock is left held).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "NucleoVoci/DiarizzatoreIsolato.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "tests/NucleoVoci/Voci/Figli.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"

namespace {

namespace fs = std::filesystem;
using fondamenta::Compito;
using nucleo::VociSonetrakit;
using namespace std::chrono_literals;
using prova_figli::figli;
using prova_figli::finisce;
using prova_figli::vivo;

TEST(AvvioAiutante, UnAiutanteMutoVieneFermatoAlLimiteSullOrologioDelChiamanteELaPreparazioneSuccessivaRiparte) {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  const auto modelli = prova_figli::cartellaModelli(*base);
  // A helper that starts and never says a word.
  const auto aiutante = *base / "aiutante-muto";
  prova_figli::aiutanteScritto(aiutante, "exec sleep 600");
  const fondamenta::Durata limite = std::chrono::seconds(2);
  auto voci = VociSonetrakit::crea(modelli, std::nullopt, [aiutante, limite](const sonetrakit::OfflineDiarizerConfig& c) {
    return std::make_unique<nucleo::DiarizzatoreIsolato>(aiutante, fs::path("/nessun-runtime.so"), c, limite);
  });
  const std::string atteso =
      "velanto-voci: il processo delle voci non ha risposto entro 2 secondi dall'avvio ed è stato fermato";

  std::set<int> fermati;
  for (int prova = 0; prova < 2; ++prova) {
    SCOPED_TRACE(prova);
    const auto prima = figli();
    const auto inizio = amb.adesso();
    auto m = fondamenta::avvia(amb.principale(), [voci]() -> Compito<void> {
      auto p = voci->prepara();
      co_await std::move(p);
    });
    amb.eseguiFinoAQuiete();
    const int pid = prova_figli::nuovo(prima, fermati);
    ASSERT_GT(pid, 0) << "the helper was started";

    // Just before the limit it is still waited for.
    amb.avanza(limite - 200ms);
    EXPECT_FALSE(m.stato()->finito());
    EXPECT_TRUE(vivo(pid));

    std::string errore;
    try {
      amb.completa(m);
    } catch (const std::exception& e) {
      errore = e.what();
    }
    EXPECT_EQ(errore, atteso);
    EXPECT_GE(amb.adesso() - inizio, limite);
    EXPECT_LT(amb.adesso() - inizio, limite + 1s);
    EXPECT_TRUE(finisce(pid, 60s)) << "killed";
    // A helper that hangs is no reason to call recognition unavailable here.
    EXPECT_EQ(voci->nonDisponibile(), std::nullopt);
    fermati.insert(pid);
  }
}

// A helper that dies before it is ready (here it exits at once): the user is
// told so with what to do, until a preparation succeeds; it is no refusal of
// the platform, so the next preparation still tries.
TEST(AvvioAiutante, UnAiutanteCheSiChiudeSubitoSiDiceConCosaFare) {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  const auto modelli = prova_figli::cartellaModelli(*base);
  const auto aiutante = *base / "aiutante-che-cade";
  prova_figli::aiutanteScritto(aiutante, "kill -SEGV $$");
  int lanci = 0;
  auto voci = VociSonetrakit::crea(modelli, std::nullopt, [aiutante, &lanci](const sonetrakit::OfflineDiarizerConfig& c) {
    ++lanci;
    return std::make_unique<nucleo::DiarizzatoreIsolato>(aiutante, fs::path("/nessun-runtime.so"), c);
  });
  int cambi = 0;
  auto segui = voci->seguiDisponibilita([&] { ++cambi; });
  const std::string atteso =
      "Il programma che riconosce le voci si è chiuso prima di essere pronto, e le riunioni restano senza le voci di "
      "chi parla. Velanto riprova alla prossima riunione; se si chiude ancora, metti i quattro modelli per Linux in " +
      (modelli / VociSonetrakit::kSottocartella).string() +
      ", o indica in REGISTRY_URL un mirror che li ha, e riapri Velanto.";
  for (int prova = 0; prova < 2; ++prova) {
    auto m = fondamenta::avvia(amb.principale(), [voci]() -> Compito<void> {
      auto p = voci->prepara();
      co_await std::move(p);
    });
    EXPECT_THROW(amb.completa(m), std::exception);
    EXPECT_EQ(voci->senzaVoci(), atteso);
    EXPECT_EQ(voci->nonDisponibile(), std::nullopt);
  }
  EXPECT_EQ(lanci, 2) << "each preparation tries again";
  EXPECT_EQ(cambi, 1) << "said once";
}

}  // namespace

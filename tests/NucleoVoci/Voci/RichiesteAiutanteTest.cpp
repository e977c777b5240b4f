// The speaker helper's requests on the caller's virtual clock: a helper that is
// ready and then hangs over a request (reading nothing, so that a request
// bigger than the socket's buffer stops the write as well, or reading it all
// and never answering) is killed once the request's limit, grown with the
// audio's length, has passed on that clock; the recogniser is told why, and the
// next request starts a fresh helper on the same models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "NucleoVoci/DiarizzatoreIsolato.hpp"
#include "NucleoVoci/VociSonetrakit.hpp"
#include "Sonetrakit/Audio/AudioSampleSource.hpp"
#include "tests/Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "tests/NucleoVoci/Voci/Figli.hpp"

namespace {

namespace fs = std::filesystem;
using fondamenta::Compito;
using nucleo::VociSonetrakit;
using namespace std::chrono_literals;
using prova_figli::figli;
using prova_figli::finisce;
using prova_figli::nuovo;
using prova_figli::vivo;

// A helper that says it is ready, then does what its mode file says: "muto"
// reads nothing, "sordo" reads everything and never answers, "risponde <n>"
// reads a request of n bytes and answers it with no speakers.
void scriviAiutante(const fs::path& aiutante) {
  std::ofstream(aiutante) << R"(#!/bin/sh
printf '\017\000\000\000{"pronto":true}' >&3
read modo byte < "$0.modo"
case "$modo" in
  muto) exec sleep 600 ;;
  sordo) exec cat <&3 >/dev/null ;;
  risponde)
    head -c "$byte" <&3 >/dev/null
    printf '\017\000\000\000{"segmenti":[]}' >&3
    exec cat <&3 >/dev/null ;;
esac
)";
  fs::permissions(aiutante, fs::perms::owner_all);
}

void modo(const fs::path& aiutante, const std::string& m) { std::ofstream(aiutante.string() + ".modo") << m << "\n"; }

TEST(RichiesteAiutante, UnAiutanteCheSiBloccaSuUnaRichiestaVieneFermatoAlLimiteCheCresceConLAudioELaRichiestaDopoNeAvviaUnAltro) {
  fondamenta::prova::Ambiente amb;
  prova_basi::CartellaProvvisoria base;
  const auto modelli = prova_figli::cartellaModelli(*base);
  const auto aiutante = *base / "aiutante";
  scriviAiutante(aiutante);
  // The start's limit far off: only the request's is measured here.
  const fondamenta::Durata avvio = 1h, baseRichiesta = 2s;

  struct Caso {
    const char* modo;
    double secondiAudio;
    fondamenta::Durata limite;
    const char* errore;
  };
  const Caso casi[] = {
      {"muto", 0.5, 2500ms,
       "velanto-voci: il processo delle voci non ha risposto entro 3 secondi alla richiesta ed è stato fermato"},
      // 640 kB: more than the socket holds, so the write itself waits on the helper.
      {"muto", 10, 12s,
       "velanto-voci: il processo delle voci non ha risposto entro 12 secondi alla richiesta ed è stato fermato"},
      {"sordo", 10, 12s,
       "velanto-voci: il processo delle voci non ha risposto entro 12 secondi alla richiesta ed è stato fermato"},
  };
  std::set<int> visti;
  for (const auto& caso : casi) {
    SCOPED_TRACE(std::string(caso.modo) + " " + std::to_string(caso.secondiAudio));
    modo(aiutante, caso.modo);
    const auto campioni = static_cast<std::size_t>(caso.secondiAudio * 16000);
    EXPECT_EQ(nucleo::DiarizzatoreIsolato::limitePer(baseRichiesta, campioni), caso.limite);
    auto voci = VociSonetrakit::crea(
        modelli, std::nullopt,
        [aiutante, avvio, baseRichiesta](const sonetrakit::OfflineDiarizerConfig& c) {
          return std::make_unique<nucleo::DiarizzatoreIsolato>(aiutante, fs::path("/nessun-runtime.so"), c, avvio,
                                                               baseRichiesta);
        },
        [campioni](const fs::path&) {
          return nucleo::SorgenteAudio{
              std::make_shared<const sonetrakit::ArrayAudioSampleSource>(std::vector<float>(campioni, 0.1f)), {}};
        });
    const auto prima = figli();
    amb.completa(fondamenta::avvia(amb.principale(), [voci]() -> Compito<void> {
      auto p = voci->prepara();
      co_await std::move(p);
    }));
    const int pid = nuovo(prima, visti);
    ASSERT_GT(pid, 0) << "the helper was started";
    visti.insert(pid);

    const auto inizio = amb.adesso();
    auto m = fondamenta::avvia(amb.principale(), [voci]() -> Compito<cervello::VociCanale> {
      auto r = voci->riconosci("riunione.wav");
      co_return co_await std::move(r);
    });
    // Just before the limit it is still waited for.
    amb.avanza(caso.limite - 200ms);
    EXPECT_FALSE(m.stato()->finito());
    EXPECT_TRUE(vivo(pid));

    std::string errore;
    try {
      amb.completa(m);
    } catch (const std::exception& e) {
      errore = e.what();
    }
    EXPECT_EQ(errore, caso.errore);
    EXPECT_GE(amb.adesso() - inizio, caso.limite);
    EXPECT_LT(amb.adesso() - inizio, caso.limite + 1s);
    EXPECT_TRUE(finisce(pid, 60s)) << "killed";
    // A helper that hangs is no reason to call recognition unavailable here.
    EXPECT_EQ(voci->nonDisponibile(), std::nullopt);

    // The next request starts a fresh helper on the same models and has its answer.
    modo(aiutante, "risponde " + std::to_string(1 + 8 + campioni * sizeof(float)));
    const auto dopo = figli();
    auto di_nuovo = fondamenta::avvia(amb.principale(), [voci]() -> Compito<cervello::VociCanale> {
      auto r = voci->riconosci("riunione.wav");
      co_return co_await std::move(r);
    });
    const auto canale = amb.completa(di_nuovo);
    EXPECT_TRUE(canale.turni.empty());
    const int fresco = nuovo(dopo, visti);
    EXPECT_GT(fresco, 0) << "a fresh helper";
    visti.insert(fresco);
  }
}

}  // namespace

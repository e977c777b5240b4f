// The PulseAudio layer against the harness's daemon: sources, listeners, capture
// of known audio from the pipe source, a source vanishing, a server going away.
#include <gtest/gtest.h>

#include <atomic>
#include <numbers>

#include "Fondamenta/Asincrono.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

using namespace prova_desktop;

namespace {

// Runs posted listener calls on a real serial queue and counts them.
struct Contatore {
  fondamenta::Seriale coda{"velanto.prova.audio"};
  std::atomic<int> chiamate{0};
};

std::optional<piattaforma::Sorgente> cerca(piattaforma::SistemaAudio& s, const std::string& uid) {
  for (auto& x : s.sorgenti())
    if (x.uid == uid) return x;
  return std::nullopt;
}

TEST(SistemaAudioPulse, ListsThePipeSourceAsDefaultAndHidesMonitors) {
  VELANTO_SOLO_NEL_HARNESS();
  auto sistema = piattaforma::creaSistemaAudioPulse();
  auto& s = *sistema;
  auto lista = s.sorgenti();
  auto mic = cerca(s, "fifomic");
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->canali, 1);
  EXPECT_EQ(mic->frequenza, 16000);
  EXPECT_FALSE(mic->nome.empty());
  for (auto& x : lista) EXPECT_EQ(x.uid.find(".monitor"), std::string::npos) << x.uid;
  EXPECT_EQ(s.ingressoPredefinito(), mic->id);
  EXPECT_EQ(s.sorgente(mic->id), mic);
}

TEST(SistemaAudioPulse, CapturesAKnownToneWhole) {
  VELANTO_SOLO_NEL_HARNESS();
  auto sistema = piattaforma::creaSistemaAudioPulse();
  auto& s = *sistema;
  auto mic = cerca(s, "fifomic");
  ASSERT_TRUE(mic);
  Raccolta r;
  auto unita = s.apri(
      *mic, [&r](const float* p, std::size_t n) { r.aggiungi(p, n); }, [](std::int32_t) {});
  EXPECT_EQ(unita->frequenza(), 16000);
  ASSERT_EQ(unita->avvia(), 0);
  auto file = tono("tono", 16000, 1.0);
  auto atteso = campioni16(file);
  ASSERT_EQ(atteso.size(), 16000u);
  auto pv = alimenta(file, fifo(), 32000);
  ASSERT_TRUE(r.almeno(atteso.size())) << "arrivati " << r.copia().size() << " campioni di " << atteso.size();
  EXPECT_EQ(attendi(pv), 0);
  unita->ferma();
  auto x = r.copia();
  ASSERT_EQ(x.size(), atteso.size());  // no gap, no repeat
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], atteso[i] / 32768.0, 1e-6) << i;
  EXPECT_NEAR(rms(x), 0.5 / std::numbers::sqrt2, 0.01);
  EXPECT_GT(r.fette, 10u);  // ~20 ms slices, not one burst
}

TEST(SistemaAudioPulse, ListenersHearASourceComeAndGo) {
  VELANTO_SOLO_NEL_HARNESS();
  auto sistema = piattaforma::creaSistemaAudioPulse();
  auto& s = *sistema;
  Contatore c;
  auto id = s.ascolta(c.coda, [&c] { ++c.chiamate; });
  {
    SorgenteTubo nuova("nuova", 48000);
    ASSERT_TRUE(nuova.caricata());
    ASSERT_TRUE(finoA([&] { return c.chiamate >= 1; })) << "nessun avviso all'arrivo della sorgente";
    auto x = cerca(s, "nuova");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->frequenza, 48000);
    int prima = c.chiamate;
    nuova.scarica();
    ASSERT_TRUE(finoA([&] { return c.chiamate > prima; })) << "nessun avviso alla scomparsa della sorgente";
  }
  EXPECT_FALSE(cerca(s, "nuova"));
  s.smettiDiAscoltare(id);
}

TEST(SistemaAudioPulse, ACaptureWhoseSourceVanishesFailsInsteadOfMoving) {
  VELANTO_SOLO_NEL_HARNESS();
  auto sistema = piattaforma::creaSistemaAudioPulse();
  auto& s = *sistema;
  SorgenteTubo via("via", 16000);
  ASSERT_TRUE(via.caricata());
  auto src = cerca(s, "via");
  ASSERT_TRUE(src);
  std::atomic<std::int32_t> codice{0};
  Raccolta r;
  auto unita = s.apri(
      *src, [&r](const float* p, std::size_t n) { r.aggiungi(p, n); }, [&codice](std::int32_t c) { codice = c; });
  ASSERT_EQ(unita->avvia(), 0);
  via.scarica();
  ASSERT_TRUE(finoA([&] { return codice != 0; })) << "la cattura non ha segnalato la sorgente sparita";
  EXPECT_NE(unita->avvia(), 0);
  unita.reset();
  // Opening a source that is gone names the step and the server's code.
  try {
    s.apri(
        *src, [](const float*, std::size_t) {}, [](std::int32_t) {});
    FAIL() << "aperta una sorgente che non c'è";
  } catch (const piattaforma::ErroreAudio& e) {
    EXPECT_EQ(e.operazione(), "formato del microfono");
    EXPECT_EQ(e.descrizione(), "Server audio: formato del microfono non riuscito (" + std::to_string(e.codice()) + ").");
  }
}

TEST(SistemaAudioPulse, AServerThatGoesAway) {
  VELANTO_SOLO_NEL_HARNESS();
  DemoneProprio demone("pa-via", true);
  ASSERT_TRUE(demone.pronto()) << "il demone di prova non risponde";
  auto sistema = piattaforma::creaSistemaAudioPulse(demone.server);
  auto& s = *sistema;
  Contatore c;
  s.ascolta(c.coda, [&c] { ++c.chiamate; });
  auto tubo = cerca(s, "tubo");
  ASSERT_TRUE(tubo);
  std::atomic<std::int32_t> codice{0};
  auto unita = s.apri(
      *tubo, [](const float*, std::size_t) {}, [&codice](std::int32_t c) { codice = c; });
  ASSERT_EQ(unita->avvia(), 0);
  int prima = c.chiamate;
  demone.uccidi();
  ASSERT_TRUE(finoA([&] { return codice != 0; })) << "la cattura non ha segnalato il server sparito";
  ASSERT_TRUE(finoA([&] { return c.chiamate > prima; })) << "gli ascoltatori non hanno saputo del server sparito";
  unita.reset();
  EXPECT_TRUE(s.sorgenti().empty());
  EXPECT_FALSE(s.ingressoPredefinito());
  try {
    s.apri(
        *tubo, [](const float*, std::size_t) {}, [](std::int32_t) {});
    FAIL() << "aperta una cattura senza server";
  } catch (const piattaforma::ErroreAudio& e) {
    EXPECT_EQ(e.operazione(), "AUHAL");
    EXPECT_NE(e.codice(), 0);
  }
}

TEST(SistemaAudioPulse, NoServerAtAll) {
  VELANTO_SOLO_NEL_HARNESS();
  auto sistema = piattaforma::creaSistemaAudioPulse("unix:" + radice() + "/nessuno/native");
  auto& s = *sistema;
  EXPECT_TRUE(s.sorgenti().empty());
  EXPECT_THROW(
      s.apri(
          piattaforma::Sorgente{0, "x", "x", 0, 1, 16000}, [](const float*, std::size_t) {}, [](std::int32_t) {}),
      piattaforma::ErroreAudio);
}

}  // namespace

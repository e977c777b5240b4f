// The PulseAudio layer against the harness's daemon: sources, listeners, capture
// of known audio from the pipe source, a source vanishing, a server going away.
#include <gtest/gtest.h>

#include <atomic>
#include <numbers>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Asincrono/Prova.hpp"
#include "Piattaforma/Audio/ConnessionePulse.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"

using namespace prova_desktop;
using namespace std::chrono_literals;

namespace {

// Runs posted listener calls on a real serial queue and counts them.
struct Contatore {
  fondamenta::Seriale coda{"velanto.prova.audio"};
  std::atomic<int> chiamate{0};
};

// Counts the listener calls posted to it as they arrive, from any thread; runs none.
struct Campanello : fondamenta::Esecutore {
  std::mutex m;
  std::condition_variable cv;
  int suonate = 0;
  void accoda(std::function<void()>) override {
    {
      std::lock_guard l(m);
      ++suonate;
    }
    cv.notify_all();
  }
  std::string_view etichetta() const override { return "prova.campanello"; }
  // Waits for the n-th call; its count then.
  int almeno(int n, double secondi = 10) {
    std::unique_lock l(m);
    cv.wait_for(l, std::chrono::duration<double>(secondi), [&] { return suonate >= n; });
    return suonate;
  }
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

// A server missing from the start, then restarted under a running connection: the
// callers never connect themselves, the failed tries tell nobody, the tries come
// after 0.5 s and then 1 s of the continuous clock, and the listeners hear once of
// the server coming back (and of it going). After a connection the pause starts over.
TEST(SistemaAudioPulse, AServerThatComesBackIsFoundOnTheBackOff) {
  VELANTO_SOLO_NEL_HARNESS();
  using piattaforma::pulse::Connessione;
  const fondamenta::Durata prima = Connessione::kPrimaAttesa;
  fondamenta::prova::Ambiente env;
  std::optional<DemoneProprio> demone;
  const auto server = "unix:" + radice() + "/pa-torna/native";  // where the daemon below listens
  Campanello campanello;
  auto sistema = piattaforma::creaSistemaAudioPulse(server);
  auto& s = *sistema;
  s.ascolta(campanello, [] {});
  const auto ripresaProgrammata = [&] { return finoA([&] { return env.timerPendenti() == 1; }); };
  EXPECT_TRUE(s.sorgenti().empty());
  ASSERT_TRUE(ripresaProgrammata());
  env.avanza(prima - 1ns);
  demone.emplace("pa-torna", true);
  ASSERT_TRUE(demone->pronto()) << "il demone di prova non risponde";
  // Up, but nobody tries before the pause is over.
  EXPECT_TRUE(s.sorgenti().empty());
  EXPECT_FALSE(s.ingressoPredefinito());
  demone->uccidi();
  env.avanza(1ns);  // the first try finds no server
  ASSERT_TRUE(ripresaProgrammata());
  env.avanza(2 * prima - 1ns);
  demone.emplace("pa-torna", true);
  ASSERT_TRUE(demone->pronto()) << "il demone di prova non risponde";
  EXPECT_TRUE(s.sorgenti().empty());
  env.avanza(1ns);  // the second try, 1 s after the first
  EXPECT_EQ(campanello.almeno(1), 1) << "la ripresa non è stata annunciata una volta sola";
  auto tubo = cerca(s, "tubo");
  ASSERT_TRUE(tubo) << "la sorgente del server tornato non c'è";
  EXPECT_EQ(s.ingressoPredefinito(), tubo->id);

  // Going away tells the listeners; the next try comes after the first pause again.
  demone->uccidi();
  EXPECT_EQ(campanello.almeno(2), 2) << "il server sparito non è stato annunciato";
  ASSERT_TRUE(ripresaProgrammata());
  demone.emplace("pa-torna", true);
  ASSERT_TRUE(demone->pronto()) << "il demone di prova non risponde";
  env.avanza(prima);
  EXPECT_EQ(campanello.almeno(3), 3);
  EXPECT_TRUE(cerca(s, "tubo"));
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

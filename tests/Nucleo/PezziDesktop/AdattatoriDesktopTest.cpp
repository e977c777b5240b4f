// The adapters the application builds at start-up, on the harness's desktop: the
// recorder over the real microphone capture (the pipe source) with the wave's
// levels, and its silent-microphone error; the context capture over a GTK field
// through AT-SPI, within its 0.3 s cap also when the application hangs; the
// selection reader over the same field. Real threads, bounded waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/Audio/MicrofonoAUHAL.hpp"
#include "Nucleo/Contesto/AlberoAX.hpp"
#include "Nucleo/Contesto/Contesto.hpp"
#include "Nucleo/Onda/LivelliOnda.hpp"
#include "Nucleo/Pezzi/Pezzi.hpp"
#include "Nucleo/Selezione/Selezione.hpp"
#include "Piattaforma/Accessibilita/Accessibilita.hpp"
#include "Piattaforma/Audio/ProvaDesktop.hpp"
#include "Piattaforma/Audio/SistemaAudio.hpp"
#include "sostituti/Nucleo/CicloReale.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"

// libatspi drops the pending D-Bus call of a request that timed out without
// freeing it: a leak inside the library, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libatspi.so\n"; }

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using prova_desktop::alimenta;
using prova_desktop::attendi;

struct Adattatori : ::testing::Test {
  fondamenta::CicloEventi ciclo;
  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il desktop di prova: eseguire con tests/ambiente-desktop.sh";
    fondamenta::installaPrincipale(&ciclo);
  }
  void TearDown() override { fondamenta::installaPrincipale(nullptr); }
  template <class T>
  std::optional<T> esegui(std::function<Compito<T>()> f) {
    return prova::eseguiSulCiclo<T>(ciclo, std::move(f));
  }
};

// The recorder as the application builds it: one ring for the levels and the wave.
struct Registra : Adattatori {
  std::shared_ptr<LivelliOnda> onda = std::make_shared<LivelliOnda>(NormalizzatoreLivello(-50, -10, 0.7F, 0.15F));
  std::shared_ptr<RegistratoreAUHAL> crea(std::optional<std::string> uid) {
    auto m = std::make_shared<MicrofonoAUHAL>(piattaforma::creaSistemaAudioPulse(), std::move(uid), true, true);
    return std::make_shared<RegistratoreAUHAL>(std::move(m), onda);
  }
};

TEST_F(Registra, SpeechIsRecordedWholeAndItsLevelsReachTheWave) {
  auto file = prova_desktop::parlato("adattatore", "Send the report to the client tomorrow morning.");
  const auto attesi = prova_desktop::campioni16(file).size();
  ASSERT_GT(attesi, 16000u);
  auto r = crea(std::nullopt);
  ASSERT_TRUE(esegui<bool>([r]() -> Compito<bool> {
    auto p = r->prepara(OpzioniRegistrazione{});
    co_await std::move(p);
    co_return true;
  }));
  auto flusso = esegui<std::shared_ptr<FlussoAudio>>([r] { return r->avvia(); });
  ASSERT_TRUE(flusso && *flusso);
  auto pv = alimenta(file, prova_desktop::fifo(), 32000);
  // The levels the pill draws while the user speaks: within [0, 1], some of them loud.
  std::vector<float> livelli;
  const bool forti = prova_desktop::finoA([&] {
    livelli = r->livelli()->ultimi(64);
    return *std::max_element(livelli.begin(), livelli.end()) > 0.2F;
  });
  attendi(pv);
  EXPECT_TRUE(forti);
  ASSERT_EQ(livelli.size(), 64u);
  EXPECT_TRUE(std::all_of(livelli.begin(), livelli.end(), [](float l) { return l >= 0 && l <= 1; }));
  EXPECT_EQ(r->livelli()->ultimi(5).size(), 5u);
  EXPECT_TRUE(r->livelli()->ultimi(0).empty());
  auto audio = esegui<std::vector<float>>([r] { return r->ferma(); });
  ASSERT_TRUE(audio);
  EXPECT_GE(audio->size(), attesi * 9 / 10);
  EXPECT_GT(prova_desktop::rms(*audio), 0.01);
}

TEST_F(Registra, AMicrophoneGivingOnlySilenceEndsTheRecordingWithItsError) {
  prova_desktop::SorgenteTubo zeri("zeri-adattatore", 16000);
  ASSERT_TRUE(zeri.caricata());
  auto memoria = std::make_shared<fondamenta::MemoriaRegistro>();
  auto prima = fondamenta::installaDestinazioneRegistro(memoria);
  auto r = crea("zeri-adattatore");
  auto flusso = esegui<std::shared_ptr<FlussoAudio>>([r] { return r->avvia(); });
  ASSERT_TRUE(flusso && *flusso);
  auto pv = alimenta("/dev/zero", zeri.file, 32000);
  // Two rebuilds of half a second each, then the verdict.
  const bool muto = prova_desktop::finoA([&] { return memoria->contiene("microfono muto anche dopo il recupero"); });
  kill(pv, SIGTERM);
  attendi(pv);
  fondamenta::installaDestinazioneRegistro(prima);
  ASSERT_TRUE(muto);
  std::string errore;
  auto fine = esegui<bool>([r, &errore]() -> Compito<bool> {
    try {
      auto f = r->ferma();
      co_await std::move(f);
    } catch (const RegistratoreAUHAL::Errore& e) {
      errore = e.descrizione();
    }
    co_return true;
  });
  ASSERT_TRUE(fine);
  EXPECT_EQ(errore, "Il microfono dà solo silenzio");
}

struct Campo : Adattatori {
  std::shared_ptr<piattaforma::Accessibilita> ax;
  std::optional<AppAttiva> app;
  std::shared_ptr<Contesto> contesto;
  void SetUp() override {
    Adattatori::SetUp();
    if (IsSkipped()) return;
    ax = piattaforma::creaAccessibilitaAtspi();
    auto fonte = FonteApp{.primoPiano = [this] { return app; },
                          .perPid = [this](std::int32_t pid) -> std::optional<AppAttiva> {
                            if (app && app->pid == pid) return app;
                            return std::nullopt;
                          }};
    contesto = std::make_shared<Contesto>(ax, fonte, std::make_shared<AlberoAX>(ax, ::getpid()));
  }
  bool davanti(const prova::AppCampo& a) {
    app = AppAttiva{.bundleID = "org.prova.campo", .nome = "Campo", .pid = a.pid(), .percorso = std::nullopt};
    return prova_desktop::finoA([&] { return prova::fuocoDi(*ax, a.pid()) != nullptr; });
  }
};

TEST_F(Campo, TheContextCaptureReadsTheFieldAndKeepsItsCapWhenTheApplicationHangs) {
  prova::AppCampo campo("Lettera", "testo", "Cara Marta, ti scrivo", 11, 11);
  ASSERT_TRUE(campo.pronto());
  ASSERT_TRUE(davanti(campo));
  ContestoAX cattura(contesto);
  EXPECT_EQ(ContestoAX::tetto, 300ms);
  esegui<cervello::ContestoDettatura>([&] { return cattura.cattura(); });  // warms the library's caches
  auto c = esegui<cervello::ContestoDettatura>([&] { return cattura.cattura(); });
  ASSERT_TRUE(c);
  EXPECT_EQ(c->bundleID, "org.prova.campo");
  EXPECT_EQ(c->testoPrima, "Cara Marta,");
  auto foto = esegui<FotoContesto>([&] { return cattura.fotografa(); });
  ASSERT_TRUE(foto);
  EXPECT_EQ(foto->dettatura.testoPrima, "Cara Marta,");

  campo.sospendi();
  const auto inizio = std::chrono::steady_clock::now();
  c = esegui<cervello::ContestoDettatura>([&] { return cattura.cattura(); });
  const auto durata = std::chrono::steady_clock::now() - inizio;
  ASSERT_TRUE(c);
  EXPECT_EQ(c->testoPrima, std::nullopt);
  // The cap plus the time a read already under way takes to give up.
  EXPECT_LT(durata, 800ms);
  campo.termina();
}

TEST_F(Campo, TheSelectionReaderReadsTheSelectedTextOfTheField) {
  prova::AppCampo campo("Selezione", "area", "prima scelta dopo", 6, 12);
  ASSERT_TRUE(campo.pronto());
  ASSERT_TRUE(davanti(campo));
  SelezioneAX lettore(contesto, std::make_shared<Selezione>(ax, contesto->app(), nullptr));
  auto l = esegui<LetturaSelezione>([&] { return lettore.leggi("org.prova.campo", 6, false); });
  ASSERT_TRUE(l);
  auto* t = std::get_if<LetturaSelezione::Testo>(&l->valore);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->testo, "scelta");
}

}  // namespace
}  // namespace nucleo

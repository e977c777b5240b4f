// The whole watch on the desktop: a pasted text in a real GTK field, the user's
// edit typed with xdotool, learnt into appreso.json; nothing in a password field
// (desktop harness only).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../Fondamenta/Basi/CartellaProvvisoria.hpp"
#include "Harness.hpp"
#include "Fondamenta/Asincrono.hpp"
#include "Fondamenta/Registro.hpp"
#include "Nucleo/OsservaCorrezioni/CampoAX.hpp"
#include "Nucleo/OsservaCorrezioni/OsservaCorrezioni.hpp"
#include "Piattaforma/Tastiera/MonitorTasti.hpp"
#include "sostituti/Piattaforma/AppCampo.hpp"
#include "sostituti/Piattaforma/Xdotool.hpp"

namespace nucleo {
namespace {

using namespace std::chrono_literals;
using fondamenta::Compito;
using prova_harness::kRete;

const std::string kIncollato = "ci vediamo domani con Rossini al bar";
const std::string kCampo = "Caro Marco, ci vediamo domani con Rossini al bar. Saluti";

std::string contenuto(const std::filesystem::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The field as the watcher reads it, counting the readings that find the pasted
// text: the user types once the watcher has seen the field as the paste left it,
// however long that first reading takes on a busy machine.
struct CampoContato : CampoOsservato {
  CampoContato(std::shared_ptr<CampoOsservato> c, std::shared_ptr<std::atomic<int>> n)
      : campo(std::move(c)), trovato(std::move(n)) {}
  Compito<LetturaCampo> leggi() override {
    auto l = co_await campo->leggi();
    if (l.conTesto() && l.valore.find(kIncollato) != std::string::npos) ++*trovato;
    co_return l;
  }
  std::shared_ptr<CampoOsservato> campo;
  std::shared_ptr<std::atomic<int>> trovato;
};

struct ApprendeDesktop : ::testing::Test {
  fondamenta::CicloEventi ciclo;
  std::shared_ptr<fondamenta::MemoriaRegistro> log = std::make_shared<fondamenta::MemoriaRegistro>();
  std::shared_ptr<fondamenta::DestinazioneRegistro> logPrima;
  prova_basi::CartellaProvvisoria cartella;
  std::filesystem::path file = *cartella / "glossario" / "appreso.json";
  std::shared_ptr<piattaforma::Accessibilita> ax;
  std::shared_ptr<OsservaCorrezioni> oss;
  std::vector<std::string> imparate;
  std::shared_ptr<std::atomic<int>> trovato = std::make_shared<std::atomic<int>>(0);

  void SetUp() override {
    if (!std::getenv("VELANTO_AMBIENTE_DESKTOP"))
      GTEST_SKIP() << "serve il bus dell'accessibilità: eseguire con tests/ambiente-desktop.sh";
    logPrima = fondamenta::installaDestinazioneRegistro(log);
    fondamenta::installaPrincipale(&ciclo);
    ax = piattaforma::creaAccessibilitaAtspi();
    creaOsservatore(ax, nullptr);
  }
  void creaOsservatore(std::shared_ptr<piattaforma::Accessibilita> conAx,
                       std::function<std::optional<std::int32_t>()> pidDavanti) {
    CampoAX::Sistema sistema{std::move(conAx), static_cast<std::int32_t>(::getpid()), nullptr, std::move(pidDavanti)};
    // The watch's own length: the edit is learnt while typing, long before its end.
    Osservazione::Regolazioni r;
    oss = OsservaCorrezioni::crea(
        file, r, Osservazione::escluse(),
        [sistema, trovato = trovato](std::optional<std::string> b,
                                     std::unordered_set<std::string> e) -> Compito<std::shared_ptr<CampoOsservato>> {
          auto apertura = CampoAX::apri(sistema, std::move(b), std::move(e));
          std::shared_ptr<CampoOsservato> campo = co_await std::move(apertura);
          if (!campo) co_return nullptr;
          co_return std::make_shared<CampoContato>(std::move(campo), trovato);
        },
        piattaforma::creaMonitorTastiX());
    oss->allImparare = [this](std::vector<cervello::GlossarioAppreso::Voce> v) {
      for (auto& x : v) imparate.push_back(x.da + " → " + x.a);
    };
  }
  void TearDown() override {
    if (oss) {
      oss->annulla();
      giraFinché([this] { return !oss->corrente() || oss->corrente()->finito(); }, kRete);
    }
    fondamenta::installaPrincipale(nullptr);
    if (logPrima) fondamenta::installaDestinazioneRegistro(logPrima);
  }
  // Runs the main loop until `fatto` holds (checked from a guard thread) or the time passes.
  bool giraFinché(std::function<bool()> fatto, std::chrono::milliseconds limite) {
    std::atomic<bool> esito{false}, basta{false};
    std::thread guardia([&] {
      const auto fine = std::chrono::steady_clock::now() + limite;
      while (!basta && std::chrono::steady_clock::now() < fine) {
        bool ok = false;
        // Read on the loop: the watcher is a main-executor object.
        try {
          ok = fondamenta::attendiSu(ciclo, [&] { return fatto(); });
        } catch (...) {}
        if (ok) {
          esito = true;
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
      ciclo.ferma();
    });
    ciclo.esegui();
    basta = true;
    guardia.join();
    return esito;
  }
  void osserva(const std::string& bundle) {
    ciclo.accoda([this, bundle] { oss->osserva(kIncollato, bundle, {}); });
  }
};

TEST_F(ApprendeDesktop, AnEditOfThePastedTextIsLearntIntoTheFile) {
  // "Rossini" selected, as if the user had just double-clicked it.
  prova::AppCampo app("Lettera", "testo", kCampo, 34, 41);
  ASSERT_TRUE(app.pronto());
  ASSERT_TRUE(prova::fuocoDi(*ax, app.pid()));
  osserva("org.prova.campo");
  // The user types after the watcher's first reading.
  ASSERT_TRUE(giraFinché([&] { return *trovato > 0; }, kRete));
  ASSERT_TRUE(prova::xdotool({"type", "--delay", "30", "Rossetti"}));
  ASSERT_TRUE(giraFinché([&] { return !imparate.empty(); }, kRete)) << contenuto(file);
  EXPECT_EQ(imparate, std::vector<std::string>{"Rossini → Rossetti"});
  const auto json = contenuto(file);
  EXPECT_NE(json.find("\"Rossetti\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"Rossini\""), std::string::npos) << json;
}

// Velanto started while the user was already in the field: no focus event
// names it, and the watcher finds it in the frontmost application.
TEST_F(ApprendeDesktop, AFieldFocusedBeforeTheWatcherStartedIsLearntToo) {
  prova::AppCampo app("Lettera", "area", kCampo, 34, 41);
  ASSERT_TRUE(app.pronto());
  ASSERT_TRUE(prova::fuocoDi(*ax, app.pid()));
  // The layer started before the field is let go first: the accessibility
  // library is one per process, and two layers on two threads would share it.
  oss.reset();
  ax.reset();
  ax = prova::stratoSenzaFuoco();
  ASSERT_TRUE(ax->fidata());
  EXPECT_FALSE(ax->elementoAFuoco()) << "focus events kept coming: the case is not shown";
  creaOsservatore(ax, [pid = app.pid()] { return std::optional<std::int32_t>(pid); });
  osserva("org.prova.campo");
  ASSERT_TRUE(giraFinché([&] { return *trovato > 0; }, kRete));
  ASSERT_TRUE(prova::xdotool({"type", "--delay", "30", "Rossetti"}));
  ASSERT_TRUE(giraFinché([&] { return !imparate.empty(); }, kRete)) << contenuto(file);
  EXPECT_EQ(imparate, std::vector<std::string>{"Rossini → Rossetti"});
  EXPECT_FALSE(log->contiene("osservazione saltata: nessun campo leggibile"));
}

TEST_F(ApprendeDesktop, TheSameEditInAPasswordFieldIsNeverRead) {
  prova::AppCampo app("Accesso", "password", kCampo, 34, 41);
  ASSERT_TRUE(app.pronto());
  ASSERT_TRUE(prova::fuocoDi(*ax, app.pid()));
  osserva("org.prova.campo");
  ASSERT_TRUE(giraFinché([&] { return log->contiene("osservazione saltata: nessun campo leggibile"); }, kRete));
  ASSERT_TRUE(prova::xdotool({"type", "--delay", "30", "Rossetti"}));
  EXPECT_TRUE(imparate.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace nucleo
